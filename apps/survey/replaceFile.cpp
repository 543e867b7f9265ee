#include "survey/replaceFile.h"

#include "survey/boincRun.h"
#include "survey/fileHandles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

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
    if (!renameFile(temporary, target)) {
        std::remove(temporary.c_str());
        return false;
    }
    syncDirectory(std::filesystem::path(target).parent_path().string());
    return true;
}

bool renameFile(const std::string& from, const std::string& to) {
    // The rename replaces whatever has the target's name, a symbolic link or a further hard
    // link included, and never writes through it.
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        reportFailure("cannot rename file " + from + " to " + to + ": " + std::strerror(errno));
        return false;
    }
    return true;
}
