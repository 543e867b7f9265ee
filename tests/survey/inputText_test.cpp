// The reading shared by the survey's text inputs: lines, words, and words as numbers.
#include "survey/inputText.h"

#include "support/diagnostics.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/inputFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::ScratchWorkingDirectory;
using test_support::splitDiagnostics;
using test_support::SplitOutput;
using test_support::writeFile;

TEST(InputTextTest, RealWordsAreWholeDecimalNumbers) {
    struct Case {
        const char* word;
        const char* value;  // nullptr: not a number
    };
    const std::vector<Case> cases = {
        {"0.5",        "0.5"  },
        {"+0.5",       "0.5"  },
        {"-2",         "-2"   },
        {".5",         "0.5"  },
        {"5.",         "5"    },
        {"1e3",        "1000" },
        {"2.5E-1",     "0.25" },
        {"-0",         "0"    },
        {"1e308",      "1e308"},
        {"",           nullptr},
        {".",          nullptr},
        {"e5",         nullptr},
        {"1e",         nullptr},
        {"1e+",        nullptr},
        {"0.5abc",     nullptr},
        {"nan",        nullptr},
        {"inf",        nullptr},
        {"-inf",       nullptr},
        {"0x1p3",      nullptr},
        {"1,5",        nullptr},
        {"1e999",      nullptr},
        {"1e-999",     nullptr},
        {"\xEF\xBB\xBF"
         "1", nullptr},
        {"--1",        nullptr},
        {"1.2.3",      nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        velk::Double value(7);
        EXPECT_EQ(parseReal(c.word, value), c.value != nullptr);
        EXPECT_EQ(value, velk::Double(c.value ? c.value : "7"));
    }
}

// The value is GMP's conversion of the word at the default precision: more digits than a
// double holds are kept.
TEST(InputTextTest, RealWordKeepsTheDigitsOfTheDefaultPrecision) {
    velk::Double value;
    ASSERT_TRUE(parseReal("0.1000000000000000055511151231257827", value));
    velk::Double expected;
    mpf_set_str(expected.get_mpf_t(), "0.1000000000000000055511151231257827", 10);
    EXPECT_EQ(value, expected);
    EXPECT_NE(value, velk::Double(0.1));
}

TEST(InputTextTest, IntegerWordsAreWholeAndInRange) {
    struct Case {
        const char* word;
        long long min, max;
        IntegerWord result;
        long long value;
    };
    const std::vector<Case> cases = {
        {"42",                      INT_MIN, INT_MAX, IntegerWord::Valid,        42     },
        {"+7",                      INT_MIN, INT_MAX, IntegerWord::Valid,        7      },
        {"-2147483648",             INT_MIN, INT_MAX, IntegerWord::Valid,        INT_MIN},
        {"2147483647",              INT_MIN, INT_MAX, IntegerWord::Valid,        INT_MAX},
        {"2147483648",              INT_MIN, INT_MAX, IntegerWord::OutOfRange,   0      },
        {"99999999999999999999999", INT_MIN, INT_MAX, IntegerWord::OutOfRange,   0      },
        {"-1",                      0,       10,      IntegerWord::OutOfRange,   0      },
        {"1.5",                     INT_MIN, INT_MAX, IntegerWord::NotAnInteger, 0      },
        {"1e3",                     INT_MIN, INT_MAX, IntegerWord::NotAnInteger, 0      },
        {"12abc",                   INT_MIN, INT_MAX, IntegerWord::NotAnInteger, 0      },
        {"",                        INT_MIN, INT_MAX, IntegerWord::NotAnInteger, 0      },
        {"-",                       INT_MIN, INT_MAX, IntegerWord::NotAnInteger, 0      },
        {"nan",                     INT_MIN, INT_MAX, IntegerWord::NotAnInteger, 0      },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        long long value = 0;
        EXPECT_EQ(parseInteger(c.word, c.min, c.max, value), c.result);
        EXPECT_EQ(value, c.value);
    }
}

TEST(InputTextTest, WordsCommentsAndShownText) {
    EXPECT_EQ(splitWords(" a\tbb  c\r"), (std::vector<std::string>{"a", "bb", "c"}));
    EXPECT_TRUE(splitWords(" \t ").empty());
    EXPECT_TRUE(isBlankOrComment(""));
    EXPECT_TRUE(isBlankOrComment(" \t"));
    EXPECT_TRUE(isBlankOrComment("  # x"));
    EXPECT_FALSE(isBlankOrComment("1 # x"));
    EXPECT_EQ(shown("ab\x01\xff"), "[ab??]");
    EXPECT_EQ(shown(std::string(50, 'x')), "[" + std::string(48, 'x') + "...]");
}

TEST(InputTextTest, LinesAreNumberedWithTheirFaultsMarked) {
    ScratchWorkingDirectory scratch;
    const std::string line1023(1023, 'a');
    writeFile("input.txt", "first\r\n\n" + std::string("x\0y", 3) + "\n" + line1023 + "\r\n"
                               + line1023 + "b\n" + "last without end");
    InputTextFile file("input.txt", kAnySize);
    ASSERT_TRUE(file.isOpen());
    struct Expected {
        std::string text;
        bool tooLong, hasNul;
    };
    const std::vector<Expected> expected = {
        {"first",            false, false            },
        {"",                 false, false            },
        {std::string("x\0y", 3),    false,             true},
        {line1023,                  false,                false          },
        {line1023,                  true,                false },
        {"last without end",                  false,      false},
    };
    InputLine line;
    for (std::size_t k = 0; k < expected.size(); ++k) {
        SCOPED_TRACE(k + 1);
        ASSERT_TRUE(file.next(line));
        EXPECT_EQ(line.number, static_cast<int>(k) + 1);
        EXPECT_EQ(line.text, expected[k].text);
        EXPECT_EQ(line.tooLong, expected[k].tooLong);
        EXPECT_EQ(line.hasNul, expected[k].hasNul);
    }
    EXPECT_EQ(file.where(line), "input.txt line 6");
    EXPECT_FALSE(file.next(line));
    EXPECT_FALSE(file.failed());
}

// Entry lines skip blanks and comments, a comment of any length; faulty lines on the way are
// reported and mark the reading unusable without ending it; the fields of an entry are counted,
// and text after them is ignored, with a warning unless it is a comment.
TEST(InputTextTest, EntriesAndTheirFields) {
    ScratchWorkingDirectory scratch;
    writeFile("input.txt", "# count seed\n\n \t\n200 1\n" + std::string("x\0y", 3) + "\n"
                               + std::string(1024, '9') + "\n  #" + std::string(2000, 'c') + "\n"
                               + std::string(1030, ' ') + "5 6\n  7 8 # note\n9\n1 2 3\n");
    InputTextFile file("input.txt", kAnySize);
    ASSERT_TRUE(file.isOpen());
    struct Expected {
        int number;
        bool usable;      // after the entry was read
        bool fieldsRead;  // two fields
        std::vector<std::string> words;
        std::vector<std::string> reports;  // while reading and splitting the entry
    };
    // clang-format off
    const std::vector<Expected> expected = {
        {4, true, true, {"200", "1"}, {}},
        {9, false, true, {"7", "8"},
         {"error: input.txt line 5 holds a NUL byte: not a text file",
          "error: input.txt line 6 is longer than 1023 characters",
          "error: input.txt line 8 is longer than 1023 characters"}},
        {10, true, false, {}, {"error: input.txt line 10 holds 1 of the 2 fields (count seed)"}},
        {11, true, true, {"1", "2"},
         {"warning: input.txt line 11: text after the 2 fields is ignored: [3]"}},
    };
    // clang-format on
    InputLine line;
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.number);
        bool usable = true;
        testing::internal::CaptureStderr();
        ASSERT_TRUE(file.nextEntry(line, usable));
        std::vector<std::string> words;
        const bool fieldsRead = file.fields(line, 2, "count seed", words);
        const SplitOutput err = splitDiagnostics(testing::internal::GetCapturedStderr());
        EXPECT_EQ(err.messages, e.reports);
        EXPECT_EQ(err.plain, "");
        EXPECT_EQ(line.number, e.number);
        EXPECT_EQ(usable, e.usable);
        EXPECT_EQ(fieldsRead, e.fieldsRead);
        if (e.fieldsRead) {
            EXPECT_EQ(words, e.words);
        }
    }
    bool usable = true;
    EXPECT_FALSE(file.nextEntry(line, usable));
    EXPECT_TRUE(usable);
    EXPECT_FALSE(file.failed());
}

// A faulty line is reported with what follows from it; a plain one passes without a word.
TEST(InputTextTest, CheckedTextNamesTheLineAndTheOutcome) {
    ScratchWorkingDirectory scratch;
    writeFile("records.log", std::string("a\0b\n", 4) + std::string(2000, 'n') + "\nplain\n");
    InputTextFile file("records.log", kAnySize);
    const std::vector<std::vector<std::string>> reports = {
        {"error: records.log line 1 holds a NUL byte: not a text file; record skipped"},
        {"error: records.log line 2 is longer than 1023 characters; record skipped"},
        {},
    };
    InputLine line;
    for (const std::vector<std::string>& report : reports) {
        ASSERT_TRUE(file.next(line));
        SCOPED_TRACE(line.number);
        testing::internal::CaptureStderr();
        EXPECT_EQ(file.checkText(line, "; record skipped"), report.empty());
        EXPECT_EQ(splitDiagnostics(testing::internal::GetCapturedStderr()).messages, report);
    }
}

// Only a regular file is read (openInput, tested in inputFile_test.cpp): what cannot be opened
// is reported, a missing file only when asked.
TEST(InputTextTest, MissingFilesDirectoriesAndDevicesAreNotOpened) {
    ScratchWorkingDirectory scratch;
    std::filesystem::create_directory("folder");
    std::filesystem::create_symlink("/dev/zero", "zeros");
    writeFile("large", std::string(100, '#'));
    struct Case {
        const char* name;
        bool reportMissing;
        std::uintmax_t maxBytes;
        const char* report;  // "" for none
        bool missing;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"absent", true,  kAnySize, "error: cannot open file absent: No such file or directory\n", true },
        {"absent", false, kAnySize, "",                                                            true },
        {"folder", false, kAnySize, "error: folder is a directory, not a file\n",                  false},
        {"zeros",  false, kAnySize, "error: zeros is a character device, not a file\n",            false},
        {"large",  true,  99,       "error: large holds 100 bytes, more than the 99 bytes it may hold\n",
                                                                                                    false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.reportMissing ? " reported" : ""));
        testing::internal::CaptureStderr();
        std::string refusal;
        bool missing = false;
        {
            InputTextFile file(c.name, c.maxBytes, c.reportMissing);
            EXPECT_FALSE(file.isOpen());
            InputLine line;
            EXPECT_FALSE(file.next(line));
            refusal = file.refusal();
            missing = file.missing();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(missing, c.missing);
        EXPECT_EQ(refusal + "\n", std::string(c.report).empty()
                                      ? "cannot open file absent: No such file or directory\n"
                                      : std::string(c.report).substr(7));
        if (*c.report) {
            EXPECT_EQ(test_support::countOf(err, c.report), 1) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

// However many faulty lines a file holds, at most kMaxReportsPerFile lines are written about it,
// then one that counts the others, at error level when an error was among them.
TEST(InputTextTest, ReportsAboutOneFileAreBounded) {
    struct Case {
        const char* name;
        int errors, warnings;  // reported in this order
        const char* summary;   // "" for none
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"AtTheBound",          kMaxReportsPerFile, 0,  ""                                },
        {"ErrorsBeyondIt",      50,                 0,  "error: input.txt: ... and 30 more"},
        {"WarningsBeyondIt",    5,                  30, "warning: input.txt: ... and 15 more"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        writeFile("input.txt", "");
        testing::internal::CaptureStderr();
        {
            InputTextFile file("input.txt", kAnySize);
            for (int k = 0; k < c.errors; ++k) {
                file.report(true, "fault " + std::to_string(k));
            }
            for (int k = 0; k < c.warnings; ++k) {
                file.report(false, "doubt " + std::to_string(k));
            }
        }
        const std::vector<std::string> lines =
            splitDiagnostics(testing::internal::GetCapturedStderr()).messages;
        const int written = std::min(c.errors + c.warnings, kMaxReportsPerFile);
        ASSERT_EQ(static_cast<int>(lines.size()), written + (*c.summary ? 1 : 0));
        for (int k = 0; k < written; ++k) {
            EXPECT_EQ(lines[k], k < c.errors ? "error: fault " + std::to_string(k)
                                             : "warning: doubt " + std::to_string(k - c.errors));
        }
        if (*c.summary) {
            EXPECT_EQ(lines.back(), c.summary);
        }
    }
}

}  // namespace
