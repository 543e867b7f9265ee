// A failure that the run cannot go on from: reported, its reason noted, the run ended with
// status 1, in that order. Each case runs as a death test.
#include "survey/boincRun.h"

#include "support/scratchDirectory.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

namespace {

using test_support::ScratchWorkingDirectory;

struct FailureCase {
    const char* name;
    std::function<void()> fail;  // ends the run
    const char* expected;        // what standard error shows, a regular expression
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class EndRunOnFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(EndRunOnFailure, ReportsNotesTheReasonAndEndsWithStatusOne) {
    const FailureCase& c = GetParam();
    ScratchWorkingDirectory scratch;
    EXPECT_EXIT(c.fail(), ::testing::ExitedWithCode(1), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    EndRunOnFailureTest, EndRunOnFailure,
    ::testing::Values(
        FailureCase{
            "TheReportIsTheReason",
            [] { endRunOnFailure("cannot cut the pointing log of telescope T at byte 12: EIO"); },
            "error: cannot cut the pointing log of telescope T at byte 12: EIO\n"
            "[^\n]*error: the run ends with exit status 1: cannot cut the pointing log "
            "of telescope T at byte 12: EIO\n"},
        FailureCase{"AShorterReason",
                    [] {
                        endRunOnFailure(
                            "checkpoint.dat is of other inputs; start afresh, as follows",
                            "checkpoint.dat is of other inputs");
                    },
                    "error: checkpoint.dat is of other inputs; start afresh, as follows\n"
                    "[^\n]*error: the run ends with exit status 1: checkpoint.dat is of other "
                    "inputs\n"},
        // a failure reported where the run may go on, and then ended by its caller
        FailureCase{"ReportedThenEnded",
                    [] {
                        reportFailure("cannot write file T.tmp: ENOSPC");
                        endRun(1);
                    },
                    "error: cannot write file T.tmp: ENOSPC\n"
                    "[^\n]*error: the run ends with exit status 1: cannot write file T.tmp: "
                    "ENOSPC\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
