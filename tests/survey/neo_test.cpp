#include "survey/neo.h"

#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/neoFixtures.h"
#include "velk/unit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <osg/ref_ptr>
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

std::string fixed(const velk::Double& x, int decimals) {
    char buffer[64];
    gmp_snprintf(buffer, sizeof(buffer), "%.*Ff", decimals, x.get_mpf_t());
    return buffer;
}

TEST(RealNEOLog, InsertWritesEveryEntryInTimeOrderWithCRLF) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<RealNEO> neo = new RealNEO(3, 17);
    EXPECT_EQ(neo->logFileName(), "NEO.17.3.log");
    neo->insertLogEntry(us(2000), realEntry(0.25, "B").get());
    neo->insertLogEntry(us(1000), realEntry(0.5, "A").get());
    EXPECT_EQ(readFile("NEO.17.3.log"),
              "1000 0.500000000 A\r\n"
              "2000 0.250000000 B\r\n");
    EXPECT_FALSE(std::filesystem::exists("NEO.17.3.log.tmp"));
}

TEST(RealNEOLog, FileRoundTripRestoresTheLog) {
    ScratchWorkingDirectory dir;
    {
        osg::ref_ptr<RealNEO> neo = new RealNEO(0, 5);
        neo->insertLogEntry(us(86400000000L), realEntry(0.123456789, "Scope1").get());
        neo->insertLogEntry(us(86400000001L), realEntry(1.0, "Scope2").get());
    }
    osg::ref_ptr<RealNEO> again = new RealNEO(0, 5);
    ASSERT_EQ(again->logEntries.size(), 2u);
    auto it = again->logEntries.begin();
    EXPECT_EQ(it->first.first, us(86400000000L));
    EXPECT_EQ(it->first.second, "Scope1");
    EXPECT_EQ(fixed(it->second->probability.get(), 9), "0.123456789");
    ++it;
    EXPECT_EQ(it->second->telescopeName.get(), "Scope2");
    EXPECT_EQ(fixed(it->second->probability.get(), 9), "1.000000000");
}

TEST(RealNEOLog, LinesWithoutPositiveProbabilityAreNotLoaded) {
    ScratchWorkingDirectory dir;
    writeFile("NEO.1.2.log", "10 0.000000000 A\r\n20 -0.5 B\r\n30 0.000000001 C\r\n");
    osg::ref_ptr<RealNEO> neo = new RealNEO(2, 1);
    ASSERT_EQ(neo->logEntries.size(), 1u);
    EXPECT_EQ(neo->logEntries.begin()->first, NEOLogKey(us(30), "C"));
}

TEST(RealNEOLog, InsertOfZeroProbabilityChangesNothing) {
    ScratchWorkingDirectory dir;
    writeFile("NEO.1.2.log", "10 0.500000000 A\r\n");
    osg::ref_ptr<RealNEO> neo = new RealNEO(2, 1);
    writeFile("NEO.1.2.log", "marker");
    neo->insertLogEntry(us(20), realEntry(0.0, "A").get());
    neo->insertLogEntry(us(20), nullptr);
    osg::ref_ptr<SyntheticNEO::LogEntry> wrongClass = syntheticEntry(1, 1, 1, 20, "A");
    neo->insertLogEntry(us(20), wrongClass.get());
    EXPECT_EQ(neo->logEntries.size(), 1u);
    EXPECT_EQ(readFile("NEO.1.2.log"), "marker");
}

// Two telescopes on the same time grid see the NEO at the same instant: both sightings stay.
TEST(RealNEOLog, SameTimeDifferentTelescopesKeepsBothSameTelescopeReplaces) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<RealNEO> neo = new RealNEO(0, 9);
    neo->insertLogEntry(us(500), realEntry(0.5, "North").get());
    neo->insertLogEntry(us(500), realEntry(0.5, "East").get());
    EXPECT_EQ(neo->logEntries.size(), 2u);
    EXPECT_EQ(readFile("NEO.9.0.log"), "500 0.500000000 East\r\n500 0.500000000 North\r\n");
    EXPECT_EQ(neo->detectionProbabilityFromLog(us(500)), velk::Double(0.75));
    neo->insertLogEntry(us(500), realEntry(0.25, "North").get());
    EXPECT_EQ(readFile("NEO.9.0.log"), "500 0.500000000 East\r\n500 0.250000000 North\r\n");
    osg::ref_ptr<RealNEO> again = new RealNEO(0, 9);
    EXPECT_EQ(again->logEntries.size(), 2u);
}

TEST(RealNEOLog, DuplicateLinesInTheFileKeepTheLater) {
    ScratchWorkingDirectory dir;
    writeFile("NEO.4.4.log", "10 0.100000000 A\r\n10 0.200000000 A\r\n");
    osg::ref_ptr<RealNEO> neo = new RealNEO(4, 4);
    ASSERT_EQ(neo->logEntries.size(), 1u);
    EXPECT_EQ(fixed(neo->logEntries.begin()->second->probability.get(), 9), "0.200000000");
}

// A NEO of either population, created in the working directory.
enum class Kind { Real, Synthetic };

osg::ref_ptr<NEO> makeNEO(Kind kind, int id, int seed) {
    if (kind == Kind::Real) {
        return new RealNEO(id, seed);
    }
    return new SyntheticNEO(id, seed);
}

// Starts the count of the reloads afresh (endLogReloads), with a bound of their reports unused
// by earlier tests; its summary of what they held back, if any, is not looked at.
void freshLogReloads() {
    testing::internal::CaptureStderr();
    endLogReloads();
    testing::internal::GetCapturedStderr();
}

const char* const kRealFields = "(time probability telescope)";
const char* const kSyntheticFields =
    "(time neo2obs_AU neo2sun_AU phaseAngle_DEG limitingMagnitude telescope)";

// A line that the program does not write (it writes each log whole): the reload stops there,
// reports the file and the line, and counts the log as damaged, so that the start-up ends the
// run. Passed over, as the lines without all their fields were, the line's sighting would be
// missing from tables of a run that ends as if it had succeeded; a scan by conversions would
// also take the garbage after a number for the telescope name ("0.5abc T": telescope [abc]), or
// "0x14" for the time 20.
TEST(NEOLogReload, DamagedLineIsReportedWithTheFileAndTheLineAndCounted) {
    struct Case {
        const char* name;
        Kind kind;
        std::string content;  // of NEO.6.1.log
        int line;             // the damaged line
        std::string report;   // after "<file> line <n>", before "; the log is damaged"
    };
    const std::string realBefore = "10 0.500000000 A\r\n";
    const std::string realAfter = "30 0.250000000 C\r\n";
    const std::string synBefore = "10  0.100000000  1.000000000  30.000000000 20.000 A\r\n";
    const std::string synAfter = "30  0.300000000  1.200000000  20.000000000 21.500 C\r\n";
    const auto real = [&](const std::string& line) { return realBefore + line + realAfter; };
    const auto synthetic = [&](const std::string& line) { return synBefore + line + synAfter; };
    const std::string name =
        "is not a telescope name (1 to 64 characters of A-Z a-z 0-9 _ + - ., not starting with .)";
    // clang-format off
    const std::vector<Case> cases = {
        {"RealEmptyLine",        Kind::Real, real("\r\n"), 2,
         std::string(" holds 0 of the 3 fields ") + kRealFields + ": []"},
        {"RealBlankLine",        Kind::Real, real("   \r\n"), 2,
         std::string(" holds 0 of the 3 fields ") + kRealFields + ": [   ]"},
        {"RealWithoutName",      Kind::Real, real("20 0.7\r\n"), 2,
         std::string(" holds 2 of the 3 fields ") + kRealFields + ": [20 0.7]"},
        {"RealCutShort",         Kind::Real, real("20\r\n"), 2,
         std::string(" holds 1 of the 3 fields ") + kRealFields + ": [20]"},
        {"RealText",             Kind::Real, real("x y z\r\n"), 2,
         ", field 1 (time): [x] is not an integer"},
        {"RealGarbageInTime",    Kind::Real, real("123abc 0.5 T\r\n"), 2,
         ", field 1 (time): [123abc] is not an integer"},
        {"RealHexadecimalTime",  Kind::Real, real("0x14 0.5 T\r\n"), 2,
         ", field 1 (time): [0x14] is not an integer"},
        {"RealDecimalTime",      Kind::Real, real("20.0 0.5 T\r\n"), 2,
         ", field 1 (time): [20.0] is not an integer"},
        {"RealGarbageInProbability", Kind::Real, real("20 0.5abc T\r\n"), 2,
         ", field 2 (probability): [0.5abc] is not a number"},
        {"RealProbabilityNaN",   Kind::Real, real("20 nan T\r\n"), 2,
         ", field 2 (probability): [nan] is not a number"},
        {"RealTextAfterName",    Kind::Real, real("20 0.5 T extra words\r\n"), 2,
         std::string(": text after the 3 fields ") + kRealFields + ": [extra words]"},
        {"RealNameNotAWord",     Kind::Real, real("20 0.5 ../T\r\n"), 2,
         ", field 3 (telescope): [../T] " + name},
        {"RealNameOf65",         Kind::Real, real("20 0.5 " + std::string(65, 'T') + "\r\n"), 2,
         ", field 3 (telescope): [" + std::string(48, 'T') + "...] " + name},
        {"RealNulByte",          Kind::Real, real(std::string("20 0.5 T\0\r\n", 11)), 2,
         " holds a NUL byte: not a text file"},
        {"RealTooLong",          Kind::Real, real("20 0.5 " + std::string(1100, 'T') + "\r\n"), 2,
         " is longer than 1023 characters"},
        {"RealLastLineCut",      Kind::Real, realBefore + "30 0.250000000 C", 2,
         ": [30 0.250000000 C] has no line end: the file ends inside the line, which may be "
         "cut short"},
        {"RealFirstLine",        Kind::Real, "garbage\r\n" + realAfter, 1,
         std::string(" holds 1 of the 3 fields ") + kRealFields + ": [garbage]"},
        {"SyntheticWithoutName", Kind::Synthetic, synthetic("20 0.1 1.0 30 20\r\n"), 2,
         std::string(" holds 5 of the 6 fields ") + kSyntheticFields + ": [20 0.1 1.0 30 20]"},
        {"SyntheticGarbageInDistance", Kind::Synthetic, synthetic("20 0.1x 1.0 30 20 T\r\n"), 2,
         ", field 2 (neo2obs_AU): [0.1x] is not a number"},
        {"SyntheticGarbageInMagnitude", Kind::Synthetic, synthetic("20 0.1 1.0 30 20abc T\r\n"),
         2, ", field 5 (limitingMagnitude): [20abc] is not a number"},
        {"SyntheticTextAfterName", Kind::Synthetic, synthetic("20 0.1 1.0 30 20 T 7\r\n"), 2,
         std::string(": text after the 6 fields ") + kSyntheticFields + ": [7]"},
        {"SyntheticNulByte",     Kind::Synthetic,
         synthetic(std::string("20 0.1\0 1.0 30 20 T\r\n", 22)), 2,
         " holds a NUL byte: not a text file"},
        {"SyntheticLastLineCut", Kind::Synthetic, synBefore + "30  0.300000000  1.2", 2,
         ": [30  0.300000000  1.2] has no line end: the file ends inside the line, which may be "
         "cut short"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory dir;
        freshLogReloads();
        writeFile("NEO.6.1.log", c.content);
        testing::internal::CaptureStderr();
        osg::ref_ptr<NEO> neo = makeNEO(c.kind, 1, 6);
        const LogReloads found = endLogReloads();
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string where = "NEO.6.1.log line " + std::to_string(c.line);
        EXPECT_EQ(countOf(err, "] error: " + where + c.report + "; the log is damaged\n"), 1)
            << err;
        EXPECT_EQ(countOf(err, "\n"), 1) << err;
        EXPECT_EQ(found.damagedFiles, 1);
        EXPECT_EQ(found.firstDamage, where);
        // the file stays as it was
        EXPECT_EQ(readFile("NEO.6.1.log"), c.content);
    }
}

// Whatever its values, every line the program writes is reloaded, without a report: times of
// any size, probabilities from 1 down to what "%.9Ff" writes as 0 (passed over, as every
// probability not above 0), names of 64 characters of every kind allowed, values wider than
// the widths of the synthetic line; and an emptied log.
TEST(NEOLogReload, EveryLineTheProgramWritesIsReloaded) {
    ScratchWorkingDirectory dir;
    freshLogReloads();
    const std::string longName = "Az09_+-." + std::string(56, 'x');
    {
        osg::ref_ptr<RealNEO> real = new RealNEO(1, -7);
        real->insertLogEntry(us(0), realEntry(1, "T").get());
        real->insertLogEntry(us(211813531200000000), realEntry(0.123456789, longName).get());
        real->insertLogEntry(us(9000000000000000000), realEntry(velk::Double("1e-12"), "T").get());
        osg::ref_ptr<SyntheticNEO> synthetic = new SyntheticNEO(2147483647, -7);
        synthetic->insertLogEntry(
            us(211813531200000000),
            syntheticEntry(velk::Double("123456.123456789"), velk::Double("0.000000001"),
                           velk::Double("179.999999999"), velk::Double("-3.5"), longName)
                .get());
        synthetic->insertLogEntry(us(1), syntheticEntry(0, 0, 0, 0, "T").get());
        osg::ref_ptr<RealNEO> emptied = new RealNEO(3, -7);
        emptied->storeLogEntry(us(50), realEntry(0.5, "T").get());
        emptied->dropLogEntriesAfter(us(10));
        emptied->forgetLaterEntries(velk::Cache<velk::Time>());
    }
    ASSERT_TRUE(std::filesystem::exists("NEO.-7.3.log"));
    EXPECT_EQ(readFile("NEO.-7.3.log"), "");
    EXPECT_NE(readFile("NEO.-7.1.log").find("9000000000000000000 0.000000000 T\r\n"),
              std::string::npos);
    testing::internal::CaptureStderr();
    osg::ref_ptr<RealNEO> real = new RealNEO(1, -7);
    osg::ref_ptr<SyntheticNEO> synthetic = new SyntheticNEO(2147483647, -7);
    osg::ref_ptr<RealNEO> emptied = new RealNEO(3, -7);
    const LogReloads found = endLogReloads();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "");
    EXPECT_EQ(found.damagedFiles, 0);
    ASSERT_EQ(real->logEntries.size(), 2u);
    EXPECT_EQ(real->logEntries.rbegin()->first, NEOLogKey(us(211813531200000000), longName));
    EXPECT_EQ(synthetic->logEntries.size(), 2u);
    EXPECT_EQ(synthetic->logEntries.rbegin()->first, NEOLogKey(us(211813531200000000), longName));
    EXPECT_TRUE(emptied->logEntries.empty());
}

// Thousands of damaged logs (a population of thousands of NEOs): the reports of all their
// reloads share the bound of the reports about one file, so 20 files are named and the others
// counted.
TEST(NEOLogReload, ReportsOfManyDamagedLogsAreBounded) {
    ScratchWorkingDirectory dir;
    freshLogReloads();
    const int count = 3000;
    for (int id = 0; id < count; ++id) {
        writeFile("NEO.5." + std::to_string(id) + ".log", "10 0.5\r\n");
    }
    testing::internal::CaptureStderr();
    for (int id = 0; id < count; ++id) {
        makeNEO(id % 2 == 0 ? Kind::Real : Kind::Synthetic, id, 5);
    }
    const LogReloads found = endLogReloads();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(found.damagedFiles, count);
    EXPECT_EQ(found.firstDamage, "NEO.5.0.log line 1");
    EXPECT_EQ(countOf(err, "; the log is damaged\n"), 20) << err;
    EXPECT_EQ(countOf(err, "] error: per-NEO logs: ... and 2980 more (2980 errors)\n"), 1) << err;
    EXPECT_EQ(countOf(err, "\n"), 21) << err;
}

// A log saved with other line ends, or with a byte-order mark at its start, reloads whole.
TEST(RealNEOLog, LogIsReloadedWithAnyLineEndsAndAfterAByteOrderMark) {
    struct Case {
        const char* name;
        std::string prefix, lineEnd;
        int warnings;
    };
    const std::vector<Case> cases = {
        {"LoneCarriageReturns", "",                           "\r",   0},
        {"LineFeeds",           "",                           "\n",   0},
        {"ByteOrderMark",       test_support::kByteOrderMark, "\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory dir;
        freshLogReloads();
        writeFile("NEO.6.1.log",
                  c.prefix + "10 0.500000000 A" + c.lineEnd + "30 0.250000000 C" + c.lineEnd);
        testing::internal::CaptureStderr();
        osg::ref_ptr<RealNEO> neo = new RealNEO(1, 6);
        EXPECT_EQ(endLogReloads().damagedFiles, 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(countOf(err,
                          "] warning: NEO.6.1.log begins with a UTF-8 byte-order mark, which "
                          "is skipped\n"),
                  c.warnings)
            << err;
        EXPECT_EQ(countOf(err, "\n"), c.warnings) << err;
        ASSERT_EQ(neo->logEntries.size(), 2u);
        EXPECT_EQ(neo->logEntries.rbegin()->first, NEOLogKey(us(30), "C"));
    }
}

// A batch of sightings is stored without touching the log file, then written once.
TEST(RealNEOLog, StoredEntriesReachTheFileWhenTheLogIsRewritten) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<RealNEO> neo = new RealNEO(3, 17);
    EXPECT_TRUE(neo->storeLogEntry(us(2000), realEntry(0.25, "B").get()));
    EXPECT_TRUE(neo->storeLogEntry(us(1000), realEntry(0.5, "A").get()));
    EXPECT_FALSE(neo->storeLogEntry(us(3000), realEntry(0.0, "C").get()));
    EXPECT_FALSE(neo->storeLogEntry(us(3000), syntheticEntry(1, 1, 1, 20, "C").get()));
    EXPECT_FALSE(std::filesystem::exists("NEO.17.3.log"));
    EXPECT_EQ(neo->logEntries.size(), 2u);
    neo->rewriteLog();
    EXPECT_EQ(readFile("NEO.17.3.log"), "1000 0.500000000 A\r\n2000 0.250000000 B\r\n");

    osg::ref_ptr<SyntheticNEO> synthetic = new SyntheticNEO(4, 17);
    EXPECT_TRUE(synthetic->storeLogEntry(us(1000), syntheticEntry(1, 1, 1, 20, "A").get()));
    EXPECT_FALSE(synthetic->storeLogEntry(us(2000), realEntry(0.5, "A").get()));
    EXPECT_EQ(synthetic->logEntries.size(), 1u);
}

TEST(RealNEOLog, DetectionProbabilityFromLog) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<RealNEO> neo = new RealNEO(0, 1);
    EXPECT_EQ(neo->detectionProbabilityFromLog(us(100)), velk::Double(0));
    neo->insertLogEntry(us(10), realEntry(0.5, "A").get());
    neo->insertLogEntry(us(20), realEntry(0.5, "A").get());
    struct Case {
        long t;
        double expected;
    };
    for (const Case& c : std::vector<Case>{
             {5,  0   },
             {10, 0.5 },
             {19, 0.5 },
             {20, 0.75},
             {99, 0.75}
    }) {
        SCOPED_TRACE(c.t);
        EXPECT_EQ(neo->detectionProbabilityFromLog(us(c.t)), velk::Double(c.expected));
    }
}

TEST(RealNEO, SetAndGetH) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<RealNEO> neo = new RealNEO(0, 1);
    EXPECT_TRUE(neo->setH(velk::Double(21.5)));
    EXPECT_EQ(neo->getH(us(0), velk::Double(0.5)), velk::Double(21.5));
}

TEST(SyntheticNEOLog, FileRoundTripAtFilePrecision) {
    ScratchWorkingDirectory dir;
    {
        osg::ref_ptr<SyntheticNEO> neo = new SyntheticNEO(8, 3);
        neo->insertLogEntry(
            us(1000),
            syntheticEntry(0.1234567891, 1.0987654321, 45.1234567891, 21.2344, "Tel").get());
        neo->insertLogEntry(us(1000), syntheticEntry(0.2, 1.1, 60, 20, "Other").get());
    }
    EXPECT_EQ(readFile("NEO.3.8.log"),
              "1000  0.200000000  1.100000000  60.000000000 20.000 Other\r\n"
              "1000  0.123456789  1.098765432  45.123456789 21.234 Tel\r\n");
    osg::ref_ptr<SyntheticNEO> again = new SyntheticNEO(8, 3);
    ASSERT_EQ(again->logEntries.size(), 2u);
    const SyntheticNEO::LogEntry& e = *again->logEntries.at(NEOLogKey(us(1000), "Tel"));
    EXPECT_EQ(fixed(velk::FromUnits(e.neo2obs.get(), velk::Unit::AU, -1), 9), "0.123456789");
    EXPECT_EQ(fixed(velk::FromUnits(e.neo2sun.get(), velk::Unit::AU, -1), 9), "1.098765432");
    EXPECT_EQ(fixed(e.phaseAngle.get() * velk::radToDeg(), 9), "45.123456789");
    EXPECT_EQ(fixed(e.limitingMagnitude.get(), 3), "21.234");
    EXPECT_EQ(e.telescopeName.get(), "Tel");
}

// A restart reloads a synthetic NEO's sightings from its log file, which holds the limiting
// magnitude to three decimals. With the magnitudes of the telescopes that made the sightings
// given back, the reloaded NEO solves the same H as the NEO that made them, to the last bit;
// a sighting of a telescope that is not configured keeps the file's value.
TEST(SyntheticNEOLog, ReloadedSightingsTakeTheirTelescopesLimitingMagnitudeBack) {
    ScratchWorkingDirectory dir;
    const std::map<std::string, velk::Double> limits = {
        {"Deep",    velk::Double("21.0004")},
        {"Shallow", velk::Double("19.4996")},
    };
    // Distances and angles with nine decimals in AU and degrees: the file keeps them whole.
    osg::ref_ptr<SyntheticNEO> original = new SyntheticNEO(4, 9);
    original->insertLogEntry(
        us(1000), syntheticEntry(velk::Double("0.123456789"), velk::Double("1.098765432"),
                                 velk::Double("45.123456789"), limits.at("Deep"), "Deep")
                      .get());
    original->insertLogEntry(
        us(2000), syntheticEntry(velk::Double("0.223456789"), velk::Double("1.198765432"),
                                 velk::Double("35.5"), limits.at("Shallow"), "Shallow")
                      .get());
    original->insertLogEntry(
        us(3000), syntheticEntry(velk::Double("0.3"), velk::Double("1.2"), velk::Double("20"),
                                 velk::Double("20.5004"), "Gone")
                      .get());
    const velk::Double threshold("0.5");
    const velk::Double H = original->getH(us(3000), threshold);

    osg::ref_ptr<SyntheticNEO> reloaded = new SyntheticNEO(4, 9);
    ASSERT_EQ(reloaded->logEntries.size(), 3u);
    // the file's three decimals alone would solve another H
    EXPECT_NE(reloaded->getH(us(3000), threshold), H);

    reloaded->restoreLimitingMagnitudes(limits);
    EXPECT_EQ(reloaded->logEntries.at(NEOLogKey(us(1000), "Deep"))->limitingMagnitude.get(),
              limits.at("Deep"));
    EXPECT_EQ(reloaded->logEntries.at(NEOLogKey(us(2000), "Shallow"))->limitingMagnitude.get(),
              limits.at("Shallow"));
    EXPECT_EQ(reloaded->logEntries.at(NEOLogKey(us(3000), "Gone"))->limitingMagnitude.get(),
              velk::Double("20.500"));
    // with the same value for the sighting of the telescope that is gone, the same H
    original->restoreLimitingMagnitudes({
        {"Gone", velk::Double("20.5")}
    });
    EXPECT_EQ(reloaded->getH(us(3000), threshold), original->getH(us(3000), threshold));
    EXPECT_EQ(reloaded->getH(us(2000), threshold), original->getH(us(2000), threshold));
    // the file is not rewritten
    EXPECT_NE(readFile("NEO.9.4.log").find(" 21.000 Deep\r\n"), std::string::npos);
}

TEST(SyntheticNEO, SetHAndDetectionProbabilityAreRefused) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<SyntheticNEO> neo = new SyntheticNEO(0, 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(neo->setH(velk::Double(20)));
    EXPECT_EQ(neo->detectionProbabilityFromLog(us(0)), velk::Double(0));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "cannot set H in a SyntheticNEO"), 1) << err;
    EXPECT_EQ(countOf(err, "you should not need to call this..."), 1) << err;
    EXPECT_TRUE(neo->logEntries.empty());
}

// --- record lines of the final tables --------------------------------------------------------

TEST(RealNEO, RecordLineHasFixedWidthsAndCRLF) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<RealNEO> neo = new RealNEO(3, 7);
    EXPECT_EQ(neo->recordLine(us(212074179900000000), *realEntry(0.5, "T1")),
              "212074179900000000          7          3 0.500000000 T1\r\n");
    // Widths are minimum widths: a longer value is written in full.
    osg::ref_ptr<RealNEO> wide = new RealNEO(-2147483647, -2147483647);
    EXPECT_EQ(wide->recordLine(us(5), *realEntry(1, "T")),
              "5 -2147483647 -2147483647 1.000000000 T\r\n");
}

TEST(SyntheticNEO, RecordLineIsInAstronomicalUnitsAndDegrees) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<SyntheticNEO> neo = new SyntheticNEO(3, 7);
    EXPECT_EQ(neo->recordLine(us(42), *syntheticEntry(1.25, 2, 30, 21.5, "S")),
              "42          7          3  1.250000000  2.000000000  30.000000000 21.500 S\r\n");
}

// --- sightings from the main loop ------------------------------------------------------------

// A sighting by telescope "T" of limiting magnitude 20 at t = 1000 us: the NEO 0.3 AU from the
// observer and 1.1 AU from the Sun, at a right angle.
Sighting sightingAt(const char* V, bool standalone) {
    Sighting s;
    s.t = us(1000);
    s.telescopeName = "T";
    s.limitingMagnitude = velk::Double("20");
    s.V = velk::Double(V);
    s.neo2obs = velk::Vector(velk::FromUnits(velk::Double("0.3"), velk::Unit::AU, 1), 0, 0);
    s.neo2sun = velk::Vector(0, velk::FromUnits(velk::Double("1.1"), velk::Unit::AU, 1), 0);
    s.phaseAngle = velk::halfpi();
    s.threshold = velk::Double("0.5");
    s.standalone = standalone;
    return s;
}

struct RealSightingCase {
    const char* name;
    const char* V;
    bool standalone;
    const char* log;  // the NEO's log file afterwards ("": no entry kept)
    int inFieldReports;
    int observedReports;
};

// p = 0.5 + 0.45 (20 - V), clamped to [0, 1]: 0.5 at V = 20, 0 from V = 21.12 on. A real NEO
// keeps only a sighting with p above 0; in a standalone run every sighting is reported "in
// FOV", and a kept one "potentially observed".
TEST(RealNEO, SightingIsKeptWithItsDetectionProbabilityAndReportedInStandaloneRuns) {
    const std::vector<RealSightingCase> cases = {
        {"AtTheLimitStandalone",   "20",   true,  "1000 0.500000000 T\r\n", 1, 1},
        {"TooFaintStandalone",     "22.5", true,  "",                       1, 0},
        {"AtTheLimitUnderAClient", "20",   false, "1000 0.500000000 T\r\n", 0, 0},
    };
    for (const RealSightingCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory dir;
        osg::ref_ptr<RealNEO> neo = new RealNEO(4, 2);
        neo->setH(velk::Double("18"));
        testing::internal::CaptureStderr();
        neo->recordSighting(sightingAt(c.V, c.standalone));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(readFile("NEO.2.4.log"), c.log);
        EXPECT_EQ(neo->logEntries.size(), std::string(c.log).empty() ? 0u : 1u);
        EXPECT_EQ(countOf(err, "debug: real NEO in FOV: id:          4   randomSeed:          2"),
                  c.inFieldReports)
            << err;
        EXPECT_EQ(countOf(err, "debug: real NEO potentially observed:"), c.observedReports) << err;
    }
}

TEST(SyntheticNEO, SightingIsKeptWithItsGeometryAndTheTelescopesLimit) {
    ScratchWorkingDirectory dir;
    osg::ref_ptr<SyntheticNEO> neo = new SyntheticNEO(4, 2);
    testing::internal::CaptureStderr();
    neo->recordSighting(sightingAt("25", true));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(readFile("NEO.2.4.log"), "1000  0.300000000  1.100000000  90.000000000 20.000 T\r\n");
    EXPECT_EQ(countOf(err,
                      "debug: synthetic NEO in FOV: id:          4   randomSeed:          2   "
                      "neo2obs: 0.300 AU   neo2sun: 1.100 AU   phaseAngle: 90.0000 DEG"),
              1)
        << err;
}

}  // namespace
