#ifndef TESTS_VELK_CONCURRENTFIRSTUSE_H
#define TESTS_VELK_CONCURRENTFIRSTUSE_H

// Running the helper program velk_concurrent_first_use from a test, and comparing its outputs.

#include <cstdio>
#include <string>

namespace velk_test {

// The whole output of velk_concurrent_first_use (concurrentFirstUse.cpp) run with the given
// mode, and its exit status as pclose gives it.
inline std::string runConcurrentFirstUse(const char* mode, int& status) {
    const std::string command = std::string(CONCURRENT_FIRST_USE) + " " + mode;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return "";
    }
    std::string text;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    status = pclose(pipe);
    return text;
}

// The first line of `got` that differs from `want` (with its number), or "" when none does.
inline std::string firstDifference(const std::string& got, const std::string& want) {
    std::size_t start = 0;
    for (int line = 1;; ++line) {
        const std::size_t gotEnd = got.find('\n', start);
        const std::size_t wantEnd = want.find('\n', start);
        const std::string gotLine = got.substr(start, gotEnd - start);
        const std::string wantLine = want.substr(start, wantEnd - start);
        if (gotLine != wantLine || gotEnd != wantEnd) {
            return "line " + std::to_string(line) + ": got \"" + gotLine + "\", want \"" + wantLine
                   + "\"";
        }
        if (gotEnd == std::string::npos) {
            return "";
        }
        start = gotEnd + 1;
    }
}

}  // namespace velk_test

#endif
