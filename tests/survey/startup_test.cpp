// The start of a run: population requests, list order, parameter checks and the replay of
// earlier records.
#include "survey/startup.h"

#include "solarSystem/calendar.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/neoFixtures.h"
#include "survey/tables.h"
#include "velk/unit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using survey_test::realEntry;
using survey_test::syntheticEntry;
using survey_test::us;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

// Survey parameters with usable orbit limits.
osg::ref_ptr<ParameterFile> usableParameters() {
    osg::ref_ptr<ParameterFile> p = new ParameterFile;
    p->orbit_a_AU_min.set(velk::Double("0.6"));
    p->orbit_a_AU_max.set(velk::Double("3.5"));
    p->orbit_e_min.set(velk::Double("0"));
    p->orbit_e_max.set(velk::Double("0.9"));
    p->orbit_i_DEG_min.set(velk::Double("0"));
    p->orbit_i_DEG_max.set(velk::Double("40"));
    p->Hmax.set(velk::Double("22"));
    p->Ha.set(velk::Double("1.5"));
    p->detectionProbabilityThreshold.set(velk::Double("0.5"));
    p->cacheNEOVector.set(1);
    return p;
}

// --- list order ----------------------------------------------------------------------------

TEST(StartupTest, NEOsAreOrderedByUnsignedIdThenSignedSeed) {
    ScratchWorkingDirectory scratch;
    NEOList neos;
    neos.push_back(new RealNEO(1, 9));
    neos.push_back(new RealNEO(0, 9));
    neos.push_back(new RealNEO(-1, 0));  // id 4294967295 as an unsigned value: last
    neos.push_back(new RealNEO(0, 4));
    neos.push_back(new RealNEO(0, -2));  // seeds compare signed: first among id 0
    neos.sort(compareNEOByIdAndSeed);
    std::vector<std::pair<int, int>> order;
    for (const osg::ref_ptr<NEO>& neo : neos) {
        order.emplace_back(neo->id, neo->randomSeed);
    }
    const std::vector<std::pair<int, int>> expected = {
        {0,  -2},
        {0,  4 },
        {0,  9 },
        {1,  9 },
        {-1, 0 }
    };
    EXPECT_EQ(order, expected);
}

// --- replay of earlier records ------------------------------------------------------------

TEST(StartupTest, ReplayedTableReproducesTheEntries) {
    ScratchWorkingDirectory scratch;
    osg::ref_ptr<RealNEO> real = new RealNEO(2, 5);
    osg::ref_ptr<SyntheticNEO> synthetic = new SyntheticNEO(4, 6);
    real->insertLogEntry(us(100), realEntry(velk::Double("0.75"), "A").get());
    synthetic->insertLogEntry(
        us(200), syntheticEntry(velk::Double("0.3"), velk::Double("1.1"), velk::Double("45.5"),
                                velk::Double("20.25"), "B")
                     .get());
    NEOList reals{real}, synthetics{synthetic};
    ASSERT_TRUE(writeTable("NEO.real.dat", reals));
    ASSERT_TRUE(writeTable("NEO.synthetic.dat", synthetics));
    const std::string realTable = readFile("NEO.real.dat");
    const std::string syntheticTable = readFile("NEO.synthetic.dat");

    ScratchWorkingDirectory fresh;
    writeFile("NEO.real.log", realTable + "a line that does not scan\r\n");
    writeFile("NEO.synthetic.log", syntheticTable);
    NEOList replayedReals{new RealNEO(2, 5)}, replayedSynthetics{new SyntheticNEO(4, 6)};
    testing::internal::CaptureStderr();
    replayRecords(Population::Real, "NEO.real.log", replayedReals);
    replayRecords(Population::Synthetic, "NEO.synthetic.log", replayedSynthetics);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "match found"), 2) << err;
    ASSERT_TRUE(writeTable("NEO.real.dat", replayedReals));
    ASSERT_TRUE(writeTable("NEO.synthetic.dat", replayedSynthetics));
    EXPECT_EQ(readFile("NEO.real.dat"), realTable);
    EXPECT_EQ(readFile("NEO.synthetic.dat"), syntheticTable);
}

TEST(StartupTest, ReplayedRecordWithoutItsNEOIsReportedAndDropped) {
    ScratchWorkingDirectory scratch;
    writeFile("NEO.real.log", "100          5          3 0.500000000 A\r\n");
    NEOList neos{new RealNEO(2, 5)};
    testing::internal::CaptureStderr();
    replayRecords(Population::Real, "NEO.real.log", neos);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "error: no matching real NEO found, randomSeed: 5   id: 3"), 1) << err;
    EXPECT_TRUE(static_cast<RealNEO*>(neos.front().get())->logEntries.empty());
}

// --- population requests -------------------------------------------------------------------

struct RequestCase {
    const char* what;
    const char* realRequests;       // content of "realNEO.gen", nullptr: no file
    const char* syntheticRequests;  // content of "syntheticNEO.gen", nullptr: no file
    bool opened;                    // both files could be read
    std::size_t reals;
    std::size_t synthetics;
    const char* report;  // a line expected on standard error
};

TEST(StartupTest, PopulationRequestsUseEachSeedOnceOverBothFiles) {
    const std::vector<RequestCase> cases = {
        {"duplicate",                "5 7\n5 7\n",                           "",           true,  5, 0,
         "debug: duplicate entry: already generated 5 realNEOs using randomSeed: 7"},
        {"conflict",                 "5 7\n8 7\n",                           "",           true,  5, 0,
         "debug: CONFLICT entry: already generated 5 realNEOs using randomSeed: 7 [now requested "
         "8]"                                                                      },
        {"cross-file conflict",      "5 7\n",                                "3 7\n",      true,  5, 0,
         "debug: CONFLICT entry: already generated 5 realNEOs, randomSeed: 7"      },
        {"cross-file duplicate",     "2 7\n",                                "2 7\n2 8\n", true,  2, 2,
         "debug: duplicate entry: already generated 2 realNEOs, randomSeed: 7"     },
        {"count 0 is recorded",      "0 7\n0 7\n",                           "",           true,  0, 0,
         "debug: duplicate entry: already generated 0 realNEOs using randomSeed: 7"},
        {"negative count",           "-3 7\n2 7\n",                          "",           true,  2, 0,
         "error: negative count -3 in realNEO.gen, randomSeed: 7: request ignored" },
        {"comments and blank lines", "# count seed\n\n3 1 trailing words\n", "# none\n",   true,  3, 0,
         "debug: generating 3 realNEOs, randomSeed: 1"                             },
        {"missing request file",     "1 1\n",                                nullptr,      false, 1, 0,
         "error: cannot open file syntheticNEO.gen"                                },
    };
    const osg::ref_ptr<ParameterFile> parameters = usableParameters();
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory scratch;
        if (c.realRequests) {
            writeFile("realNEO.gen", c.realRequests);
        }
        if (c.syntheticRequests) {
            writeFile("syntheticNEO.gen", c.syntheticRequests);
        }
        RequestTable requests;
        NEOList reals, synthetics;
        testing::internal::CaptureStderr();
        const bool opened =
            generatePopulation(Population::Real, "realNEO.gen", *parameters,
                               velkSolarSystem::J2000(), requests, reals)
            && generatePopulation(Population::Synthetic, "syntheticNEO.gen", *parameters,
                                  velkSolarSystem::J2000(), requests, synthetics);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(reals.size(), c.reals);
        EXPECT_EQ(synthetics.size(), c.synthetics);
        EXPECT_EQ(countOf(err, c.report), 1) << err;
    }
}

// --- parameters ----------------------------------------------------------------------------

TEST(StartupTest, ParametersThatWouldCrashOrHangAreRefused) {
    struct Case {
        const char* what;
        const char* threshold;
        bool zeroLimits;
        bool usable;
    };
    const std::vector<Case> cases = {
        {"usable",                                 "0.5",   false, true },
        {"threshold 0",                            "0",     false, true },
        {"threshold 1",                            "1",     false, true },
        {"threshold below 0",                      "-0.01", false, false},
        {"threshold above 1",                      "1.01",  false, false},
        {"orbit limits left at 0 (no param.conf)", "0.5",   true,  false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        osg::ref_ptr<ParameterFile> p = usableParameters();
        p->detectionProbabilityThreshold.set(velk::Double(c.threshold));
        if (c.zeroLimits) {
            p->orbit_a_AU_min.set(velk::zero());
            p->orbit_a_AU_max.set(velk::zero());
            p->orbit_e_max.set(velk::zero());
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(checkParameters(*p), c.usable);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(countOf(err, "error: ") > 0, !c.usable) << err;
    }
}

}  // namespace
