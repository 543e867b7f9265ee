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

// The accepted words show the form: an optional sign, digits with at most one point and at least
// one digit, then optionally e or E and an optionally signed exponent. A word is refused whole if
// anything follows it, and so are nan, inf, hexadecimal, a decimal comma, 1e999 and 1e-999, while
// 1e308 is kept.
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
        // The value starts at 7 so that a refused word can be seen to leave it untouched: every
        // refused case expects 7 afterwards, and "-0" must give a plain 0.
        velk::Double value(7);
        EXPECT_EQ(parseReal(c.word, value), c.value != nullptr);
        // Expected values are built from their decimal text, so "2.5E-1" is checked against "0.25"
        // and "1e3" against "1000" by value, not by spelling.
        EXPECT_EQ(value, velk::Double(c.value ? c.value : "7"));
    }
}

// The value is GMP's conversion of the word at the default precision: more digits than a
// double holds are kept.
TEST(InputTextTest, RealWordKeepsTheDigitsOfTheDefaultPrecision) {
    velk::Double value;
    ASSERT_TRUE(parseReal("0.1000000000000000055511151231257827", value));
    velk::Double expected;
    // The reference goes through mpf_set_str in base 10 at the same default precision, so equality
    // means parseReal keeps every digit that precision allows.
    mpf_set_str(expected.get_mpf_t(), "0.1000000000000000055511151231257827", 10);
    EXPECT_EQ(value, expected);
    // Had the word been read through a double, it would round to the double nearest 0.1 and equal
    // velk::Double(0.1); the inequality rules that path out.
    EXPECT_NE(value, velk::Double(0.1));
}

// Three outcomes are told apart. An integer outside [min, max] is OutOfRange, whether it misses by
// one (2147483648) or overflows long long entirely. Anything that is not a whole signed decimal
// integer, including "1e3" and a lone sign, is NotAnInteger. Both bounds are inclusive.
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
        // Every failing case expects the output still 0, as it was set before the call.
        EXPECT_EQ(value, c.value);
    }
}

TEST(InputTextTest, WordsCommentsAndShownText) {
    // Spaces and tabs separate words, and the trailing "\r" is dropped with them rather than kept
    // on "c".
    EXPECT_EQ(splitWords(" a\tbb  c\r"), (std::vector<std::string>{"a", "bb", "c"}));
    EXPECT_TRUE(splitWords(" \t ").empty());
    EXPECT_TRUE(isBlankOrComment(""));
    EXPECT_TRUE(isBlankOrComment(" \t"));
    EXPECT_TRUE(isBlankOrComment("  # x"));
    // A line is a comment only when "#" is its first non-blank character; text before the "#"
    // makes the line an entry.
    EXPECT_FALSE(isBlankOrComment("1 # x"));
    // shown() brackets the text and prints the control byte and the high byte each as "?".
    EXPECT_EQ(shown("ab\x01\xff"), "[ab??]");
    // A 50-character text is cut to 48 characters followed by "..." inside the brackets.
    EXPECT_EQ(shown(std::string(50, 'x')), "[" + std::string(48, 'x') + "...]");
}

TEST(InputTextTest, LinesAreNumberedWithTheirFaultsMarked) {
    ScratchWorkingDirectory scratch;
    // 1023 characters is the longest line that is not too long; the second copy gets a "b"
    // appended to reach 1024.
    const std::string line1023(1023, 'a');
    writeFile("input.txt", "first\r\n\n" + std::string("x\0y", 3) + "\n" + line1023 + "\r\n"
                               + line1023 + "b\n" + "last without end");
    InputTextFile file("input.txt", kAnySize);
    ASSERT_TRUE(file.isOpen());
    struct Expected {
        std::string text;
        bool tooLong, hasNul;
    };
    // The "\r" before "\n" is not counted in the 1023-character line. The 1024-character line is
    // marked tooLong and its text is cut back to the first 1023 characters. The last line counts
    // even though no line end follows it.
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
        // Numbers count from 1 and include blank and faulty lines, so they match the lines of the
        // file.
        EXPECT_EQ(line.number, static_cast<int>(k) + 1);
        EXPECT_EQ(line.text, expected[k].text);
        EXPECT_EQ(line.tooLong, expected[k].tooLong);
        EXPECT_EQ(line.hasNul, expected[k].hasNul);
    }
    // where() names the file and the number of the line last read.
    EXPECT_EQ(file.where(line), "input.txt line 6");
    EXPECT_FALSE(file.next(line));
    // Running out of lines ends next() without marking the reading as failed.
    EXPECT_FALSE(file.failed());
}

// Entry lines skip blanks and comments, a comment of any length; faulty lines on the way are
// reported and mark the reading unusable without ending it; the fields of an entry are counted,
// and text after them is ignored, with a warning unless it is a comment.
TEST(InputTextTest, EntriesAndTheirFields) {
    ScratchWorkingDirectory scratch;
    writeFile("input.txt", "# count seed\n\n \t\n200 1\n" + std::string("x\0y", 3) + "\n"
                               + std::string(1024, '9') + "\n  #" + std::string(2000, 'c') + "\n"
                               + std::string(1030, ' ') + "5 6\n  7 8 # note\n9\n1 2 3 and more\n");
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
         {"warning: input.txt line 11: text after the 2 fields is ignored: [3 and more]"}},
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
        // Everything written to stderr must be a diagnostic line; any plain text would fail here.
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
        // checkText returns false for a faulty line and appends the given suffix to the one report
        // it writes; a plain line returns true and writes nothing.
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
    // The 100-byte file is one byte over the 99-byte bound given in its case.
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
            // The block destroys the file before stderr is taken, so a report written at
            // destruction would be counted too.
            InputTextFile file(c.name, c.maxBytes, c.reportMissing);
            EXPECT_FALSE(file.isOpen());
            InputLine line;
            EXPECT_FALSE(file.next(line));
            refusal = file.refusal();
            missing = file.missing();
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(missing, c.missing);
        // refusal() holds the report without its 7-character "error: " prefix and its newline.
        // Even when the missing file is not reported, the refusal text is still kept.
        EXPECT_EQ(refusal + "\n", std::string(c.report).empty()
                                      ? "cannot open file absent: No such file or directory\n"
                                      : std::string(c.report).substr(7));
        if (*c.report) {
            // The report appears exactly once, even after the file has been destroyed.
            EXPECT_EQ(test_support::countOf(err, c.report), 1) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

// However many faulty lines a file holds, at most kMaxReportsPerFile lines of errors and
// warnings are written about it, warnings taking at most kMaxWarningsPerFile of them, so that
// errors are always written; at most kMaxReportsPerFile debug lines besides. The others are
// counted in a line of their own, at error level when an error was among them.
TEST(InputTextTest, ReportsAboutOneFileAreBoundedAndErrorsAreAlwaysWritten) {
    // With a bound of 20 lines, 10 of them for warnings, 25 warnings then 12 errors write 10
    // warnings and then 10 errors to reach 20. That holds back 15 warnings and 2 errors, and the
    // summary counts 17 at error level because errors are among them. Debug lines have their own
    // bound of 20, so 100 of them write 20 and are summarized apart as 80.
    struct Case {
        const char* name;
        std::vector<std::pair<char, int>> reports;  // runs of 'e'rrors, 'w'arnings, 'd'ebug lines
        int errors, warnings, debugLines;           // written
        std::vector<std::string> summaries;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"AtTheBound",            {{'e', 20}},                     20, 0,  0,  {}},
        {"ErrorsBeyondIt",        {{'e', 50}},                     20, 0,  0,
         {"error: input.txt: ... and 30 more (30 errors)"}},
        {"WarningsBeyondTheirShare", {{'w', 30}},                  0,  10, 0,
         {"warning: input.txt: ... and 20 more (20 warnings)"}},
        {"ErrorAfterManyWarnings", {{'w', 25}, {'e', 1}},          1,  10, 0,
         {"warning: input.txt: ... and 15 more (15 warnings)"}},
        {"ErrorsAfterManyWarnings", {{'w', 25}, {'e', 12}},        10, 10, 0,
         {"error: input.txt: ... and 17 more (2 errors, 15 warnings)"}},
        {"WarningsAfterErrors",   {{'e', 5}, {'w', 30}},           5,  10, 0,
         {"warning: input.txt: ... and 20 more (20 warnings)"}},
        {"WarningsAfterTheBound", {{'e', 20}, {'w', 1}},           20, 0,  0,
         {"warning: input.txt: ... and 1 more (1 warning)"}},
        {"DebugLinesApart",       {{'w', 3}, {'d', 100}, {'e', 1}}, 1, 3,  20,
         {"debug: input.txt: ... and 80 more debug lines"}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh directory and an empty file, and its reports are made by calling
        // report() and trace() directly rather than by reading lines.
        ScratchWorkingDirectory scratch;
        writeFile("input.txt", "");
        testing::internal::CaptureStderr();
        {
            // The summaries are expected after all other lines, and the output is taken only after
            // this block ends the life of the file.
            InputTextFile file("input.txt", kAnySize);
            for (const auto& run : c.reports) {
                for (int k = 0; k < run.second; ++k) {
                    if (run.first == 'd') {
                        file.trace("trace " + std::to_string(k));
                    } else {
                        file.report(run.first == 'e',
                                    std::string(1, run.first) + std::to_string(k));
                    }
                }
            }
        }
        const std::vector<std::string> lines =
            splitDiagnostics(testing::internal::GetCapturedStderr()).messages;
        // The count is checked first, so a mismatch fails before the line-by-line comparison.
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(c.errors + c.warnings + c.debugLines)
                                    + c.summaries.size());
        // The lines written are the first ones of each kind, in order, then the summaries.
        std::vector<std::string> expected;
        // The expected lines are rebuilt from the runs: each kind's first lines up to its written
        // count, in the order they were reported, each numbered within its run.
        int errors = 0, warnings = 0, debugLines = 0;
        for (const auto& run : c.reports) {
            for (int k = 0; k < run.second; ++k) {
                const std::string n = std::to_string(k);
                if (run.first == 'e' && errors < c.errors) {
                    expected.push_back("error: e" + n);
                    ++errors;
                } else if (run.first == 'w' && warnings < c.warnings) {
                    expected.push_back("warning: w" + n);
                    ++warnings;
                } else if (run.first == 'd' && debugLines < c.debugLines) {
                    expected.push_back("debug: trace " + n);
                    ++debugLines;
                }
            }
        }
        expected.insert(expected.end(), c.summaries.begin(), c.summaries.end());
        EXPECT_EQ(lines, expected);
    }
}

// A summary counts what was held back since the one before; the bounds stay used.
TEST(InputTextTest, SummariesCountWhatWasHeldBackSinceTheLastOne) {
    testing::internal::CaptureStderr();
    {
        // 25 errors write 20 and hold back 5; the first summarize() writes "5 more" and the second
        // finds nothing new to count. The late error is still over the bound, so it is held back
        // and gets a summary of its own at the end. The debug line passes under its separate
        // bound. 20 + 1 + 1 + 1 gives the 23 lines.
        FileReports reports("requests.gen");
        for (int k = 0; k < 25; ++k) {
            reports.error("fault");
        }
        reports.summarize();
        reports.summarize();
        reports.error("late fault");
        reports.debug("trace");
    }
    const std::vector<std::string> lines =
        splitDiagnostics(testing::internal::GetCapturedStderr()).messages;
    ASSERT_EQ(lines.size(), 23u);
    EXPECT_EQ(lines[20], "error: requests.gen: ... and 5 more (5 errors)");
    EXPECT_EQ(lines[21], "debug: trace");
    EXPECT_EQ(lines[22], "error: requests.gen: ... and 1 more (1 error)");
}

// A second reading of a file writes nothing about it.
TEST(InputTextTest, UnwrittenReportsWriteNothing) {
    testing::internal::CaptureStderr();
    {
        // With false passed, neither the reports nor any summary of them are written.
        FileReports reports("requests.gen", false);
        for (int k = 0; k < 25; ++k) {
            reports.error("fault");
            reports.warning("doubt");
            reports.debug("trace");
        }
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// A line ends at "\n", at "\r\n" and at a lone "\r"; lines are numbered as an editor shows them.
TEST(InputTextTest, LinesEndAtLineFeedsCarriageReturnsOrBoth) {
    // Each kind of ending yields the same lines, and a missing final ending still yields the last
    // line. An "\r" directly followed by "\n" counts as one ending, so "a\r\r\nb" has one empty
    // line between a and b. "a\n\rb" also has one, because "\n\r" is two endings.
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"LineFeeds",                "150 1\n100 2\n",         {"150 1", "100 2"}},
        {"CarriageReturnLineFeeds",  "150 1\r\n100 2\r\n",     {"150 1", "100 2"}},
        {"LoneCarriageReturns",      "150 1\r100 2\r",         {"150 1", "100 2"}},
        {"NoLastLineEnd",            "150 1\r100 2",           {"150 1", "100 2"}},
        {"EmptyLinesOfEachKind",     "a\r\rb\n\nc\r\n\r\nd",    {"a", "", "b", "", "c", "", "d"}},
        {"CarriageReturnThenCRLF",   "a\r\r\nb\n",            {"a", "", "b"}},
        {"LineFeedThenCarriageReturn", "a\n\rb",              {"a", "", "b"}},
        {"LoneCarriageReturnAtTheEnd", "\r",                  {""}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        writeFile("input.txt", c.content);
        InputTextFile file("input.txt", kAnySize);
        std::vector<std::string> lines;
        InputLine line;
        while (file.next(line)) {
            EXPECT_EQ(line.number, static_cast<int>(lines.size()) + 1);
            lines.push_back(line.text);
        }
        EXPECT_EQ(lines, c.lines);
        // textLines applies the same splitting to a string in memory and must agree with the
        // reading of the file in every case.
        EXPECT_EQ(textLines(c.content), c.lines);
    }
}

// A line of 1023 characters ended by a lone "\r" is not too long, nor is the next one.
TEST(InputTextTest, LengthOfALineEndedByALoneCarriageReturn) {
    ScratchWorkingDirectory scratch;
    const std::string longest(1023, 'a');
    // The first line ends at a lone "\r" after 1023 characters, the second has 1024 characters and
    // is too long, and the third, "c", has no ending.
    writeFile("input.txt", longest + "\r" + longest + "b\r" + "c");
    InputTextFile file("input.txt", kAnySize);
    InputLine line;
    ASSERT_TRUE(file.next(line));
    EXPECT_EQ(line.text, longest);
    EXPECT_FALSE(line.tooLong);
    ASSERT_TRUE(file.next(line));
    // The overflowing character stays within the too-long line: the next line is "c", numbered 3,
    // not a fragment of the one before.
    EXPECT_TRUE(line.tooLong);
    ASSERT_TRUE(file.next(line));
    EXPECT_EQ(line.text, "c");
    EXPECT_EQ(line.number, 3);
}

// A UTF-8 byte-order mark at the start of a file is skipped with one warning; anything else at
// the start is read as it is.
TEST(InputTextTest, ByteOrderMarkAtTheStartIsSkippedWithAWarning) {
    // Only a mark at the very first byte is skipped, and only one mark. A second mark right after
    // it, a mark starting a later line and a partial mark are all kept as text without a warning.
    // A lone mark leaves no lines, and a line end right after the mark gives an empty first line.
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::string> lines;
        bool warned;
    };
    const std::string mark = test_support::kByteOrderMark;
    // clang-format off
    const std::vector<Case> cases = {
        {"MarkThenLines",      mark + "150 1\n100 2\n",  {"150 1", "100 2"},        true },
        {"MarkAlone",          mark,                     {},                        true },
        {"MarkThenLineEnd",    mark + "\r\nx",           {"", "x"},                 true },
        {"TwoMarks",           mark + mark + "x\n",      {mark + "x"},              true },
        {"MarkOnTheSecondLine", "x\n" + mark + "y\n",   {"x", mark + "y"},         false},
        {"StartOfAMarkOnly",   "\xEF\xBB" "x\n",         {"\xEF\xBB" "x"},          false},
        {"ShorterThanAMark",   "1",                      {"1"},                     false},
        {"Empty",              "",                       {},                        false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        writeFile("input.txt", c.content);
        testing::internal::CaptureStderr();
        std::vector<std::string> lines;
        {
            InputTextFile file("input.txt", kAnySize);
            InputLine line;
            while (file.next(line)) {
                lines.push_back(line.text);
            }
            // Skipping the mark does not count as a failure of the reading.
            EXPECT_FALSE(file.failed());
        }
        const std::vector<std::string> messages =
            splitDiagnostics(testing::internal::GetCapturedStderr()).messages;
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(messages, c.warned ? std::vector<std::string>{"warning: input.txt begins with a "
                                                                "UTF-8 byte-order mark, which is "
                                                                "skipped"}
                                     : std::vector<std::string>{});
    }
}

// The warning about text after the fields quotes all of it, as shown() shows a text.
TEST(InputTextTest, TextAfterTheFieldsIsQuotedWhole) {
    // textFromWord returns the text from the word after the first n words to the end. Blanks
    // between later words are kept and trailing blanks are dropped. A "#" is kept too; in the
    // reading of fields, an entry whose rest is a comment draws no warning.
    struct Case {
        std::string text;
        std::string rest;  // from the word after the fields ("" for none)
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"1 2",                          ""},
        {"1 2   ",                       ""},
        {"1 2 3",                        "3"},
        {" 1\t2  from the 2024 plan \t", "from the 2024 plan"},
        {"1 2 # a comment",              "# a comment"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(textFromWord(c.text, 2), c.rest);
    }
    // With n = 0 the whole text comes back, and an empty text gives an empty result.
    EXPECT_EQ(textFromWord("a b", 0), "a b");
    EXPECT_EQ(textFromWord("", 0), "");
}

}  // namespace
