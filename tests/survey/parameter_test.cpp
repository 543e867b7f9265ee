/*
 * Checks how ParameterFile reads "param.conf" and prints its table. Each ParameterCase puts a
 * file, a directory or nothing at that name, then reads it with stderr captured. The test counts
 * the debug, error and warning reports and checks which of the ten parameters are set and to what.
 * Next it calls print and compares the tail of its output with the table built from the same
 * expected values, where each unset parameter adds one report before the table. Separate tests pin
 * the exact table, read_S on its own, and origin.
 */
#include "survey/parameter.h"

#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/inputFile.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <osg/ref_ptr>
#include <string>
#include <vector>

namespace {

using test_support::countOf;
using test_support::kByteOrderMark;
using test_support::ScratchWorkingDirectory;
using test_support::withLineEnds;
using test_support::writeFile;

// What stands at the name "param.conf".
enum class Source { File, Missing, Directory };

// The value expected in one parameter: nullptr for unset, else the value as the table shows it
// with nine decimals (or as an integer for cacheNEOVector).
struct ParameterCase {
    // Used as the test's name by the INSTANTIATE_TEST_SUITE_P lambda and by PrintTo, so it must
    // stay a valid gtest name: letters, digits and underscores only, unique within kCases.
    const char* name;
    // Ignored for Source::Missing and Source::Directory, where nothing is written.
    std::string content;  // the file's bytes (Source::File)
    // What read returns: true only when all ten values were read without an error.
    bool readResult;
    // Indexed in file order. Entries 0 to 8 match the reals array in the test, and entry 9 is
    // cacheNEOVector.
    std::array<const char*, 10> values;
    // One line per real parameter still unread when the file ends. For example, three values read
    // leaves orbit_e_max to detectionProbabilityThreshold, so 6.
    int problemsD;                    // "problems..." reports from read_D
    // At most 1 here, since cacheNEOVector is the only integer; it is 1 whenever the file ends
    // before the tenth value.
    int problemsI;                    // "problems..." reports from read_I
    // Each error must appear as a whole report line, and the search for each one starts where the
    // previous one was found, so their order is checked too.
    std::vector<std::string> errors;  // error reports while reading, in order
    Source source = Source::File;
    // Each must appear exactly once, and their total must match the warning count.
    std::vector<std::string> warnings = {};  // warning reports while reading, in order
};

// gtest calls this to describe a failing parameter, so failures show the case name rather than the
// struct's bytes.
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

// The forms print gives: nine decimals for the nine reals, a plain integer for cacheNEOVector.
const std::array<const char*, 10> kTenShown = {
    "0.500000000",  "1.300000000",  "0.000000000", "0.900000000", "0.000000000",
    "30.000000000", "22.500000000", "1.500000000", "0.500000000", "1"};

// Used where read fails before any value is taken: missing file, directory, empty or comments
// only.
const std::array<const char*, 10> kAllUnset = {nullptr, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr};

// The ten values with the k-th value line (from 0) replaced.
std::string tenWith(int k, const std::string& line) {
    // The same values as kTenValues but without its comments, so value k sits on line k + 1 unless
    // the case adds lines before it.
    const char* const values[10] = {"0.5", "1.3",  "0.0", "0.9", "0",
                                    "30",  "22.5", "1.5", "0.5", "1"};
    std::string text;
    for (int i = 0; i < 10; ++i) {
        text += (i == k ? line : std::string(values[i])) + "\n";
    }
    return text;
}

// kTenShown with the k-th value unset.
std::array<const char*, 10> tenShownWithout(int k) {
    // A copy, so kTenShown itself stays intact for the other cases.
    std::array<const char*, 10> shown = kTenShown;
    shown[k] = nullptr;
    return shown;
}

// The values of "0.5" followed by an empty line or a blank "#" line and the other nine: every
// later value one place down, the last one unread, and cacheNEOVector given "0.5".
const std::array<const char*, 10> kShifted = {
    "0.500000000", nullptr,        "1.300000000",  "0.000000000", "0.900000000",
    "0.000000000", "30.000000000", "22.500000000", "1.500000000", nullptr};

// Appended only to the report for an empty value line. A line with a blank and then "#" gets the
// plain "is not a decimal number" report instead.
const std::string kEmptyLineHint = " (an empty line is a value line; comments start with \"#\")";

// clang-format off
const std::vector<ParameterCase> kCases = {
    {"TenValuesBetweenComments", kTenValues, true, kTenShown, 0, 0, {}},
    {"TrailingWordsAreIgnored",
     "1.5 AU, the lower bound\n  1.3\t(upper)\n0\n0.9\n0\n30\n22.5\n1.5\n0.5\n1 switch on\n", true,
     {"1.500000000", "1.300000000", "0.000000000", "0.900000000", "0.000000000", "30.000000000",
      "22.500000000", "1.500000000", "0.500000000", "1"},
     0, 0, {}},
    {"EleventhValueIsIgnored",
     "0.5\n1.3\n0.0\n0.9\n0\n30\n22.5\n1.5\n0.5\n1\n99\nnot read\n", true,
     kTenShown, 0, 0, {}},
    {"CarriageReturnLineEndsAndSignsAreRead",
     "+0.5\r\n1.3\r\n0.0\r\n0.9\r\n-0\r\n3e1\r\n22.5\r\n1.5\r\n.5\r\n+1\r\n", true,
     kTenShown, 0, 0, {}},
    // Refused: the file, the line and the parameter are named.
    {"MissingFile", "", false, kAllUnset, 0, 0,
     {"cannot open file param.conf: No such file or directory"}, Source::Missing},
    {"Directory", "", false, kAllUnset, 0, 0, {"param.conf is a directory, not a file"},
     Source::Directory},
    {"EmptyFile", "", false, kAllUnset, 9, 1,
     {"param.conf holds none of its 10 values (it is empty or holds only comments)"}},
    {"CommentsOnly", "# one\n# two\n#\n", false, kAllUnset, 9, 1,
     {"param.conf holds none of its 10 values (it is empty or holds only comments)"}},
    {"ShortFileLeavesTheRestUnset",
     "0.5\n1.3\n# eccentricity\n0.0\n",                                                       false,
     {"0.500000000", "1.300000000", "0.000000000", nullptr, nullptr, nullptr, nullptr, nullptr,
      nullptr, nullptr},
     6, 1,
     {"param.conf holds 3 of its 10 values: orbit_e_max and the values after it are missing"}},
    {"FiveOfTenValues", "0.6\n3.5\n0\n0.9\n0\n", false,
     {"0.600000000", "3.500000000", "0.000000000", "0.900000000", "0.000000000", nullptr,
      nullptr, nullptr, nullptr, nullptr},
     4, 1,
     {"param.conf holds 5 of its 10 values: orbit_i_DEG_max and the values after it are "
      "missing"}},
    {"EmptyLineShiftsLaterValues", "0.5\n\n1.3\n0.0\n0.9\n0\n30\n22.5\n1.5\n0.5\n1\n", false,
     kShifted, 0, 0,
     {"param.conf line 2, orbit_a_AU_max: [] is not a decimal number" + kEmptyLineHint,
      "param.conf line 10, cacheNEOVector: [0.5] is not an integer"}},
    {"BlankThenCommentIsAValueLine",
     "0.5\n  # not a comment\n1.3\n0.0\n0.9\n0\n30\n22.5\n1.5\n0.5\n1\n",                 false,
     kShifted, 0, 0,
     {"param.conf line 2, orbit_a_AU_max: [#] is not a decimal number",
      "param.conf line 10, cacheNEOVector: [0.5] is not an integer"}},
    {"WordInsteadOfReal", "# bounds\n" + tenWith(1, "abc"), false, tenShownWithout(1), 0, 0,
     {"param.conf line 3, orbit_a_AU_max: [abc] is not a decimal number"}},
    {"NotANumber", tenWith(6, "nan"), false, tenShownWithout(6), 0, 0,
     {"param.conf line 7, Hmax: [nan] is not a decimal number"}},
    {"Infinity", tenWith(7, "inf"), false, tenShownWithout(7), 0, 0,
     {"param.conf line 8, Ha: [inf] is not a decimal number"}},
    {"BeyondTheRangeOfADouble", tenWith(6, "1e400"), false, tenShownWithout(6), 0, 0,
     {"param.conf line 7, Hmax: [1e400] is not a decimal number"}},
    {"NumberFollowedByLetters", tenWith(8, "0.5abc"), false, tenShownWithout(8), 0, 0,
     {"param.conf line 9, detectionProbabilityThreshold: [0.5abc] is not a decimal number"}},
    // A byte-order mark at the start is skipped, with a warning; elsewhere it is no blank.
    {"ByteOrderMark", kByteOrderMark + std::string(kTenValues), true, kTenShown, 0, 0, {},
     Source::File, {"param.conf begins with a UTF-8 byte-order mark, which is skipped"}},
    {"ByteOrderMarkAfterTheStart", tenWith(1, kByteOrderMark + std::string("1.3")), false,
     tenShownWithout(1), 0, 0,
     {"param.conf line 2, orbit_a_AU_max: [???1.3] is not a decimal number"}},
    // A lone carriage return ends a line: each counts, as an editor shows them.
    {"LoneCarriageReturnLineEnds", withLineEnds(kTenValues, "\r"), true, kTenShown, 0, 0, {}},
    {"LineNumbersOfLoneCarriageReturns", withLineEnds("# bounds\n" + tenWith(2, "abc"), "\r"),
     false, tenShownWithout(2), 0, 0,
     {"param.conf line 4, orbit_e_min: [abc] is not a decimal number"}},
    {"MixedLineEnds", "0.5\r1.3\r\n# e\n0.0\r\r\n0.9\n0\r30\r22.5\n1.5\r\n0.5\r1", false,
     {"0.500000000", "1.300000000", "0.000000000", nullptr, "0.900000000", "0.000000000",
      "30.000000000", "22.500000000", "1.500000000", nullptr},
     0, 0,
     {"param.conf line 5, orbit_e_max: [] is not a decimal number" + kEmptyLineHint,
      "param.conf line 11, cacheNEOVector: [0.5] is not an integer"}},
    {"WordInsteadOfInteger", tenWith(9, "yes"), false, tenShownWithout(9), 0, 0,
     {"param.conf line 10, cacheNEOVector: [yes] is not an integer"}},
    {"RealInsteadOfInteger", tenWith(9, "1.5"), false, tenShownWithout(9), 0, 0,
     {"param.conf line 10, cacheNEOVector: [1.5] is not an integer"}},
    {"IntegerBeyondRange", tenWith(9, "99999999999999999999"), false, tenShownWithout(9), 0, 0,
     {"param.conf line 10, cacheNEOVector: [99999999999999999999] is outside the range of int"}},
    {"NulByte", tenWith(3, std::string("0.9\0", 4) + "1"), false, tenShownWithout(3), 0, 0,
     {"param.conf line 4 holds a NUL byte: not a text file"}},
    {"LineLongerThan1023Characters", tenWith(2, "0.0" + std::string(1100, ' ') + "x"), false,
     tenShownWithout(2), 0, 0, {"param.conf line 3 is longer than 1023 characters"}},
    {"LongCommentIsStillAComment", "#" + std::string(3000, '-') + "\n" + tenWith(-1, ""), true,
     kTenShown, 0, 0, {}},
};
// clang-format on

// The table that print writes, from the shown values (unset parameters show zero).
std::string expectedTable(const std::array<const char*, 10>& values) {
    // Each label is padded with dots to 29 characters and followed by ": ", so the value columns
    // line up.
    static const char* const labels[10] = {
        "orbit_a_AU_min...............: ", "orbit_a_AU_max...............: ",
        "orbit_e_min..................: ", "orbit_e_max..................: ",
        "orbit_i_DEG_min..............: ", "orbit_i_DEG_max..............: ",
        "Hmax.........................: ", "Ha...........................: ",
        "detectionProbabilityThreshold: ", "cacheNEOVector...............: "};
    std::string table;
    for (int i = 0; i < 10; ++i) {
        // An unset parameter prints as zero in its own form: nine decimals for a real, "0" for the
        // integer.
        const std::string shown = values[i] ? values[i] : (i < 9 ? "0.000000000" : "0");
        // Reals are right-aligned in 20 columns and the integer in 10. For example, "0.500000000"
        // has 11 characters and gets 9 spaces after ": ", while "1" gets 9 spaces.
        const std::size_t width = i < 9 ? 20 : 10;
        table += labels[i] + std::string(width - shown.size(), ' ') + shown + "\n";
    }
    return table;
}

class ParameterFileRead : public ::testing::TestWithParam<ParameterCase> {};

TEST_P(ParameterFileRead, FillsParametersByPositionAndPrintsTheTable) {
    const ParameterCase& c = GetParam();
    ScratchWorkingDirectory scratch;
    // Source::Missing writes nothing, so the name is absent. Source::Directory puts a directory in
    // the file's place.
    if (c.source == Source::File) {
        writeFile("param.conf", c.content);
    } else if (c.source == Source::Directory) {
        std::filesystem::create_directory("param.conf");
    }
    osg::ref_ptr<ParameterFile> parameters = new ParameterFile;

    // Captured around read alone, so the counts below cover read's reports and nothing that print
    // writes.
    testing::internal::CaptureStderr();
    const bool result = parameters->read("param.conf");
    const std::string readOutput = testing::internal::GetCapturedStderr();

    EXPECT_EQ(result, c.readResult);
    EXPECT_EQ(countOf(readOutput, "|read_D] debug: problems..."), c.problemsD) << readOutput;
    EXPECT_EQ(countOf(readOutput, "|read_I] debug: problems..."), c.problemsI) << readOutput;
    EXPECT_EQ(countOf(readOutput, "] error: "), static_cast<int>(c.errors.size())) << readOutput;
    // Holds the position of the last error found, so each following error must appear later in the
    // output.
    std::size_t at = 0;
    for (const std::string& error : c.errors) {
        at = readOutput.find("] error: " + error + "\n", at);
        EXPECT_NE(at, std::string::npos) << "missing [" << error << "] in\n" << readOutput;
    }
    EXPECT_EQ(countOf(readOutput, "] warning: "), static_cast<int>(c.warnings.size()))
        << readOutput;
    for (const std::string& warning : c.warnings) {
        EXPECT_EQ(countOf(readOutput, "] warning: " + warning + "\n"), 1) << readOutput;
    }
    // Each report is one line, so this rules out any other line of output during read.
    EXPECT_EQ(countOf(readOutput, "\n"),
              c.problemsD + c.problemsI + static_cast<int>(c.errors.size() + c.warnings.size()))
        << readOutput;

    // Listed in file order so that reals[i] matches c.values[i].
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
            // The output is captured and thrown away so that anything getRef writes does not reach
            // the test's stderr.
            testing::internal::CaptureStderr();
            // The nine-decimal string parses to the value read: "0.500000000" gives the same
            // Double as "0.5".
            EXPECT_EQ(reals[i]->getRef(), velk::Double(c.values[i]));
            testing::internal::GetCapturedStderr();
        } else {
            ++unset;
        }
    }
    EXPECT_EQ(parameters->cacheNEOVector.isSet(), c.values[9] != nullptr);
    if (c.values[9]) {
        // std::stoi turns the shown integer, such as "1", into the int that is compared.
        EXPECT_EQ(parameters->cacheNEOVector.get(), std::stoi(c.values[9]));
    } else {
        ++unset;
    }

    // print writes one "returning unset value" error per unset parameter before the table, which
    // is why only the tail of the output is compared with the table.
    testing::internal::CaptureStderr();
    parameters->print();
    const std::string printed = testing::internal::GetCapturedStderr();
    const std::string table = expectedTable(c.values);
    ASSERT_GE(printed.size(), table.size()) << printed;
    EXPECT_EQ(printed.substr(printed.size() - table.size()), table);
    const std::string reports = printed.substr(0, printed.size() - table.size());
    // For example, ShortFileLeavesTheRestUnset leaves 7 parameters unset, so 7 reports and 7 lines
    // are expected.
    EXPECT_EQ(countOf(reports, "] error: returning unset value\n"), unset) << reports;
    EXPECT_EQ(countOf(reports, "\n"), unset) << reports;
}

// Each instance is named after its case, so the full name reads like
// ParameterFileTest/ParameterFileRead.FillsParametersByPositionAndPrintsTheTable/EmptyFile.
INSTANTIATE_TEST_SUITE_P(ParameterFileTest, ParameterFileRead, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The table's form, written out once in full.
TEST(ParameterFileTest, PrintWritesTenLabelledLinesInFixedWidths) {
    // Every value is set here, so print writes no reports and its whole output must be exactly the
    // table.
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
    InputTextFile file("words.conf", kAnySize);
    ASSERT_TRUE(file.isOpen());
    velk::Cache<std::string> word;
    int lineNumber = 0;

    testing::internal::CaptureStderr();
    // Skips the comment and the leading blanks and keeps only the first word. lineNumber ends as
    // the number of the line the value came from, 2.
    EXPECT_EQ(read_S(word, "word", file, lineNumber), ValueLine::Read);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(word.get(), "first");
    EXPECT_EQ(lineNumber, 2);

    testing::internal::CaptureStderr();
    // An empty line is still a value line, so read_S reports it, leaves word as "first" and moves
    // lineNumber on to 3.
    EXPECT_EQ(read_S(word, "word", file, lineNumber), ValueLine::NotAValue);
    const std::string empty = testing::internal::GetCapturedStderr();
    EXPECT_NE(empty.find("] error: words.conf line 3, word: [] holds no word (an empty line is a "
                         "value line; comments start with \"#\")\n"),
              std::string::npos)
        << empty;
    EXPECT_EQ(lineNumber, 3);
    EXPECT_EQ(word.get(), "first");

    testing::internal::CaptureStderr();
    // With no lines left, read_S writes a "problems..." debug line and leaves word as it was.
    EXPECT_EQ(read_S(word, "word", file, lineNumber), ValueLine::EndOfFile);
    const std::string end = testing::internal::GetCapturedStderr();
    EXPECT_NE(end.find("|read_S] debug: problems...\n"), std::string::npos) << end;
    EXPECT_EQ(word.get(), "first");
}

// Where each value came from, for the reports of the checks made after the reading.
TEST(ParameterFileTest, OriginNamesTheFileTheLineAndTheParameter) {
    ScratchWorkingDirectory scratch;
    writeFile("param.conf", kTenValues);
    osg::ref_ptr<ParameterFile> parameters = new ParameterFile;
    // Before any read, origin gives only the parameter's name.
    EXPECT_EQ(parameters->origin("Hmax"), "Hmax");
    ASSERT_TRUE(parameters->read("param.conf"));
    EXPECT_EQ(parameters->origin("orbit_a_AU_min"), "param.conf line 2, orbit_a_AU_min");
    EXPECT_EQ(parameters->origin("Hmax"), "param.conf line 11, Hmax");
    EXPECT_EQ(parameters->origin("cacheNEOVector"), "param.conf line 15, cacheNEOVector");
}

}  // namespace
