/*
 * Checks the telescope model end to end: values derived from one configuration line, admission
 * into the observing window, the grid that spaces observations, pruning of the pointing history,
 * the detection-probability ramp, checkpointing of the random generator and lookup of the
 * observatory site. Each test runs inside a ScratchWorkingDirectory, so files it writes
 * (telescope.conf, obscode.dat, generator state) start fresh and are isolated. Calls that may
 * report problems run with stderr captured, and splitDiagnostics turns the capture into messages
 * that are compared exactly. Fixtures from telescopeFixtures build telescopes with a chosen
 * window, step, site code and seed.
 */
#include "survey/telescope.h"

#include "solarSystem/calendar.h"
#include "support/captureStderr.h"
#include "support/diagnostics.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/neoMagnitude.h"
#include "survey/telescopeFixtures.h"
#include "survey/telescopeList.h"

#include <gsl/gsl_rng.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using survey_test::makeOpposition;
using survey_test::makeTelescope;
using survey_test::microseconds;
using survey_test::seconds;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;
using test_support::splitDiagnostics;
using test_support::SplitOutput;
using test_support::writeFile;

// --- derived values ------------------------------------------------------------------------

TEST(TelescopeTest, DerivedValuesFollowFromTheLine) {
    // The configuration is written into the scratch directory and read by name, so readTelescope
    // sees only this one line.
    ScratchWorkingDirectory scratch;
    writeFile("telescope.conf", "1 -1 2 5 20.5 2 60 30 90 3 30 4 568 T\n");
    TelescopeList telescopes;
    // Stderr is captured and discarded here; this test checks values, not whatever readTelescope
    // prints while reading.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(readTelescope(telescopes, "telescope.conf"));
    testing::internal::GetCapturedStderr();
    const Telescope& t = *telescopes.front();

    // J2000 is Julian day number 2451545 at noon; one day earlier is 1999-12-31 12:00.
    EXPECT_EQ(t.tStart.getZ(), velk::Z("211813444800000000"));
    EXPECT_EQ(t.tStart, velkSolarSystem::gregorianTime(1999, 12, 31, 12, 0, 0, 0));
    // tStop is J2000 plus 172800000000 us, which is two days.
    EXPECT_EQ(t.tStop.getZ(), velk::Z("211813531200000000") + velk::Z("172800000000"));
    // 120000000 us is 120 s, the product of the 30 and 4 on the line.
    EXPECT_EQ(t.dutyCycleStep.getZ(), velk::Z(120000000));     // 30 s x 4
    EXPECT_EQ(t.recycleTime.getZ(), velk::Z("259200000000"));  // 3 days

    // Reference values to 40 digits (Taylor series in decimal arithmetic); at the 64-bit
    // default precision the library's functions agree to a few units of 1e-19.
    const velk::Double tolerance("1e-17");
    // The 1e-17 tolerance sits above the few units of 1e-19 the library reaches, so these checks
    // don't depend on rounding in the last digits.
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
    // A cosine of exactly 0.5 corresponds to a zenith-distance limit of 60 degrees.
    EXPECT_LT(velk::abs(t.cosMaxZenithDistanceAngle - velk::Double("0.5")), tolerance);
    // 0.866... is cos 30 degrees.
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
    // Exact equality works because a rotation about x leaves (1, 0, 0) with no rounding.
    EXPECT_EQ(equinox.x, 1);
    EXPECT_EQ(equinox.y, 0);
    EXPECT_EQ(equinox.z, 0);

    // A freshly read telescope has no last observation, no observatory yet and an empty pointing
    // history; these are filled only by later calls.
    EXPECT_FALSE(t.lastObservationTime.isSet());
    EXPECT_FALSE(t.observatory.isSet());
    EXPECT_TRUE(t.tpHistory.empty());
}

// --- admission -----------------------------------------------------------------------------

struct AdmissionCase {
    // Label shown through SCOPED_TRACE so a failing row can be told apart.
    const char* what;
    bool observedBefore;  // last observing step at 5000 s
    velk::Time t;
    bool admitted;
};

// The fixture's window runs 1000 s to 100000 s with a 120 s step; both ends are admitted, and
// after an observation at 5000 s the next admitted time is 5120 s.
TEST(TelescopeTest, AdmissionIncludesTheWindowEndsAndOneFullStepAfterTheLast) {
    ScratchWorkingDirectory scratch;
    const std::vector<AdmissionCase> cases = {
        {"t at tStart, never observed",        false, seconds(1000),                     true },
        {"t at tStop, never observed",         false, seconds(100000),                   true },
        {"one microsecond before tStart",      false, seconds(1000) - microseconds(1),   false},
        {"one microsecond after tStop",        false, seconds(100000) + microseconds(1), false},
        {"inside the window, never observed",  false, seconds(5001),                     true },
        {"exactly one step after the last",    true,  seconds(5120),                     true },
        {"one microsecond less than one step", true,  seconds(5120) - microseconds(1),   false},
        {"at the last step itself",            true,  seconds(5000),                     false},
        {"long after the last",                true,  seconds(9000),                     true },
    };
    for (const AdmissionCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new telescope for each row keeps the last observation time of one row out of the next.
        osg::ref_ptr<OppositionTelescope> telescope = makeOpposition("T");
        if (c.observedBefore) {
            telescope->setLastObservationTime(seconds(5000));
        }
        EXPECT_EQ(telescope->admitted(c.t), c.admitted);
    }
}

// --- nextObservationTime -------------------------------------------------------------------

struct NextCase {
    const char* name;
    // The fixture sets a last observation only when this is zero or more.
    long last_SEC;  // negative: never observed
    long tMin_SEC;
    long expected_SEC;
    const char* message;  // expected diagnostic, or nullptr
};

// GoogleTest calls this to print a failing parameter, so the row's name appears instead of raw
// bytes.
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

// Worked example: last 1000, tMin 1241; the grid 1000 + 120k gives 1240 (too early), then 1360.
// With tMin 5000, equal to tStop, the answer is 5080, past the stop, and nothing is reported; only
// tMin 5001 is reported.
TEST_P(NextObservationTime, IsTheEarliestGridTimeNotBeforeTMin) {
    const NextCase& c = GetParam();
    ScratchWorkingDirectory scratch;
    // The default step here is 30 s x 4 = 120 s, the spacing the cases are built on.
    osg::ref_ptr<Telescope> telescope = makeTelescope("T", seconds(500), seconds(5000));
    if (c.last_SEC >= 0) {
        telescope->setLastObservationTime(seconds(c.last_SEC));
    }
    testing::internal::CaptureStderr();
    // Stderr is captured across just this call so any message can be tied to it.
    const velk::Time next = telescope->nextObservationTime(seconds(c.tMin_SEC));
    const SplitOutput out = splitDiagnostics(testing::internal::GetCapturedStderr());
    EXPECT_EQ(next, seconds(c.expected_SEC));
    if (c.message) {
        EXPECT_EQ(out.messages, std::vector<std::string>{c.message});
    } else {
        EXPECT_TRUE(out.messages.empty());
    }

    // Independent check inside the window with a last observation: the smallest time of the
    // form last + k step (k whole) at or after tMin, except last itself which gives last + step.
    if (c.last_SEC >= 0 && c.tMin_SEC >= 500 && c.tMin_SEC <= 5000) {
        // Starting at k = -100 reaches grid points before last, such as 880 = 1000 - 120; 1000 -
        // 12000 lies below every tMin in the table.
        long k = -100;
        // The second clause skips k = 0 when tMin equals last, because observing at last again is
        // not allowed; 1000 then gives 1120.
        while (c.last_SEC + k * 120 < c.tMin_SEC || (k == 0 && c.tMin_SEC == c.last_SEC)) {
            ++k;
        }
        EXPECT_EQ(next, seconds(c.last_SEC + k * 120));
    }
}

// The case name becomes the test's name suffix, so names must be unique and contain only letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(TelescopeTest, NextObservationTime, ::testing::ValuesIn(kNextCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelescopeTest, NextObservationTimeWithNonPositiveStepIsReportedNotDivided) {
    ScratchWorkingDirectory scratch;
    // The 0 in the fifth argument makes the duty-cycle step 0 x 4 = 0 us.
    osg::ref_ptr<Telescope> telescope = makeTelescope("T", seconds(0), seconds(5000), 1, 0, 4);
    telescope->setLastObservationTime(seconds(1000));
    testing::internal::CaptureStderr();
    // With a zero step, tMin comes back unchanged and an error is printed, so no division by the
    // step happens.
    EXPECT_EQ(telescope->nextObservationTime(seconds(2000)), seconds(2000));
    const SplitOutput out = splitDiagnostics(testing::internal::GetCapturedStderr());
    EXPECT_EQ(out.messages, std::vector<std::string>{
                                "error: telescope [T]: duty-cycle step 0 us is not positive"});
}

// --- purge ---------------------------------------------------------------------------------

TEST(TelescopeTest, PurgeKeepsPointingsExactlyRecycleTimeOldAndSortsStably) {
    ScratchWorkingDirectory scratch;
    // The assertions below depend on the recycle time being exactly one day.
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

    // After the purge only records no older than now minus one day remain: now - day stays, while
    // now - day - 1 us and now - 2 days go.
    telescope->purgeTPHistory(now);

    ASSERT_EQ(telescope->tpHistory.size(), 3u);
    auto record = telescope->tpHistory.begin();
    EXPECT_EQ(record->t, now - day);  // exactly recycleTime old: stays
    EXPECT_EQ(record->u.y, 1);
    ++record;
    EXPECT_EQ(record->t, now - seconds(10));
    // Both remaining records share now - 10 s; (1, 0, 0) went in first and stays first, so the
    // sort must be stable.
    EXPECT_EQ(record->u.x, 1);  // equal times keep their order
    ++record;
    EXPECT_EQ(record->t, now - seconds(10));
    EXPECT_EQ(record->u.x, -1);
}

// --- detection probability ---------------------------------------------------------------

// The telescope's own limiting magnitude (20.5 here) in the shared ramp 0.5 + 0.45 (m - V),
// clamped to [0, 1].
TEST(TelescopeTest, DetectionProbabilityIsTheRampAtItsOwnLimitingMagnitude) {
    ScratchWorkingDirectory scratch;
    osg::ref_ptr<Telescope> telescope = makeTelescope("T", seconds(0), seconds(100));
    // V is a string so velk::Double parses the decimal exactly rather than from a binary double.
    struct Case {
        const char* V;
        double p;
    };
    // Worked rows: V 21 gives 0.5 + 0.45 x (20.5 - 21) = 0.275; V 18 gives 1.625, clamped to 1; V
    // 23 gives -0.625, clamped to 0.
    for (const Case& c : std::vector<Case>{
             {"20.5", 0.5  },
             {"19.5", 0.95 },
             {"21.5", 0.05 },
             {"21",   0.275},
             {"18",   1    },
             {"23",   0    },
             {"100",  0    },
    }) {
        SCOPED_TRACE(c.V);
        const velk::Double V(c.V);
        const velk::Double p = telescope->detectionProbability(V);
        EXPECT_NEAR(p.get_d(), c.p, 1e-15);
        // The member must match the shared free function exactly when given the telescope's own
        // limiting magnitude.
        EXPECT_EQ(p, detectionProbability(V, telescope->limitingMagnitude));
    }
    // At the limit the ramp is exactly one half, with no rounding.
    EXPECT_EQ(telescope->detectionProbability(velk::Double("20.5")), velk::Double("0.5"));
}

// --- generator state -----------------------------------------------------------------------

TEST(TelescopeTest, GeneratorStateWrittenAndReadBackContinuesTheSameStream) {
    ScratchWorkingDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    osg::ref_ptr<OppositionTelescope> first =
        makeTelescope("T", j2000, j2000 + seconds(100), 1, 30, 4, "568", 7);
    // Five draws move the generator off its seeded start, so the saved state differs from a fresh
    // one.
    for (int i = 0; i < 5; ++i) {
        gsl_rng_uniform(first->rng->getRNG());
    }
    // Prepare and commit use the same time; the check after them expects only the final file to
    // remain, not the .tmp one.
    first->prepareCheckpoint(j2000 + seconds(50));
    first->commitCheckpoint(j2000 + seconds(50));
    // These draws follow the checkpoint, so a generator restored from the file must repeat them.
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
        // Same seed and the same five draws put this generator in the state that was saved; the
        // name U keeps it apart from T.
        osg::ref_ptr<OppositionTelescope> copy =
            makeTelescope("U", j2000, j2000 + seconds(100), 1, 30, 4, "568", 7);
        for (int i = 0; i < 5; ++i) {
            gsl_rng_uniform(copy->rng->getRNG());
        }
        FILE* file = std::fopen("gsl.bin", "wb");
        ASSERT_NE(file, nullptr);
        // gsl_rng_fwrite returns 0 on success; its bytes must equal the checkpoint file, which
        // shows the file holds the raw GSL state.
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
    // Expected diagnostics in the order they are printed.
    std::vector<std::string> messages;
};

void PrintTo(const SiteCase& c, std::ostream* os) {
    *os << c.name;
}

// When the table is missing there are two messages: the failure to open the file, then the
// placement error.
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
    ScratchWorkingDirectory scratch;
    if (c.tableExists) {
        writeFile("obscode.dat", kObscode);
    }
    osg::ref_ptr<Telescope> telescope =
        makeTelescope("T", seconds(0), seconds(100), 1, 30, 4, c.obscode);
    testing::internal::CaptureStderr();
    // Stderr is captured around this call because this is where the site table gets read.
    EXPECT_EQ(telescope->hasObservatoryCoordinates(), c.usable);
    const SplitOutput out = splitDiagnostics(testing::internal::GetCapturedStderr());
    EXPECT_EQ(out.messages, c.messages);
    // The observatory counts as set after the lookup even when the site cannot be placed.
    EXPECT_TRUE(telescope->observatory.isSet());
}

INSTANTIATE_TEST_SUITE_P(TelescopeTest, ObservatoryCheck, ::testing::ValuesIn(kSiteCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelescopeTest, ObservatoryIsReadOnceAndKept) {
    ScratchWorkingDirectory scratch;
    writeFile("obscode.dat", kObscode);
    osg::ref_ptr<Telescope> telescope = makeTelescope("T", seconds(0), seconds(100));
    const velkSolarSystem::Observatory& site = telescope->getObservatory();
    EXPECT_EQ(site.name, "Maunakea");
    // 0.94171 Earth radii of 6378137 m
    EXPECT_LT(velk::abs(site.pxy.get() - velk::Double("6006355.39427")), velk::Double("1e-9"));
    // With the table deleted the name still comes back, so the site was kept from the first read
    // rather than read again.
    std::filesystem::remove("obscode.dat");
    EXPECT_EQ(telescope->getObservatory().name, "Maunakea");

    TelescopeList list{telescope};
    testing::internal::CaptureStderr();
    // With every site usable, checkObservatories prints nothing, so the captured stderr must be
    // empty.
    checkObservatories(list);  // returns: every site usable
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
