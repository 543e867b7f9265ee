// The pointing log "tp.<obscode>.<name>.log": its line form, its replay at a restart, and its
// failures.
#include "survey/pointingLog.h"

#include "solarSystem/calendar.h"
#include "support/captureStderr.h"
#include "support/diagnostics.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/inputText.h"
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

// --- pointing log --------------------------------------------------------------------------

// Sun at (S, 0, 0) seen from the observer at the origin: the anti-solar direction is -x.
TEST(PointingLogTest, PointingLogLineHasTheFixedFormat) {
    ScratchWorkingDirectory scratch;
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

// What a log line is read back as: the time exactly, the direction to the 12 decimals written,
// made a unit vector; a line with fewer than the 4 values is not a pointing.
TEST(PointingLogTest, LineIsReadBackAsThePointingItWasWrittenFrom) {
    const velk::Time j2000 = velkSolarSystem::J2000();
    const velk::Vector sun(velk::Double("149597870660"), 0, 0);
    const std::vector<TP> written = {
        TP{velk::Vector(0,                     0,                    1),                    j2000                       },
        TP{velk::Vector(velk::Double("0.6"),   0,                    velk::Double("-0.8")), j2000 + microseconds(1)     },
        TP{velk::Vector(1,                     2,                    2).normalized(),       j2000 - seconds(86400 * 400)},
        TP{velk::Vector(velk::Double("-0.28"), velk::Double("0.96"), 0),                    velk::Time()                },
    };
    for (const TP& pointing : written) {
        const std::string line = pointingLogLine(pointing, sun, velk::Vector(), "T") + "\r\n";
        SCOPED_TRACE(line);
        TP read;
        ASSERT_TRUE(readPointingLogLine(line, read));
        EXPECT_EQ(read.t.getZ(), pointing.t.getZ());
        EXPECT_NEAR((read.u - pointing.u).length().get_d(), 0, 1e-12);
        EXPECT_NEAR(read.u.length().get_d(), 1, 1e-15);
    }

    const TP before{velk::Vector(0, 1, 0), j2000};
    for (const char* line : {"", "\r\n", "[T]", "2451545.00000 211813531200000000 +0.1 +0.2",
                             "2451545.00000 x +0.1 +0.2 +0.3"}) {
        SCOPED_TRACE(line);
        TP read = before;
        EXPECT_FALSE(readPointingLogLine(line, read));
        EXPECT_EQ(read.t.getZ(), before.t.getZ());
        EXPECT_EQ(read.u.y, before.u.y);
    }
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

// The replay leaves the log as it is: the lines after the checkpoint are written over by the
// run that goes on from it, and what is left of them goes when the log is cut after the run's
// last line (at its next checkpoint, or at its end).
TEST(PointingLogTest, ReplayTakesLinesUpToTheCheckpointAndLaterLinesAreWrittenOverThem) {
    ScratchWorkingDirectory scratch;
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
    EXPECT_EQ(readFile("tp.568.T.log"), log);

    // the same line again leaves the log as it was: a run repeating a finished one
    restarted->appendPointingLog(TP{velk::Vector(0, 1, 0), j2000 + seconds(30)},
                                 velk::Vector(velk::Double("149597870660"), 0, 0), velk::Vector());
    EXPECT_EQ(readFile("tp.568.T.log"), log);

    // another line goes where the 30 s line was; cut after it, the log holds nothing else
    osg::ref_ptr<Telescope> other = makeTelescope("T", j2000, j2000 + seconds(86400));
    other->Telescope::readCheckpoint(j2000 + seconds(20));
    other->appendPointingLog(TP{velk::Vector(1, 0, 0), j2000 + seconds(40)},
                             velk::Vector(velk::Double("149597870660"), 0, 0), velk::Vector());
    other->cutPointingLog();
    const std::string after = readFile("tp.568.T.log");
    EXPECT_EQ(after.substr(0, firstTwo), log.substr(0, firstTwo));
    EXPECT_EQ(countOf(after, "\r\n"), 3);
    EXPECT_NE(after.find(" 211813531240000000 "), std::string::npos);
    EXPECT_EQ(after.find(" 211813531230000000 "), std::string::npos);
}

// A damaged line after the first line later than the checkpoint is not read: the replay stops
// before that line, and the cut after the run's lines drops the rest.
TEST(PointingLogTest, ReplayStopsAtTheFirstLineAfterTheCheckpointAndTheCutDropsTheRest) {
    ScratchWorkingDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    const std::string log = writeThreeLineLog(j2000);
    const std::size_t first = log.find("\r\n") + 2;
    const std::string damaged = log + "garbage\r\n";
    writeFile("tp.568.T.log", damaged);

    osg::ref_ptr<Telescope> restarted = makeTelescope("T", j2000, j2000 + seconds(86400));
    restarted->Telescope::readCheckpoint(j2000 + seconds(10));
    EXPECT_EQ(restarted->tpHistory.size(), 1u);
    EXPECT_EQ(restarted->lastObservationTime.get(), j2000 + seconds(10));
    EXPECT_EQ(readFile("tp.568.T.log"), damaged);
    restarted->cutPointingLog();
    EXPECT_EQ(readFile("tp.568.T.log"), log.substr(0, first));
}

TEST(PointingLogTest, ReplayTakesALastLineWithoutLineFeed) {
    ScratchWorkingDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    const std::string log = writeThreeLineLog(j2000);
    writeFile("tp.568.T.log", log.substr(0, log.size() - 2));

    osg::ref_ptr<Telescope> restarted = makeTelescope("T", j2000, j2000 + seconds(86400));
    restarted->Telescope::readCheckpoint(j2000 + seconds(100));
    EXPECT_EQ(restarted->tpHistory.size(), 3u);
    EXPECT_EQ(restarted->lastObservationTime.get(), j2000 + seconds(30));
    EXPECT_EQ(readFile("tp.568.T.log"), log.substr(0, log.size() - 2));
}

// A log saved with lone carriage returns as line ends, or with a byte-order mark at its start,
// replays as the log it holds; the run goes on writing after the last line taken.
TEST(PointingLogTest, ReplayReadsAnyLineEndsAndSkipsAByteOrderMark) {
    struct Case {
        const char* name;
        std::string prefix, lineEnd;
        bool warned;
    };
    const std::vector<Case> cases = {
        {"LoneCarriageReturns",       "",                           "\r",   false},
        {"ByteOrderMark",             test_support::kByteOrderMark, "\r\n", true },
        {"ByteOrderMarkAndLineFeeds", test_support::kByteOrderMark, "\n",   true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        const velk::Time j2000 = velkSolarSystem::J2000();
        // The lines at 10 and 20 s, with the line ends of the case.
        const std::string written = writeThreeLineLog(j2000);
        std::string lines;
        for (const char ch :
             written.substr(0, written.find("\r\n", written.find("\r\n") + 2) + 2)) {
            lines += ch == '\r' ? std::string() : std::string(1, ch);
        }
        const std::string log = c.prefix + test_support::withLineEnds(lines, c.lineEnd);
        writeFile("tp.568.T.log", log);
        osg::ref_ptr<Telescope> restarted = makeTelescope("T", j2000, j2000 + seconds(86400));
        testing::internal::CaptureStderr();
        restarted->Telescope::readCheckpoint(j2000 + seconds(100));
        const std::string err = testing::internal::GetCapturedStderr();
        ASSERT_EQ(restarted->tpHistory.size(), 2u);
        EXPECT_EQ(restarted->tpHistory.back().t, j2000 + seconds(20));
        EXPECT_EQ(restarted->lastObservationTime.get(), j2000 + seconds(20));
        EXPECT_EQ(countOf(err,
                          "] warning: tp.568.T.log begins with a UTF-8 byte-order mark, "
                          "which is skipped\n"),
                  c.warned ? 1 : 0)
            << err;
        // The next pointing is written after the two lines taken.
        restarted->appendPointingLog(TP{velk::Vector(1, 0, 0), j2000 + seconds(40)},
                                     velk::Vector(velk::Double("149597870660"), 0, 0),
                                     velk::Vector());
        restarted->cutPointingLog();
        const std::string after = readFile("tp.568.T.log");
        EXPECT_EQ(after.substr(0, log.size()), log);
        EXPECT_EQ(countOf(after.substr(log.size()), " 211813531240000000 "), 1);
    }
}

TEST(PointingLogTest, ReplayOfAnEmptyLogLeavesTheStateAsItWas) {
    ScratchWorkingDirectory scratch;
    osg::ref_ptr<Telescope> telescope = makeTelescope("T", seconds(0), seconds(100));
    testing::internal::CaptureStderr();
    telescope->Telescope::readCheckpoint(seconds(50));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(telescope->tpHistory.empty());
    EXPECT_FALSE(telescope->lastObservationTime.isSet());
}

// A run without a checkpoint writes its log from the start, over what an earlier run left,
// and the cut after its lines leaves no stale tail.
TEST(PointingLogTest, LogOfAnEarlierRunIsWrittenOverAndCutAfterTheNewLines) {
    ScratchWorkingDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    const std::string log = writeThreeLineLog(j2000);

    osg::ref_ptr<Telescope> fresh = makeTelescope("T", j2000, j2000 + seconds(86400));
    fresh->appendPointingLog(TP{velk::Vector(1, 0, 0), j2000 + seconds(5)},
                             velk::Vector(velk::Double("149597870660"), 0, 0), velk::Vector());
    const std::string written = readFile("tp.568.T.log");
    EXPECT_EQ(written.size(), log.size());
    EXPECT_EQ(written.find(" 211813531205000000 "), 13u);
    fresh->cutPointingLog();
    const std::string after = readFile("tp.568.T.log");
    EXPECT_EQ(countOf(after, "\r\n"), 1);
    EXPECT_EQ(after, written.substr(0, written.find("\r\n") + 2));
}

// --- the form of a line and the replay of a log ----------------------------------------------

// Lines the writer gives telescope T: those of the fixed-format test, and pointings whose
// components and angles round to a negative zero or fill more than 7 characters.
std::vector<std::string> writtenLines() {
    const velk::Time j2000 = velkSolarSystem::J2000();
    const velk::Double au("149597870660");
    const velk::Vector sun(au, 0, 0);
    const std::vector<TP> pointings = {
        TP{velk::Vector(0,                      velk::Double("0.6"), velk::Double("0.8")),    j2000                        },
        TP{velk::Vector(velk::Double("0.6"),    0,                   velk::Double("-0.8")),
           j2000 + microseconds(1500000)                                                                                   },
        TP{velk::Vector(velk::Double("-1e-15"), velk::Double("-1"),  velk::Double("-1e-16")),
           j2000 + seconds(86400 * 3000)                                                                                   },
        TP{velk::Vector(velk::Double("-1"),     0,                   0),                      j2000 - seconds(86400 * 4000)},
    };
    std::vector<std::string> lines;
    for (const TP& pointing : pointings) {
        lines.push_back(pointingLogLine(pointing, sun, velk::Vector(), "T"));
    }
    lines.push_back(pointingLogLine(pointings[0], velk::Double(1000) * sun, velk::Vector(), "T"));
    return lines;
}

// Every line the writer gives is whole; every start of one, cut anywhere, is the start of a
// line, and it gives its time once the blank after the time is in it.
TEST(PointingLogTest, WrittenLinesAreWholeAndTheirStartsAreCut) {
    const std::vector<std::string> lines = writtenLines();
    EXPECT_NE(lines[2].find(" -0.000000000000 "), std::string::npos) << lines[2];
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        const PointingLineForm form = pointingLineForm(line, "T");
        EXPECT_TRUE(form.whole);
        EXPECT_FALSE(form.cut);
        EXPECT_EQ(form.fault, "");
        TP read;
        ASSERT_TRUE(readPointingLogLine(line, read));
        EXPECT_TRUE(form.timeRead);
        EXPECT_EQ(form.time_US, read.t.getZ());

        const std::size_t afterTime = line.find(' ', line.find(' ') + 1) + 1;
        for (std::size_t length = 0; length < line.size(); ++length) {
            SCOPED_TRACE(length);
            const PointingLineForm start = pointingLineForm(line.substr(0, length), "T");
            EXPECT_FALSE(start.whole);
            EXPECT_TRUE(start.cut) << start.fault;
            EXPECT_EQ(start.timeRead, length >= afterTime);
            if (start.timeRead) {
                EXPECT_EQ(start.time_US, read.t.getZ());
            }
        }
    }
}

// Lines that are not pointing lines, and what a report says of them.
TEST(PointingLogTest, DamagedLinesAreToldApart) {
    const std::string line = writtenLines()[0];
    ASSERT_EQ(line,
              "2451545.00000 211813531200000000 +0.000000000000 +0.600000000000 +0.800000000000 "
              "270.000 +53.130  90.000 1.000 [T]");
    const auto edited = [&line](const std::string& from, const std::string& to) {
        std::string text = line;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* name;
        std::string line;
        bool cut;  // the start of a pointing line
        const char* fault;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"Garbage",        "garbage",                      false, "field 1, the Julian date, is [garbage]"},
        {"SoftLinkText",   "<soft_link>../x</soft_link>",  false,
         "field 1, the Julian date, is [<soft_link>../x</soft_link>]"},
        {"Empty",          "",                             true,  "it is empty"},
        {"MissingFields",  line.substr(0, line.find(" 270.000")), true, "it holds 5 of the 10 fields"},
        {"CutInANumber",   line.substr(0, line.find("600000000000")), true,
         "it ends inside field 4, y"},
        {"CutNumberAmidTheLine", edited("+0.800000000000", "+0.8"), false,
         "field 5, z, is [+0.8]"},
        {"NonNumericTime", edited("211813531200000000", "x"), false, "field 2, the time, is [x]"},
        {"HexadecimalTime", edited("211813531200000000", "0x2F0"), false,
         "field 2, the time, is [0x2F0]"},
        {"UnsignedComponent", edited("+0.600000000000", "0.600000000000"), false,
         "field 4, y, is [0.600000000000]"},
        {"MoreDecimals",   edited("2451545.00000", "2451545.000000"), false,
         "field 1, the Julian date, is [2451545.000000]"},
        {"AlignmentLost",  edited(" 90.000", "90.000"), false, "field 8, the angle from opposition, is [90.000]"},
        {"Tabs",           edited(" 211813531200000000", "\t211813531200000000"), false,
         "field 1, the Julian date, is [2451545.00000?211813531200000000]"},
        {"NulByte",        edited("270.000", std::string("270\0.000", 8)), false, "it holds a NUL byte"},
        {"TooLong",        line + std::string(1000, ' '), false, "it is longer than 1023 characters"},
        {"OtherName",      edited("[T]", "[U]"), false, "field 10 is [[U]], not the telescope's name [T]"},
        {"CutName",        edited("[T]", "[T"), true, "it ends inside field 10, the telescope's name"},
        {"TextAfter",      line + " x", false, "text follows its 10 fields"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PointingLineForm form = pointingLineForm(c.line, "T");
        EXPECT_FALSE(form.whole);
        EXPECT_EQ(form.cut, c.cut);
        EXPECT_EQ(form.fault, c.fault);
    }
}

// The lines at 10, 20 and 30 s after J2000 of writeThreeLineLog, each with its "\r\n".
std::vector<std::string> threeLines(const velk::Time& j2000) {
    const std::string log = writeThreeLineLog(j2000);
    std::vector<std::string> lines;
    for (std::size_t p = 0; p < log.size();) {
        const std::size_t next = log.find("\r\n", p) + 2;
        lines.push_back(log.substr(p, next - p));
        p = next;
    }
    return lines;
}

// A replay at a checkpoint 20 s after J2000 of logs damaged at or before it: every damaged line
// that may have been a pointing up to it is reported with its file and line, up to the first
// whole line after it.
TEST(PointingLogTest, ReplayCountsTheDamagedLinesUpToTheFirstLineAfterTheCheckpoint) {
    ScratchWorkingDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    const std::vector<std::string> l = threeLines(j2000);
    ASSERT_EQ(l.size(), 3u);
    // The 20 s line cut inside its x, "+0.000000000000".
    const std::string cutX = l[1].substr(0, l[1].find(" +0.000000000000") + 5);
    struct Case {
        const char* name;
        std::string log;
        int damagedLines, firstDamagedLine;
        const char* report;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"GarbageFirst",      "garbage\r\n" + l[0] + l[1] + l[2], 1, 1,
         "tp.568.T.log line 1: [garbage] is not a pointing line (field 1, the Julian date, is "
         "[garbage])"},
        {"GarbageAmid",       l[0] + "garbage\r\n" + l[1] + l[2], 1, 2, "tp.568.T.log line 2: [garbage]"},
        {"GarbageBeforeTheFirstLineAfter", l[0] + l[1] + "garbage\n" + l[2], 1, 3,
         "tp.568.T.log line 3: [garbage]"},
        {"SoftLinkText",      "<soft_link>../x</soft_link>", 1, 1,
         "tp.568.T.log line 1: [<soft_link>../x</soft_link>] is not a pointing line"},
        {"SoftLinkTextAndLineEnd", "<soft_link>../x</soft_link>\n", 1, 1,
         "tp.568.T.log line 1: [<soft_link>../x</soft_link>]"},
        {"NumberCutAmid",     l[0] + cutX + "\r\n" + l[2], 1, 2, "(it ends inside field 3, x)"},
        {"LastLineUpToTheCheckpointCut", l[0] + cutX, 1, 2, "(it ends inside field 3, x)"},
        {"MissingFields",     l[0].substr(0, l[0].find(" [T]")) + "\r\n" + l[1], 1, 1,
         "(it holds 9 of the 10 fields)"},
        {"NulByte",           l[0] + std::string("\0", 1) + l[1], 1, 2, "(it holds a NUL byte)"},
        {"TooLong",           l[0].substr(0, l[0].size() - 2) + std::string(2000, 'x') + "\r\n", 1, 1,
         "(it is longer than 1023 characters)"},
        {"TwoDamaged",        "x\r\n" + l[0] + "y\r\n" + l[2] + "z\r\n", 2, 1, "tp.568.T.log line 3: [y]"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        PointingLogReplay replay;
        {
            FileReports reports("tp.568.T.log");
            replay = replayPointingLog(c.log, j2000 + seconds(20), "T", reports);
        }
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(replay.damagedLines, c.damagedLines);
        EXPECT_EQ(replay.firstDamagedLine, c.firstDamagedLine);
        EXPECT_EQ(countOf(err, "] error: "), c.damagedLines) << err;
        EXPECT_EQ(countOf(err, c.report), 1) << err;
    }
}

// Whatever instant a kill comes at, the log holds the whole lines up to the checkpoint, then
// what the run wrote after it: lines after the checkpoint, the last one perhaps cut anywhere
// (also between its CR and LF). Each such log replays to the lines up to the checkpoint,
// and the run writes on from the end of the last of them.
TEST(PointingLogTest, EveryLogAKillCanLeaveReplaysToTheLinesUpToTheCheckpoint) {
    ScratchWorkingDirectory scratch;
    const velk::Time j2000 = velkSolarSystem::J2000();
    const std::vector<std::string> l = threeLines(j2000);
    const std::string log = l[0] + l[1] + l[2];
    const std::size_t upTo[] = {0, l[0].size(), l[0].size() + l[1].size()};
    for (int taken = 0; taken < 3; ++taken) {
        const velk::Time checkpoint = j2000 + seconds(10 * taken + 5);
        for (std::size_t length = upTo[taken]; length <= log.size(); ++length) {
            SCOPED_TRACE(std::to_string(taken) + " lines up to the checkpoint, log cut after "
                         + std::to_string(length) + " bytes");
            testing::internal::CaptureStderr();
            PointingLogReplay replay;
            {
                FileReports reports("tp.568.T.log");
                replay = replayPointingLog(log.substr(0, length), checkpoint, "T", reports);
            }
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            EXPECT_EQ(replay.damagedLines, 0);
            ASSERT_EQ(replay.pointings.size(), static_cast<std::size_t>(taken));
            if (taken > 0) {
                EXPECT_EQ(replay.pointings.back().t, j2000 + seconds(10 * taken));
            }
            EXPECT_EQ(replay.resumeAt, upTo[taken]);
        }
    }
}

// The BOINC API is not started in this process, so it does not call itself standalone: names
// are resolved as under a client, through its link files.
TEST(PointingLogTest, PointingLogFollowsASoftLink) {
    ScratchWorkingDirectory scratch;
    std::filesystem::create_directory("logs");
    writeFile("tp.568.T.log", "<soft_link>logs/real.log</soft_link>");
    osg::ref_ptr<Telescope> telescope = makeTelescope("T", seconds(0), seconds(100));
    telescope->appendPointingLog(TP{velk::Vector(1, 0, 0), seconds(5)},
                                 velk::Vector(velk::Double("149597870660"), 0, 0), velk::Vector());
    EXPECT_EQ(countOf(readFile("logs/real.log"), "\r\n"), 1);
    EXPECT_EQ(readFile("tp.568.T.log"), "<soft_link>logs/real.log</soft_link>");
}

// A log that is not a plain file of its own is refused, never written through: the telescope
// is left without a log (the restart point then ends the run) and what the name led to is
// unchanged.
struct RefusedLogCase {
    const char* name;
    void (*prepare)();  // puts something in the place of "tp.568.T.log"
    const char* report;
};

const std::vector<RefusedLogCase> kRefusedLogCases = {
    {"SymbolicLinkToAnInput",   [] { std::filesystem::create_symlink("param.conf", "tp.568.T.log"); },
     "error: cannot open file tp.568.T.log as the pointing log of telescope [T]: it is a "
     "symbolic link"},
    {"HardLinkOfAnInput",       [] { std::filesystem::create_hard_link("param.conf", "tp.568.T.log"); },
     "error: cannot open file tp.568.T.log as the pointing log of telescope [T]: it has 2 hard "
     "links"        },
    {"ClientLinkToAFullDevice",
     [] { writeFile("tp.568.T.log", "<soft_link>/dev/full</soft_link>"); },
     "error: cannot open file /dev/full as the pointing log of telescope [T]: it is not a plain "
     "file"         },
    {"Directory",               [] { std::filesystem::create_directory("tp.568.T.log"); },
     "error: cannot open file tp.568.T.log as the pointing log of telescope [T]: Is a "
     "directory"    },
};

TEST(PointingLogTest, LogThatIsNotAPlainFileOfItsOwnIsRefused) {
    for (const RefusedLogCase& c : kRefusedLogCases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory scratch;
        writeFile("param.conf", "0.6\n3.5\n");
        c.prepare();
        testing::internal::CaptureStderr();
        osg::ref_ptr<Telescope> telescope = makeTelescope("T", seconds(0), seconds(100));
        const SplitOutput out = splitDiagnostics(testing::internal::GetCapturedStderr());
        EXPECT_FALSE(telescope->tpLogFD.valid());
        ASSERT_EQ(out.messages.size(), 1u);
        EXPECT_EQ(out.messages[0], c.report);
        EXPECT_EQ(readFile("param.conf"), "0.6\n3.5\n");
    }
}

}  // namespace
