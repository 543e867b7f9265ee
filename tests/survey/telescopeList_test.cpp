// The telescope list "telescope.conf": its lines, the telescopes built from them in file order
// and the settings printed for each.
#include "survey/telescopeList.h"

#include "solarSystem/calendar.h"
#include "support/captureStderr.h"
#include "support/damagedCopy.h"
#include "support/diagnostics.h"
#include "support/scratchDirectory.h"
#include "support/testData.h"
#include "support/text.h"
#include "survey/sieveTelescope.h"
#include "survey/telescopeFixtures.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using survey_test::makeTelescope;
using survey_test::microseconds;
using survey_test::seconds;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;
using test_support::splitDiagnostics;
using test_support::SplitOutput;
using test_support::writeFile;

// --- telescope.conf ------------------------------------------------------------------------

// One line of "telescope.conf" with fixed optics and limits (20.5 mag, 2 deg field, 60 deg
// zenith, 30 deg Moon distance, 90 deg Moon phase, recycle 1 day, 30 s x 4).
struct Line {
    // Members are in aggregate order, so a braced Line sets them by position: mode, name, obscode,
    // start_DAY, stop_DAY, randomSeed, dutyCycle_SEC, dutyCycleMultiplicity. For example, Line{1,
    // "Zeta", "568", -1, 365, 42, 0, 4} gives a zero duty cycle. Members left out keep these
    // defaults.
    int mode;
    std::string name;
    // The observatory code becomes field 13 of the written line, just before the name.
    std::string obscode = "568";
    // A window from day -1 to day 365 ends after J2000 (stop_DAY 1 or later). The default line is
    // therefore built rather than left out with a warning.
    int start_DAY = -1;
    int stop_DAY = 365;
    int randomSeed = 42;
    int dutyCycle_SEC = 30;
    int dutyCycleMultiplicity = 4;

    // Writes the 14 fields in file order. The five decimals and the recycle time are fixed, so
    // Line{1, "Alpha"} gives "1 -1 365 42 20.5 2 60.0 30 90.0 1 30 4 568 Alpha\n". The trailing
    // "\n" is what cases strip to append text to the same line.
    std::string text() const {
        std::ostringstream s;
        s << mode << " " << start_DAY << " " << stop_DAY << " " << randomSeed
          << " 20.5 2 60.0 30 90.0 1 " << dutyCycle_SEC << " " << dutyCycleMultiplicity << " "
          << obscode << " " << name << "\n";
        return s.str();
    }

    // The 14 lines printed for it.
    std::string block() const {
        // The separator and the three integers before the decimals, each right-aligned in 10
        // columns by %10i. 512 bytes holds these four lines with room to spare.
        char ints[512];
        std::snprintf(ints, sizeof ints,
                      "------------------------------------------------\n"
                      "start_DAY.................: %10i\n"
                      "stop_DAY..................: %10i\n"
                      "randomSeed................: %10i\n",
                      start_DAY, stop_DAY, randomSeed);
        // The recycle time is the constant 1, matching the tenth field that text() writes.
        char tail[512];
        std::snprintf(tail, sizeof tail,
                      "recycleTime_DAY...........: %10i\n"
                      "dutyCycle_SEC.............: %10i\n"
                      "dutyCycleMultiplicity.....: %10i\n",
                      1, dutyCycle_SEC, dutyCycleMultiplicity);
        // Assembled in printed order: separator, three integers, five decimals, three integers,
        // then obscode and name unpadded. That is 1 + 3 + 5 + 3 + 2 = 14 lines. The decimals are
        // literal because text() fixes them; each is 21 columns wide with nine decimal places.
        return std::string(ints)
               + "limitingMagnitude.........:         20.500000000\n"
                 "FOV_DEG...................:          2.000000000\n"
                 "maxZenithDistanceAngle_DEG:         60.000000000\n"
                 "minMoonDistanceAngle_DEG..:         30.000000000\n"
                 "minMoonPhase_DEG..........:         90.000000000\n"
               + tail + "obscode...................: " + obscode
               + "\nname......................: " + name + "\n";
    }
};

// What each built telescope is checked against: its name, and its class by dynamic_cast.
struct Built {
    std::string name;
    int mode;  // 1 opposition, 2 sieve
};

// One parameterised case of reading telescope.conf. When fileExists is false, no file is written
// and content is unused, so the reader meets a missing file.
struct ListCase {
    std::string name;
    bool fileExists;
    std::string content;
    // The value readTelescope is expected to return.
    bool result;
    std::vector<Built> built;           // the list afterwards, in order
    std::string printed;                // standard error without the diagnostic lines
    std::vector<std::string> messages;  // the diagnostic lines' level and text, in order
};

// Googletest prints a parameter with this on failure. Printing only the case name keeps long file
// contents out of the report.
void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

// The two sides of the 1-to-64-character bound on file-name words: 64 'a' is accepted, 65 is
// refused. The refused word is shown cut to 48 characters plus "...", the same bound that cuts
// ignored trailing text (30 'y', a space and 17 'z' make 48).
const std::string kLongWord64(64, 'a');
const std::string kLongWord65(65, 'a');

// The text of an error about a file-name word of line n, field k.
std::string unsafeWord(int line, int field, const char* fieldName, const std::string& shown) {
    // The caller passes shown already bracketed and cut, e.g. "[../escape]" or "[" + 48 'a' +
    // "...]". Field 13 is obscode and field 14 is name.
    return "error: telescope.conf line " + std::to_string(line) + ", field " + std::to_string(field)
           + " (" + fieldName + "): " + shown
           + " is not 1 to 64 characters of A-Z a-z 0-9 _ + - . (not starting with .)";
}

// Each case is a whole file, the expected result, the telescopes built, the printed blocks and the
// diagnostics. Every refused case expects an empty list and nothing printed, even when earlier
// lines were good. Reading is all or nothing; warnings alone still leave the list usable.
std::vector<ListCase> listCases() {
    const Line a{1, "Alpha"};
    const Line b{2, "Beta"};
    const Line c{1, "Gamma"};
    // Mode 3 is outside 1 (opposition) and 2 (sieve), so it is refused at field 1 before its name
    // is looked at.
    const Line unknown{3, "Alpha"};
    // "Tel" and "tel" differ only in case; both are accepted, so names are compared
    // case-sensitively.
    const Line upper{1, "Tel"};
    const Line lower{2, "tel"};
    // A dot inside a word is allowed; only a leading dot is refused, as with ".hidden".
    const Line dotted{1, "T.1", "G96"};
    const Line long64{1, kLongWord64};
    const Line slash{1, "../escape"};
    const Line hidden{1, ".hidden"};
    const Line long65{1, kLongWord65};
    // The slash and "*" fall outside A-Z a-z 0-9 _ + - . and are refused at field 13.
    const Line badCode{1, "Delta", "56/8"};
    const Line emptyish{1, "Epsilon", "5*8"};
    // dutyCycle_SEC of 0 is refused at field 11.
    const Line zeroStep{1, "Zeta", "568", -1, 365, 42, 0, 4};
    const Line negativeStep{1, "Eta", "568", -1, 365, 42, 30, -1};
    // Their product would be a positive 120 s step, but each field is checked on its own, so both
    // are reported in field order.
    const Line twoNegatives{1, "Theta", "568", -1, 365, 42, -30, -4};
    const std::string thirteen = "1 -1 365 42 20.5 2 60 30 90 1 30 4 568\n";
    const std::string withoutEnd = a.text().substr(0, a.text().size() - 1);
    // Shared by the empty file and the comments-only file, where no line holds fields at all.
    const std::string noTelescope =
        "error: telescope.conf holds no telescope (every line is blank or a comment)";
    // clang-format off
    return {
        {"OneOfEachModeInFileOrder", true, "# two telescopes\n" + b.text() + a.text(), true,
         {{"Beta", 2}, {"Alpha", 1}}, b.block() + a.block(), {}},
        {"BlankLinesAndIndentedCommentsAreSkipped", true,
         "\n   \n  # indented comment\r\n" + a.text(), true, {{"Alpha", 1}}, a.block(), {}},
        {"TrailingCommentAfterTheFourteenFieldsIsAccepted", true,
         withoutEnd + " # trailing comment\n", true, {{"Alpha", 1}}, a.block(), {}},
        {"CarriageReturnLineEndsAndNoFinalLineEnd", true, b.text() + withoutEnd + "\r\n" + c.text().substr(0, c.text().size() - 1),
         true,
         {{"Beta", 2}, {"Alpha", 1}, {"Gamma", 1}}, b.block() + a.block() + c.block(), {}},
        {"NamesAreCaseSensitive", true, upper.text() + lower.text(), true,
         {{"Tel", 1}, {"tel", 2}}, upper.block() + lower.block(), {}},
        {"DotsInsideWordsAnd64CharactersAreSafe", true, dotted.text() + long64.text(), true,
         {{"T.1", 1}, {kLongWord64, 1}}, dotted.block() + long64.block(), {}},
        // Refused whole: nothing is built and nothing printed.
        {"MissingFile", false, "", false, {}, "",
         {"error: cannot open file telescope.conf: No such file or directory"}},
        {"EmptyFile", true, "", false, {}, "", {noTelescope}},
        {"CommentsOnly", true, "# mode start stop seed ...\n#\n", false, {}, "", {noTelescope}},
        {"ThirteenFields", true, thirteen + a.text(), false, {}, "",
         {"error: telescope.conf line 1 holds 13 of the 14 fields (mode ... name)"}},
        {"CutLastLine", true, a.text() + "1 3016 3018 11 21.5 3.0 60 30", false, {}, "",
         {"error: telescope.conf line 2 holds 8 of the 14 fields (mode ... name)"}},
        {"FifteenthFieldThatIsNotACommentIsIgnored", true, withoutEnd + " extra words\n", true,
         {{"Alpha", 1}}, a.block(),
         {"warning: telescope.conf line 1: text after the 14 fields is ignored: [extra words]"}},
        {"AllTheIgnoredTextIsQuoted", true,
         withoutEnd + "\t as of 2024 # the plan\n" + b.text() + "  " + b.text().substr(0, 3)
             + std::string(60, 'x') + "\n",
         false, {}, "",
         {"warning: telescope.conf line 1: text after the 14 fields is ignored: [as of 2024 # "
          "the plan]",
          "error: telescope.conf line 3 holds 2 of the 14 fields (mode ... name)"}},
        {"TextAfterTheFieldsShownToItsBound", true,
         withoutEnd + " " + std::string(30, 'y') + " " + std::string(30, 'z') + "\n", true,
         {{"Alpha", 1}}, a.block(),
         {"warning: telescope.conf line 1: text after the 14 fields is ignored: ["
          + std::string(30, 'y') + " " + std::string(17, 'z') + "...]"}},
        // Lines end at "\n", "\r\n" or a lone "\r"; line numbers count them all.
        {"LoneCarriageReturnLineEnds", true,
         test_support::withLineEnds("# list\n" + b.text() + a.text() + thirteen, "\r"), false, {},
         "", {"error: telescope.conf line 4 holds 13 of the 14 fields (mode ... name)"}},
        {"LoneCarriageReturnsBetweenTelescopes", true,
         test_support::withLineEnds(b.text() + a.text() + c.text(), "\r"), true,
         {{"Beta", 2}, {"Alpha", 1}, {"Gamma", 1}}, b.block() + a.block() + c.block(), {}},
        {"ByteOrderMarkAtTheStartIsSkipped", true,
         test_support::kByteOrderMark + b.text() + a.text(), true, {{"Beta", 2}, {"Alpha", 1}},
         b.block() + a.block(),
         {"warning: telescope.conf begins with a UTF-8 byte-order mark, which is skipped"}},
        {"CommentLineOfAnyLength", true, "# " + std::string(3000, 'c') + "\n" + a.text(), true,
         {{"Alpha", 1}}, a.block(), {}},
        {"BinaryGarbage", true, "\x89PNG\r\n\x1a\n\xff\xfe\xfd garbage\n", false, {}, "",
         {"error: telescope.conf line 1 holds 1 of the 14 fields (mode ... name)",
          "error: telescope.conf line 2 holds 1 of the 14 fields (mode ... name)",
          "error: telescope.conf line 3 holds 2 of the 14 fields (mode ... name)"}},
        {"NulByte", true, a.text() + std::string("2 -1 365 42 20.5\0 2 60 30 90 1 30 4 568 B\n", 42),
         false, {}, "", {"error: telescope.conf line 2 holds a NUL byte: not a text file"}},
        {"LineLongerThan1023Characters", true, withoutEnd + std::string(1100, ' ') + "\n",
         false, {}, "", {"error: telescope.conf line 1 is longer than 1023 characters"}},
        {"UnknownMode", true, unknown.text() + b.text(), false, {}, "",
         {"error: telescope.conf line 1, field 1 (mode): [3] is not 1 (opposition) or 2 "
          "(sieve)"}},
        {"RepeatedName", true, a.text() + b.text() + a.text() + c.text(), false, {}, "",
         {"error: telescope.conf line 3, field 14 (name): name [Alpha] used more than once "
          "(first on line 1)"}},
        {"NameWithPathSeparator", true, a.text() + "# escape attempt\n" + slash.text() + b.text(),
         false, {}, "", {unsafeWord(3, 14, "name", "[../escape]")}},
        {"NameStartingWithDot", true, hidden.text(), false, {}, "",
         {unsafeWord(1, 14, "name", "[.hidden]")}},
        {"NameOf65Characters", true, long65.text(), false, {}, "",
         {unsafeWord(1, 14, "name", "[" + std::string(48, 'a') + "...]")}},
        {"ObservatoryCodeWithPathSeparator", true, badCode.text(), false, {}, "",
         {unsafeWord(1, 13, "obscode", "[56/8]")}},
        {"ObservatoryCodeWithOtherCharacter", true, emptyish.text(), false, {}, "",
         {unsafeWord(1, 13, "obscode", "[5*8]")}},
        {"ZeroDutyCycle", true, a.text() + zeroStep.text(), false, {}, "",
         {"error: telescope.conf line 2, field 11 (dutyCycle_SEC): [0] is not a positive number "
          "of seconds"}},
        {"NegativeMultiplicity", true, negativeStep.text(), false, {}, "",
         {"error: telescope.conf line 1, field 12 (dutyCycleMultiplicity): [-1] is not "
          "positive"}},
        {"TwoNegativesMakeNoStep", true, twoNegatives.text(), false, {}, "",
         {"error: telescope.conf line 1, field 11 (dutyCycle_SEC): [-30] is not a positive "
          "number of seconds",
          "error: telescope.conf line 1, field 12 (dutyCycleMultiplicity): [-4] is not "
          "positive"}},
        {"EveryFaultyLineIsReported", true, zeroStep.text() + a.text() + thirteen, false, {}, "",
         {"error: telescope.conf line 1, field 11 (dutyCycle_SEC): [0] is not a positive number "
          "of seconds",
          "error: telescope.conf line 3 holds 13 of the 14 fields (mode ... name)"}},
    };
    // clang-format on
}

// Carries no state of its own; every input and expectation comes from the ListCase parameter.
class ReadTelescope : public ::testing::TestWithParam<ListCase> {};

// Reads the case's file, checks the result, the printed blocks and the diagnostics, then the
// telescopes one by one in file order.
TEST_P(ReadTelescope, BuildsTheListInFileOrderAndPrintsEachLine) {
    const ListCase& c = GetParam();
    ScratchWorkingDirectory scratch;
    // Without this write the reader meets a missing file, which is the MissingFile case.
    if (c.fileExists) {
        writeFile("telescope.conf", c.content);
    }
    TelescopeList telescopes;
    // Standard error carries both the settings blocks and the diagnostics. splitDiagnostics
    // separates the "error:"/"warning:" lines from the plain text so each can be compared.
    testing::internal::CaptureStderr();
    const bool result = readTelescope(telescopes, "telescope.conf");
    const SplitOutput out = splitDiagnostics(testing::internal::GetCapturedStderr());

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out.plain, c.printed);
    EXPECT_EQ(out.messages, c.messages);
    // ASSERT rather than EXPECT, so the loop below never steps the iterator past the end of a
    // shorter list.
    ASSERT_EQ(telescopes.size(), c.built.size());
    auto telescope = telescopes.begin();
    for (const Built& expected : c.built) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ((*telescope)->name, expected.name);
        // Exactly one of these two casts succeeds for a built telescope: mode 1 must give an
        // OppositionTelescope and mode 2 a SieveTelescope.
        EXPECT_EQ(dynamic_cast<OppositionTelescope*>(telescope->get()) != nullptr,
                  expected.mode == 1);
        EXPECT_EQ(dynamic_cast<SieveTelescope*>(telescope->get()) != nullptr, expected.mode == 2);
        // Reading leaves every pointing log closed; only openPointingLogs opens them.
        EXPECT_FALSE((*telescope)->tpLogFD.valid());
        ++telescope;
    }
    // Reading the list creates no file: the pointing logs are opened later (openPointingLogs).
    std::vector<std::string> files;
    // With at most one file expected, the unspecified order of directory_iterator does not affect
    // the comparison below.
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, c.fileExists ? std::vector<std::string>{"telescope.conf"}
                                  : std::vector<std::string>{});
}

// Each case's name becomes its test name, so the names must be unique identifiers; they are
// CamelCase.
INSTANTIATE_TEST_SUITE_P(TelescopeTest, ReadTelescope, ::testing::ValuesIn(listCases()),
                         [](const auto& info) { return info.param.name; });

// A directory with the list's name is refused with its own message instead of a read failure, and
// nothing is built.
TEST(TelescopeTest, DirectoryInPlaceOfTheListIsRefused) {
    ScratchWorkingDirectory scratch;
    std::filesystem::create_directory("telescope.conf");
    TelescopeList telescopes;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(readTelescope(telescopes, "telescope.conf"));
    const SplitOutput out = splitDiagnostics(testing::internal::GetCapturedStderr());
    EXPECT_EQ(out.messages,
              std::vector<std::string>{"error: telescope.conf is a directory, not a file"});
    EXPECT_TRUE(telescopes.empty());
}

// Each field of a line replaced by a value: accepted at the ends of its range, refused beyond
// them with the file, the line, the field and the value named.
TEST(TelescopeTest, EachFieldIsCheckedAndNamed) {
    // field is 1-based, matching the numbering in the messages; a null problem means the value is
    // accepted.
    struct Case {
        int field;  // 1 to 14
        const char* value;
        const char* problem;  // nullptr: accepted
    };
    // clang-format off
    const std::vector<Case> cases = {
        {1, "2", nullptr},
        {1, "x", "is not an integer"},
        {1, "0", "is not 1 (opposition) or 2 (sieve)"},
        {1, "-1", "is not 1 (opposition) or 2 (sieve)"},
        {1, "1.5", "is not an integer"},
        {2, "-100000", nullptr},
        {2, "365", nullptr},
        {2, "366", "is after stop_DAY 365"},
        {2, "99999999999", "is outside the range of int"},
        {2, "-1.5", "is not an integer"},
        // The least stop day of a lone telescope: the run ends before the latest stop
        // (stop days of 0 and below: WindowEndingBeforeJ2000IsLeftOutWithAWarning).
        {3, "1", nullptr},
        {3, "3016.5", "is not an integer"},
        {3, "99999999999", "is outside the range of int"},
        {4, "-2147483648", nullptr},
        {4, "99999999999", "is outside the range of int"},
        {4, "2147483648", "is outside the range of int"},
        {5, "-3.25", nullptr},
        {5, "nan", "is not a decimal number"},
        {5, "inf", "is not a decimal number"},
        {5, "21.5mag", "is not a decimal number"},
        {6, "179.9", nullptr},
        {6, "0", "is outside (0, 180) degrees"},
        {6, "-1", "is outside (0, 180) degrees"},
        {6, "180", "is outside (0, 180) degrees"},
        {6, "1e999", "is not a decimal number"},
        {7, "0", nullptr},
        {7, "90", nullptr},
        {7, "-1", "is outside [0, 90] degrees"},
        {7, "90.001", "is outside [0, 90] degrees"},
        {8, "0", nullptr},
        {8, "-1", "is negative"},
        {9, "0", nullptr},
        {9, "180", nullptr},
        {9, "-1", "is outside [0, 180] degrees"},
        {9, "181", "is outside [0, 180] degrees"},
        {10, "0", nullptr},
        {10, "-1", "is negative"},
        {10, "1.5", "is not an integer"},
        {11, "0", "is not a positive number of seconds"},
        {11, "99999999999", "is outside the range of int"},
        {12, "0", "is not positive"},
        {12, "99999999999", "is outside the range of int"},
        {13, "G96", nullptr},
        {14, "T-2+b_c.d", nullptr},
        {14, "T/2", "is not 1 to 64 characters of A-Z a-z 0-9 _ + - . (not starting with .)"},
    };
    // clang-format on
    const char* const names[14] = {"mode",
                                   "start_DAY",
                                   "stop_DAY",
                                   "randomSeed",
                                   "limitingMagnitude",
                                   "FOV_DEG",
                                   "maxZenithDistanceAngle_DEG",
                                   "minMoonDistanceAngle_DEG",
                                   "minMoonPhase_DEG",
                                   "recycleTime_DAY",
                                   "dutyCycle_SEC",
                                   "dutyCycleMultiplicity",
                                   "obscode",
                                   "name"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(names[c.field - 1]) + " " + c.value);
        ScratchWorkingDirectory scratch;
        // The accepted baseline line, which each case changes in one field. For example, field 2
        // set to "366" passes stop_DAY 365 and is refused as "is after stop_DAY 365".
        std::vector<std::string> fields = {"1",  "-1", "365", "42", "20.5", "2",   "60",
                                           "30", "90", "1",   "30", "4",    "568", "T"};
        fields[c.field - 1] = c.value;
        std::string line;
        for (const std::string& field : fields) {
            // Joins the fields with single spaces and no leading space.
            line += (line.empty() ? "" : " ") + field;
        }
        writeFile("telescope.conf", "# one telescope\n" + line + "\n");
        TelescopeList telescopes;
        testing::internal::CaptureStderr();
        const bool result = readTelescope(telescopes, "telescope.conf");
        const SplitOutput out = splitDiagnostics(testing::internal::GetCapturedStderr());
        // An accepted value must give true and exactly one telescope; a refused one must give
        // false and none.
        EXPECT_EQ(result, c.problem == nullptr);
        EXPECT_EQ(telescopes.size(), c.problem == nullptr ? 1u : 0u);
        const std::vector<std::string> expected =
            c.problem == nullptr
                ? std::vector<std::string>{}
                : std::vector<std::string>{"error: telescope.conf line 2, field "
                                           + std::to_string(c.field) + " (" + names[c.field - 1]
                                           + "): [" + c.value + "] " + c.problem};
        EXPECT_EQ(out.messages, expected);
    }
}

// Names in list order, so the comparisons below also check the order.
std::vector<std::string> namesOf(const TelescopeList& telescopes) {
    std::vector<std::string> names;
    for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
        names.push_back(telescope->name);
    }
    return names;
}

// A window that ends before J2000 is never simulated: the telescope is left out with a
// warning (its settings kept apart, for its pointing log), and the others are read; its name
// stays taken. A list of such telescopes alone is refused. A window that ends at J2000 is
// simulated at J2000 when another window goes on after it; windows that all end at J2000 are
// refused, as the run ends before the latest stop and would make no step.
TEST(TelescopeTest, WindowEndingBeforeJ2000IsLeftOutWithAWarning) {
    // stop_DAY -2 ends before J2000, so this line is left out. The Present window (days 3016 to
    // 3018) goes on after J2000.
    const std::string past = "1 -3 -2 11 21.5 3.0 60 30 40 1 60 5 568 Past\n";
    const std::string present = "2 3016 3018 22 21.0 2.5 60 30 40 1 60 5 G96 Present\n";
    // stop_DAY 0 ends exactly at J2000. It is kept beside a later window, but alone it leaves no
    // step to simulate.
    const std::string endsAtJ2000 = "1 -3 0 33 19.5 4.0 65 20 20 1 60 5 691 AtJ2000\n";
    const std::string leftOut =
        "warning: telescope.conf line 1, field 3 (stop_DAY): [-2] ends the window before J2000, "
        "where the simulated time starts: telescope [Past] never observes and is left out";
    // Reported when windows remain but none ends after J2000. The shorter "reaches J2000" error is
    // for when every line was left out.
    const std::string noStep =
        "error: telescope.conf holds no telescope whose window ends after J2000 (stop_DAY 1 or "
        "later): the simulated time starts at J2000 and ends before the latest stop, so no "
        "telescope would observe";
    struct Case {
        const char* name;
        std::string content;
        bool usable;
        std::vector<std::string> telescopes;
        std::vector<std::string> leftOut;  // the names of the telescopes left out
        std::vector<std::string> messages;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"LeftOut", past + present, true, {"Present"}, {"Past"}, {leftOut}},
        {"ItsNameStaysTaken", past + "2 3016 3018 22 21.0 2.5 60 30 40 1 60 5 G96 Past\n", false, {},
         {}, {leftOut, "error: telescope.conf line 2, field 14 (name): name [Past] used more than "
                       "once (first on line 1)"}},
        {"NoOtherTelescope", past, false, {}, {},
         {leftOut, "error: telescope.conf holds no telescope whose window reaches J2000, where "
                   "the simulated time starts"}},
        {"EndingAtJ2000BesideOneThatGoesOn", endsAtJ2000 + present, true, {"AtJ2000", "Present"},
         {}, {}},
        {"EndingAtJ2000Alone", endsAtJ2000, false, {}, {}, {noStep}},
        {"EndingAtJ2000AndBefore", past + endsAtJ2000, false, {}, {}, {leftOut, noStep}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        writeFile("telescope.conf", c.content);
        // leftOut receives the telescopes not simulated, still with their settings, so their
        // pointing logs can be opened too.
        TelescopeList telescopes, leftOut;
        testing::internal::CaptureStderr();
        // Passing &leftOut collects the left-out telescopes instead of only warning about them.
        EXPECT_EQ(readTelescope(telescopes, "telescope.conf", &leftOut), c.usable);
        const SplitOutput out = splitDiagnostics(testing::internal::GetCapturedStderr());
        EXPECT_EQ(out.messages, c.messages);
        EXPECT_EQ(namesOf(telescopes), c.telescopes);
        EXPECT_EQ(namesOf(leftOut), c.leftOut);
    }
}

// Every telescope line has its pointing log once the logs are opened, a telescope left out of
// the list included (with its own code and name); each log is opened as it is (the end of the
// run cuts it, finishRestartState).
TEST(TelescopeTest, PointingLogsOfEveryTelescopeLine) {
    // Past (stop -2) and Older (stop -5) both end before J2000; only Present is built.
    ScratchWorkingDirectory scratch;
    writeFile("telescope.conf",
              "1 -3 -2 11 21.5 3.0 60 30 40 1 60 5 568 Past\n"
              "2 3016 3018 22 21.0 2.5 60 30 40 1 60 5 G96 Present\n"
              "1 -9 -5 33 19.5 4.0 65 20 20 1 60 5 691 Older\n");
    // An earlier run's log for Older. Its survival below shows a log is opened as it stands,
    // without truncation.
    const std::string earlier = "2451540.00000 211813099200000000 [Older]\r\n";
    writeFile("tp.691.Older.log", earlier);
    TelescopeList telescopes, leftOut;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(readTelescope(telescopes, "telescope.conf", &leftOut));
    testing::internal::GetCapturedStderr();
    // Leaving a telescope out creates no log during reading either.
    EXPECT_FALSE(std::filesystem::exists("tp.568.Past.log"));
    // Both left-out lines are kept in file order: Past (568) first, Older (691) last.
    ASSERT_EQ(leftOut.size(), 2u);
    EXPECT_EQ(leftOut.front()->obscode, "568");
    EXPECT_EQ(leftOut.back()->obscode, "691");
    // Both lists go through the same opening, so left-out telescopes get logs named
    // tp.<obscode>.<name>.log like the others.
    openPointingLogs(telescopes);
    openPointingLogs(leftOut);
    for (const TelescopeList* list : {&telescopes, &leftOut}) {
        for (const osg::ref_ptr<Telescope>& telescope : *list) {
            EXPECT_TRUE(telescope->tpLogFD.valid()) << telescope->name;
        }
    }
    // A log that did not exist is created empty.
    EXPECT_EQ(readFile("tp.568.Past.log"), "");
    EXPECT_EQ(readFile("tp.G96.Present.log"), "");
    // The existing log keeps its content byte for byte.
    EXPECT_EQ(readFile("tp.691.Older.log"), earlier);
}

// --- sites ---------------------------------------------------------------------------------

// The start-up's check of the sites: every telescope whose code cannot place an observer with a
// zenith is reported by name and code, and the run is then refused (startUp ends it).
TEST(TelescopeTest, SitesThatCannotPlaceAnObserverAreReported) {
    // The public observatory table from the test data; without it the test stops, naming the path
    // that was missing.
    const test_support::DataFile table = test_support::dataFile("obscode.dat");
    ASSERT_TRUE(table) << table.missing;
    const std::string realTable = readFile(table.path);
    // The compressed copy is the source of the damaged and truncated tables in the last two cases.
    const std::string packed = test_support::gzipBytes(realTable);
    // More than 1000 compressed bytes, so halving it or flipping one bit spoils a real table, not
    // a trivial one.
    ASSERT_GT(packed.size(), 1000u) << table.path;
    // An empty reports list means checkObservatories must accept every telescope.
    struct Case {
        const char* what;
        std::string obscodes;  // the content of "obscode.dat"
        std::vector<std::pair<std::string, std::string>> telescopes;  // name, code
        std::vector<std::string> reports;  // error texts expected, in order; none: usable
        // When set, exactly one "cannot read file [obscode.dat]" error is expected. The
        // telescopes' codes are then also reported as not placed.
        bool unreadable = false;           // the table's reader reports it cannot be read
    };
    // Whether a code is missing, or present without its longitude and parallax constants, both
    // give this report.
    const std::string notPlaced =
        " is not in \"obscode.dat\" with its longitude and parallax constants; the observer "
        "cannot be placed";
    // Parallax constants of 0 place the site at the Earth's centre, where there is no zenith.
    const std::string noZenith =
        " has no topocentric position in \"obscode.dat\" (both parallax constants are 0: the "
        "Earth's centre); the site has no zenith to observe from";
    // clang-format off
    const std::vector<Case> cases = {
        {"sites of the public table", realTable, {{"MaunaKea", "568"}, {"MtLemmon", "G96"}}, {}},
        {"unknown code", "568 204.5278 0.94171 +0.33725 Maunakea\n",
         {{"Good", "568"}, {"Lost", "XYZ"}},
         {"error: telescope [Lost]: observatory code [XYZ]" + notPlaced}},
        {"geocentric site", realTable, {{"Good", "568"}, {"Geo", "500"}},
         {"error: telescope [Geo]: observatory code [500] (Geocentric)" + noZenith}},
        {"geocentric occultation site", realTable, {{"Occultation", "244"}},
         {"error: telescope [Occultation]: observatory code [244] (Geocentric Occultation "
          "Observation)"
          + noZenith}},
        {"space telescope without parallax constants", realTable, {{"Hubble", "250"}},
         {"error: telescope [Hubble]: observatory code [250]" + notPlaced}},
        // A site lies on or near the Earth's surface: 0.98 to 1.02 Earth radii from its centre.
        {"sites near the surface", "AA1   0.00000 1.01000+0.000000Above\n"
                                   "AA2  90.00000 0.60000+0.781025Below\n",
         {{"Above", "AA1"}, {"Below", "AA2"}}, {}},
        {"sites away from the surface", "AA3   0.00000 1.03000+0.000000Beyond\n"
                                        "AA4   0.00000 0.50000-0.500000Inside\n",
         {{"Beyond", "AA3"}, {"Inside", "AA4"}},
         {"error: telescope [Beyond]: observatory code [AA3] (Beyond) in \"obscode.dat\", fields "
          "rho cos(phi') and rho sin(phi'): 1.03 and 0 put the site 1.03 Earth radii from the "
          "Earth's centre, not on or near its surface (0.98 to 1.02 Earth radii)",
          "error: telescope [Inside]: observatory code [AA4] (Inside) in \"obscode.dat\", fields "
          "rho cos(phi') and rho sin(phi'): 0.5 and -0.5 put the site 0.707107 Earth radii from "
          "the Earth's centre, not on or near its surface (0.98 to 1.02 Earth radii)"}},
        {"damaged compressed table", test_support::withFlippedBit(packed), {{"MaunaKea", "568"}},
         {"error: telescope [MaunaKea]: observatory code [568]" + notPlaced}, true},
        {"truncated compressed table", test_support::truncatedToHalf(packed),
         {{"MaunaKea", "568"}}, {"error: telescope [MaunaKea]: observatory code [568]" + notPlaced},
         true},
    };
    // clang-format on
    for (const Case& c : cases) {
        // The radius of a site is the root of the two parallax constants squared. AA2 gives
        // sqrt(0.36 + 0.61) ≈ 0.985 and AA1 gives 1.01, both inside 0.98 to 1.02. AA3 gives 1.03
        // and AA4 gives sqrt(0.25 + 0.25) ≈ 0.707107, both refused.
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory scratch;
        writeFile("obscode.dat", c.obscodes);
        TelescopeList telescopes;
        for (const auto& t : c.telescopes) {
            // A window of one microsecond is enough, since only the observatory code is looked up.
            telescopes.push_back(
                makeTelescope(t.first, microseconds(0), microseconds(1), 1, 30, 4, t.second));
        }
        testing::internal::CaptureStderr();
        const bool usable = checkObservatories(telescopes);
        const SplitOutput out = splitDiagnostics(testing::internal::GetCapturedStderr());
        EXPECT_EQ(usable, c.reports.empty());
        std::vector<std::string> reports;
        for (const std::string& message : out.messages) {
            // rfind with position 0 tests for the prefix. Only the per-telescope reports are
            // collected here; the unreadable-file error is counted on its own below.
            if (message.rfind("error: telescope [", 0) == 0) {
                reports.push_back(message);
            }
        }
        EXPECT_EQ(reports, c.reports);
        int unreadable = 0;
        for (const std::string& message : out.messages) {
            // The comparison gives a bool, which adds 1 for each matching message.
            unreadable += message.rfind("error: cannot read file [obscode.dat]: ", 0) == 0;
        }
        EXPECT_EQ(unreadable, c.unreadable ? 1 : 0);
    }
}

// However many telescopes cannot be placed, at most 20 lines report them, then one that counts
// the others.
TEST(TelescopeTest, SiteReportsAreBounded) {
    ScratchWorkingDirectory scratch;
    // An empty table places no code, so all 30 telescopes fail.
    writeFile("obscode.dat", "");
    TelescopeList telescopes;
    for (int k = 0; k < 30; ++k) {
        telescopes.push_back(makeTelescope("T" + std::to_string(k), microseconds(0),
                                           microseconds(1), 1, 30, 4, "ZZZ"));
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(checkObservatories(telescopes));
    const SplitOutput out = splitDiagnostics(testing::internal::GetCapturedStderr());
    // 20 per-telescope reports plus one summary line.
    ASSERT_EQ(out.messages.size(), 21u);
    // Index 19 is the 20th report, T19, the last one given in full.
    EXPECT_EQ(out.messages[19].rfind("error: telescope [T19]: observatory code [ZZZ] is not in", 0),
              0u)
        << out.messages[19];
    // The 10 telescopes T20 to T29 are only counted: 30 minus the 20 reported.
    EXPECT_EQ(out.messages[20], "error: obscode.dat: ... and 10 more (10 errors)");
}

// The settings block, written out once in full for a line with other values.
TEST(TelescopeTest, SettingsBlockHasFourteenLinesOfFixedWidths) {
    ScratchWorkingDirectory scratch;
    // Every field differs from Line's defaults, including negative start_DAY and randomSeed, so
    // each printed value is tied to its own field.
    writeFile("telescope.conf", "2 -10 3650 -7 21.25 3.5 65 40.5 120 14 45 2 F51 Pan-STARRS1\n");
    TelescopeList telescopes;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(readTelescope(telescopes, "telescope.conf"));
    // Compared whole, so no diagnostic line may appear. Integers take 10 columns (e.g. "
    // -10"); decimals take 21 columns with nine places (e.g. "         21.250000000").
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "------------------------------------------------\n"
              "start_DAY.................:        -10\n"
              "stop_DAY..................:       3650\n"
              "randomSeed................:         -7\n"
              "limitingMagnitude.........:         21.250000000\n"
              "FOV_DEG...................:          3.500000000\n"
              "maxZenithDistanceAngle_DEG:         65.000000000\n"
              "minMoonDistanceAngle_DEG..:         40.500000000\n"
              "minMoonPhase_DEG..........:        120.000000000\n"
              "recycleTime_DAY...........:         14\n"
              "dutyCycle_SEC.............:         45\n"
              "dutyCycleMultiplicity.....:          2\n"
              "obscode...................: F51\n"
              "name......................: Pan-STARRS1\n");
    ASSERT_EQ(telescopes.size(), 1u);
    // Beyond printing, the parsed values are kept on the telescope; velk::Double is compared by
    // value.
    const Telescope& t = *telescopes.front();
    EXPECT_EQ(t.limitingMagnitude, velk::Double("21.25"));
    EXPECT_EQ(t.minMoonDistanceAngle_DEG, velk::Double("40.5"));
    EXPECT_EQ(t.minMoonPhase_DEG, velk::Double("120"));
    EXPECT_EQ(t.recycleTime_DAY, 14);
    EXPECT_EQ(t.obscode, "F51");
}

}  // namespace
