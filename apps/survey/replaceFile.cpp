#include "survey/replaceFile.h"

#include "survey/fileHandles.h"
#include "velk/debug.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

bool replaceFile(const std::string& target, const std::string& content) {
    return replaceFile(target, content, target + ".tmp");
}

bool replaceFile(const std::string& target, const std::string& content,
                 const std::string& temporary) {
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file.valid()) {
        VELK_ERROR("cannot open file %s: %s", temporary.c_str(), std::strerror(errno));
        return false;
    }
    // Made durable before the rename puts it in place of the previous content.
    bool written = file.writeAll(content.data(), content.size()) && ::fsync(file.get()) == 0;
    int error = errno;
    if (!file.close() && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        VELK_ERROR("cannot write file %s: %s", temporary.c_str(), std::strerror(error));
        std::remove(temporary.c_str());
        return false;
    }
    if (std::rename(temporary.c_str(), target.c_str()) != 0) {
        VELK_ERROR("cannot rename file %s to %s: %s", temporary.c_str(), target.c_str(),
                   std::strerror(errno));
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
