// The start of a run: population requests, list order, parameter checks and the replay of
// earlier records.
#include "survey/startup.h"

#include "solarSystem/calendar.h"
#include "support/diagnostics.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/neoFixtures.h"
#include "survey/realSky.h"
#include "survey/tables.h"
#include "velk/unit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using survey_test::realEntry;
using survey_test::syntheticEntry;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

// Survey parameters with usable orbit limits.
osg::ref_ptr<ParameterFile> usableParameters() {
    // Each value here passes checkParameters; the parameter test below starts from a fresh copy
    // and changes one value, so each case exercises a single check. Each minimum is at or below
    // its maximum, orbit_e_max stays below 1, Hmax lies in [-65, 95], Ha lies in [-160, 160] and
    // the threshold lies in [0, 1].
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
    // RealNEO takes the id first and the seed second, as the pairs read back below show.
    neos.push_back(new RealNEO(1, 9));
    neos.push_back(new RealNEO(0, 9));
    // Cast to unsigned, -1 is the largest id, so this NEO sorts after id 1 although its seed is 0.
    neos.push_back(new RealNEO(-1, 0));  // id 4294967295 as an unsigned value: last
    neos.push_back(new RealNEO(0, 4));
    neos.push_back(new RealNEO(0, -2));  // seeds compare signed: first among id 0
    // compareNEOByIdAndSeed orders by the id as an unsigned value and breaks ties by the seed as a
    // signed value. So the three NEOs with id 0 come first, ordered -2, 4, 9, then (1, 9), then
    // (-1, 0).
    neos.sort(compareNEOByIdAndSeed);
    std::vector<std::pair<int, int>> order;
    for (const osg::ref_ptr<NEO>& neo : neos) {
        // Pairs of (id, randomSeed) are kept so the whole order can be compared in one step.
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

// The survey's times of the replay tests: from J2000 to J2000 + 10 days.
const velk::Time kStop = velkSolarSystem::J2000() + velk::Time(10, 0, 0, 0, 0);

// A time of the survey, microseconds after J2000.
velk::Time afterJ2000(long us) {
    // The offset goes through velk::Z, so the sum stays in the survey's integer microseconds. For
    // example, afterJ2000(100) is 100 µs after J2000, well inside the window that ends at kStop.
    return velkSolarSystem::J2000() + velk::Time::fromMicroseconds(velk::Z(us));
}

// A table written from log entries, replayed as a log into fresh NEOs with the same id and seed,
// must produce the same bytes when written again. So every field of a record, the three extra
// numbers of a synthetic one included, must survive the round trip.
TEST(StartupTest, ReplayedTableReproducesTheEntries) {
    ScratchWorkingDirectory scratch;
    osg::ref_ptr<RealNEO> real = new RealNEO(2, 5);
    osg::ref_ptr<SyntheticNEO> synthetic = new SyntheticNEO(4, 6);
    // The real entry carries a probability and a name; the synthetic one below carries a
    // probability, three more numbers and a name.
    real->insertLogEntry(afterJ2000(100), realEntry(velk::Double("0.75"), "A").get());
    synthetic->insertLogEntry(afterJ2000(200),
                              syntheticEntry(velk::Double("0.3"), velk::Double("1.1"),
                                             velk::Double("45.5"), velk::Double("20.25"), "B")
                                  .get());
    NEOList reals{real}, synthetics{synthetic};
    // Each table is written from a list that holds one NEO, and the text is read back before
    // leaving this directory. That text is both the log to replay and the expected result.
    ASSERT_TRUE(writeTable("NEO.real.dat", reals));
    ASSERT_TRUE(writeTable("NEO.synthetic.dat", synthetics));
    const std::string realTable = readFile("NEO.real.dat");
    const std::string syntheticTable = readFile("NEO.synthetic.dat");

    // A second scratch directory makes the relative paths below resolve afresh, so the replay sees
    // only the two logs written next.
    ScratchWorkingDirectory fresh;
    // The extra line ends in \r\n like the table lines but does not scan as a record; the checks
    // below expect it to add neither a match nor an "error:" line.
    writeFile("NEO.real.log", realTable + "a line that does not scan\r\n");
    writeFile("NEO.synthetic.log", syntheticTable);
    // These NEOs match the originals by id and seed but hold no entries, so everything they hold
    // afterwards comes from the replay.
    NEOList replayedReals{new RealNEO(2, 5)}, replayedSynthetics{new SyntheticNEO(4, 6)};
    testing::internal::CaptureStderr();
    // Both records, at 100 µs and 200 µs, lie inside [J2000, kStop), so both are taken.
    replayRecords(Population::Real, "NEO.real.log", replayedReals, velkSolarSystem::J2000(), kStop);
    replayRecords(Population::Synthetic, "NEO.synthetic.log", replayedSynthetics,
                  velkSolarSystem::J2000(), kStop);
    const std::string err = testing::internal::GetCapturedStderr();
    // One "match found" per replayed record: one real and one synthetic.
    EXPECT_EQ(countOf(err, "match found"), 2) << err;
    EXPECT_EQ(countOf(err, "error:"), 0) << err;
    // Rewriting the replayed lists to the same file names allows a byte-for-byte comparison with
    // the tables captured earlier.
    ASSERT_TRUE(writeTable("NEO.real.dat", replayedReals));
    ASSERT_TRUE(writeTable("NEO.synthetic.dat", replayedSynthetics));
    EXPECT_EQ(readFile("NEO.real.dat"), realTable);
    EXPECT_EQ(readFile("NEO.synthetic.dat"), syntheticTable);
}

// A record matches a NEO only by both its seed and its id; a record with no such NEO is reported
// with both values and is not attached to any other NEO.
TEST(StartupTest, ReplayedRecordWithoutItsNEOIsReportedAndDropped) {
    ScratchWorkingDirectory scratch;
    // A real record is the time in microseconds, the seed, the id, the probability and the name.
    // Here seed 5 and id 3 do not match the NEO with id 2 and seed 5.
    writeFile("NEO.real.log", afterJ2000(100).getZ().get_str() + " 5 3 0.500000000 A\r\n");
    NEOList neos{new RealNEO(2, 5)};
    testing::internal::CaptureStderr();
    replayRecords(Population::Real, "NEO.real.log", neos, velkSolarSystem::J2000(), kStop);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "error: no matching real NEO found, randomSeed: 5   id: 3"), 1) << err;
    // The NEO that shares the seed but not the id is left without entries.
    EXPECT_TRUE(static_cast<RealNEO*>(neos.front().get())->logEntries.empty());
}

// A record whose name, time or probability the survey cannot have written is reported with
// its file, line and field and skipped; the records around it are kept, each on its own line.
TEST(StartupTest, ReplayedRecordsOutsideTheRulesAreReportedAndSkipped) {
    // The bounds are half-open: a record at J2000 is kept, and one at exactly the stop time is
    // refused. A name is cut to its first 48 characters plus "..." in its report, and a line over
    // 1023 characters gets its own report instead of a field report.
    struct Case {
        const char* what;
        Population population;
        std::string record;  // the middle one of three records of NEO 5/3
        std::string report;  // "" for a record that is kept
    };
    // The bounds are written as integer microsecond strings, so the expected reports can quote
    // them exactly as the replay prints them.
    const std::string j2000 = velkSolarSystem::J2000().getZ().get_str();
    const std::string inside = afterJ2000(1000000).getZ().get_str();
    const std::string stop = kStop.getZ().get_str();
    // A name far beyond 64 characters on a line within the length of a line.
    const std::string longName(900, 'N');
    // clang-format off
    const std::vector<Case> cases = {
        {"real record kept", Population::Real, inside + " 5 3 0.250000000 Good", ""},
        {"time at J2000 kept", Population::Real, j2000 + " 5 3 1.000000000 Good", ""},
        {"name of 900 characters", Population::Real, inside + " 5 3 0.250000000 " + longName,
         "NEO.log line 2, field 5 (telescope name): [" + std::string(48, 'N')
             + "...] is not 1 to 64 characters of A-Z a-z 0-9 _ + - . (not starting with .); "
               "record skipped"},
        {"line longer than 1023 characters", Population::Real,
         inside + " 5 3 0.250000000 " + std::string(1100, 'N'),
         "NEO.log line 2 is longer than 1023 characters; record skipped"},
        {"name with a path separator", Population::Real, inside + " 5 3 0.250000000 ../x",
         "NEO.log line 2, field 5 (telescope name): [../x] is not 1 to 64 characters"},
        {"time 1e40 microseconds", Population::Real,
         "1" + std::string(40, '0') + " 5 3 0.250000000 Good",
         "NEO.log line 2, field 1 (time): 1" + std::string(40, '0')
             + " us is outside the survey's times [" + j2000 + ", " + stop
             + ") us (from J2000 to the stop time); record skipped"},
        {"time before J2000", Population::Real, "0 5 3 0.250000000 Good",
         "NEO.log line 2, field 1 (time): 0 us is outside the survey's times"},
        {"time at the stop time", Population::Real, stop + " 5 3 0.250000000 Good",
         "NEO.log line 2, field 1 (time): " + stop + " us is outside"},
        {"probability 1.5", Population::Real, inside + " 5 3 1.500000000 Good",
         "NEO.log line 2, field 4 (probability): 1.5 is outside [0, 1]; record skipped"},
        {"negative probability", Population::Real, inside + " 5 3 -0.5 Good",
         "NEO.log line 2, field 4 (probability): -0.5 is outside [0, 1]; record skipped"},
        {"synthetic record kept", Population::Synthetic,
         inside + " 5 3 0.3 1.1 45.5 20.25 Good", ""},
        {"synthetic name of 900 characters", Population::Synthetic,
         inside + " 5 3 0.3 1.1 45.5 20.25 " + longName,
         "NEO.log line 2, field 8 (telescope name): [" + std::string(48, 'N') + "...]"},
        {"synthetic time 1e40 microseconds", Population::Synthetic,
         "1" + std::string(40, '0') + " 5 3 0.3 1.1 45.5 20.25 Good",
         "NEO.log line 2, field 1 (time): 1" + std::string(40, '0') + " us is outside"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // SCOPED_TRACE adds the case name to any failure inside this iteration.
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory scratch;
        const bool real = c.population == Population::Real;
        // A real record has a probability and then the name, while a synthetic record has three
        // more numbers before the name. So the name is field 5 in a real report and field 8 in a
        // synthetic one.
        const std::string tail = real ? " 0.500000000 First" : " 0.3 1.1 45.5 20.25 First";
        const std::string last = real ? " 0.500000000 Last" : " 0.3 1.1 45.5 20.25 Last";
        writeFile("NEO.log", afterJ2000(10).getZ().get_str() + " 5 3" + tail + "\r\n" + c.record
                                 + "\r\n" + afterJ2000(20).getZ().get_str() + " 5 3" + last
                                 + "\r\n");
        NEOList neos;
        if (real) {
            // Id 3 and seed 5 match the "5 3" (seed, id) of all three records.
            neos.push_back(new RealNEO(3, 5));
        } else {
            neos.push_back(new SyntheticNEO(3, 5));
        }
        testing::internal::CaptureStderr();
        replayRecords(c.population, "NEO.log", neos, velkSolarSystem::J2000(), kStop);
        const std::string err = testing::internal::GetCapturedStderr();
        const bool kept = c.report.empty();
        // Three matches when the middle record is kept, two when only First and Last remain.
        EXPECT_EQ(countOf(err, "match found"), kept ? 3 : 2) << err;
        if (!kept) {
            // Reports follow a bracketed prefix, so the expected text is looked for right after "]
            // error: ". The second check allows no other error, so the neighbouring records draw
            // no report.
            EXPECT_EQ(countOf(err, "] error: " + c.report), 1) << err;
            EXPECT_EQ(countOf(err, "] error: "), 1) << err;
        }
        // The table holds one line per kept record.
        const std::string lines = neos.front()->recordLines();
        // Each kept record adds one line ending in \r\n to the table, so a skipped middle record
        // leaves two lines.
        EXPECT_EQ(countOf(lines, "\r\n"), kept ? 3 : 2) << lines;
        // First and Last survive whatever the middle line held; an overlong or damaged line does
        // not swallow the line after it.
        EXPECT_EQ(countOf(lines, " First\r\n") + countOf(lines, " Last\r\n"), 2) << lines;
    }
}

// --- population requests -------------------------------------------------------------------

struct RequestCase {
    const char* what;
    std::optional<std::string> realRequests;       // content of "realNEO.gen"; none: no file
    std::optional<std::string> syntheticRequests;  // content of "syntheticNEO.gen"
    bool usable;                                   // both files can be used
    // Expected sizes of the lists after the call; both are 0 whenever usable is false, because
    // nothing is generated then.
    std::size_t reals;
    std::size_t synthetics;
    std::string report;  // a line expected on standard error
};

// Reads both request files as the start-up does, and generates their NEOs only when both can
// be used.
bool requestPopulations(const ParameterFile& parameters, NEOList& reals, NEOList& synthetics) {
    // Each file keeps its own FileReports, so the bound on the number of report lines applies to
    // each file separately.
    RequestList real, synthetic;
    FileReports realReports("realNEO.gen"), syntheticReports("syntheticNEO.gen");
    // The two reads are separate statements, so the second file is read and reported on even when
    // the first fails.
    const bool realRead = readRequests("realNEO.gen", real, realReports);
    const bool syntheticRead = readRequests("syntheticNEO.gen", synthetic, syntheticReports);
    // checkRequests runs only when both files were read, because && stops at the first false. It
    // compares the seeds of the two files and their total count, and puts its reports about the
    // synthetic file in syntheticReports.
    const bool usable = realRead && syntheticRead
                        && checkRequests("realNEO.gen", real, syntheticReports, synthetic);
    // The summaries are written before the early return, so a refused file still ends with the
    // line that counts its unshown reports.
    realReports.summarize();
    syntheticReports.summarize();
    if (!usable) {
        return false;
    }
    // One table serves both populations, so it records the count already generated for each seed.
    // A later repeat of a seed within a file becomes a duplicate or CONFLICT debug line and
    // generates nothing more.
    RequestTable requests;
    // Reals are generated first, then synthetics, both from J2000.
    generatePopulation(Population::Real, real, parameters, velkSolarSystem::J2000(), requests,
                       reals, realReports);
    generatePopulation(Population::Synthetic, synthetic, parameters, velkSolarSystem::J2000(),
                       requests, synthetics, syntheticReports);
    return true;
}

TEST(StartupTest, PopulationRequestsUseEachSeedOnceOverBothFiles) {
    const std::string aboveLimit = std::to_string(kMaxRequestedNEOs + 1);
    // Half the limit plus one: each half alone is within the limit, but two of them exceed it.
    // With a limit of 10, for example, 6 + 6 = 12.
    const std::string half = std::to_string(kMaxRequestedNEOs / 2 + 1);
    // The two seeds differ, so only the check on the total can refuse these requests.
    const std::string twoHalves = half + " 1\n" + half + " 2\n";
    // clang-format off
    const std::vector<RequestCase> cases = {
        {"duplicate", "5 7\n5 7\n", "", true, 5, 0,
         "debug: duplicate entry: already generated 5 realNEOs using randomSeed: 7"},
        {"conflict", "5 7\n8 7\n", "", true, 5, 0,
         "debug: CONFLICT entry: already generated 5 realNEOs using randomSeed: 7 [now requested "
         "8]"},
        {"synthetic duplicate", "", "2 8\n2 8\n", true, 0, 2,
         "debug: duplicate entry: already generated 2 realNEOs, randomSeed: 8"},
        {"count 0 is recorded", "0 7\n0 7\n", "", true, 0, 0,
         "debug: duplicate entry: already generated 0 realNEOs using randomSeed: 7"},
        {"comments, blank lines and a trailing comment",
         "# count seed\n\n   # indented comment\n3 1 # three\r\n", "# none\n", true, 3, 0,
         "debug: generating 3 realNEOs, randomSeed: 1"},
        // Refused, before anything is generated.
        {"seed used in both files", "5 7\n", "3 7\n", false, 0, 0,
         "error: syntheticNEO.gen line 1, field 2 (seed): randomSeed 7 is already used by "
         "realNEO.gen line 1; a seed serves one request over both files, so this request would "
         "generate no NEO"},
        {"same request in both files", "2 7\n", "2 8\n2 7\n", false, 0, 0,
         "error: syntheticNEO.gen line 2, field 2 (seed): randomSeed 7 is already used by "
         "realNEO.gen line 1"},
        {"negative count", "-3 7\n2 7\n", "", false, 0, 0,
         "error: realNEO.gen line 1, field 1 (count): [-3] is negative"},
        // Lines that begin with a word (a header, a note) are no request and are passed over,
        // and text after a request is ignored, each with a warning.
        {"trailing words", "3 1 trailing words\n", "", true, 3, 0,
         "warning: realNEO.gen line 1: text after the 2 fields is ignored: [trailing words]"},
        {"header line", "count seed\n3 1\n", "", true, 3, 0,
         "warning: realNEO.gen line 1: [count seed] is not a request (a count and a seed); line "
         "skipped"},
        {"count nan", "nan 3\n", "", true, 0, 0,
         "warning: realNEO.gen line 1: [nan 3] is not a request (a count and a seed); line "
         "skipped"},
        {"word after a sign", "- 3 1\n", "", true, 0, 0,
         "warning: realNEO.gen line 1: [- 3 1] is not a request (a count and a seed); line "
         "skipped"},
        {"binary garbage", "\xff\xd8\xff\xe0 JFIF\n", "", true, 0, 0,
         "warning: realNEO.gen line 1: [???? JFIF] is not a request (a count and a seed); line "
         "skipped"},
        // Lines end at "\n", "\r\n" or a lone "\r", and are numbered so; a byte-order mark at
        // the start is skipped, with a warning.
        {"lone carriage returns", "15 1\r10 2\r", "# none\r", true, 25, 0,
         "debug: generating 10 realNEOs, randomSeed: 2"},
        {"carriage returns and line feeds", "15 1\r\n10 2\r\n", "", true, 25, 0,
         "debug: generating 10 realNEOs, randomSeed: 2"},
        {"byte-order mark", std::string(test_support::kByteOrderMark) + "15 1\n10 2\n", "", true,
         25, 0, "warning: realNEO.gen begins with a UTF-8 byte-order mark, which is skipped"},
        {"line numbers of lone carriage returns", "# h\r15 1\r\r1.5 2\r", "", false, 0, 0,
         "error: realNEO.gen line 4: [1.5 2] begins with a number but is not a request (a count "
         "and a seed, two integers)"},
        // A line that begins with a number but does not give the two integers is damaged: it is
        // refused, not passed over.
        {"count alone", "1000\n3 1\n", "", false, 0, 0,
         "error: realNEO.gen line 1: [1000] begins with a number but is not a request (a count "
         "and a seed, two integers)"},
        {"line cut after the count", "5 7\n50 ", "", false, 0, 0,
         "error: realNEO.gen line 2: [50 ] begins with a number but is not a request"},
        {"cut last line", "5 7\n10", "", false, 0, 0,
         "error: realNEO.gen line 2: [10] begins with a number but is not a request"},
        {"count 1.5", "", "1.5 3\n", false, 0, 0,
         "error: syntheticNEO.gen line 1: [1.5 3] begins with a number but is not a request"},
        {"seed 7.5", "5 7.5\n", "", false, 0, 0,
         "error: realNEO.gen line 1: [5 7.5] begins with a number but is not a request"},
        {"count and seed separated by a comma", "50,7\n", "", false, 0, 0,
         "error: realNEO.gen line 1: [50,7] begins with a number but is not a request"},
        {"count with a sign, seed missing", "", " +5\n", false, 0, 0,
         "error: syntheticNEO.gen line 1: [ +5] begins with a number but is not a request"},
        {"count from a decimal point", ".5 1\n", "", false, 0, 0,
         "error: realNEO.gen line 1: [.5 1] begins with a number but is not a request"},
        {"count and a word", "5 seven\n", "", false, 0, 0,
         "error: realNEO.gen line 1: [5 seven] begins with a number but is not a request"},
        // Refused, before anything is generated.
        {"seed beyond int", "10 99999999999\n", "", false, 0, 0,
         "error: realNEO.gen line 1, field 2 (seed): [99999999999] is outside the range of int"},
        {"count beyond int", "99999999999 1\n", "", false, 0, 0,
         "error: realNEO.gen line 1, field 1 (count): [99999999999] is outside the range of int"},
        {"count above the limit", "", "2147483647 5\n", false, 0, 0,
         "error: syntheticNEO.gen line 1, field 1 (count): [2147483647] is above the limit of "
             + std::to_string(kMaxRequestedNEOs) + " NEOs a run"},
        {"count just above the limit", aboveLimit + " 5\n", "", false, 0, 0,
         "error: realNEO.gen line 1, field 1 (count): [" + aboveLimit + "] is above the limit"},
        {"counts above the limit together", twoHalves, "", false, 0, 0,
         "error: realNEO.gen and syntheticNEO.gen request "
             + std::to_string(2 * (kMaxRequestedNEOs / 2 + 1)) + " NEOs in all, above the limit of "
             + std::to_string(kMaxRequestedNEOs) + " NEOs a run"},
        {"NUL byte", "", std::string("5 1\0\n", 5), false, 0, 0,
         "error: syntheticNEO.gen line 1 holds a NUL byte: not a text file"},
        {"missing request file", "1 1\n", std::nullopt, false, 0, 0,
         "error: cannot open file syntheticNEO.gen: No such file or directory"},
    };
    // clang-format on
    const osg::ref_ptr<ParameterFile> parameters = usableParameters();
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory scratch;
        // std::nullopt writes no file at all, which is the "missing request file" case. An empty
        // string writes an empty file, which gives no requests and is usable.
        if (c.realRequests) {
            writeFile("realNEO.gen", *c.realRequests);
        }
        if (c.syntheticRequests) {
            writeFile("syntheticNEO.gen", *c.syntheticRequests);
        }
        NEOList reals, synthetics;
        testing::internal::CaptureStderr();
        const bool usable = requestPopulations(*parameters, reals, synthetics);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(usable, c.usable);
        EXPECT_EQ(reals.size(), c.reals);
        EXPECT_EQ(synthetics.size(), c.synthetics);
        // The expected line must appear exactly once, not merely somewhere.
        EXPECT_EQ(countOf(err, c.report), 1) << err;
        // An "error: " line appears exactly when the files are refused; warnings and debug lines
        // never refuse them.
        EXPECT_EQ(countOf(err, "error: ") > 0, !c.usable) << err;
    }
}

// A count at the limit is read (not generated here: the limit is millions of NEOs).
TEST(StartupTest, RequestCountAtTheLimitIsRead) {
    ScratchWorkingDirectory scratch;
    // The count is exactly kMaxRequestedNEOs, and the seed is negative, which is allowed.
    writeFile("realNEO.gen", std::to_string(kMaxRequestedNEOs) + " -7\n");
    RequestList requests;
    testing::internal::CaptureStderr();
    FileReports realReports("realNEO.gen"), syntheticReports("syntheticNEO.gen");
    EXPECT_TRUE(readRequests("realNEO.gen", requests, realReports));
    // Cross-checked against an empty synthetic list, the single request has no seed to clash with
    // and no total to exceed.
    EXPECT_TRUE(checkRequests("realNEO.gen", requests, syntheticReports, RequestList()));
    // An accepted request read without generation writes nothing, not even a debug line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(requests.size(), 1u);
    // Each request keeps its 1-based line number, which the cross-file reports quote.
    EXPECT_EQ(requests[0].line, 1);
    EXPECT_EQ(requests[0].count, static_cast<unsigned int>(kMaxRequestedNEOs));
    EXPECT_EQ(requests[0].seed, -7);
}

TEST(StartupTest, RequestFileThatIsADirectoryIsRefused) {
    ScratchWorkingDirectory scratch;
    // A directory with the file's name makes the open take a different path from a missing file;
    // it is refused with its own message.
    std::filesystem::create_directory("realNEO.gen");
    RequestList requests;
    testing::internal::CaptureStderr();
    FileReports reports("realNEO.gen");
    EXPECT_FALSE(readRequests("realNEO.gen", requests, reports));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "error: realNEO.gen is a directory, not a file\n"), 1) << err;
    EXPECT_TRUE(requests.empty());
}

// --- reports bounded for every file ---------------------------------------------------------

// The diagnostic lines of captured standard error that name a file: "level: <file>...".
int linesAbout(const std::string& err, const std::string& level, const std::string& file) {
    // Counts the messages that start with the level, ": " and the file name; rfind with position 0
    // checks only the start. splitDiagnostics gives messages that begin at the level word.
    int n = 0;
    for (const std::string& line : test_support::splitDiagnostics(err).messages) {
        n += line.rfind(level + ": " + file, 0) == 0 ? 1 : 0;
    }
    return n;
}

// text, count times.
std::string repeated(const std::string& text, int count) {
    // Builds the large request files of the tests below.
    std::string out;
    for (int k = 0; k < count; ++k) {
        out += text;
    }
    return out;
}

// Every report about one request file is bounded, whichever check makes it: at most 20 lines
// of errors and warnings, then one that counts the others, and the errors that refuse the
// file are written however many warnings came before them.
TEST(StartupTest, ReportsAboutARequestFileAreBoundedAndShowTheError) {
    struct Case {
        const char* what;
        std::string real, synthetic;
        const char* file;        // the file the reports are about
        int errors, warnings;    // lines written about it
        std::string firstError;  // its first error line ("" for none)
        std::string summary;     // the line that counts the others
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"seeds of the other file, line after line", "1 1\n", repeated("1 1\n", 1000),
         "syntheticNEO.gen", 20, 0,
         "error: syntheticNEO.gen line 1, field 2 (seed): randomSeed 1 is already used by "
         "realNEO.gen line 1",
         "error: syntheticNEO.gen: ... and 980 more (980 errors)"},
        {"a negative count after 25 header lines", repeated("count seed\n", 25) + "-5 1\n", "",
         "realNEO.gen", 1, 10,
         "error: realNEO.gen line 26, field 1 (count): [-5] is negative",
         "warning: realNEO.gen: ... and 15 more (15 warnings)"},
        {"a damaged line after 25 header lines", repeated("count seed\n", 25) + "50\n", "",
         "realNEO.gen", 1, 10,
         "error: realNEO.gen line 26: [50] begins with a number but is not a request",
         "warning: realNEO.gen: ... and 15 more (15 warnings)"},
        {"notes, then seeds of the other file", "1 1\n",
         repeated("note\n", 15) + repeated("1 1\n", 15), "syntheticNEO.gen", 10, 10,
         "error: syntheticNEO.gen line 16, field 2 (seed): randomSeed 1 is already used by "
         "realNEO.gen line 1",
         "error: syntheticNEO.gen: ... and 10 more (5 errors, 5 warnings)"},
    };
    // clang-format on
    const osg::ref_ptr<ParameterFile> parameters = usableParameters();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory scratch;
        // Both files are always written here, so every refusal comes from their content and none
        // from a missing file.
        writeFile("realNEO.gen", c.real);
        writeFile("syntheticNEO.gen", c.synthetic);
        NEOList reals, synthetics;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(requestPopulations(*parameters, reals, synthetics));
        const std::string err = testing::internal::GetCapturedStderr();
        // The shown errors and warnings about the file, plus its one summary line.
        EXPECT_EQ(linesAbout(err, "error", c.file) + linesAbout(err, "warning", c.file),
                  c.errors + c.warnings + 1)
            << err;
        // Warnings are counted with their bracketed prefix; a summary that starts with "warning"
        // is one of them.
        EXPECT_EQ(countOf(err, "] warning: " + std::string(c.file)),
                  c.warnings + (c.summary.rfind("warning", 0) == 0 ? 1 : 0))
            << err;
        EXPECT_EQ(countOf(err, c.firstError), 1) << err;
        // The summary must appear once as a whole line, so its counts must match exactly.
        EXPECT_EQ(countOf(err, "] " + c.summary + "\n"), 1) << err;
        // A refused request generates nothing for either population.
        EXPECT_TRUE(reals.empty() && synthetics.empty());
    }
}

// A request of no NEO generates nothing and asks for no factory: 100,000 of them are read,
// checked and generated as fast as the lines are read, and reported in at most 20 debug lines
// a file, then one that counts the others; so are the repeats of a seed within one file.
TEST(StartupTest, ManyRequestsOfNoNEOAreAcceptedWithinTheBoundOfTheirReports) {
    // Each count is 0 and each seed differs, so nothing is generated and only the number of report
    // lines is tested.
    ScratchWorkingDirectory scratch;
    std::string real;
    for (int seed = 1; seed <= 100000; ++seed) {
        real += "0 " + std::to_string(seed) + "\n";
    }
    writeFile("realNEO.gen", real);
    // Seed -1 is requested 5000 times with count 0, then "2 -2" asks for two NEOs.
    writeFile("syntheticNEO.gen", repeated("0 -1\n", 5000) + "2 -2\n");
    const osg::ref_ptr<ParameterFile> parameters = usableParameters();
    NEOList reals, synthetics;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(requestPopulations(*parameters, reals, synthetics));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(reals.empty());
    EXPECT_EQ(synthetics.size(), 2u);
    const std::vector<std::string> lines = test_support::splitDiagnostics(err).messages;
    // Real gives 20 debug lines and a summary counting 100000 − 20 = 99980. Synthetic gives one
    // debug line per request, 5001 of them: 20 are shown and the summary counts 4981. In all that
    // is 21 + 21 = 42 lines.
    ASSERT_EQ(lines.size(), 42u) << err;
    EXPECT_EQ(lines[0], "debug: generating 0 realNEOs, randomSeed: 1");
    EXPECT_EQ(lines[19], "debug: generating 0 realNEOs, randomSeed: 20");
    EXPECT_EQ(lines[20], "debug: realNEO.gen: ... and 99980 more debug lines");
    EXPECT_EQ(lines[21], "debug: generating 0 syntheticNEOs, randomSeed: -1");
    // The second "0 -1" of the synthetic file is a repeat within that file, so it is reported as a
    // duplicate and is not refused.
    EXPECT_EQ(lines[22], "debug: duplicate entry: already generated 0 realNEOs, randomSeed: -1");
    EXPECT_EQ(lines[41], "debug: syntheticNEO.gen: ... and 4981 more debug lines");
}

// The debug lines of replayed records are bounded for each file, as its reports are.
TEST(StartupTest, DebugLinesOfReplayedRecordsAreBounded) {
    ScratchWorkingDirectory scratch;
    std::string records;
    for (int k = 1; k <= 100; ++k) {
        // The 100 records lie 1 µs apart, from 1 µs to 100 µs, all inside [J2000, kStop).
        records += afterJ2000(k).getZ().get_str() + " 5 3 0.500000000 A\r\n";
    }
    writeFile("NEO.real.log", records);
    NEOList neos{new RealNEO(3, 5)};
    testing::internal::CaptureStderr();
    EXPECT_TRUE(
        replayRecords(Population::Real, "NEO.real.log", neos, velkSolarSystem::J2000(), kStop));
    const std::vector<std::string> lines =
        test_support::splitDiagnostics(testing::internal::GetCapturedStderr()).messages;
    // Twenty debug lines and the summary; the bound applies to the output only.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.back().rfind("debug: NEO.real.log: ... and ", 0), 0u) << lines.back();
    // All 100 records are still attached to the NEO, although 80 of their debug lines are not
    // shown.
    EXPECT_EQ(static_cast<RealNEO*>(neos.front().get())->logEntries.size(), 100u);
}

// Replayed records are read with the line ends of any system and after a byte-order mark.
TEST(StartupTest, ReplayedRecordsEndAtAnyLineEnd) {
    struct Case {
        const char* what;
        std::string prefix, lineEnd;
        // The number of byte-order-mark warnings expected; only the case with the prefix has one.
        int warnings;
    };
    const std::vector<Case> cases = {
        {"lone carriage returns", "",                           "\r",   0},
        {"line feeds",            "",                           "\n",   0},
        {"byte-order mark",       test_support::kByteOrderMark, "\r\n", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory scratch;
        // Two records with the case's line end after each, behind the optional prefix.
        writeFile("NEO.real.log", c.prefix + afterJ2000(10).getZ().get_str() + " 5 3 0.5 A"
                                      + c.lineEnd + afterJ2000(20).getZ().get_str() + " 5 3 0.25 B"
                                      + c.lineEnd);
        NEOList neos{new RealNEO(3, 5)};
        testing::internal::CaptureStderr();
        EXPECT_TRUE(
            replayRecords(Population::Real, "NEO.real.log", neos, velkSolarSystem::J2000(), kStop));
        const std::string err = testing::internal::GetCapturedStderr();
        // Both records are matched, whatever ends their lines.
        EXPECT_EQ(countOf(err, "match found"), 2) << err;
        EXPECT_EQ(countOf(err, "] warning: NEO.real.log begins with a UTF-8 byte-order mark"),
                  c.warnings)
            << err;
        EXPECT_EQ(static_cast<RealNEO*>(neos.front().get())->logEntries.size(), 2u);
    }
}

// --- the ephemeris over the telescope windows ------------------------------------------

// The real kernel covers JD 2436912.5 to 2473488.5 (1959-12-10 to 2060-01-30): days -14632.5 to
// 21943.5 from J2000. Only the part of a window from J2000 on is asked for.
TEST(StartupTest, EphemerisIsCheckedOverTheSimulatedPartOfEveryWindow) {
    struct Case {
        const char* what;
        long startDay, stopDay;
        const char* report;  // nullptr: covered
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"the example's nights", 3016, 3018, nullptr},
        {"a window starting before the kernel, before J2000", -20000, 10, nullptr},
        {"up to the kernel's last whole day", 0, 21943, nullptr},
        {"one instant at J2000", -5, 0, nullptr},
        {"past the kernel's end", 21000, 21944,
         "error: kernel.bsp cannot give the SUN from JD 2472545.00000 to JD 2473489.00000, the "
         "window of telescope [T]: no loaded kernel has data for body SUN (code 10) after ET "
         "1895918400.000000 s past J2000 (TDB), JD 2473488.50000, where its data end"},
        {"beyond the kernel's end", 21950, 21951,
         "error: kernel.bsp cannot give the SUN from JD 2473495.00000 to JD 2473496.00000, the "
         "window of telescope [T]: no loaded kernel has data for body SUN (code 10) at ET "
         "1896480000.000000 s past J2000 (TDB), JD 2473495.00000"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        survey_test::RealSkyRun f;
        // One telescope "T" whose window runs from startDay to stopDay days after J2000.
        f.run.telescopes.push_back(
            survey_test::makeTelescope("T", f.run.J2000 + survey_test::days(c.startDay),
                                       f.run.J2000 + survey_test::days(c.stopDay)));
        testing::internal::CaptureStderr();
        // checkEphemeris returns true only when every window is covered. For "past the kernel's
        // end", days 21000 and 21944 after J2000 (JD 2451545.0) are JD 2472545 and 2473489, the
        // span the report names.
        EXPECT_EQ(checkEphemeris(f.run.telescopes, f.run.J2000, "kernel.bsp"), c.report == nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.report) {
            EXPECT_EQ(countOf(err, c.report), 1) << err;
            // The Earth and the Moon are missing there as well.
            EXPECT_EQ(countOf(err, "error: kernel.bsp cannot give the "), 3) << err;
        } else {
            // A covered window produces no output at all.
            EXPECT_EQ(err, "");
        }
    }
}

// However many telescope windows the kernel cannot serve, at most 20 lines report them, then
// one that counts the others.
TEST(StartupTest, EphemerisReportsAreBounded) {
    survey_test::RealSkyRun f;
    // Ten telescopes share one window past the kernel's end. With three bodies reported for each
    // telescope, that makes 30 errors.
    for (int k = 0; k < 10; ++k) {
        f.run.telescopes.push_back(survey_test::makeTelescope(
            "T" + std::to_string(k), f.run.J2000 + survey_test::days(21950),
            f.run.J2000 + survey_test::days(21951)));
    }
    testing::internal::CaptureStderr();
    EXPECT_FALSE(checkEphemeris(f.run.telescopes, f.run.J2000, "kernel.bsp"));
    const std::vector<std::string> lines =
        test_support::splitDiagnostics(testing::internal::GetCapturedStderr()).messages;
    // Twenty errors are shown, and the summary counts the other 30 − 20 = 10.
    ASSERT_EQ(lines.size(), 21u);
    // The first line is about the SUN, so the Sun is reported before the other bodies.
    EXPECT_EQ(lines[0].rfind("error: kernel.bsp cannot give the SUN from JD 2473495.00000", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[20], "error: kernel.bsp: ... and 10 more (10 errors)");
}

// --- parameters ----------------------------------------------------------------------------

TEST(StartupTest, ParametersThatWouldCrashHangOrMisleadAreRefused) {
    struct Case {
        const char* what;
        const char* parameter;  // the parameter set to value
        const char* value;
        const char* report;             // a line expected on standard error; nullptr: usable
        const char* warning = nullptr;  // the one warning line of a usable value, if any
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"usable", "Hmax", "22", nullptr},
        {"threshold 0", "detectionProbabilityThreshold", "0", nullptr},
        {"threshold 1", "detectionProbabilityThreshold", "1", nullptr},
        {"a_min equal to a_max", "orbit_a_AU_min", "3.5", nullptr},
        {"e_max just below 1", "orbit_e_max", "0.999", nullptr},
        // Absolute magnitudes within the span the survey works with, -65 to 95 mag.
        {"Hmax at the faint end", "Hmax", "95", nullptr},
        {"Hmax at the bright end", "Hmax", "-65", nullptr},
        {"Ha 0: every H is Hmax", "Ha", "0", nullptr},
        {"Ha as wide as the span", "Ha", "160", nullptr},
        // The size of the Laplace deviate does not depend on the sign of its width.
        {"negative Ha", "Ha", "-1.5", nullptr,
         "warning: Ha: -1.5 is negative; its sign is not used: the absolute magnitudes spread "
         "below Hmax as for a width of 1.5"},
        {"Ha of minus the span", "Ha", "-160", nullptr,
         "warning: Ha: -160 is negative; its sign is not used: the absolute magnitudes spread "
         "below Hmax as for a width of 160"},
        {"Hmax beyond the faint end", "Hmax", "95.01",
         "error: Hmax: 95.01 is outside [-65, 95], the absolute magnitudes the survey works with"},
        {"Hmax of -1e30", "Hmax", "-1e30",
         "error: Hmax: -1e+30 is outside [-65, 95], the absolute magnitudes the survey works with"},
        {"Ha beyond the span", "Ha", "160.01",
         "error: Ha: 160.01 is outside [-160, 160]: the width of the spread of absolute "
         "magnitudes below Hmax is no wider than the 160 magnitudes the survey works with"},
        {"Ha beyond minus the span", "Ha", "-160.01",
         "error: Ha: -160.01 is outside [-160, 160]: the width of the spread of absolute "
         "magnitudes below Hmax is no wider than the 160 magnitudes the survey works with"},
        {"Ha of 1e300", "Ha", "1e300", "error: Ha: 1e+300 is outside [-160, 160]"},
        {"Ha of -1e300", "Ha", "-1e300", "error: Ha: -1e+300 is outside [-160, 160]"},
        {"threshold below 0", "detectionProbabilityThreshold", "-0.01",
         "error: detectionProbabilityThreshold: -0.01 is outside [0, 1]"},
        {"threshold above 1", "detectionProbabilityThreshold", "1.01",
         "error: detectionProbabilityThreshold: 1.01 is outside [0, 1]"},
        {"a_min above a_max", "orbit_a_AU_min", "3.6",
         "error: orbit_a_AU_min: 3.6 is above orbit_a_AU_max 3.5 (orbit_a_AU_max)"},
        {"e_min above e_max", "orbit_e_min", "0.95",
         "error: orbit_e_min: 0.95 is above orbit_e_max 0.9 (orbit_e_max)"},
        {"i_min above i_max", "orbit_i_DEG_min", "41",
         "error: orbit_i_DEG_min: 41 is above orbit_i_DEG_max 40 (orbit_i_DEG_max)"},
        {"e_max 1", "orbit_e_max", "1",
         "error: orbit_e_max: 1 admits eccentricities of 1 and above, which are no closed "
         "orbits"},
        {"orbit limits left at 0", "orbit_a_AU_max", "0",
         "error: the orbit limits of the survey parameters (not read from a file) admit no NEO"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case, so only the case's value differs from a usable set.
        osg::ref_ptr<ParameterFile> p = usableParameters();
        // The targets must stay in the order of ParameterFile::kNames, because the loop below
        // pairs a name with a target by index. The loop stops at kCount - 1, so the last name has
        // no target here.
        velk::Cache<velk::Double>* const targets[] = {&p->orbit_a_AU_min,
                                                      &p->orbit_a_AU_max,
                                                      &p->orbit_e_min,
                                                      &p->orbit_e_max,
                                                      &p->orbit_i_DEG_min,
                                                      &p->orbit_i_DEG_max,
                                                      &p->Hmax,
                                                      &p->Ha,
                                                      &p->detectionProbabilityThreshold};
        for (int k = 0; k < ParameterFile::kCount - 1; ++k) {
            if (std::string(ParameterFile::kNames[k]) == c.parameter) {
                // Only the target whose name equals the case's parameter is changed.
                targets[k]->set(velk::Double(c.value));
            }
        }
        // For "orbit limits left at 0", a_min and e_max are zeroed as well, so the a and e limits
        // are all zero. That is the set the combined check reports as admitting no NEO. Since none
        // of these values was read from a file, the report says so.
        if (std::string(c.parameter) == "orbit_a_AU_max" && std::string(c.value) == "0") {
            p->orbit_a_AU_min.set(velk::zero());
            p->orbit_e_max.set(velk::zero());
        }
        testing::internal::CaptureStderr();
        // The check must pass exactly when no error is expected.
        EXPECT_EQ(checkParameters(*p), c.report == nullptr);
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.report) {
            EXPECT_EQ(countOf(err, c.report), 1) << err;
        } else {
            // A usable value draws no error at all.
            EXPECT_EQ(countOf(err, "error: "), 0) << err;
        }
        // Only a negative Ha draws a warning, and then just one.
        EXPECT_EQ(countOf(err, "warning: "), c.warning ? 1 : 0) << err;
        if (c.warning) {
            // The warning must be a whole line, ending with its newline.
            EXPECT_EQ(countOf(err, std::string(c.warning) + "\n"), 1) << err;
        }
    }
}

// The reports of the checks name the file and the line of each value read from a file.
TEST(StartupTest, ParameterReportsNameTheFileAndTheLine) {
    ScratchWorkingDirectory scratch;
    writeFile("param.conf", "# limits\n3.5\n0.6\n1\n1\n0\n40\n22\n1.5\n0.5\n1\n");
    osg::ref_ptr<ParameterFile> p = new ParameterFile;
    // Reading succeeds, because read does not check the limits; checkParameters does.
    ASSERT_TRUE(p->read("param.conf"));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(checkParameters(*p));
    const std::string err = testing::internal::GetCapturedStderr();
    // The report names the file and line of both values of the inverted pair.
    EXPECT_EQ(countOf(err,
                      "error: param.conf line 2, orbit_a_AU_min: 3.5 is above "
                      "orbit_a_AU_max 0.6 (param.conf line 3, orbit_a_AU_max)\n"),
              1)
        << err;
    EXPECT_EQ(countOf(err,
                      "error: param.conf line 5, orbit_e_max: 1 admits eccentricities of 1 "
                      "and above, which are no closed orbits\n"),
              1)
        << err;
    // With these values only the errors tied to a line are expected, so the combined report on the
    // orbit limits must not appear.
    EXPECT_EQ(countOf(err,
                      "error: the orbit limits of the survey parameters (param.conf) admit "
                      "no NEO\n"),
              0)
        << err;
}

}  // namespace
