#include "survey/replaceFile.h"

#include "survey/boincRun.h"
#include "survey/fileHandles.h"
#include "velk/debug.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reports a failed step at error level and notes it as the reason the run may end with.
void reportFailure(const std::string& text) {
    VELK_ERROR("%s", text.c_str());
    noteFailure(text);
}

}  // namespace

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

bool replaceFile(const std::string& target, const std::string& content) {
    return replaceFile(target, content, target + ".tmp");
}

bool replaceFile(const std::string& target, const std::string& content,
                 const std::string& temporary) {
    FileDescriptor file(openOwnFile(temporary));
    if (!file.valid()) {
        reportFailure("cannot open file " + temporary + ": " + std::strerror(errno));
        return false;
    }
    // Made durable before the rename puts it in place of the previous content.
    bool written =
        file.writeAll(content.data(), content.size()) && fileSystemCalls().fsync(file.get()) == 0;
    int error = errno;
    if (!file.close() && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        reportFailure("cannot write file " + temporary + ": " + std::strerror(error));
        std::remove(temporary.c_str());
        return false;
    }
    // The rename replaces whatever has the target's name, a symbolic link or a further hard
    // link included, and never writes through it.
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        reportFailure("cannot rename file " + temporary + " to " + target + ": "
                      + std::strerror(errno));
        std::remove(temporary.c_str());
        return false;
    }
    syncDirectory(std::filesystem::path(target).parent_path().string());
    return true;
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
