// The telescope list "telescope.conf": its lines, the telescopes built from them in file order
// and the settings printed for each.
#include "survey/telescopeList.h"

#include "solarSystem/calendar.h"
#include "support/captureStderr.h"
#include "support/diagnostics.h"
#include "support/scratchDirectory.h"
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
    int mode;
    std::string name;
    std::string obscode = "568";
    int start_DAY = -1;
    int stop_DAY = 365;
    int randomSeed = 42;
    int dutyCycle_SEC = 30;
    int dutyCycleMultiplicity = 4;

    std::string text() const {
        std::ostringstream s;
        s << mode << " " << start_DAY << " " << stop_DAY << " " << randomSeed
          << " 20.5 2 60.0 30 90.0 1 " << dutyCycle_SEC << " " << dutyCycleMultiplicity << " "
          << obscode << " " << name << "\n";
        return s.str();
    }

    // The 14 lines printed for it.
    std::string block() const {
        char ints[512];
        std::snprintf(ints, sizeof ints,
                      "------------------------------------------------\n"
                      "start_DAY.................: %10i\n"
                      "stop_DAY..................: %10i\n"
                      "randomSeed................: %10i\n",
                      start_DAY, stop_DAY, randomSeed);
        char tail[512];
        std::snprintf(tail, sizeof tail,
                      "recycleTime_DAY...........: %10i\n"
                      "dutyCycle_SEC.............: %10i\n"
                      "dutyCycleMultiplicity.....: %10i\n",
                      1, dutyCycle_SEC, dutyCycleMultiplicity);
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

struct Built {
    std::string name;
    int mode;  // 1 opposition, 2 sieve
};

struct ListCase {
    std::string name;
    bool fileExists;
    std::string content;
    bool result;
    std::vector<Built> built;           // the list afterwards, in order
    std::string printed;                // standard error without the diagnostic lines
    std::vector<std::string> messages;  // the diagnostic lines' level and text, in order
};

void PrintTo(const ListCase& c, std::ostream* os) {
    *os << c.name;
}

const std::string kLongWord64(64, 'a');
const std::string kLongWord65(65, 'a');

std::vector<ListCase> listCases() {
    const Line a{1, "Alpha"};
    const Line b{2, "Beta"};
    const Line c{1, "Gamma"};
    const Line unknown{3, "Alpha"};
    const Line upper{1, "Tel"};
    const Line lower{2, "tel"};
    const Line dotted{1, "T.1", "G96"};
    const Line long64{1, kLongWord64};
    const Line slash{1, "../escape"};
    const Line hidden{1, ".hidden"};
    const Line long65{1, kLongWord65};
    const Line badCode{1, "Delta", "56/8"};
    const Line emptyish{1, "Epsilon", "5*8"};
    const Line zeroStep{1, "Zeta", "568", -1, 365, 42, 0, 4};
    const Line negativeStep{1, "Eta", "568", -1, 365, 42, 30, -1};
    const std::string thirteen = "1 -1 365 42 20.5 2 60 30 90 1 30 4 568\n";
    return {
        {"CommentsOnly",                                      true,  "# mode start stop seed ...\n#\n",          true,                                           {},                          "",             {}},
        {"MissingFile",                                       false, "",                                         false,                                          {},                          "",             {}},
        {"OneOfEachModeInFileOrder",
         true,                                                       "# two telescopes\n" + b.text() + a.text(),
         true,                                                                                                                                                   {{"Beta", 2}, {"Alpha", 1}},
         b.block() + a.block(),
         {}                                                                                                                                                                                                     },
        {"EmptyBlankAndThirteenFieldLinesAreSkippedSilently",
         true,                                                       "\n   \n" + thirteen + a.text(),
         true,                                                                                                                                                   {{"Alpha", 1}},
         a.block(),
         {}                                                                                                                                                                                                     },
        {"FifteenthFieldIsIgnored",
         true,                                                       a.text().substr(0,                          a.text().size() - 1) + " # trailing comment\n",
         true,                                                                                                                                                                                {{"Alpha", 1}},
         a.block(),
         {}},
        {"UnknownModeIsReportedPrintedAndBuildsNothing",
         true,           unknown.text() + b.text(),
         true,                                                                                                              {{"Beta", 2}},
         unknown.block() + b.block(),
         {"error: unknown mode 3"}                                                                                                                                                                            },
        {"UnknownModeStillTakesItsName",
         true,                           unknown.text() + a.text(),
         false,                                                                                              {},
         unknown.block(),
         {"error: unknown mode 3", "error: name [Alpha] used more than once"}                                                                                                                                                                                        },
        {"RepeatedNameFailsAndKeepsTheTelescopesBefore",
         true,           a.text() + b.text() + a.text() + c.text(),
         false,                                                                                              {{"Alpha", 1}, {"Beta", 2}},
         a.block() + b.block(),
         {"error: name [Alpha] used more than once"}                                                                                                                                                                                  },
        {"NamesAreCaseSensitive",
         true,                                  upper.text() + lower.text(),
         true,                                                                                     {{"Tel", 1}, {"tel", 2}},
         upper.block() + lower.block(),
         {}                                                                                                                                                                          },
        {"DotsInsideWordsAnd64CharactersAreSafe",
         true,                  dotted.text() + long64.text(),
         true,                                                                                                   {{"T.1", 1}, {kLongWord64, 1}},
         dotted.block() + long64.block(),
         {}                                                                                                                                                                        },
        {"NameWithPathSeparatorFails",
         true,                             a.text() + "# escape attempt\n" + slash.text() + b.text(),
         false,                                                            {{"Alpha", 1}},
         a.block(),
         {"error: line 3: telescope name [../escape] is not 1 to 64 characters of A-Z a-z 0-9 _ "
          "+ - . (not starting with .)"}                                                                                                                                                                                              },
        {"NameStartingWithDotFails",
         true,                               hidden.text(),
         false,                                                                                                      {},
         "",                                                                                      {"error: line 1: telescope name [.hidden] is not 1 to 64 characters of A-Z a-z 0-9 _ + "
          "- . (not starting with .)"}                                                                                                                                                                                                     },
        {"NameOf65CharactersFails",
         true,                                long65.text(),
         false,                                                                                                     {},
         "",                                                                                       {"error: line 1: telescope name [" + kLongWord65
          + "] is not 1 to 64 characters of A-Z a-z 0-9 _ + - . (not starting with .)"}                                                                                                                                                                                                     },
        {"ObservatoryCodeWithPathSeparatorFails",
         true,                  badCode.text(),
         false,                                                                                                                  {},
         "",                                                                          {"error: line 1: observatory code [56/8] is not 1 to 64 characters of A-Z a-z 0-9 _ + "
          "- . (not starting with .)"}                                                                                                                                                                                                     },
        {"ObservatoryCodeWithOtherCharacterFails",
         true,                 emptyish.text(),
         false,                                                                                                                  {},
         "",                                                                          {"error: line 1: observatory code [5*8] is not 1 to 64 characters of A-Z a-z 0-9 _ + "
          "- . (not starting with .)"}                                                                                                                                                                                                     },
        {"ZeroDutyCycleFails",
         true,                                     a.text() + zeroStep.text(),
         false,                                                                                   {{"Alpha", 1}},
         a.block(),
         {"error: line 2: telescope [Zeta]: duty-cycle step 0 s x 4 is not positive"}                                                                                                                                                                                              },
        {"NegativeMultiplicityFails",
         true,                              negativeStep.text(),
         false,                                                                                                 {},
         "",                                                                                           {"error: line 1: telescope [Eta]: duty-cycle step 30 s x -1 is not positive"}                                                                                                                                                                                                     },
    };
}

class ReadTelescope : public ::testing::TestWithParam<ListCase> {};

TEST_P(ReadTelescope, BuildsTheListInFileOrderAndPrintsEachLine) {
    const ListCase& c = GetParam();
    ScratchWorkingDirectory scratch;
    if (c.fileExists) {
        writeFile("telescope.conf", c.content);
    }
    TelescopeList telescopes;
    testing::internal::CaptureStderr();
    const bool result = readTelescope(telescopes, "telescope.conf");
    const SplitOutput out = splitDiagnostics(testing::internal::GetCapturedStderr());

    EXPECT_EQ(result, c.result);
    EXPECT_EQ(out.plain, c.printed);
    EXPECT_EQ(out.messages, c.messages);
    ASSERT_EQ(telescopes.size(), c.built.size());
    auto telescope = telescopes.begin();
    for (const Built& expected : c.built) {
        SCOPED_TRACE(expected.name);
        EXPECT_EQ((*telescope)->name, expected.name);
        EXPECT_EQ(dynamic_cast<OppositionTelescope*>(telescope->get()) != nullptr,
                  expected.mode == 1);
        EXPECT_EQ(dynamic_cast<SieveTelescope*>(telescope->get()) != nullptr, expected.mode == 2);
        // The constructor opened (and so created) the pointing log.
        EXPECT_TRUE(std::filesystem::exists("tp.568." + expected.name + ".log")
                    || std::filesystem::exists("tp.G96." + expected.name + ".log"));
        ++telescope;
    }
}

INSTANTIATE_TEST_SUITE_P(TelescopeTest, ReadTelescope, ::testing::ValuesIn(listCases()),
                         [](const auto& info) { return info.param.name; });

// The settings block, written out once in full for a line with other values.
TEST(TelescopeTest, SettingsBlockHasFourteenLinesOfFixedWidths) {
    ScratchWorkingDirectory scratch;
    writeFile("telescope.conf", "2 -10 3650 -7 21.25 3.5 65 40.5 120 14 45 2 F51 Pan-STARRS1\n");
    TelescopeList telescopes;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(readTelescope(telescopes, "telescope.conf"));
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
    const Telescope& t = *telescopes.front();
    EXPECT_EQ(t.limitingMagnitude, velk::Double("21.25"));
    EXPECT_EQ(t.minMoonDistanceAngle_DEG, velk::Double("40.5"));
    EXPECT_EQ(t.minMoonPhase_DEG, velk::Double("120"));
    EXPECT_EQ(t.recycleTime_DAY, 14);
    EXPECT_EQ(t.obscode, "F51");
}

}  // namespace
