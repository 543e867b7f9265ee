/*
 * Opens a file that the program reads and reads an opened file to its end. openInput opens the
 * name first and only then checks it through fstat on the descriptor, so the kind and size it
 * tests belong to the very file that was opened. fileKind names a refused kind for the report.
 * readWhole takes the descriptor that openInput hands over in OpenedInput and bounds the bytes it
 * takes on its own.
 */
#include "survey/inputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The tests run in a fixed order; a mode that matches none of the six kinds yields "not a regular
// file".
const char* fileKind(const unsigned int mode) {
    if (S_ISREG(mode)) {
        return "a regular file";
    }
    if (S_ISDIR(mode)) {
        return "a directory";
    }
    if (S_ISCHR(mode)) {
        return "a character device";
    }
    if (S_ISBLK(mode)) {
        return "a block device";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

OpenedInput openInput(const std::string& path, const std::uintmax_t maxBytes) {
    OpenedInput input;
    // Without O_NONBLOCK the open of a FIFO would wait for a writer that never comes.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!file.valid()) {
        // missing is set only for ENOENT, so a caller can tell an absent file from one that is
        // there but cannot be opened.
        input.missing = errno == ENOENT;
        input.refusal = "cannot open file " + path + ": " + std::strerror(errno);
        return input;
    }
    struct stat status;
    if (::fstat(file.get(), &status) != 0) {
        input.refusal = "cannot open file " + path + ": " + std::strerror(errno);
        return input;
    }
    if (!S_ISREG(status.st_mode)) {
        input.refusal = path + " is " + fileKind(status.st_mode) + ", not a file";
        return input;
    }
    // The size is the one at the open; a file that grows after this check is bounded again by the
    // maxBytes given to readWhole.
    const std::uintmax_t size = static_cast<std::uintmax_t>(status.st_size);
    if (size > maxBytes) {
        input.refusal = path + " holds " + std::to_string(size) + " bytes, more than the "
                        + std::to_string(maxBytes) + " bytes it may hold";
        return input;
    }
    // Reads of a regular file do not depend on the flag; it is cleared all the same, so that the
    // descriptor behaves as one opened plainly.
    const int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        input.refusal = "cannot open file " + path + ": " + std::strerror(errno);
        return input;
    }
    input.size = size;
    // Ownership passes to the returned OpenedInput only here; every refusal above returns with
    // input.file not valid.
    input.file.reset(file.release());
    return input;
}

int readWhole(const FileDescriptor& file, const std::uintmax_t maxBytes, std::string& content) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = fileSystemCalls().read(file.get(), buffer, sizeof buffer);
        // An interrupted read is retried; any other failure returns its errno, and a read of zero
        // bytes is the end of the file.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return errno;
        }
        if (got == 0) {
            return 0;
        }
        // The bytes read are compared with the room left instead of being added to the size, so
        // kAnySize cannot overflow; with maxBytes 100, 90 bytes held and 20 read, 20 > 10 gives
        // EFBIG and content keeps its 90 bytes.
        if (static_cast<std::uintmax_t>(got) > maxBytes - content.size()) {
            return EFBIG;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}
