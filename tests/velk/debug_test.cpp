#include "velk/debug.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

std::string capture(void (*emit)()) {
    testing::internal::CaptureStderr();
    emit();
    return testing::internal::GetCapturedStderr();
}

TEST(DebugTest, LineWithoutTimerHasTimeOfDayHeaderAndLevelWord) {
    const std::string out = capture([] { VELK_ERROR("value %i", 42); });
    const std::regex form(
        R"(VELK\[\d\d:\d\d:\d\d\]\[tests/velk/debug_test\.cpp:\d+\|operator\(\)\] error: value 42\n)");
    EXPECT_TRUE(std::regex_match(out, form)) << out;
}

}  // namespace
