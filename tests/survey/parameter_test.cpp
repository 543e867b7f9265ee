#include "survey/parameter.h"

#include "support/scratchDirectory.h"
#include "support/text.h"

#include <gtest/gtest.h>

#include <array>
#include <osg/ref_ptr>
#include <string>
#include <vector>

namespace {

using test_support::countOf;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

// The value expected in one parameter: nullptr for unset, else the value as the table shows it
// with nine decimals (or as an integer for cacheNEOVector).
struct ParameterCase {
    const char* name;
    const char* content;  // nullptr: no file
    bool readResult;
    std::array<const char*, 10> values;
    int problemsD;                    // "problems..." reports from read_D
    int problemsI;                    // "problems..." reports from read_I
    std::vector<std::string> errors;  // error reports while reading, in order
};

void PrintTo(const ParameterCase& c, std::ostream* os) {
    *os << c.name;
}

const char* const kTenValues =
    "# semi-major axis, AU\n"
    "0.5\n"
    "1.3\n"
    "# eccentricity\n"
    "0.0\n"
    "0.9\n"
    "# inclination, degrees\n"
    "0\n"
    "30\n"
    "# Hmax, Ha\n"
    "22.5\n"
    "1.5\n"
    "# threshold, cache switch\n"
    "0.5\n"
    "1\n";

const std::array<const char*, 10> kTenShown = {
    "0.500000000",  "1.300000000",  "0.000000000", "0.900000000", "0.000000000",
    "30.000000000", "22.500000000", "1.500000000", "0.500000000", "1"};

const std::array<const char*, 10> kAllUnset = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr};

const std::vector<ParameterCase> kCases = {
    {"TenValuesBetweenComments",                  kTenValues,                                 true,  kTenShown, 0, 0, {}},
    {"CommentsOnly",                              "# one\n# two\n#\n",                        true,  kAllUnset, 9, 1, {}},
    {"MissingFile",                               nullptr,                                    false, kAllUnset, 0, 0, {}},
    {"BlankThenCommentIsAValueLine",
     " # not a comment\n0.5\n1.3\n0.0\n0.9\n0\n30\n22.5\n1.5\n0.5\n1\n",                      true,
     {"0.000000000", "0.500000000", "1.300000000", "0.000000000", "0.900000000", "0.000000000",
      "30.000000000", "22.500000000", "1.500000000", "0"},
     0,                                                                                                            0,
     {"line 1: [ # not a comment] is not a real number; 0 is used"}                                                     },
    {"EmptyLineShiftsLaterValues",
     "0.5\n\n1.3\n0.0\n0.9\n0\n30\n22.5\n1.5\n0.5\n1\n",                                      true,
     {"0.500000000", "0.000000000", "1.300000000", "0.000000000", "0.900000000", "0.000000000",
      "30.000000000", "22.500000000", "1.500000000", "0"},
     0,                                                                                                            0,
     {"line 2: [] is not a real number; 0 is used"}                                                                     },
    {"TrailingWordsAreIgnored",
     "1.5 AU, the lower bound\n  1.3\t(upper)\n0\n0.9\n0\n30\n22.5\n1.5\n0.5\n1 switch on\n", true,
     {"1.500000000", "1.300000000", "0.000000000", "0.900000000", "0.000000000", "30.000000000",
      "22.500000000", "1.500000000", "0.500000000", "1"},
     0,                                                                                                            0,
     {}                                                                                                                 },
    {"EleventhValueIsIgnored",
     "0.5\n1.3\n0.0\n0.9\n0\n30\n22.5\n1.5\n0.5\n1\n99\nnot read\n",                          true,
     kTenShown,                                                                                                 0,
     0,                                                                                                               {}},
    {"ShortFileLeavesTheRestUnset",
     "0.5\n1.3\n# eccentricity\n0.0\n",                                                       true,
     {"0.500000000", "1.300000000", "0.000000000", nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr},
     6,                                                                                                            1,
     {}                                                                                                                 },
    {"WordInsteadOfRealIsReportedWithItsLine",
     "# bounds\n0.5\nabc\n0.0\n0.9\n0\n30\n22.5\n1.5\n0.5\n1\n",                              true,
     {"0.500000000", "0.000000000", "0.000000000", "0.900000000", "0.000000000", "30.000000000",
      "22.500000000", "1.500000000", "0.500000000", "1"},
     0,                                                                                                            0,
     {"line 3: [abc] is not a real number; 0 is used"}                                                                  },
    {"WordInsteadOfIntegerIsReportedWithItsLine",
     "0.5\n1.3\n0.0\n0.9\n0\n30\n22.5\n1.5\n0.5\n# switch\nyes\n",                            true,
     {"0.500000000", "1.300000000", "0.000000000", "0.900000000", "0.000000000", "30.000000000",
      "22.500000000", "1.500000000", "0.500000000", "0"},
     0,                                                                                                            0,
     {"line 11: [yes] is not an integer; 0 is used"}                                                                    },
    {"IntegerBeyondRangeIsReported",
     "0.5\n1.3\n0.0\n0.9\n0\n30\n22.5\n1.5\n0.5\n99999999999999999999\n",                     true,
     {"0.500000000", "1.300000000", "0.000000000", "0.900000000", "0.000000000", "30.000000000",
      "22.500000000", "1.500000000", "0.500000000", "0"},
     0,                                                                                                            0,
     {"line 10: [99999999999999999999] is not an integer; 0 is used"}                                                   },
};

// The table that print writes, from the shown values (unset parameters show zero).
std::string expectedTable(const std::array<const char*, 10>& values) {
    static const char* const labels[10] = {
        "orbit_a_AU_min...............: ", "orbit_a_AU_max...............: ",
        "orbit_e_min..................: ", "orbit_e_max..................: ",
        "orbit_i_DEG_min..............: ", "orbit_i_DEG_max..............: ",
        "Hmax.........................: ", "Ha...........................: ",
        "detectionProbabilityThreshold: ", "cacheNEOVector...............: "};
    std::string table;
    for (int i = 0; i < 10; ++i) {
        const std::string shown = values[i] ? values[i] : (i < 9 ? "0.000000000" : "0");
        const std::size_t width = i < 9 ? 20 : 10;
        table += labels[i] + std::string(width - shown.size(), ' ') + shown + "\n";
    }
    return table;
}

class ParameterFileRead : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(ParameterFileRead, FillsParametersByPositionAndPrintsTheTable) {
    const ParameterCase& c = GetParam();
    ScratchWorkingDirectory scratch;
    if (c.content) {
        writeFile("param.conf", c.content);
    }
    osg::ref_ptr<ParameterFile> parameters = new ParameterFile;

    testing::internal::CaptureStderr();
    const bool result = parameters->read("param.conf");
    const std::string readOutput = testing::internal::GetCapturedStderr();

    EXPECT_EQ(result, c.readResult);
    EXPECT_EQ(countOf(readOutput, "|read_D] debug: problems..."), c.problemsD) << readOutput;
    EXPECT_EQ(countOf(readOutput, "|read_I] debug: problems..."), c.problemsI) << readOutput;
    EXPECT_EQ(countOf(readOutput, "] error: "), static_cast<int>(c.errors.size())) << readOutput;
    std::size_t at = 0;
    for (const std::string& error : c.errors) {
        at = readOutput.find("] error: " + error + "\n", at);
        EXPECT_NE(at, std::string::npos) << "missing [" << error << "] in\n" << readOutput;
    }
    EXPECT_EQ(countOf(readOutput, "\n"),
              c.problemsD + c.problemsI + static_cast<int>(c.errors.size()))
        << readOutput;

    const velk::Cache<velk::Double>* reals[9] = {&parameters->orbit_a_AU_min,
                                                 &parameters->orbit_a_AU_max,
                                                 &parameters->orbit_e_min,
                                                 &parameters->orbit_e_max,
                                                 &parameters->orbit_i_DEG_min,
                                                 &parameters->orbit_i_DEG_max,
                                                 &parameters->Hmax,
                                                 &parameters->Ha,
                                                 &parameters->detectionProbabilityThreshold};
    int unset = 0;
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reals[i]->isSet(), c.values[i] != nullptr);
        if (c.values[i]) {
            testing::internal::CaptureStderr();
            EXPECT_EQ(reals[i]->getRef(), velk::Double(c.values[i]));
            testing::internal::GetCapturedStderr();
        } else {
            ++unset;
        }
    }
    EXPECT_EQ(parameters->cacheNEOVector.isSet(), c.values[9] != nullptr);
    if (c.values[9]) {
        EXPECT_EQ(parameters->cacheNEOVector.get(), std::stoi(c.values[9]));
    } else {
        ++unset;
    }

    testing::internal::CaptureStderr();
    parameters->print();
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string table = expectedTable(c.values);
    ASSERT_GE(printed.size(), table.size()) << printed;
    EXPECT_EQ(printed.substr(printed.size() - table.size()), table);
    const std::string reports = printed.substr(0, printed.size() - table.size());
    EXPECT_EQ(countOf(reports, "] error: returning unset value\n"), unset) << reports;
    EXPECT_EQ(countOf(reports, "\n"), unset) << reports;
}

INSTANTIATE_TEST_SUITE_P(ParameterFileTest, ParameterFileRead, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table's form, written out once in full.
TEST(ParameterFileTest, PrintWritesTenLabelledLinesInFixedWidths) {
    ScratchWorkingDirectory scratch;
    writeFile("param.conf", kTenValues);
    osg::ref_ptr<ParameterFile> parameters = new ParameterFile;
    ASSERT_TRUE(parameters->read("param.conf"));
    testing::internal::CaptureStderr();
    parameters->print();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "orbit_a_AU_min...............:          0.500000000\n"
              "orbit_a_AU_max...............:          1.300000000\n"
              "orbit_e_min..................:          0.000000000\n"
              "orbit_e_max..................:          0.900000000\n"
              "orbit_i_DEG_min..............:          0.000000000\n"
              "orbit_i_DEG_max..............:         30.000000000\n"
              "Hmax.........................:         22.500000000\n"
              "Ha...........................:          1.500000000\n"
              "detectionProbabilityThreshold:          0.500000000\n"
              "cacheNEOVector...............:          1\n");
}

// read_S has no caller in the survey; it reads the first word of the next value line.
TEST(ParameterFileTest, ReadSTakesTheFirstWordAndReportsAnEmptyLine) {
    ScratchWorkingDirectory scratch;
    writeFile("words.conf", "# comment\n  first second\n\n");
    FILE* file = std::fopen("words.conf", "r");
    ASSERT_NE(file, nullptr);
    velk::Cache<std::string> word;
    int lineNumber = 0;

    testing::internal::CaptureStderr();
    EXPECT_TRUE(read_S(word, file, lineNumber));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(word.get(), "first");
    EXPECT_EQ(lineNumber, 2);

    testing::internal::CaptureStderr();
    EXPECT_TRUE(read_S(word, file, lineNumber));
    const std::string empty = testing::internal::GetCapturedStderr();
    EXPECT_NE(empty.find("|read_S] error: line 3: no word; an empty text is used\n"),
              std::string::npos)
        << empty;
    EXPECT_TRUE(word.isSet());
    EXPECT_EQ(word.get(), "");

    testing::internal::CaptureStderr();
    EXPECT_FALSE(read_S(word, file, lineNumber));
    const std::string end = testing::internal::GetCapturedStderr();
    EXPECT_NE(end.find("|read_S] debug: problems...\n"), std::string::npos) << end;
    EXPECT_EQ(word.get(), "");
    std::fclose(file);
}

}  // namespace
