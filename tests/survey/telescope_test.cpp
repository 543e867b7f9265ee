#include "survey/telescope.h"

#include "solarSystem/calendar.h"
#include "survey/scratch.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using survey_test::countOf;
using survey_test::readFile;
using survey_test::ScratchDirectory;
using survey_test::writeFile;

velk::Time seconds(long s) {
    return velk::Time(0, 0, 0, s, 0);
}
velk::Time microseconds(long us) {
    return velk::Time(0, 0, 0, 0, us);
}

// A telescope built directly: limiting magnitude 20.5, field 2 degrees, zenith limit 60,
// Moon distance 30, Moon phase 90 degrees.
osg::ref_ptr<OppositionTelescope> makeTelescope(const std::string& name, const velk::Time& tStart,
                                                const velk::Time& tStop, int recycleTime_DAY = 1,
                                                int dutyCycle_SEC = 30,
                                                int dutyCycleMultiplicity = 4,
                                                const std::string& obscode = "568",
                                                int randomSeed = 1) {
    return new OppositionTelescope(tStart, tStop, velk::Double("20.5"), velk::Double("2"),
                                   velk::Double("60"), velk::Double("30"), velk::Double("90"),
                                   recycleTime_DAY, dutyCycle_SEC, dutyCycleMultiplicity, obscode,
                                   name, randomSeed);
}

// Diagnostic lines ("VELK[...") apart from the rest of a captured standard error.
struct SplitOutput {
    std::string plain;                  // every other line, in order
    std::vector<std::string> messages;  // level word and text of each diagnostic line
};

SplitOutput split(const std::string& captured) {
    SplitOutput out;
    std::istringstream in(captured);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VELK[", 0) == 0) {
            const std::size_t at = line.find("] ");
            out.messages.push_back(at == std::string::npos ? line : line.substr(at + 2));
        } else {
            out.plain += line + "\n";
        }
    }
    return out;
}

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
    ScratchDirectory scratch;
    if (c.fileExists) {
        writeFile("telescope.conf", c.content);
    }
    TelescopeList telescopes;
    testing::internal::CaptureStderr();
    const bool result = readTelescope(telescopes, "telescope.conf");
    const SplitOutput out = split(testing::internal::GetCapturedStderr());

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
    ScratchDirectory scratch;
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

// --- derived values ------------------------------------------------------------------------

TEST(TelescopeTest, DerivedValuesFollowFromTheLine) {
    ScratchDirectory scratch;
    writeFile("telescope.conf", "1 -1 2 5 20.5 2 60 30 90 3 30 4 568 T\n");
    TelescopeList telescopes;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(readTelescope(telescopes, "telescope.conf"));
    testing::internal::GetCapturedStderr();
    const Telescope& t = *telescopes.front();

    // J2000 is Julian day number 2451545 at noon; one day earlier is 1999-12-31 12:00.
    EXPECT_EQ(t.tStart.getZ(), velk::Z("211813444800000000"));
    EXPECT_EQ(t.tStart, velkSolarSystem::gregorianTime(1999, 12, 31, 12, 0, 0, 0));
    EXPECT_EQ(t.tStop.getZ(), velk::Z("211813531200000000") + velk::Z("172800000000"));
    EXPECT_EQ(t.dutyCycleStep.getZ(), velk::Z(120000000));     // 30 s x 4
    EXPECT_EQ(t.recycleTime.getZ(), velk::Z("259200000000"));  // 3 days

    // Reference values to 40 digits (Taylor series in decimal arithmetic); at the 64-bit
    // default precision the library's functions agree to a few units of 1e-19.
    const velk::Double tolerance("1e-17");
    EXPECT_LT(velk::abs(t.FOV_RAD - velk::Double("0.03490658503988659153847381536977225426")),
              tolerance);
    EXPECT_LT(
        velk::abs(t.fieldRadius_RAD - velk::Double("0.02007128639793479013462244383761904620459")),
        tolerance);
    EXPECT_LT(
        velk::abs(t.cosFieldRadius - velk::Double("0.9997985784932998136202932206318224946304")),
        tolerance);
    EXPECT_LT(velk::abs(t.maxZenithDistanceAngle_RAD
                        - velk::Double("1.047197551196597746154214461093167628066")),
              tolerance);
    EXPECT_LT(velk::abs(t.cosMaxZenithDistanceAngle - velk::Double("0.5")), tolerance);
    EXPECT_LT(velk::abs(t.cosMinMoonDistanceAngle
                        - velk::Double("0.8660254037844386467637231707529361834714")),
              tolerance);

    // The equatorial pole seen in the ecliptic frame: (0, sin e, cos e), e = 23 deg 26' 21.448",
    // the IAU 1980 mean obliquity at J2000; the equinox direction x is the common axis.
    const velk::Vector pole = t.equatorialToEcliptic * velk::Vector(0, 0, 1);
    EXPECT_LT(velk::abs(pole.x), tolerance);
    EXPECT_LT(velk::abs(pole.y - velk::Double("0.3977771559319137015971799777216123201390")),
              tolerance);
    EXPECT_LT(velk::abs(pole.z - velk::Double("0.9174820620691818257440003838680152291290")),
              tolerance);
    const velk::Vector equinox = t.equatorialToEcliptic * velk::Vector(1, 0, 0);
    EXPECT_EQ(equinox.x, 1);
    EXPECT_EQ(equinox.y, 0);
    EXPECT_EQ(equinox.z, 0);

    EXPECT_FALSE(t.lastObservationTime.isSet());
    EXPECT_FALSE(t.observatory.isSet());
    EXPECT_TRUE(t.tpHistory.empty());
}

// --- nextObservationTime -------------------------------------------------------------------

struct NextCase {
    const char* name;
    long last_SEC;  // negative: never observed
    long tMin_SEC;
    long expected_SEC;
    const char* message;  // expected diagnostic, or nullptr
};

void PrintTo(const NextCase& c, std::ostream* os) {
    *os << c.name;
}

// Window 500 s to 5000 s, step 30 s x 4 = 120 s.
const std::vector<NextCase> kNextCases = {
    {"EqualToLastGivesOneStepLater",                      1000, 1000, 1120, nullptr},
    {"JustAfterLastGivesTheNextGridPoint",                1000, 1001, 1120, nullptr},
    {"OnTheGridGivesTMinItself",                          1000, 1240, 1240, nullptr},
    {"JustAfterAGridPointGivesTheNext",                   1000, 1241, 1360, nullptr},
    {"BeforeTheWindowGivesTheStart",                      1000, 100,  500,  nullptr},
    {"NeverObservedGivesTMin",                            -1,   1000, 1000, nullptr},
    {"NeverObservedBeforeTheWindowGivesTheStart",         -1,   499,  500,  nullptr},
    {"BeforeLastOnTheGridGivesTMin",                      1000, 880,  880,  nullptr},
    {"BeforeLastBetweenGridPointsGivesTheGridPointAfter", 1000, 700,  760,  nullptr},
    {"JustBeforeLastGivesLast",                           1000, 881,  1000, nullptr},
    {"StopTimeIsInsideTheWindow",                         1000, 5000, 5080, nullptr},
    {"AfterTheStopIsReportedAndReturned",                 1000, 5001, 5001,
     "error: should not call this method if tMin >= tStop"                         },
};

class NextObservationTime : public ::testing::TestWithParam<NextCase> {};

TEST_P(NextObservationTime, IsTheEarliestGridTimeNotBeforeTMin) {
    const NextCase& c = GetParam();
    ScratchDirectory scratch;
    osg::ref_ptr<Telescope> telescope = makeTelescope("T", seconds(500), seconds(5000));
    if (c.last_SEC >= 0) {
        telescope->setLastObservationTime(seconds(c.last_SEC));
    }
    testing::internal::CaptureStderr();
    const velk::Time next = telescope->nextObservationTime(seconds(c.tMin_SEC));
    const SplitOutput out = split(testing::internal::GetCapturedStderr());
    EXPECT_EQ(next, seconds(c.expected_SEC));
    if (c.message) {
        EXPECT_EQ(out.messages, std::vector<std::string>{c.message});
    } else {
        EXPECT_TRUE(out.messages.empty());
    }

    // Independent check inside the window with a last observation: the smallest time of the
    // form last + k step (k whole) at or after tMin, except last itself which gives last + step.
    if (c.last_SEC >= 0 && c.tMin_SEC >= 500 && c.tMin_SEC <= 5000) {
        long k = -100;
        while (c.last_SEC + k * 120 < c.tMin_SEC || (k == 0 && c.tMin_SEC == c.last_SEC)) {
            ++k;
        }
        EXPECT_EQ(next, seconds(c.last_SEC + k * 120));
    }
}

INSTANTIATE_TEST_SUITE_P(TelescopeTest, NextObservationTime, ::testing::ValuesIn(kNextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelescopeTest, NextObservationTimeWithNonPositiveStepIsReportedNotDivided) {
    ScratchDirectory scratch;
    osg::ref_ptr<Telescope> telescope = makeTelescope("T", seconds(0), seconds(5000), 1, 0, 4);
    telescope->setLastObservationTime(seconds(1000));
    testing::internal::CaptureStderr();
    EXPECT_EQ(telescope->nextObservationTime(seconds(2000)), seconds(2000));
    const SplitOutput out = split(testing::internal::GetCapturedStderr());
    EXPECT_EQ(out.messages, std::vector<std::string>{
                                "error: telescope [T]: duty-cycle step 0 us is not positive"});
}

// --- purge ---------------------------------------------------------------------------------

TEST(TelescopeTest, PurgeKeepsPointingsExactlyRecycleTimeOldAndSortsStably) {
    ScratchDirectory scratch;
    osg::ref_ptr<Telescope> telescope = makeTelescope("T", seconds(0), seconds(864000), 1);
    const velk::Time now = seconds(500000);
    const velk::Time day = velk::Time(1, 0, 0, 0, 0);
    const velk::Time oneMicrosecond = microseconds(1);
    // out of order; two at the same time, told apart by their direction
    telescope->tpHistory.push_back(TP{velk::Vector(1, 0, 0), now - seconds(10)});
    telescope->tpHistory.push_back(TP{velk::Vector(0, 1, 0), now - day});
    telescope->tpHistory.push_back(TP{velk::Vector(0, 0, 1), now - day - oneMicrosecond});
    telescope->tpHistory.push_back(TP{velk::Vector(-1, 0, 0), now - seconds(10)});
    telescope->tpHistory.push_back(TP{velk::Vector(0, -1, 0), now - day - day});

    telescope->purgeTPHistory(now);

    ASSERT_EQ(telescope->tpHistory.size(), 3u);
    auto record = telescope->tpHistory.begin();
    EXPECT_EQ(record->t, now - day);  // exactly recycleTime old: stays
    EXPECT_EQ(record->u.y, 1);
    ++record;
    EXPECT_EQ(record->t, now - seconds(10));
    EXPECT_EQ(record->u.x, 1);  // equal times keep their order
    ++record;
    EXPECT_EQ(record->t, now - seconds(10));
    EXPECT_EQ(record->u.x, -1);
}

// --- pointing log --------------------------------------------------------------------------

// Sun at (S, 0, 0) seen from the observer at the origin: the anti-solar direction is -x.
TEST(TelescopeTest, PointingLogLineHasTheFixedFormat) {
    ScratchDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    osg::ref_ptr<Telescope> telescope = makeTelescope("Sky-1", j2000, j2000 + seconds(86400));
    const velk::Double au("149597870660");  // metres

    // u = (0, 0.6, 0.8): longitude 90 deg, 270 from opposition at 180; latitude asin 0.8;
    // 90 deg from opposition; the Sun 1 AU away.
    telescope->appendPointingLog(
        TP{velk::Vector(0, velk::Double("0.6"), velk::Double("0.8")), j2000},
        velk::Vector(au, 0, 0), velk::Vector(0, 0, 0));
    // u = (0.6, 0, -0.8) at J2000 + 1.5 s: longitude 0, 180 from opposition; latitude
    // -asin 0.8; acos(-0.6) = 126.870 deg from opposition; the Sun 1.5 AU away.
    telescope->appendPointingLog(TP{velk::Vector(velk::Double("0.6"), 0, velk::Double("-0.8")),
                                    j2000 + microseconds(1500000)},
                                 velk::Vector(2 * au, 0, 0),
                                 velk::Vector(velk::Double("0.5") * au, 0, 0));

    EXPECT_EQ(readFile("tp.568.Sky-1.log"),
              "2451545.00000 211813531200000000 +0.000000000000 +0.600000000000 "
              "+0.800000000000 270.000 +53.130  90.000 1.000 [Sky-1]\r\n"
              "2451545.00002 211813531201500000 +0.600000000000 +0.000000000000 "
              "-0.800000000000 180.000 -53.130 126.870 1.500 [Sky-1]\r\n");
}

// The three-line log of pointings at 10, 20 and 30 s after J2000.
std::string writeThreeLineLog(const velk::Time& j2000) {
    osg::ref_ptr<Telescope> writer = makeTelescope("T", j2000, j2000 + seconds(86400));
    const velk::Vector sun(velk::Double("149597870660"), 0, 0);
    writer->appendPointingLog(TP{velk::Vector(0, 0, 1), j2000 + seconds(10)}, sun, velk::Vector());
    writer->appendPointingLog(TP{velk::Vector(0, 3, 4), j2000 + seconds(20)}, sun, velk::Vector());
    writer->appendPointingLog(TP{velk::Vector(0, 1, 0), j2000 + seconds(30)}, sun, velk::Vector());
    return readFile("tp.568.T.log");
}

TEST(TelescopeTest, ReplayTakesLinesUpToTheCheckpointAndCutsTheLogThere) {
    ScratchDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    const std::string log = writeThreeLineLog(j2000);
    const std::size_t firstTwo = log.find("\r\n", log.find("\r\n") + 2) + 2;

    osg::ref_ptr<Telescope> restarted = makeTelescope("T", j2000, j2000 + seconds(86400));
    restarted->Telescope::readCheckpoint(j2000 + seconds(20));

    ASSERT_EQ(restarted->tpHistory.size(), 2u);
    EXPECT_EQ(restarted->tpHistory.front().t, j2000 + seconds(10));
    EXPECT_EQ(restarted->tpHistory.back().t, j2000 + seconds(20));
    // (0, 3, 4) was logged normalised: (0, 0.6, 0.8) to 12 decimals
    EXPECT_LT(velk::abs(restarted->tpHistory.back().u.y - velk::Double("0.6")),
              velk::Double("1e-12"));
    EXPECT_EQ(restarted->lastObservationTime.get(), j2000 + seconds(20));
    EXPECT_EQ(readFile("tp.568.T.log"), log.substr(0, firstTwo));

    // the next line goes where the 30 s line was
    restarted->appendPointingLog(TP{velk::Vector(1, 0, 0), j2000 + seconds(40)},
                                 velk::Vector(velk::Double("149597870660"), 0, 0), velk::Vector());
    const std::string after = readFile("tp.568.T.log");
    EXPECT_EQ(after.substr(0, firstTwo), log.substr(0, firstTwo));
    EXPECT_EQ(countOf(after, "\r\n"), 3);
    EXPECT_NE(after.find(" 211813531240000000 "), std::string::npos);
    EXPECT_EQ(after.find(" 211813531230000000 "), std::string::npos);
}

TEST(TelescopeTest, ReplayStopsAtAnUnparsableLineAndDropsTheRest) {
    ScratchDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    const std::string log = writeThreeLineLog(j2000);
    const std::size_t first = log.find("\r\n") + 2;
    writeFile("tp.568.T.log", log.substr(0, first) + "garbage\r\n" + log.substr(first));

    osg::ref_ptr<Telescope> restarted = makeTelescope("T", j2000, j2000 + seconds(86400));
    restarted->Telescope::readCheckpoint(j2000 + seconds(100));
    EXPECT_EQ(restarted->tpHistory.size(), 1u);
    EXPECT_EQ(restarted->lastObservationTime.get(), j2000 + seconds(10));
    EXPECT_EQ(readFile("tp.568.T.log"), log.substr(0, first));
}

TEST(TelescopeTest, ReplayTakesALastLineWithoutLineFeed) {
    ScratchDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    const std::string log = writeThreeLineLog(j2000);
    writeFile("tp.568.T.log", log.substr(0, log.size() - 2));

    osg::ref_ptr<Telescope> restarted = makeTelescope("T", j2000, j2000 + seconds(86400));
    restarted->Telescope::readCheckpoint(j2000 + seconds(100));
    EXPECT_EQ(restarted->tpHistory.size(), 3u);
    EXPECT_EQ(restarted->lastObservationTime.get(), j2000 + seconds(30));
    EXPECT_EQ(readFile("tp.568.T.log"), log.substr(0, log.size() - 2));
}

TEST(TelescopeTest, ReplayOfAnEmptyLogLeavesTheStateAsItWas) {
    ScratchDirectory scratch;
    osg::ref_ptr<Telescope> telescope = makeTelescope("T", seconds(0), seconds(100));
    testing::internal::CaptureStderr();
    telescope->Telescope::readCheckpoint(seconds(50));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(telescope->tpHistory.empty());
    EXPECT_FALSE(telescope->lastObservationTime.isSet());
}

TEST(TelescopeTest, ClearedLogOfAnEarlierRunKeepsNoStaleTail) {
    ScratchDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    writeThreeLineLog(j2000);

    osg::ref_ptr<Telescope> fresh = makeTelescope("T", j2000, j2000 + seconds(86400));
    EXPECT_TRUE(fresh->clearPointingLog());
    EXPECT_EQ(readFile("tp.568.T.log"), "");
    fresh->appendPointingLog(TP{velk::Vector(1, 0, 0), j2000 + seconds(5)},
                             velk::Vector(velk::Double("149597870660"), 0, 0), velk::Vector());
    const std::string after = readFile("tp.568.T.log");
    EXPECT_EQ(countOf(after, "\r\n"), 1);
    EXPECT_EQ(after.find(" 211813531205000000 "), 13u);
}

TEST(TelescopeTest, PointingLogFollowsASoftLink) {
    ScratchDirectory scratch;
    std::filesystem::create_directory("logs");
    writeFile("tp.568.T.log", "<soft_link>logs/real.log</soft_link>");
    osg::ref_ptr<Telescope> telescope = makeTelescope("T", seconds(0), seconds(100));
    telescope->appendPointingLog(TP{velk::Vector(1, 0, 0), seconds(5)},
                                 velk::Vector(velk::Double("149597870660"), 0, 0), velk::Vector());
    EXPECT_EQ(countOf(readFile("logs/real.log"), "\r\n"), 1);
    EXPECT_EQ(readFile("tp.568.T.log"), "<soft_link>logs/real.log</soft_link>");
}

TEST(TelescopeTest, FailedPointingLogWritesAreReported) {
    ScratchDirectory scratch;
    // a log that cannot be opened: a directory stands in its place
    std::filesystem::create_directory("tp.568.A.log");
    testing::internal::CaptureStderr();
    osg::ref_ptr<Telescope> unopened = makeTelescope("A", seconds(0), seconds(100));
    unopened->appendPointingLog(TP{velk::Vector(1, 0, 0), seconds(5)},
                                velk::Vector(velk::Double("149597870660"), 0, 0), velk::Vector());
    const SplitOutput a = split(testing::internal::GetCapturedStderr());
    ASSERT_EQ(a.messages.size(), 2u);
    EXPECT_EQ(a.messages[0], "error: cannot open file tp.568.A.log: Is a directory");
    EXPECT_EQ(a.messages[1],
              "error: cannot write the pointing log of telescope [A]: Bad file descriptor");

    // a log on a full device
    writeFile("tp.568.B.log", "<soft_link>/dev/full</soft_link>");
    osg::ref_ptr<Telescope> full = makeTelescope("B", seconds(0), seconds(100));
    testing::internal::CaptureStderr();
    full->appendPointingLog(TP{velk::Vector(1, 0, 0), seconds(5)},
                            velk::Vector(velk::Double("149597870660"), 0, 0), velk::Vector());
    EXPECT_FALSE(full->clearPointingLog());
    const SplitOutput b = split(testing::internal::GetCapturedStderr());
    ASSERT_EQ(b.messages.size(), 2u);
    EXPECT_EQ(b.messages[0],
              "error: cannot write the pointing log of telescope [B]: No space left on device");
    EXPECT_EQ(b.messages[1].rfind("error: cannot empty the pointing log of telescope [B]: ", 0),
              0u);
}

// --- generator state -----------------------------------------------------------------------

TEST(TelescopeTest, GeneratorStateWrittenAndReadBackContinuesTheSameStream) {
    ScratchDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    osg::ref_ptr<OppositionTelescope> first =
        makeTelescope("T", j2000, j2000 + seconds(100), 1, 30, 4, "568", 7);
    for (int i = 0; i < 5; ++i) {
        gsl_rng_uniform(first->rng->getRNG());
    }
    first->writeCheckpoint(j2000 + seconds(50));
    first->commitCheckpoint(j2000 + seconds(50));
    std::vector<double> expected;
    for (int i = 0; i < 5; ++i) {
        expected.push_back(gsl_rng_uniform(first->rng->getRNG()));
    }

    // the file holds the raw state exactly as GSL's own writer gives it, and no temporary
    // file is left behind
    const std::string state = readFile("sky.RNG.568.T.bin");
    EXPECT_EQ(state.size(), gsl_rng_size(first->rng->getRNG()));
    EXPECT_FALSE(std::filesystem::exists("sky.RNG.568.T.bin.tmp"));
    {
        osg::ref_ptr<OppositionTelescope> copy =
            makeTelescope("U", j2000, j2000 + seconds(100), 1, 30, 4, "568", 7);
        for (int i = 0; i < 5; ++i) {
            gsl_rng_uniform(copy->rng->getRNG());
        }
        FILE* file = std::fopen("gsl.bin", "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(gsl_rng_fwrite(file, copy->rng->getRNG()), 0);
        std::fclose(file);
        EXPECT_EQ(readFile("gsl.bin"), state);
    }

    osg::ref_ptr<OppositionTelescope> restarted =
        makeTelescope("T", j2000, j2000 + seconds(100), 1, 30, 4, "568", 99);
    restarted->readCheckpoint(j2000 + seconds(50));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(gsl_rng_uniform(restarted->rng->getRNG()), expected[i]);
    }
}

// --- observatory ---------------------------------------------------------------------------

// Three rows in the Minor Planet Center's fixed columns: a site with coordinates, a roving
// observer without, and the column header.
const char* const kObscode =
    "Code  Long.   cos      sin    Name\n"
    "568 204.5278 0.94171 +0.33725 Maunakea\n"
    "247                           Roving Observer\n";

struct SiteCase {
    const char* name;
    bool tableExists;
    const char* obscode;
    bool usable;
    std::vector<std::string> messages;
};

void PrintTo(const SiteCase& c, std::ostream* os) {
    *os << c.name;
}

const std::vector<SiteCase> kSiteCases = {
    {"KnownCodeWithCoordinates", true, "568", true, {}                   },
    {"CodeMissingFromTheTable",
     true,                             "XYZ",
     false,                                         {"error: telescope [T]: observatory code [XYZ] is not in \"obscode.dat\" with its longitude "
      "and parallax constants; the observer cannot be placed"}},
    {"CodeWithoutCoordinates",
     true,                             "247",
     false,                                         {"error: telescope [T]: observatory code [247] is not in \"obscode.dat\" with its longitude "
      "and parallax constants; the observer cannot be placed"}},
    {"TableCannotBeRead",
     false,                            "568",
     false,                                         {"error: cannot open file [obscode.dat]: No such file or directory",
      "error: telescope [T]: observatory code [568] is not in \"obscode.dat\" with its longitude "
      "and parallax constants; the observer cannot be placed"}},
};

class ObservatoryCheck : public ::testing::TestWithParam<SiteCase> {};

TEST_P(ObservatoryCheck, ReportsATelescopeThatCannotBePlaced) {
    const SiteCase& c = GetParam();
    ScratchDirectory scratch;
    if (c.tableExists) {
        writeFile("obscode.dat", kObscode);
    }
    osg::ref_ptr<Telescope> telescope =
        makeTelescope("T", seconds(0), seconds(100), 1, 30, 4, c.obscode);
    testing::internal::CaptureStderr();
    EXPECT_EQ(telescope->hasObservatoryCoordinates(), c.usable);
    const SplitOutput out = split(testing::internal::GetCapturedStderr());
    EXPECT_EQ(out.messages, c.messages);
    EXPECT_TRUE(telescope->observatory.isSet());
}

INSTANTIATE_TEST_SUITE_P(TelescopeTest, ObservatoryCheck, ::testing::ValuesIn(kSiteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelescopeTest, ObservatoryIsReadOnceAndKept) {
    ScratchDirectory scratch;
    writeFile("obscode.dat", kObscode);
    osg::ref_ptr<Telescope> telescope = makeTelescope("T", seconds(0), seconds(100));
    const velkSolarSystem::Observatory& site = telescope->getObservatory();
    EXPECT_EQ(site.name, "Maunakea");
    // 0.94171 Earth radii of 6378137 m
    EXPECT_LT(velk::abs(site.pxy.get() - velk::Double("6006355.39427")), velk::Double("1e-9"));
    std::filesystem::remove("obscode.dat");
    EXPECT_EQ(telescope->getObservatory().name, "Maunakea");

    TelescopeList list{telescope};
    testing::internal::CaptureStderr();
    checkObservatories(list);  // returns: every site usable
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
