#ifndef TESTS_SUPPORT_SCRATCHDIRECTORY_H
#define TESTS_SUPPORT_SCRATCHDIRECTORY_H

#include "support/text.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace test_support {

// A fresh directory of its own under $TMPDIR (or /tmp), removed with everything in it when the
// object goes. Tests of one binary run in parallel processes; each takes its own.
class ScratchDirectory {
public:
    ScratchDirectory() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/velk-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~ScratchDirectory() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The path of a file in the directory.
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// A scratch directory that is the working directory while the object lives, for code that
// writes its files under plain names in the working directory.
class ScratchWorkingDirectory : public ScratchDirectory {
public:
    ScratchWorkingDirectory() : previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(path());
    }
    ~ScratchWorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(previous_, ignored);
    }

private:
    std::filesystem::path previous_;
};

// A file holding the given text, in a scratch directory of its own.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& text, const std::string& name = "scratch")
        : path_(directory_.file(name)) {
        writeFile(path_, text);
    }

    const std::string& path() const { return path_; }

private:
    ScratchDirectory directory_;
    std::string path_;
};

}  // namespace test_support

#endif
