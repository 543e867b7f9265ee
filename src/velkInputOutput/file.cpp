#include "velkInputOutput/file.h"

#include "velk/debug.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace velkInputOutput {

File::File() {
    status_.set(closed);
}

File::~File() = default;

void File::setFileName(const std::string& name) {
    close();
    fileName_.set(name);
}

std::size_t skipByteOrderMark(const char* text, const std::size_t size,
                              const std::string& fileName) {
    static const char kMark[] = "\xEF\xBB\xBF";
    const std::size_t length = sizeof kMark - 1;
    if (size < length || std::memcmp(text, kMark, length) != 0) {
        return 0;
    }
    VELK_WARNING("file [%s] begins with a UTF-8 byte-order mark, which is skipped",
                 fileName.c_str());
    return length;
}

CompressedFile::CompressedFile() = default;

CompressedFile::~CompressedFile() {
    close();
}

bool CompressedFile::_open(const char* mode) {
    close();
    readFailed_ = false;
    const std::string name = fileName_.get();
    errno = 0;
    handle_.reset(gzopen(name.c_str(), mode));
    if (handle_) {
        return true;
    }
    const int error = errno;
    VELK_ERROR("cannot open file [%s]: %s", name.c_str(), std::strerror(error));
    return false;
}

bool CompressedFile::openForReading() {
    const bool opened = _open("r");
    if (opened) {
        status_.set(openedForReading);
    }
    return opened;
}

namespace {

// A descriptor closed when its holder goes, unless handed on.
class HeldDescriptor {
public:
    explicit HeldDescriptor(int fd) : fd_(fd) {}
    ~HeldDescriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    HeldDescriptor(const HeldDescriptor&) = delete;
    HeldDescriptor& operator=(const HeldDescriptor&) = delete;

    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

}  // namespace

bool CompressedFile::openDescriptorForReading(const int descriptor) {
    close();
    readFailed_ = false;
    // zlib reads from the position the descriptor has when the stream opens (and rewinds to
    // it), and closes the descriptor it was given: it is given a duplicate at the first byte.
    errno = 0;
    if (::lseek(descriptor, 0, SEEK_SET) == 0) {
        HeldDescriptor duplicate(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
        if (duplicate.get() >= 0) {
            handle_.reset(gzdopen(duplicate.get(), "r"));
        }
        if (handle_) {
            duplicate.release();
            status_.set(openedForReading);
            return true;
        }
    }
    const int error = errno;
    VELK_ERROR("cannot open file [%s]: %s", fileName_.get().c_str(), std::strerror(error));
    return false;
}

bool CompressedFile::openForWriting() {
    const bool opened = _open("w");
    if (opened) {
        status_.set(openedForWriting);
    }
    return opened;
}

bool CompressedFile::openForAppending() {
    const bool opened = _open("a");
    if (opened) {
        status_.set(openedForAppending);
    }
    return opened;
}

int CompressedFile::close() {
    if (status_.get() == closed) {
        return 0;
    }
    // gzclose releases the handle whatever it returns, so the object counts as closed
    // afterwards either way.
    errno = 0;
    const int result = gzclose(handle_.release());
    status_.set(closed);
    // A truncated stream makes the close fail too; that was reported when it was read.
    const bool reportedByRead = readFailed_ && result == Z_BUF_ERROR;
    if (result != Z_OK && !reportedByRead) {
        const int error = errno;
        VELK_ERROR("cannot close file [%s]: %s", fileName_.get().c_str(), std::strerror(error));
    }
    return result == Z_OK ? 0 : -1;
}

bool CompressedFile::streamFailed() {
    int code = Z_OK;
    const char* text = gzerror(handle_.get(), &code);
    if (code == Z_OK) {
        return false;
    }
    if (!readFailed_) {
        readFailed_ = true;
        // zlib's text is "<file name>: <reason>"; the reason alone follows the name here.
        std::string reason = code == Z_ERRNO ? std::strerror(errno) : text;
        const std::string prefix = fileName_.get() + ": ";
        if (reason.compare(0, prefix.size(), prefix) == 0) {
            reason.erase(0, prefix.size());
        }
        if (code == Z_BUF_ERROR) {
            reason += " (the file is truncated)";
        }
        VELK_ERROR("cannot read file [%s]: %s", fileName_.get().c_str(), reason.c_str());
    }
    return true;
}

int CompressedFile::rewind() {
    if (!handle_) {
        return -1;
    }
    return gzrewind(handle_.get());
}

bool CompressedFile::gets(char* buffer, int length) {
    if (!handle_) {
        return false;
    }
    errno = 0;
    const bool line = gzgets(handle_.get(), buffer, length) == buffer;
    // A line cut short by a truncated stream is not handed on.
    return !streamFailed() && line;
}

bool CompressedFile::puts(const char* text) {
    if (!handle_) {
        return false;
    }
    return gzputs(handle_.get(), text) >= 0;
}

namespace {

// size * count as a byte count that zlib can transfer in one call (its lengths are
// unsigned and its results int), or -1 when the product does not fit.
long byteCount(std::size_t size, std::size_t count) {
    if (count != 0 && size > static_cast<std::size_t>(INT_MAX) / count) {
        VELK_ERROR("request of %zu items of %zu bytes is too large", count, size);
        return -1;
    }
    return static_cast<long>(size * count);
}

}  // namespace

int CompressedFile::read(void* buffer, std::size_t size, std::size_t count) {
    if (!handle_) {
        return -1;
    }
    const long bytes = byteCount(size, count);
    if (bytes < 0) {
        return -1;
    }
    errno = 0;
    const int got = gzread(handle_.get(), buffer, static_cast<unsigned>(bytes));
    if (got < bytes) {
        streamFailed();
    }
    return got;
}

int CompressedFile::write(const void* buffer, std::size_t size, std::size_t count) {
    if (!handle_) {
        return -1;
    }
    const long bytes = byteCount(size, count);
    if (bytes < 0) {
        return -1;
    }
    return gzwrite(handle_.get(), buffer, static_cast<unsigned>(bytes));
}

long CompressedFile::seek(long offset, int whence) {
    if (!handle_) {
        return -1;
    }
    return static_cast<long>(gzseek(handle_.get(), offset, whence));
}

int CompressedFile::flush() {
    if (!handle_) {
        return Z_STREAM_ERROR;
    }
    return gzflush(handle_.get(), Z_FULL_FLUSH);
}

}  // namespace velkInputOutput
