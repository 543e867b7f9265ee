/*
 * Tests velk::Debug's diagnostic lines on standard error: a "VELK[hh:mm:ss]" stamp, an
 * elapsed-time field when the timer is on, "[file:line|function]", a level word and the formatted
 * text. A message is built by calls in the order set, trace, printf, done, and a line whose text
 * has not yet arrived is held back, together with any that follow it. Other tests check GMP
 * conversions in the format, the cut of header and text to 1023 characters each, and
 * Debug::elapsed's subtraction of two timespecs.
 */
#include "velk/debug.h"

#include "support/captureStderr.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <gmock/gmock.h>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using velk::Debug;

// The time-of-day header of a line from this file, up to the level word.
const std::string kHeader = R"(VELK\[\d\d:\d\d:\d\d\]\[tests/velk/debug_test\.cpp:\d+\|)";

// Inside a lambda the recorded function is operator(), which the pattern spells out; the line
// number is left free.
TEST(DebugTest, LineWithoutTimerHasTimeOfDayHeaderAndLevelWord) {
    const std::string out = captureStderr([] { VELK_ERROR("value %i", 42); });
    const std::regex form(
        R"(VELK\[\d\d:\d\d:\d\d\]\[tests/velk/debug_test\.cpp:\d+\|operator\(\)\] error: value 42\n)");
    EXPECT_TRUE(std::regex_match(out, form)) << out;
}

struct LevelCase {
    std::string name;
    // Passed straight to trace, so values outside the named levels can be tried.
    int level;
    std::string word;
};

// Lets gtest print a case by its name instead of its bytes.
std::ostream& operator<<(std::ostream& out, const LevelCase& c) {
    return out << c.name;
}

class DebugLevelTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(DebugLevelTest, HeaderCarriesTheLevelWord) {
    // typeName must give the same word that the header carries, so both are checked for each
    // level.
    EXPECT_EQ(std::string(Debug::obj()->typeName(GetParam().level)), GetParam().word);
    const int level = GetParam().level;
    const std::string out = captureStderr([level] {
        // The order that completes one message: set opens it, trace gives the header, printf the
        // text, and done prints what is complete.
        Debug::obj()->set();
        Debug::obj()->trace(level, "src/velk/somewhere.cpp", 17, "someFunction");
        Debug::obj()->printf("text");
        Debug::obj()->done();
    });
    // The level word is followed by the format's space: an empty word leaves two spaces.
    const std::regex form(R"(VELK\[\d\d:\d\d:\d\d\]\[src/velk/somewhere\.cpp:17\|someFunction\] )"
                          + GetParam().word + " text\n");
    EXPECT_TRUE(std::regex_match(out, form)) << out;
}

// Levels 5 and -1 lie outside the three named ones and get an empty word, which leaves the two
// spaces checked above.
const std::vector<LevelCase> kLevels = {
    {"Debug",                  Debug::DEBUG,   "debug:"  },
    {"Warning",                Debug::WARNING, "warning:"},
    {"Error",                  Debug::ERROR,   "error:"  },
    {"LevelFiveHasNoWord",     5,              ""        },
    {"NegativeLevelHasNoWord", -1,             ""        },
};

INSTANTIATE_TEST_SUITE_P(Table, DebugLevelTest, ::testing::ValuesIn(kLevels),
                         [](const auto& i) { return i.param.name; });

TEST(DebugTest, MacrosReportAtTheirLevels) {
    // Three macros give three lines in call order, each carrying its own level word.
    const std::string out = captureStderr([] {
        VELK_DEBUG("a");
        VELK_WARNING("b");
        VELK_ERROR("c");
    });
    const std::regex form(kHeader + R"(operator\(\)\] debug: a\n)" + kHeader
                          + R"(operator\(\)\] warning: b\n)" + kHeader
                          + R"(operator\(\)\] error: c\n)");
    EXPECT_TRUE(std::regex_match(out, form)) << out;
}

TEST(DebugTest, GmpConversionsFormatDoublesAndIntegers) {
    const std::string out = captureStderr([] {
        const mpf_class x("2.5");
        const mpz_class n("-123456789012345678901234567890");
        // %Ff, %Fg and %Zi take the mpf_t and mpz_t handles, so the format must accept GMP's
        // conversions; the 30-digit integer is beyond any machine integer.
        VELK_DEBUG("x = %Ff, %Fg; n = %Zi", x.get_mpf_t(), x.get_mpf_t(), n.get_mpz_t());
    });
    EXPECT_NE(out.find("] debug: x = 2.500000, 2.5; n = -123456789012345678901234567890\n"),
              std::string::npos)
        << out;
}

// Reports a warning and returns 7; it is called only as the argument of an outer report.
int innerReport() {
    VELK_WARNING("inner");
    return 7;
}

TEST(DebugTest, MessageEmittedWhileArgumentsAreEvaluatedFollowsTheOuterLine) {
    // The inner warning is written while the outer call's arguments are evaluated, yet the outer
    // line must come out first, with the inner one after it.
    const std::string out = captureStderr([] { VELK_ERROR("outer %i", innerReport()); });
    const std::regex form(kHeader + R"(operator\(\)\] error: outer 7\n)" + kHeader
                          + R"(innerReport\] warning: inner\n)");
    EXPECT_TRUE(std::regex_match(out, form)) << out;
}

TEST(DebugTest, PendingMessagesWaitUntilEveryOneIsComplete) {
    const std::string out = captureStderr([] {
        Debug::obj()->set();
        Debug::obj()->trace(Debug::DEBUG, "f.cpp", 1, "first");
        Debug::obj()->done();  // first has no text yet: nothing is printed
        // This reads and ends the capture open around the lambda, which must be empty;
        // CaptureStderr then opens a new one for the wrapping captureStderr to finish.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        testing::internal::CaptureStderr();
        Debug::obj()->printf("one");
        // Once its text is in, done prints the held line.
        Debug::obj()->done();
    });
    EXPECT_TRUE(
        std::regex_match(out, std::regex(R"(VELK\[.{8}\]\[f\.cpp:1\|first\] debug: one\n)")))
        << out;
}

TEST(DebugTest, DoneWithNoPendingMessageDoesNothing) {
    // done with nothing pending prints nothing.
    EXPECT_EQ(captureStderr([] { Debug::obj()->done(); }), "");
}

TEST(DebugTest, LongMessageIsCutTo1023Characters) {
    const std::string out = captureStderr([] { VELK_ERROR("%s", std::string(5000, 'x').c_str()); });
    // The text starts just past "error: ", which is seven characters long.
    const std::size_t text = out.find("error: ") + 7;
    ASSERT_NE(out.find("error: "), std::string::npos);
    // From there to the end, less the newline, exactly 1023 characters remain of the 5000.
    EXPECT_EQ(out.size() - text - 1, 1023u) << "text without the newline";
    EXPECT_EQ(out.back(), '\n');
}

TEST(DebugTest, LongHeaderIsCutTo1023AndTheJoinedLineStaysWithin2047) {
    // 3000 f's as the file name make the header alone longer than a part may be.
    const std::string longFile(3000, 'f');
    const std::string out = captureStderr([&longFile] {
        Debug::obj()->set();
        Debug::obj()->trace(Debug::ERROR, longFile.c_str(), 1, "g");
        Debug::obj()->printf("%s", std::string(5000, 'y').c_str());
        Debug::obj()->done();
    });
    ASSERT_FALSE(out.empty());
    const std::string line = out.substr(0, out.size() - 1);
    // The header holds no y, so the index of the first y is the header's length after the cut.
    const std::size_t headerLength = line.find('y');
    EXPECT_EQ(headerLength, 1023u);
    EXPECT_EQ(line.size() - headerLength, 1023u);
    // Two parts of at most 1023 characters: the 2047-character line buffer always holds both.
    EXPECT_LE(line.size(), 2047u);
    EXPECT_EQ(out.back(), '\n');
}

struct ElapsedCase {
    std::string name;
    timespec start;
    timespec now;
    // Expected whole seconds.
    long seconds;
    // Expected microseconds: the nanosecond remainder divided by 1000 and truncated.
    long microseconds;
};

std::ostream& operator<<(std::ostream& out, const ElapsedCase& c) {
    return out << c.name;
}

class DebugElapsedTest : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(DebugElapsedTest, GivesWholeSecondsAndTruncatedMicroseconds) {
    // Preset to -1, so an output that is never written fails the check.
    long seconds = -1;
    long microseconds = -1;
    Debug::elapsed(GetParam().start, GetParam().now, seconds, microseconds);
    EXPECT_EQ(seconds, GetParam().seconds);
    EXPECT_EQ(microseconds, GetParam().microseconds);
}

// 500 ns truncates to 0 µs; 102.1 s less 100.9 s borrows a second, giving 1 s and 200000 µs;
// 8.000000000 less 7.000000001 gives 0 s and 999999 µs.
const std::vector<ElapsedCase> kElapsed = {
    {"TwoSecondsAndHalfAMicrosecond", {100, 250000000}, {102, 250000500}, 2, 0     },
    {"EqualNanosecondsNoBorrow",      {100, 999999999}, {105, 999999999}, 5, 0     },
    {"BorrowsOneSecond",              {100, 900000000}, {102, 100000000}, 1, 200000},
    {"Zero",                          {7, 0},           {7, 0},           0, 0     },
    {"JustBelowASecond",              {7, 1},           {8, 0},           0, 999999},
};

INSTANTIATE_TEST_SUITE_P(Table, DebugElapsedTest, ::testing::ValuesIn(kElapsed),
                         [](const auto& i) { return i.param.name; });

// The elapsed-time clock cannot be stopped once started, so it runs in a child process whose
// standard error is matched here.
TEST(DebugTimerDeathTest, LineWithTimerCarriesTheElapsedTime) {
    // Searched rather than matched, since the child may write other text; the line may start the
    // output or follow a newline.
    const auto hasTimedLine = [](const std::string& err) {
        // 000000.dddddd is six digits of whole seconds, zero because the line follows initTimer at
        // once, then six of microseconds.
        const std::regex form(
            R"((^|\n)VELK\[\d\d:\d\d:\d\d\]\[000000\.\d{6}\]\[tests/velk/debug_test\.cpp:\d+\|)"
            R"(TestBody\] warning: timed 3\n)");
        return std::regex_search(err, form);
    };
    EXPECT_EXIT(
        {
            Debug::obj()->initTimer();
            if (!Debug::obj()->timerOn()) {
                // If the timer could not be turned on, the child exits with 1, and the test fails
                // on the exit status rather than on a missing line.
                std::exit(1);
            }
            VELK_WARNING("timed %i", 3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), ::testing::Truly(hasTimedLine));
}

}  // namespace
