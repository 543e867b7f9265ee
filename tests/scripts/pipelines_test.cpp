// The shell scripts of scripts/, bench/ and .ci/ run under `set -o pipefail`, where a pipeline
// fails when any of its commands does. A reader that stops before the end of its input (head,
// grep -q, sed q, ...) makes the writer before it die of SIGPIPE whenever the writer still has
// output to give: the script then fails now and then, after work that went well. No script
// may have such a reader, and the parts of scripts/run-example that run in the survey's working
// directory must end well however large the run's files are.

#include "support/scratchDirectory.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::contains;
using test_support::readFile;
using test_support::writeFile;

// --- pipelines of a script -----------------------------------------------------------------

// A command of a pipeline that reads the output of the command before it: the line of the
// script where it starts and its text up to the end of the command.
struct ReaderCommand {
    int line = 0;
    std::string text;
};

// The commands of a shell script that read from a pipe (every command of a pipeline but its
// first), found by a scan that follows quotes, backslashes, comments, command substitutions
// and subshells: enough for scripts written plainly (no here-documents, no backquotes).
class PipelineScanner {
public:
    explicit PipelineScanner(const std::string& script) : script_(script) {}

    std::vector<ReaderCommand> readers() {
        frames_.push_back(Frame{Frame::Code, 0, false});
        for (std::size_t i = 0; i < script_.size();) {
            i = step(i);
        }
        while (!frames_.empty()) {
            if (frames_.back().kind == Frame::Code) {
                endCommand(script_.size());
            }
            frames_.pop_back();
        }
        return found_;
    }

private:
    struct Frame {
        enum Kind { Code, SingleQuoted, DoubleQuoted } kind;
        std::size_t commandStart;  // where the current command of a Code frame starts
        bool readsPipe;            // whether that command reads from a pipe
    };

    // Scans from i on; returns where to go on.
    std::size_t step(const std::size_t i) {
        const char c = script_[i];
        const char next = i + 1 < script_.size() ? script_[i + 1] : '\0';
        const char before = i > 0 ? script_[i - 1] : '\n';
        Frame& frame = frames_.back();
        if (frame.kind == Frame::SingleQuoted) {
            if (c == '\'') {
                frames_.pop_back();
            }
            return i + 1;
        }
        if (frame.kind == Frame::DoubleQuoted) {
            if (c == '\\') {
                return i + 2;
            }
            if (c == '"') {
                frames_.pop_back();
            } else if (c == '$' && next == '(') {
                frames_.push_back(Frame{Frame::Code, i + 2, false});
                return i + 2;
            }
            return i + 1;
        }
        switch (c) {
            case '\\':
                return i + 2;  // an escaped character, a line continuation among them
            case '#':
                if (std::string(" \t\n;|&(").find(before) != std::string::npos) {
                    const std::size_t end = script_.find('\n', i);
                    return end == std::string::npos ? script_.size() : end;
                }
                return i + 1;
            case '\'':
                frames_.push_back(Frame{Frame::SingleQuoted, 0, false});
                return i + 1;
            case '"':
                frames_.push_back(Frame{Frame::DoubleQuoted, 0, false});
                return i + 1;
            case '(': {
                // A subshell or a command substitution: commands of their own. The first
                // command of a subshell that starts a reader reads the pipe itself.
                const bool substitution = before == '$';
                const bool startsReader =
                    !substitution && frame.readsPipe && isBlank(frame.commandStart, i);
                frames_.push_back(Frame{Frame::Code, i + 1, startsReader});
                return i + 1;
            }
            case ')':
                if (frames_.size() > 1) {
                    endCommand(i);
                    frames_.pop_back();
                }
                return i + 1;  // in the outermost frame, the end of a case pattern
            case '|':
                if (next == '|') {
                    return separate(i, i + 2, false);
                }
                if (before == '>') {
                    return i + 1;  // ">|", a redirection
                }
                return separate(i, next == '&' ? i + 2 : i + 1, true);
            case '&':
                if (before == '>' || before == '<' || next == '>') {
                    return i + 1;  // "2>&1", "&>", redirections
                }
                return separate(i, next == '&' ? i + 2 : i + 1, false);
            case ';':
            case '\n':
                return separate(i, i + 1, false);
            default:
                return i + 1;
        }
    }

    // Ends the command before `at` and starts the next at `resume`, which reads from a pipe
    // or not.
    std::size_t separate(const std::size_t at, const std::size_t resume, const bool readsPipe) {
        endCommand(at);
        frames_.back().commandStart = resume;
        frames_.back().readsPipe = readsPipe;
        return resume;
    }

    void endCommand(const std::size_t end) {
        const Frame& frame = frames_.back();
        if (frame.readsPipe && !isBlank(frame.commandStart, end)) {
            const int line = 1
                             + static_cast<int>(std::count(
                                 script_.begin(), script_.begin() + frame.commandStart, '\n'));
            found_.push_back(
                ReaderCommand{line, script_.substr(frame.commandStart, end - frame.commandStart)});
        }
    }

    bool isBlank(const std::size_t from, const std::size_t to) const {
        return script_.find_first_not_of(" \t\n\\", from) >= to;
    }

    const std::string& script_;
    std::vector<Frame> frames_;
    std::vector<ReaderCommand> found_;
};

// The words of a command, with their quotes removed; quoted[k] tells whether word k was quoted
// (a quoted word is never an option).
void splitCommand(const std::string& text, std::vector<std::string>& words,
                  std::vector<bool>& quoted) {
    std::string word;
    bool inWord = false, wasQuoted = false;
    char quote = '\0';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != '\0') {
            if (c == quote) {
                quote = '\0';
            } else {
                word += c;
            }
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            inWord = wasQuoted = true;
        } else if (c == '\\' && i + 1 < text.size()) {
            if (text[i + 1] != '\n') {
                word += text[i + 1];
                inWord = true;
            }
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(word);
                quoted.push_back(wasQuoted);
            }
            word.clear();
            inWord = wasQuoted = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) {
        words.push_back(word);
        quoted.push_back(wasQuoted);
    }
}

// Whether grep, with these arguments, stops reading at its first match (-q, -m, -l, -L and
// their long forms).
bool grepStopsEarly(const std::vector<std::string>& words, const std::vector<bool>& quoted) {
    const std::string withArgument = "efABCdD";  // short options whose argument follows
    for (std::size_t k = 1; k < words.size(); ++k) {
        const std::string& w = words[k];
        if (quoted[k] || w.size() < 2 || w[0] != '-') {
            continue;
        }
        if (w == "--") {
            return false;
        }
        if (w[1] == '-') {
            for (const char* stops : {"--quiet", "--silent", "--max-count", "--files-with-matches",
                                      "--files-without-match"}) {
                if (w.compare(0, std::string(stops).size(), stops) == 0) {
                    return true;
                }
            }
            continue;
        }
        for (std::size_t j = 1; j < w.size(); ++j) {
            if (std::string("qmlL").find(w[j]) != std::string::npos) {
                return true;
            }
            if (withArgument.find(w[j]) != std::string::npos) {
                if (j + 1 == w.size()) {
                    ++k;  // the argument is the next word
                }
                break;
            }
        }
    }
    return false;
}

// Whether a sed script holds the command q or Q: after an address, a "{" or a ";", and
// followed by its end, an exit code, a ";" or a "}".
bool sedScriptQuits(const std::string& script) {
    static const std::regex quit(R"((^|[;{}\s0-9$/])[qQ]\s*[0-9]*\s*($|[;}]))");
    return std::regex_search(script, quit);
}

// Why a command reading from a pipe may stop before the end of its input; "" when it reads it
// all.
std::string stopsEarly(const std::string& command) {
    std::vector<std::string> words;
    std::vector<bool> quoted;
    splitCommand(command, words, quoted);
    std::size_t first = 0;
    while (first < words.size()
           && (words[first] == "!" || words[first] == "{" || words[first] == "command")) {
        ++first;
    }
    if (first == words.size()) {
        return "";
    }
    words.erase(words.begin(), words.begin() + static_cast<long>(first));
    quoted.erase(quoted.begin(), quoted.begin() + static_cast<long>(first));
    const std::string& name = words[0];
    if (name == "head" || name == "read") {
        return name + " stops after the lines it needs";
    }
    if ((name == "grep" || name == "egrep" || name == "fgrep") && grepStopsEarly(words, quoted)) {
        return name + " stops at its first match";
    }
    if (name == "sed") {
        for (std::size_t k = 1; k < words.size(); ++k) {
            if ((quoted[k] || words[k][0] != '-') && sedScriptQuits(words[k])) {
                return "sed quits (q)";
            }
        }
    }
    if ((name == "awk" || name == "gawk" || name == "mawk")
        && std::regex_search(command, std::regex(R"(\bexit\b)"))) {
        return "awk may exit before the end of its input";
    }
    return "";
}

// "<line>: <command>: <why>" for every reader of the script that may stop early.
std::vector<std::string> earlyReaders(const std::string& script) {
    std::vector<std::string> found;
    for (const ReaderCommand& reader : PipelineScanner(script).readers()) {
        const std::string why = stopsEarly(reader.text);
        if (!why.empty()) {
            found.push_back(std::to_string(reader.line) + ": " + reader.text + ": " + why);
        }
    }
    return found;
}

TEST(ScriptPipelinesTest, ReadersThatStopEarlyAreFound) {
    struct Case {
        const char* what;
        const char* script;
        std::vector<std::string> found;  // the line numbers of the readers found
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"head after sort", "first=$(cat *.log | awk '{print $1}' | sort -n | head -1)\n", {"1"}},
        {"tail reads to the end", "last=$(sort -n x | tail -1)\n", {}},
        {"grep -q in a condition", "if ! dpkg-query -W p | grep -q 'ok'; then\n  x\nfi\n", {"1"}},
        {"grep -m1", "a\nb | grep -m1 x\n", {"2"}},
        {"grep -c", "n=$(b | grep -c .)\n", {}},
        {"grep with an option cluster", "b | grep -aq x\n", {"1"}},
        {"grep -e with a pattern of q", "b | grep -e q\n", {}},
        {"grep --max-count=1", "b | grep --max-count=1 x\n", {"1"}},
        {"a quoted pattern like an option", "b | grep -- '-q'\n", {}},
        {"a bar inside quotes", "grep -E 'x|head' f\nawk '$1 == \"|\" { print }' f\n", {}},
        {"an or-list", "grep -c . f || head -1 f\n", {}},
        {"sed with q", "b | sed 1q\n", {"1"}},
        {"sed with ;q", "b | sed -n 's/x/y/p;q'\n", {"1"}},
        {"sed with q in a substitution", "b | sed 's/q/Q/g; s/a/q/'\n", {}},
        {"awk with exit", "b | awk 'NR == 1 { print; exit }'\n", {"1"}},
        {"awk reading to the end", "b | awk '{ n++ } END { print n }'\n", {}},
        {"inside a substitution inside quotes", "echo \"x $(b | head -1) y\"\n", {"1"}},
        {"after a line continuation", "b \\\n  | head -1\n", {"2"}},
        {"a subshell reading the pipe", "b | (head -1)\n", {"1"}},
        {"a subshell writing it", "(cd d && find .; cd e && find .) | sort -u\n", {}},
        {"read from a pipe", "b | { read -r x; echo \"$x\"; }\n", {"1"}},
        {"a commented pipe", "# b | head -1\nc # d | head\n", {}},
        {"redirections", "b 2>&1 | wc -l\nb >| f\n", {}},
        {"a case pattern", "case $x in\n  a|head) y ;;\nesac\n", {}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> lines;
        for (const std::string& found : earlyReaders(c.script)) {
            lines.push_back(found.substr(0, found.find(':')));
        }
        EXPECT_EQ(lines, c.found) << c.script;
    }
}

// The shell scripts of a folder and its subfolders: files whose first line names bash or sh.
std::vector<fs::path> shellScripts(const fs::path& folder) {
    static const std::regex shell(R"(^#!\S*(/|env\s+)(ba)?sh(\s|$))");
    std::vector<fs::path> scripts;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        const std::string text = readFile(entry.path());
        if (std::regex_search(text.substr(0, text.find('\n')), shell)) {
            scripts.push_back(entry.path());
        }
    }
    std::sort(scripts.begin(), scripts.end());
    return scripts;
}

TEST(ScriptPipelinesTest, NoScriptUnderPipefailHasAReaderThatStopsEarly) {
    static const std::regex pipefail(R"((^|\n)\s*set\s+[^\n#]*\bpipefail\b)");
    const fs::path source(VELK_SOURCE_DIR);
    std::vector<std::string> checked;
    for (const char* folder : {"scripts", "bench", ".ci"}) {
        for (const fs::path& script : shellScripts(source / folder)) {
            const std::string text = readFile(script);
            if (!std::regex_search(text, pipefail)) {
                continue;
            }
            const std::string name = fs::relative(script, source).string();
            checked.push_back(name);
            for (const std::string& found : earlyReaders(text)) {
                ADD_FAILURE() << name << " line " << found;
            }
        }
    }
    // The check reaches the scripts it is for.
    for (const char* script :
         {"scripts/run-example", "scripts/install-deps", "bench/night-cost", ".ci/run"}) {
        EXPECT_NE(std::find(checked.begin(), checked.end(), script), checked.end()) << script;
    }
}

// --- scripts/run-example in the survey's working directory ---------------------------------

// Runs a shell command; returns its standard output and standard error together, and its exit
// status (-1 when it did not exit).
std::string runShell(const std::string& command, int& status) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((command + " 2>&1").c_str(), "r"), pclose);
    std::string output;
    status = -1;
    if (!pipe) {
        return output;
    }
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
        output.append(buffer, got);
    }
    const int wait = pclose(pipe.release());
    status = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
    return output;
}

// The lines of scripts/run-example from the first that starts with `from` to the first after it
// that starts with `to` (to its end when `to` is empty).
std::string runExamplePart(const std::string& from, const std::string& to) {
    std::istringstream script(readFile(fs::path(VELK_SOURCE_DIR) / "scripts/run-example"));
    std::string part, line;
    bool inside = false;
    while (std::getline(script, line)) {
        inside = inside || line.compare(0, from.size(), from) == 0;
        if (inside) {
            part += line + "\n";
            if (!to.empty() && line.compare(0, to.size(), to) == 0) {
                break;
            }
        }
    }
    return part;
}

// A pointing log of `lines` lines whose Julian dates run from `first` by `step` days, in the
// survey's line form.
std::string pointingLog(const int lines, const double first, const double step) {
    std::string log;
    char line[160];
    for (int k = 0; k < lines; ++k) {
        std::snprintf(line, sizeof line,
                      "%.5f 0 +0.000000000000 +1.000000000000 +0.000000000000   0.000  +0.000   "
                      "0.000 0.983 [T]\r\n",
                      first + k * step);
        log += line;
    }
    return log;
}

// The summary, the end of the script, runs in the finished run's working directory: on a run
// of 150,000 pointings (2 MB of times to sort) it prints the first and the last time, every
// time.
TEST(RunExampleTest, SummaryOfALargeRunEndsWell) {
    const test_support::ScratchDirectory scripts;
    writeFile(scripts.file("summary"), runExamplePart("echo \"== summary\"", ""));
    ASSERT_TRUE(contains(readFile(scripts.file("summary")), "simulated pointings from"));
    struct Case {
        const char* what;
        std::vector<std::string> logs;  // the content of tp.568.A.log, tp.691.B.log, ...
        const char* expected;           // the summary's last line
        int attempts;                   // runs of the summary
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"150,000 pointings", {pointingLog(50000, 2454562.5, -0.00001),
                               pointingLog(50000, 2454561.0, 0.00001),
                               pointingLog(50000, 2454563.0, -0.00001)},
         "simulated pointings from 2008-04-04 12:00 UTC (JD 2454561.00000) to 2008-04-06 12:00 "
         "UTC (JD 2454563.00000)", 5},
        {"one pointing", {"", pointingLog(1, 2454561.25, 0), ""},
         "simulated pointings from 2008-04-04 18:00 UTC (JD 2454561.25000) to 2008-04-04 18:00 "
         "UTC (JD 2454561.25000)", 1},
        {"no pointing", {"", ""}, "no pointing was made", 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test_support::ScratchDirectory run;
        const char* names[] = {"tp.568.A.log", "tp.691.B.log", "tp.G96.C.log"};
        for (std::size_t k = 0; k < c.logs.size(); ++k) {
            writeFile(run.file(names[k]), c.logs[k]);
        }
        writeFile(run.file("NEO.real.dat"), "2451545 1 7 0.5 A\r\n2451546 2 7 0 A\r\n");
        writeFile(run.file("NEO.synthetic.dat"), "");
        writeFile(run.file("realNEO.dat"), "1 7\n2 7\n");
        const std::string command = "cd '" + run.path().string()
                                    + "' && bash -c 'set -euo pipefail; work=$(pwd); . \""
                                    + scripts.file("summary") + "\"'";
        for (int attempt = 0; attempt < c.attempts; ++attempt) {
            SCOPED_TRACE(attempt);
            int status = 0;
            const std::string output = runShell(command, status);
            ASSERT_EQ(status, 0) << output;
            EXPECT_TRUE(contains(output, "real NEOs with p > 0: 1 of 2\n")) << output;
            EXPECT_TRUE(contains(output, std::string("\n") + c.expected + "\n")) << output;
        }
    }
}

// While the survey runs, the script shows its progress from the pointing logs, which the
// survey creates once it has read its inputs: before that the count is 0, and the script goes
// on.
TEST(RunExampleTest, ProgressBeforeThePointingLogsExist) {
    const test_support::ScratchDirectory scripts;
    const std::string progress = runExamplePart("while kill -0 \"$survey\"", "done");
    writeFile(scripts.file("progress"), progress);
    ASSERT_TRUE(contains(progress, "sleep 5")) << progress;
    const test_support::ScratchDirectory run;
    // A stand-in for the survey that runs through one report of the progress.
    const std::string command = "cd '" + run.path().string()
                                + "' && bash -c 'set -euo pipefail; sleep 7 & survey=$!; . \""
                                + scripts.file("progress") + "\"; echo finished'";
    int status = 0;
    const std::string output = runShell(command, status);
    EXPECT_EQ(status, 0) << output;
    EXPECT_TRUE(contains(output, "   running: 0 pointings so far\n")) << output;
    EXPECT_TRUE(contains(output, "finished\n")) << output;
}

}  // namespace
