#ifndef TESTS_SUPPORT_DIAGNOSTICS_H
#define TESTS_SUPPORT_DIAGNOSTICS_H

#include <sstream>
#include <string>
#include <vector>

namespace test_support {

// Captured standard error taken apart: the diagnostic channel's lines ("VELK[time][elapsed]
// [file:line|function] level: text") and everything else.
struct SplitOutput {
    std::string plain;                  // every other line, in order, each ended by "\n"
    std::vector<std::string> messages;  // "level: text" of each diagnostic line, in order
};

inline SplitOutput splitDiagnostics(const std::string& captured) {
    SplitOutput out;
    std::istringstream in(captured);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VELK[", 0) == 0) {
            const std::size_t at = line.find("] ");
            out.messages.push_back(at == std::string::npos ? line : line.substr(at + 2));
        } else {
            out.plain += line + "\n";
        }
    }
    return out;
}

}  // namespace test_support

#endif
