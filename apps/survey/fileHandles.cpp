#include "survey/fileHandles.h"

#include <fcntl.h>
#include <sys/stat.h>

FileSystemCalls& fileSystemCalls() {
    static FileSystemCalls calls = {&::read, &::write, &::fsync, &::fdatasync, &::ftruncate};
    return calls;
}

bool removeUnlessOwnFile(const std::string& path) {
    struct stat entry;
    return !(::lstat(path.c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode)
             && (!S_ISREG(entry.st_mode) || entry.st_nlink > 1) && ::unlink(path.c_str()) != 0);
}

int openOwnFile(const std::string& path) {
    if (!removeUnlessOwnFile(path)) {
        return -1;
    }
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

void syncDirectory(const std::string& directory) {
    // File systems that cannot sync a directory (EINVAL) keep their own order; a failure only
    // weakens the guarantee against a power loss, not against a crash of the process.
    const FileDescriptor entries(
        ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entries.valid()) {
        ::fsync(entries.get());
    }
}
