// The one way the program opens a file it reads: a regular file, once links are followed,
// within its size bound; anything else refused before a byte of it is read.
#include "survey/inputFile.h"

#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/fileSystemFailures.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

// A UNIX socket bound to a name in the working directory while it lives.
class BoundSocket {
public:
    explicit BoundSocket(const std::string& name) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        name.copy(address.sun_path, sizeof address.sun_path - 1);
        bound_ =
            fd_.valid()
            && ::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    bool bound() const { return bound_; }

private:
    FileDescriptor fd_;
    bool bound_ = false;
};

// Each kind of thing a name may stand for, and what opening it as an input gives. A FIFO and
// the devices would block the run or feed it without end if they were read: the open returns
// at once, and nothing is read.
TEST(InputFileTest, OnlyARegularFileWithinItsBoundIsOpened) {
    ScratchWorkingDirectory scratch;
    writeFile("plain.txt", "0123456789");
    std::filesystem::create_symlink("plain.txt", "link.txt");
    std::filesystem::create_directory("folder");
    ASSERT_EQ(::mkfifo("fifo", 0644), 0);
    std::filesystem::create_symlink("fifo", "link-to-fifo");
    std::filesystem::create_symlink("/dev/zero", "zeros");
    std::filesystem::create_symlink("/dev/urandom", "random");
    std::filesystem::create_symlink("missing.txt", "dangling");
    const BoundSocket socket("socket");
    ASSERT_TRUE(socket.bound());
    struct Case {
        const char* name;
        std::uintmax_t maxBytes;
        const char* refusal;  // nullptr: opened
        bool missing;
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"plain.txt",    kAnySize, nullptr,                                                     false},
        {"plain.txt",    10,       nullptr,                                                     false},
        {"link.txt",     kAnySize, nullptr,                                                     false},
        {"plain.txt",    9,        "plain.txt holds 10 bytes, more than the 9 bytes it may hold", false},
        {"missing.txt",  kAnySize, "cannot open file missing.txt: No such file or directory",   true },
        {"dangling",     kAnySize, "cannot open file dangling: No such file or directory",      true },
        {"folder",       kAnySize, "folder is a directory, not a file",                         false},
        {"fifo",         kAnySize, "fifo is a FIFO, not a file",                                false},
        {"link-to-fifo", kAnySize, "link-to-fifo is a FIFO, not a file",                        false},
        {"zeros",        kAnySize, "zeros is a character device, not a file",                   false},
        {"random",       kAnySize, "random is a character device, not a file",                  false},
        {"socket",       kAnySize, "cannot open file socket: No such device or address",        false},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " within " + std::to_string(c.maxBytes));
        OpenedInput input = openInput(c.name, c.maxBytes);
        EXPECT_EQ(input.file.valid(), c.refusal == nullptr);
        EXPECT_EQ(input.missing, c.missing);
        EXPECT_EQ(input.refusal, c.refusal == nullptr ? "" : c.refusal);
        if (c.refusal == nullptr) {
            EXPECT_EQ(input.size, 10u);
            std::string content;
            EXPECT_EQ(readWhole(input.file, kAnySize, content), 0);
            EXPECT_EQ(content, "0123456789");
        }
    }
}

// A read error is the read's own; a file that holds more than asked for is not read further.
TEST(InputFileTest, ReadWholeGivesTheReadsErrorOrTooLarge) {
    ScratchWorkingDirectory scratch;
    writeFile("plain.txt", std::string(100000, 'x'));
    {
        OpenedInput input = openInput("plain.txt", kAnySize);
        std::string content;
        EXPECT_EQ(readWhole(input.file, 99999, content), EFBIG);
        EXPECT_LE(content.size(), 99999u);
    }
    {
        OpenedInput input = openInput("plain.txt", kAnySize);
        survey_test::InjectedFailures injected;
        injected.calls().read = survey_test::readMeetsAnIOError;
        std::string content;
        EXPECT_EQ(readWhole(input.file, kAnySize, content), EIO);
    }
}

}  // namespace
