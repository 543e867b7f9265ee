// The durable replacement of a file that a restart depends on (the final tables, the checkpoint
// time, the per-NEO logs, the generator states): the file holds its previous content or the
// whole new one, and every failure is reported once, in one form, leaving no temporary file
// and no open descriptor behind. The rename of restart state into place reports its failures
// in the same form.
#include "survey/replaceFile.h"

#include "support/captureStderr.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/fileSystemFailures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <linux/capability.h>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using test_support::captureStderr;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

namespace fs = std::filesystem;

// The number of descriptors the process holds open.
int openDescriptors() {
    int n = 0;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}

bool existsOrDangles(const std::string& path) {
    return fs::exists(fs::symlink_status(path));
}

// "outside.txt" holding "keep\n", and a link of the given name to it.
void symbolicLinkToOutside(const char* name) {
    writeFile("outside.txt", "keep\n");
    fs::create_symlink("outside.txt", name);
}

void hardLinkToOutside(const char* name) {
    writeFile("outside.txt", "keep\n");
    fs::create_hard_link("outside.txt", name);
}

struct ReplaceCase {
    const char* name;
    const char* target;
    const char* temporary;  // nullptr: the default, target + ".tmp"
    std::function<void()> prepare;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplaceFileWrites : public ::testing::TestWithParam<ReplaceCase> {};

TEST_P(ReplaceFileWrites, TheWholeContentAndLeavesNoTemporary) {
    const ReplaceCase& c = GetParam();
    ScratchWorkingDirectory scratch;
    c.prepare();
    const std::string temporary = c.temporary ? c.temporary : std::string(c.target) + ".tmp";
    const std::string content = std::string("first line\r\n") + std::string(100000, 'x') + "\r\n";
    bool replaced = false;
    const std::string err = captureStderr([&] {
        replaced = c.temporary ? replaceFile(c.target, content, c.temporary)
                               : replaceFile(c.target, content);
    });
    EXPECT_TRUE(replaced);
    EXPECT_EQ(err, "");
    EXPECT_EQ(readFile(c.target), content);
    EXPECT_FALSE(existsOrDangles(temporary));
    // the target is a file of its own now, and nothing was written through a link
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(c.target)));
    EXPECT_EQ(fs::hard_link_count(c.target), 1u);
    if (fs::exists("outside.txt")) {
        EXPECT_EQ(readFile("outside.txt"), "keep\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReplaceFileTest, ReplaceFileWrites,
    ::testing::Values(ReplaceCase{"CreatesAMissingFile", "table.dat", nullptr, [] {}},
                      ReplaceCase{"ReplacesALongerFileWhole", "table.dat", nullptr,
                                  [] { writeFile("table.dat", std::string(300000, 'o')); }},
                      ReplaceCase{"OverwritesATemporaryLeftByACrash", "table.dat", nullptr,
                                  [] { writeFile("table.dat.tmp", "partial"); }},
                      ReplaceCase{"InAnotherDirectory", "sub/table.dat", nullptr,
                                  [] { fs::create_directory("sub"); }},
                      ReplaceCase{"ThroughAGivenTemporary", "state.bin.250", "state.bin.tmp",
                                  [] {}},
                      // links in the target's place are replaced, what they lead to is kept
                      ReplaceCase{"ReplacesASymbolicLinkNotItsTarget", "table.dat", nullptr,
                                  [] { symbolicLinkToOutside("table.dat"); }},
                      ReplaceCase{"ReplacesAHardLinkNotItsOtherName", "table.dat", nullptr,
                                  [] { hardLinkToOutside("table.dat"); }},
                      // and so is whatever takes the temporary's name
                      ReplaceCase{"TemporaryIsASymbolicLink", "table.dat", nullptr,
                                  [] { symbolicLinkToOutside("table.dat.tmp"); }},
                      ReplaceCase{"TemporaryIsAHardLink", "table.dat", nullptr,
                                  [] { hardLinkToOutside("table.dat.tmp"); }},
                      ReplaceCase{"TemporaryIsAPipe", "table.dat", nullptr,
                                  [] { ASSERT_EQ(::mkfifo("table.dat.tmp", 0644), 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A replacement that fails at one of its steps: the report names the step, the file and the
// system's reason; the target keeps its previous content.
struct FailureCase {
    const char* name;
    std::function<void()> prepare;
    const char* report;
    bool temporaryRemains;  // its name is taken by something the helper must not remove
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class ReplaceFileFails : public ::testing::TestWithParam<FailureCase> {};

TEST_P(ReplaceFileFails, ReportsOnceAndLeavesThePreviousFile) {
    const FailureCase& c = GetParam();
    ScratchWorkingDirectory scratch;
    const survey_test::InjectedFailures injected;
    c.prepare();
    const bool targetWasAFile = fs::is_regular_file("table.dat");
    const std::string previous = targetWasAFile ? readFile("table.dat") : "";
    const int descriptors = openDescriptors();
    bool replaced = true;
    const std::string err =
        captureStderr([&] { replaced = replaceFile("table.dat", "new table\r\n"); });
    EXPECT_FALSE(replaced);
    EXPECT_EQ(countOf(err, c.report), 1) << err;
    EXPECT_EQ(countOf(err, "error: "), 1) << err;
    EXPECT_EQ(openDescriptors(), descriptors);
    if (targetWasAFile) {
        EXPECT_EQ(readFile("table.dat"), previous);
    } else {
        EXPECT_TRUE(fs::is_directory("table.dat"));
    }
    EXPECT_EQ(existsOrDangles("table.dat.tmp"), c.temporaryRemains);
}

INSTANTIATE_TEST_SUITE_P(
    ReplaceFileTest, ReplaceFileFails,
    ::testing::Values(
        FailureCase{"TemporaryCannotBeOpened",
                    [] {
                        writeFile("table.dat", "old\r\n");
                        fs::create_directories("table.dat.tmp/occupied");
                    },
                    "error: cannot open file table.dat.tmp: Is a directory", true},
        // a full disk, the file-size limit and a disk that fails: the write or the flush fails
        FailureCase{"WriteFindsTheDiskFull",
                    [] {
                        writeFile("table.dat", "old\r\n");
                        fileSystemCalls().write = survey_test::writeFindsTheDiskFull;
                    },
                    "error: cannot write file table.dat.tmp: No space left on device", false},
        FailureCase{"WriteBeyondTheFileSizeLimit",
                    [] {
                        writeFile("table.dat", "old\r\n");
                        fileSystemCalls().write = survey_test::writeBeyondTheSizeLimit;
                    },
                    "error: cannot write file table.dat.tmp: File too large", false},
        FailureCase{"FlushMeetsAnIOError",
                    [] {
                        writeFile("table.dat", "old\r\n");
                        fileSystemCalls().fsync = survey_test::syncMeetsAnIOError;
                    },
                    "error: cannot write file table.dat.tmp: Input/output error", false},
        FailureCase{"DirectoryInTheTargetsPlace",
                    [] { fs::create_directories("table.dat/occupied"); },
                    "error: cannot rename file table.dat.tmp to table.dat: Is a directory", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReplaceFileTest, MissingDirectoryIsReported) {
    ScratchWorkingDirectory scratch;
    bool replaced = true;
    const std::string err = captureStderr([&] { replaced = replaceFile("missing/t.dat", "x"); });
    EXPECT_FALSE(replaced);
    EXPECT_EQ(countOf(err, "error: cannot open file missing/t.dat.tmp: No such file or directory"),
              1)
        << err;
}

// While it lives, this thread meets file permissions as any user does: a process running as
// root loses the capability to override them (CAP_DAC_OVERRIDE) from its effective set, and
// gets it back afterwards (it stays in the permitted set). Nothing changes for other users.
class PermissionsEnforced {
public:
    PermissionsEnforced() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
        changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~PermissionsEnforced() {
        if (changed_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }
    PermissionsEnforced(const PermissionsEnforced&) = delete;
    PermissionsEnforced& operator=(const PermissionsEnforced&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2] = {};
    bool changed_ = false;
};

TEST(ReplaceFileTest, UnwritableDirectoryIsReportedAndKeepsTheFile) {
    ScratchWorkingDirectory scratch;
    fs::create_directory("locked");
    writeFile("locked/table.dat", "old\r\n");
    fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec);
    bool replaced = true;
    bool lockedOut = true;
    std::string err;
    {
        const PermissionsEnforced enforced;
        lockedOut = ::faccessat(AT_FDCWD, "locked", W_OK, AT_EACCESS) != 0;
        if (lockedOut) {
            err = captureStderr([&] { replaced = replaceFile("locked/table.dat", "new\r\n"); });
        }
    }
    fs::permissions("locked", fs::perms::owner_all);
    if (!lockedOut) {
        GTEST_SKIP() << "this process writes into a directory without write permission even "
                        "without the capability to override permissions, so no directory here "
                        "is unwritable to it";
    }
    EXPECT_FALSE(replaced);
    EXPECT_EQ(countOf(err, "error: cannot open file locked/table.dat.tmp: Permission denied"), 1)
        << err;
    EXPECT_EQ(readFile("locked/table.dat"), "old\r\n");
}

// --- renameFile ------------------------------------------------------------------------------

// Whatever has the new name is replaced by the file, a link included, and what a link leads to
// is kept.
struct RenameCase {
    const char* name;
    std::function<void()> prepare;  // puts something in the place of "state.bin", or nothing
};

void PrintTo(const RenameCase& c, std::ostream* os) {
    *os << c.name;
}

class RenameFilePuts : public ::testing::TestWithParam<RenameCase> {};

TEST_P(RenameFilePuts, TheFileInPlaceOfWhateverHadTheName) {
    const RenameCase& c = GetParam();
    ScratchWorkingDirectory scratch;
    c.prepare();
    writeFile("state.bin.250", "state of 250");
    bool renamed = false;
    const std::string err =
        captureStderr([&] { renamed = renameFile("state.bin.250", "state.bin"); });
    EXPECT_TRUE(renamed);
    EXPECT_EQ(err, "");
    EXPECT_FALSE(existsOrDangles("state.bin.250"));
    EXPECT_FALSE(fs::is_symlink("state.bin"));
    EXPECT_EQ(readFile("state.bin"), "state of 250");
    if (fs::exists("outside.txt")) {
        EXPECT_EQ(readFile("outside.txt"), "keep\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    RenameFileTest, RenameFilePuts,
    ::testing::Values(RenameCase{"NothingHadTheName", [] {}},
                      RenameCase{"APlainFile", [] { writeFile("state.bin", "previous state"); }},
                      RenameCase{"ASymbolicLink", [] { symbolicLinkToOutside("state.bin"); }},
                      RenameCase{"AHardLink", [] { hardLinkToOutside("state.bin"); }},
                      RenameCase{"ADanglingSymbolicLink",
                                 [] { fs::create_symlink("nowhere", "state.bin"); }}),
    [](const auto& info) { return std::string(info.param.name); });

// A rename that cannot be made is reported once, in the form of replaceFile's rename step, and
// leaves both names as they were.
TEST(RenameFileTest, AFileInTheWayOfADirectoryIsReportedOnceAndChangesNothing) {
    ScratchWorkingDirectory scratch;
    writeFile("state.bin.250", "state of 250");
    fs::create_directories("state.bin/occupied");
    bool renamed = true;
    const std::string err =
        captureStderr([&] { renamed = renameFile("state.bin.250", "state.bin"); });
    EXPECT_FALSE(renamed);
    EXPECT_EQ(countOf(err, "error: cannot rename file state.bin.250 to state.bin: Is a directory"),
              1)
        << err;
    EXPECT_EQ(countOf(err, "error: "), 1) << err;
    EXPECT_EQ(readFile("state.bin.250"), "state of 250");
    EXPECT_TRUE(fs::is_directory("state.bin/occupied"));
}

TEST(RenameFileTest, AMissingFileIsReportedOnceAndChangesNothing) {
    ScratchWorkingDirectory scratch;
    writeFile("state.bin", "previous state");
    bool renamed = true;
    const std::string err =
        captureStderr([&] { renamed = renameFile("state.bin.250", "state.bin"); });
    EXPECT_FALSE(renamed);
    EXPECT_EQ(countOf(err,
                      "error: cannot rename file state.bin.250 to state.bin: No such file or "
                      "directory"),
              1)
        << err;
    EXPECT_EQ(countOf(err, "error: "), 1) << err;
    EXPECT_EQ(readFile("state.bin"), "previous state");
}

}  // namespace
