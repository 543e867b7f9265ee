// The observatory-code table and the ephemeris kernel are read from the file that the start-up
// checked: a file put in place of either between its check and its read (a FIFO, which a
// reader opening the name would wait on for ever, or a link to /dev/zero, which it would read
// without end) is never read, and the run gives the outputs of a run without the swap. And the
// table is a text file from any system: its line ends may be CR LF or CR alone, and a UTF-8
// byte-order mark may begin it.
//
// The swap is made inside the program, by a library loaded into it (swapAfterCheck.cpp) that
// renames the replacement over the input's name as soon as the program takes the status of the
// open input.

#include "support/damagedCopy.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/endtoend/surveyProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchDirectory;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

// The example's two deeper telescopes for one night, and small populations.
void writeInputs() {
    survey_test::copyExample();
    writeFile("telescope.conf",
              "1 3016 3017 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n"
              "2 3016 3017 22 21.0 2.5 60 30 40 1 60 5 G96 MtLemmon\n");
    writeFile("realNEO.gen", "200 1\n");
    writeFile("syntheticNEO.gen", "40 101\n");
}

// Environment variables set while an object lives; each has its earlier value again (or none)
// when it goes.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const std::map<std::string, std::string>& values) {
        for (const auto& value : values) {
            const char* const earlier = std::getenv(value.first.c_str());
            earlier_.emplace_back(value.first, earlier != nullptr, earlier ? earlier : "");
            ::setenv(value.first.c_str(), value.second.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, wasSet, earlier] : earlier_) {
            if (wasSet) {
                ::setenv(name.c_str(), earlier.c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::tuple<std::string, bool, std::string>> earlier_;
};

// The address sanitizer's options of the test, if any, with the check that its runtime is
// loaded first turned off: the swap library, not instrumented, comes before it.
std::string sanitizerOptions() {
    const char* const options = std::getenv("ASAN_OPTIONS");
    return (options != nullptr && *options != '\0' ? std::string(options) + ":" : std::string())
           + "verify_asan_link_order=0";
}

// A run reading without end would take all memory before it failed: its address space is
// bounded (not under the address sanitizer, whose shadow memory needs far more).
bool boundAddressSpace() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    const rlim_t bound = rlim_t(4) << 30;
    const rlimit limit{bound, bound};
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

// Runs the program in the working directory and checks that it completed.
void expectCompletedRun() {
    const survey_test::ChildRun run =
        survey_test::runSurveyProcess(boundAddressSpace, survey_test::kSmallRunTimeLimit_S);
    EXPECT_FALSE(run.timedOut) << "the run did not end within " << survey_test::kSmallRunTimeLimit_S << " s";
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << readFile("stderr.txt") << run.processStderr;
}

// Every entry of the working directory but the diagnostics and the named one.
std::map<std::string, std::string> outputsBut(const std::string& name) {
    return survey_test::directorySnapshot([&name](const std::string& entry) {
        return entry == name || survey_test::isDiagnostic(entry);
    });
}

// Expects a run's files to be those of the run without the change, the changed input aside.
void expectSameFiles(const std::map<std::string, std::string>& got,
                     const std::map<std::string, std::string>& want) {
    EXPECT_EQ(got.size(), want.size());
    for (const auto& file : want) {
        const auto same = got.find(file.first);
        EXPECT_TRUE(same != got.end() && same->second == file.second)
            << file.first << " differs or is missing";
    }
}

class CheckedInputsTest : public ::testing::Test {
protected:
    // The run without any change, once per test.
    void SetUp() override {
        const ScratchWorkingDirectory scratch;
        writeInputs();
        expectCompletedRun();
        // sightings, which depend on the sites and the kernel
        ASSERT_FALSE(readFile("NEO.synthetic.dat").empty());
        reference_ = outputsBut("");
    }

    // The files of the run without the change, the named input aside.
    std::map<std::string, std::string> referenceBut(const std::string& name) const {
        std::map<std::string, std::string> files = reference_;
        files.erase(name);
        return files;
    }

private:
    std::map<std::string, std::string> reference_;
};

struct SwapCase {
    const char* name;
    const char* input;                                             // the input swapped
    std::function<void(const std::string& path)> makeReplacement;  // makes it at path
    bool fifo;  // the replacement is a FIFO; else a link to /dev/zero
};

TEST_F(CheckedInputsTest, InputReplacedAfterItsCheckIsNotRead) {
    const auto fifo = [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); };
    const auto zero = [](const std::string& path) { fs::create_symlink("/dev/zero", path); };
    const std::vector<SwapCase> cases = {
        {"ObservatoryTableByAFifo",   "obscode.dat", fifo, true },
        {"ObservatoryTableByDevZero", "obscode.dat", zero, false},
        {"KernelByAFifo",             "de405.bsp",   fifo, true },
        {"KernelByDevZero",           "de405.bsp",   zero, false},
    };
    for (const SwapCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchWorkingDirectory scratch;
        writeInputs();
        const ScratchDirectory elsewhere;
        const std::string replacement = elsewhere.file("replacement");
        c.makeReplacement(replacement);
        {
            const ScopedEnvironment swap({
                {"LD_PRELOAD",       SWAP_AFTER_CHECK                       },
                {"SWAP_WATCHED",     fs::canonical(c.input).string()        },
                {"SWAP_NAME",        (fs::current_path() / c.input).string()},
                {"SWAP_REPLACEMENT", replacement                            },
                {"ASAN_OPTIONS",     sanitizerOptions()                     },
            });
            expectCompletedRun();
        }
        // The swap was made: the name is the replacement's now.
        EXPECT_FALSE(fs::exists(fs::symlink_status(replacement)));
        if (c.fifo) {
            EXPECT_TRUE(fs::is_fifo(fs::symlink_status(c.input)));
        } else {
            EXPECT_EQ(fs::read_symlink(c.input), "/dev/zero");
        }
        expectSameFiles(outputsBut(c.input), referenceBut(c.input));
    }
}

struct TextFormCase {
    const char* name;
    std::string (*form)(const std::string& table);  // the table as the case writes it
    int byteOrderMarkWarnings;                      // warning lines expected
};

std::string withLineEnds(const std::string& text, const std::string& lineEnd) {
    std::string out;
    for (const char c : text) {
        out += c == '\n' ? lineEnd : std::string(1, c);
    }
    return out;
}

const char kByteOrderMark[] = "\xEF\xBB\xBF";

TEST_F(CheckedInputsTest, ObservatoryTableFromAnySystemGivesTheSameRun) {
    const std::vector<TextFormCase> cases = {
        {"CrLfLineEnds",                         [](const std::string& t) { return withLineEnds(t, "\r\n"); }, 0},
        {"CrLineEnds",                           [](const std::string& t) { return withLineEnds(t, "\r"); },   0},
        {"ByteOrderMark",                        [](const std::string& t) { return kByteOrderMark + t; },      1},
        {"ByteOrderMarkAndCrLineEndsCompressed",
         [](const std::string& t) {
             return test_support::gzipBytes(kByteOrderMark + withLineEnds(t, "\r"));
         },                                                                                                    1},
    };
    for (const TextFormCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ScratchWorkingDirectory scratch;
        writeInputs();
        const std::string table = readFile("obscode.dat");
        survey_test::replace("obscode.dat", c.form(table));
        expectCompletedRun();
        const std::string err = readFile("stderr.txt");
        EXPECT_EQ(countOf(err,
                          "warning: file [obscode.dat] begins with a UTF-8 byte-order mark, "
                          "which is skipped\n"),
                  c.byteOrderMarkWarnings)
            << err;
        EXPECT_EQ(countOf(err, "byte-order mark"), c.byteOrderMarkWarnings) << err;
        expectSameFiles(outputsBut("obscode.dat"), referenceBut("obscode.dat"));
    }
}

}  // namespace
