// The survey program run as a child process in temporary working directories, on the example
// input set and on small variants of it.

#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/endtoend/surveyProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace fs = std::filesystem;
using survey_test::copyExample;
using survey_test::copySmallExample;
using survey_test::kIdleTelescopes;
using survey_test::runSurvey;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

// Splits text at each CR LF and drops the separators, so a lone CR or LF stays inside a line. For
// example, "a\r\nb\r\n" gives {"a", "b"}, and "a\r\nb" gives only {"a"} with a failed expectation,
// because the trailing "b" has no CR LF. Empty text gives no lines and no failure.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // The next search starts two bytes past each CR LF found, so neither byte of it begins the
    // next line.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        out.push_back(text.substr(start, end - start));
    }
    // After the loop, start sits just past the last CR LF; it equals the size only when nothing
    // follows that CR LF.
    EXPECT_EQ(start, text.size()) << "every line ends with CR LF";
    return out;
}

// (id as unsigned, seed, time) of a record line, the order of the tables.
std::tuple<unsigned long, long, std::string> recordKey(const std::string& line) {
    // A record line is read as time, seed, id in that order, which differs from the order of the
    // key. If a field is missing, seed and id stay 0 and time stays empty.
    std::istringstream in(line);
    std::string time;
    long seed = 0, id = 0;
    in >> time >> seed >> id;
    // The time is left-padded with zeros to 30 characters, so comparing the strings compares digit
    // strings by value: "9" becomes 29 zeros then "9", which sorts before 28 zeros then "10". The
    // min keeps the subtraction from wrapping when a time is longer than 30 characters; such a
    // time is left unpadded.
    const std::string paddedTime =
        std::string(30 - std::min<std::size_t>(30, time.size()), '0') + time;
    // The id is narrowed to unsigned int before widening, so -1 becomes 4294967295 and sorts after
    // every non-negative id.
    return {static_cast<unsigned long>(static_cast<unsigned int>(id)), seed, paddedTime};
}

// Runs the full example once. It checks that the four output tables exist, that every line matches
// its fixed-width pattern, that the lines are in recordKey order, and that every sighting refers
// to a sampled NEO and a listed telescope.
TEST(EndToEndTest, ExampleRunsToCompletionAndWritesTablesInTheirLineForms) {
    ScratchWorkingDirectory scratch;
    copyExample();
    ASSERT_EQ(runSurvey(), 0) << readFile("stderr.txt");
    for (const char* name :
         {"NEO.real.dat", "NEO.synthetic.dat", "realNEO.dat", "syntheticNEO.dat"}) {
        EXPECT_TRUE(fs::exists(name)) << name;
    }

    // Fields right-aligned in their minimum widths (the example's values all fit them).
    const std::regex realForm(R"(\d+ [ \d-]{10} [ \d-]{10} [ .\d]{11} [A-Za-z0-9_+.-]+)");
    const std::regex syntheticForm(
        R"(\d+ [ \d-]{10} [ \d-]{10} [ .\d]{12} [ .\d]{12} [ .\d]{13} [ .\d]{6} [A-Za-z0-9_+.-]+)");
    const std::vector<std::string> real = lines(readFile("NEO.real.dat"));
    const std::vector<std::string> synthetic = lines(readFile("NEO.synthetic.dat"));
    EXPECT_FALSE(real.empty());
    EXPECT_FALSE(synthetic.empty());
    for (const std::string& line : real) {
        EXPECT_TRUE(std::regex_match(line, realForm)) << line;
    }
    for (const std::string& line : synthetic) {
        EXPECT_TRUE(std::regex_match(line, syntheticForm)) << line;
    }
    // is_sorted with < allows equal neighbouring keys, so repeated (id, seed, time) lines still
    // pass.
    for (const std::vector<std::string>* table : {&real, &synthetic}) {
        EXPECT_TRUE(std::is_sorted(table->begin(), table->end(),
                                   [](const std::string& a, const std::string& b) {
                                       return recordKey(a) < recordKey(b);
                                   }));
    }

    // The sampled populations: one line per NEO, in list order (id, then seed).
    const std::regex sampledRealForm(
        R"([ \d-]{10} [ \d-]{12} [ .\d]{12} [ .\d]{12} [ .\d]{12} [ .\d-]{5})");
    const std::regex sampledSyntheticForm(
        R"([ \d-]{10} [ \d-]{12} [ .\d]{12} [ .\d]{12} [ .\d]{12})");
    const std::vector<std::string> sampledReal = lines(readFile("realNEO.dat"));
    const std::vector<std::string> sampledSynthetic = lines(readFile("syntheticNEO.dat"));
    // These are exact line counts for the example's request files; any change to those files
    // changes them.
    EXPECT_EQ(sampledReal.size(), 2000u);
    EXPECT_EQ(sampledSynthetic.size(), 1000u);
    for (const std::string& line : sampledReal) {
        EXPECT_TRUE(std::regex_match(line, sampledRealForm)) << line;
    }
    for (const std::string& line : sampledSynthetic) {
        EXPECT_TRUE(std::regex_match(line, sampledSyntheticForm)) << line;
    }

    // Every sighting belongs to a sampled NEO and to a telescope of the list.
    std::set<std::pair<long, long>> sampled;
    // realNEO.dat lines begin with seed then id, while sighting lines have time first. The rest of
    // each line, up to 1 MiB, is skipped, and the CR before the LF is dropped with it.
    std::istringstream sampledFile(readFile("realNEO.dat"));
    for (long seed, id; sampledFile >> seed >> id;) {
        sampled.insert({seed, id});
        sampledFile.ignore(1 << 20, '\n');
    }
    // These are the telescope names that the sightings of the example run may carry.
    const std::set<std::string> telescopes = {"MaunaKea", "MtLemmon", "KittPeak"};
    for (const std::string& line : real) {
        std::istringstream in(line);
        std::string time, name;
        long seed = 0, id = 0;
        double p = 0;
        in >> time >> seed >> id >> p >> name;
        EXPECT_TRUE(sampled.count({seed, id})) << line;
        EXPECT_TRUE(telescopes.count(name)) << line;
        EXPECT_GT(p, 0.0) << line;
    }
}

// Runs the small example twice, each time in a fresh scratch directory, and compares the two
// tables byte for byte. Only the first real table is checked to be non-empty, so two empty
// synthetic tables would still count as equal.
TEST(EndToEndTest, SameInputsGiveByteIdenticalTables) {
    std::string real[2], synthetic[2];
    for (int run = 0; run < 2; ++run) {
        ScratchWorkingDirectory scratch;
        copySmallExample();
        ASSERT_EQ(runSurvey(), 0) << readFile("stderr.txt");
        real[run] = readFile("NEO.real.dat");
        synthetic[run] = readFile("NEO.synthetic.dat");
    }
    EXPECT_FALSE(real[0].empty());
    EXPECT_EQ(real[0], real[1]);
    EXPECT_EQ(synthetic[0], synthetic[1]);
}

// The first run's directory is gone when its block ends. The second run has idle telescopes and
// the first run's tables as its .log inputs. Its tables must equal those logs exactly, and no "no
// matching" report may appear.
TEST(EndToEndTest, ReplayingARunsOwnTablesReproducesItsEntries) {
    std::string real, synthetic;
    {
        ScratchWorkingDirectory scratch;
        copySmallExample();
        ASSERT_EQ(runSurvey(), 0) << readFile("stderr.txt");
        real = readFile("NEO.real.dat");
        synthetic = readFile("NEO.synthetic.dat");
    }
    ASSERT_FALSE(real.empty());
    ScratchWorkingDirectory fresh;
    copySmallExample();
    writeFile("telescope.conf", kIdleTelescopes);
    writeFile("NEO.real.log", real);
    writeFile("NEO.synthetic.log", synthetic);
    ASSERT_EQ(runSurvey(), 0) << readFile("stderr.txt");
    EXPECT_EQ(readFile("NEO.real.dat"), real);
    EXPECT_EQ(readFile("NEO.synthetic.dat"), synthetic);
    EXPECT_EQ(countOf(readFile("stderr.txt"), "no matching"), 0);
}

// Sets up one start-up scenario. A realNEOs value of -1 means the run must stop before writing the
// sighting tables; syntheticNEOs is checked only when realNEOs is 0 or more.
struct StartUpCase {
    const char* what;
    const char* realRequests;       // nullptr: no "realNEO.gen"
    const char* syntheticRequests;  // nullptr: no "syntheticNEO.gen"
    int status;
    int realNEOs;  // lines of "realNEO.dat"; -1: no file expected
    int syntheticNEOs;
    const char* report;
};

// Each case starts from the full example with idle telescopes, removes both request files, and
// writes back only the ones the case gives. Its report must appear exactly once. In the duplicate
// and conflict cases the second request for seed 7 adds no NEOs, so 5 lines remain. In "lone
// carriage returns", 150 + 100 gives the 250 lines expected.
TEST(EndToEndTest, StartUpRequestCases) {
    const std::vector<StartUpCase> cases = {
        {"duplicate",                "5 7\n5 7\n",     "",      0, 5,   0,
         "debug: duplicate entry: already generated 5 realNEOs using randomSeed: 7"                                      },
        {"conflict",                 "5 7\n8 7\n",     "",      0, 5,   0,
         "debug: CONFLICT entry: already generated 5 realNEOs using randomSeed: 7 [now requested "
         "8]"                                                                                                            },
        {"seed used in both files",  "5 7\n",          "3 7\n", 1, -1,  -1,
         "error: syntheticNEO.gen line 1, field 2 (seed): randomSeed 7 is already used by "
         "realNEO.gen line 1"                                                                                            },
        {"count 0",                  "0 7\n",          "2 8\n", 0, 0,   2,  "debug: generating 0 realNEOs, randomSeed: 7"},
        {"negative count",           "-4 7\n3 7\n",    "",      1, -1,  -1,
         "error: realNEO.gen line 1, field 1 (count): [-4] is negative"                                                  },
        {"missing realNEO.gen",      nullptr,          "2 8\n", 1, -1,  -1, "error: cannot open file realNEO.gen"        },
 // Lines end at a lone CR too, and a byte-order mark at the start is skipped.
        {"lone carriage returns",    "150 1\r100 2\r", "",      0, 250, 0,
         "debug: generating 100 realNEOs, randomSeed: 2"                                                                 },
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "150 1\n100 2\n",                             "",      0, 250, 0,
         "warning: realNEO.gen begins with a UTF-8 byte-order mark, which is skipped"                                    },
 // A line that begins with a number but is no request is damaged: the run ends.
        {"count alone",              "150 1\n50\n",    "",      1, -1,  -1,
         "error: realNEO.gen line 2: [50] begins with a number but is not a request (a count and "
         "a seed, two integers)"                                                                                         },
        {"line cut short",           "150 1\n50 ",     "",      1, -1,  -1,
         "error: realNEO.gen line 2: [50 ] begins with a number but is not a request"                                    },
        {"missing syntheticNEO.gen", "2 7\n",          nullptr, 1, -1,  -1,
         "error: cannot open file syntheticNEO.gen"                                                                      },
    };
    for (const StartUpCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory scratch;
        copyExample();
        writeFile("telescope.conf", kIdleTelescopes);
        fs::remove("realNEO.gen");
        fs::remove("syntheticNEO.gen");
        if (c.realRequests) {
            writeFile("realNEO.gen", c.realRequests);
        }
        if (c.syntheticRequests) {
            writeFile("syntheticNEO.gen", c.syntheticRequests);
        }
        // Status 1 marks a request error that ends the run; status 0 marks one that is only
        // reported.
        EXPECT_EQ(runSurvey(), c.status);
        const std::string err = readFile("stderr.txt");
        EXPECT_EQ(countOf(err, c.report), 1) << err;
        if (c.realNEOs < 0) {
            // A run that fails must leave neither sighting table behind.
            EXPECT_FALSE(fs::exists("NEO.real.dat"));
            EXPECT_FALSE(fs::exists("NEO.synthetic.dat"));
        } else {
            // Each CR LF counts as one NEO line.
            EXPECT_EQ(countOf(readFile("realNEO.dat"), "\r\n"), c.realNEOs);
            EXPECT_EQ(countOf(readFile("syntheticNEO.dat"), "\r\n"), c.syntheticNEOs);
            EXPECT_TRUE(fs::exists("NEO.real.dat"));
        }
    }
}

// The text inputs saved as other systems save them, with lone CRs or CR LFs as line ends or a
// byte-order mark at the start, give the run of the plain files: every output file the same
// byte for byte, and one warning for each byte-order mark.
TEST(EndToEndTest, InputsSavedWithOtherLineEndsOrAByteOrderMarkGiveTheSameRun) {
    // These four text inputs are rewritten for every case; all other files of the small example
    // stay as copied.
    const char* const inputs[] = {"param.conf", "telescope.conf", "realNEO.gen",
                                  "syntheticNEO.gen"};
    // The snapshot leaves out diagnostics and the four rewritten inputs, so only files the program
    // wrote are compared.
    const auto outputs = [] {
        return survey_test::directorySnapshot([](const std::string& name) {
            return survey_test::isDiagnostic(name) || name == "param.conf"
                   || name == "telescope.conf" || name == "realNEO.gen"
                   || name == "syntheticNEO.gen";
        });
    };
    std::map<std::string, std::string> plain;
    {
        ScratchWorkingDirectory scratch;
        copySmallExample();
        ASSERT_EQ(runSurvey(), 0) << readFile("stderr.txt");
        plain = outputs();
    }
    // The plain run must have written more than ten files, so that an almost empty snapshot cannot
    // pass the comparison.
    ASSERT_GT(plain.size(), 10u);
    struct Case {
        const char* what;
        std::string prefix, lineEnd;
    };
    const std::vector<Case> cases = {
        {"lone carriage returns",                      "",                           "\r"  },
        {"carriage returns and line feeds",            "",                           "\r\n"},
        {"byte-order marks and lone carriage returns", test_support::kByteOrderMark, "\r"  },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory scratch;
        copySmallExample();
        // Each input is read as copied, its line ends are converted, and the optional byte-order
        // mark is put in front.
        for (const char* input : inputs) {
            survey_test::replace(input,
                                 c.prefix + test_support::withLineEnds(readFile(input), c.lineEnd));
        }
        ASSERT_EQ(runSurvey(), 0) << readFile("stderr.txt");
        const std::map<std::string, std::string> now = outputs();
        EXPECT_EQ(now.size(), plain.size());
        for (const auto& file : plain) {
            const auto same = now.find(file.first);
            EXPECT_TRUE(same != now.end() && same->second == file.second) << file.first;
        }
        const std::string err = readFile("stderr.txt");
        // Only messages with "] " before the level are counted here.
        EXPECT_EQ(countOf(err, "] error: "), 0) << err;
        // A case with a byte-order mark expects four warnings, one for each input, and a case
        // without one expects none.
        EXPECT_EQ(countOf(err, "] warning: "), c.prefix.empty() ? 0 : 4) << err;
        for (const char* input : inputs) {
            EXPECT_EQ(countOf(err, std::string("] warning: ") + input
                                       + " begins with a UTF-8 byte-order mark, which is "
                                         "skipped\n"),
                      c.prefix.empty() ? 0 : 1)
                << err;
        }
    }
}

// Each case breaks one input of the full example. The run must end with status 1, report the
// problem at least once, and write no NEO.real.dat.
TEST(EndToEndTest, UnusableInputsEndTheRunWithStatusOne) {
    struct Case {
        const char* what;
        // When content is nullptr the file is only removed.
        const char* file;  // file to replace (or remove, with content nullptr)
        const char* content;
        const char* report;
    };
    const std::vector<Case> cases = {
        {"missing param.conf",     "param.conf",     nullptr,                                          "error: cannot open file param.conf"},
        {"threshold above 1",      "param.conf",     "0.6\n3.5\n0\n0.9\n0\n40\n22\n1.5\n1.5\n1\n",
         "error: param.conf line 9, detectionProbabilityThreshold: 1.5 is outside [0, 1]"                                                  },
        {"unknown observatory",    "telescope.conf", "1 -3 1 11 21.5 3 60 30 40 1 60 5 ZZZ Nowhere\n",
         "error: telescope [Nowhere]"                                                                                                      },
        {"missing telescope.conf", "telescope.conf", nullptr,
         "error: problems while reading telescope configuration file"                                                                      },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory scratch;
        copyExample();
        // Removing a file that does not exist does not throw, so every case can start with this
        // call.
        fs::remove(c.file);
        if (c.content) {
            writeFile(c.file, c.content);
        }
        EXPECT_EQ(runSurvey(), 1);
        const std::string err = readFile("stderr.txt");
        EXPECT_GE(countOf(err, c.report), 1) << err;
        EXPECT_FALSE(fs::exists("NEO.real.dat"));
    }
}

}  // namespace
