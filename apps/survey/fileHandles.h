#ifndef SURVEY_FILEHANDLES_H
#define SURVEY_FILEHANDLES_H

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/types.h>
#include <unistd.h>

// The system calls through which the program reads back and writes its restart state and its
// outputs and makes them durable. They are the system's own; a test puts a function of its own in
// place of one of them to make it fail as a disk can (EIO, ENOSPC), one call at a time.
struct FileSystemCalls {
    ssize_t (*read)(int fd, void* data, std::size_t size);
    ssize_t (*write)(int fd, const void* data, std::size_t size);
    int (*fsync)(int fd);
    int (*fdatasync)(int fd);
    int (*ftruncate)(int fd, off_t length);
};

// The calls in use, for the whole process.
FileSystemCalls& fileSystemCalls();

// Owners of the program's open files: each closes its file when it goes out of scope, on every
// path out of that scope.

// Closes a C stream when its holder goes.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
typedef std::unique_ptr<std::FILE, FileCloser> UniqueFile;

// An open POSIX file descriptor; -1 when nothing is held.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    // The descriptor passes to the new holder; the old one holds nothing.
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        reset(other.release());
        return *this;
    }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

    // Takes a new descriptor (-1: none), closing the one held before.
    void reset(int fd) {
        close();
        fd_ = fd;
    }

    // Hands the descriptor over to the caller, who closes it; -1 when nothing was held.
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // Writes all of a buffer at the descriptor's position, retrying interrupted and partial
    // writes.
    // Returned:  bool  false (errno set; EIO for a write that makes no progress, EFBIG beyond
    //                  the file-size limit) on failure
    bool writeAll(const char* data, std::size_t size) const {
        while (size > 0) {
            const ssize_t n = fileSystemCalls().write(fd_, data, size);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                if (n == 0) {
                    errno = EIO;
                }
                return false;
            }
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    // Closes the descriptor now, for a caller that must know whether the close succeeded (a
    // close may report a write that failed late).
    // Returned:  bool  false (errno set) when close fails; true when nothing was held
    bool close() {
        if (fd_ < 0) {
            return true;
        }
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Files the program writes are files of its own: no byte goes through a link in their place to
// another file.

// Opens a file for writing from its first byte, making sure that it is a file of its own:
// whatever has its name and is neither a plain file without further hard links nor a directory
// (a symbolic link, a further hard link, a device, a pipe) is removed first, and a symbolic
// link put there meanwhile is not followed. So no byte goes through the name to another file.
// Given:     path  the file (created with permissions 0644 when missing)
// Returned:  int   the descriptor; -1 with errno set when the file cannot be opened (EISDIR for
//                  a directory) or what has its name cannot be removed
int openOwnFile(const std::string& path);

// Makes sure that whatever has a name is no longer a way to another file: a symbolic link, a
// further hard link of a plain file, a device or a pipe in its place is removed; a plain file
// of its own, a directory or nothing is left as it is. openOwnFile starts with it.
// Given:     path  the name
// Returned:  bool  false (errno set) when what has the name should go and cannot be removed
bool removeUnlessOwnFile(const std::string& path);

// Flushes a directory's entries (the renames made in it) to disk; failures are not reported
// (see replaceFile, replaceFile.h).
// Given:     directory  the directory; "" means the working directory
void syncDirectory(const std::string& directory);

#endif
