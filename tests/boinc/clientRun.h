#ifndef TESTS_BOINC_CLIENTRUN_H
#define TESTS_BOINC_CLIENTRUN_H

// What the tests that run a program as the task of a real BOINC client share (besides the
// scratch directories and file text of tests/support): shell helpers and the commands of
// scripts/boinc-client-run (run or prepare a task, resume it, read what the client recorded,
// read the task's stderr). Every client run is bounded by the harness's own timeout.

#include "support/scratchDirectory.h"
#include "support/text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/wait.h>

namespace boinc_client_test {

inline const std::string kHarness = std::string(VELK_SOURCE_DIR) + "/scripts/boinc-client-run";
// The project directory is the client's escape of the harness's loopback master URL.
inline const std::string kProjectDir = "projects/127.0.0.1_velk";
// No client run here takes more than about half a minute, most of it the client's own start
// and stop; the bound only keeps a stuck client from holding the test forever.
inline const std::string kTimeout_s = "240";

// Runs a shell command; returns its exit status (-1 when it did not exit normally).
inline int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs a shell command and returns its standard output.
inline std::string capture(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    std::string text;
    if (!pipe) {
        return text;
    }
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0;) {
        text.append(buffer, n);
    }
    return text;
}

inline std::string shell_quoted(const std::filesystem::path& path) {
    return "'" + path.string() + "'";
}

// Writes the client data directory `data` for `program` as the harness's command `verb` ("run"
// or "prepare") does, with disk_interval 1 s; `arguments` (--input, --output, ...) are
// appended to its command line. Returns the harness's exit status.
inline int harness_task(const std::string& verb, const std::filesystem::path& data,
                        const std::string& program, const std::string& arguments) {
    return run(kHarness + " " + verb + " --dir " + shell_quoted(data) + " --exe "
               + shell_quoted(program) + " --checkpoint-interval 1 --timeout " + kTimeout_s + " "
               + arguments + " >/dev/null 2>&1");
}

// Runs the client once more on the data directory `data`.
inline int resume(const std::filesystem::path& data) {
    return run(kHarness + " resume --dir " + shell_quoted(data) + " --timeout " + kTimeout_s
               + " >/dev/null 2>&1");
}

// The harness's reading of client_state.xml, "key=value" a line.
inline std::map<std::string, std::string> client_status(const std::filesystem::path& data) {
    std::map<std::string, std::string> values;
    std::istringstream lines(capture(kHarness + " status --dir " + shell_quoted(data)));
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = line.substr(equals + 1);
        }
    }
    return values;
}

inline std::string task_stderr(const std::filesystem::path& data) {
    return capture(kHarness + " stderr --dir " + shell_quoted(data));
}

// The client's link file, left in the slot under a logical name, that points the task to
// `physical` in the project directory.
inline std::string soft_link_to(const std::filesystem::path& physical) {
    return "<soft_link>../../" + kProjectDir + "/" + physical.filename().string()
           + "</soft_link>\n";
}

}  // namespace boinc_client_test

#endif  // TESTS_BOINC_CLIENTRUN_H
