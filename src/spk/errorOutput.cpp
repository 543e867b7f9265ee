#include "spk/errorOutput.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace velkSPK {

namespace {

std::string& errorFileName() {
    static std::string name;
    return name;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void writeReport(std::FILE* out, const char* kind, const std::string& text) {
    std::fprintf(out,
                 "================================================================\n"
                 "SPK reader error: %s\n"
                 "%s\n"
                 "The process ends here.\n"
                 "================================================================\n",
                 kind, text.c_str());
    std::fflush(out);
}

}  // namespace

void setErrorOutput(const std::string& fileName) {
    errorFileName() = fileName;
}

const std::string& errorOutput() {
    return errorFileName();
}

void fail(const char* kind, const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    const std::string text(buffer);

    bool written = false;
    if (!errorFileName().empty()) {
        const FilePtr file(std::fopen(errorFileName().c_str(), "a"));
        if (file) {
            writeReport(file.get(), kind, text);
            written = std::ferror(file.get()) == 0;
        }
    }
    if (written) {
        // Standard error is where the run's own diagnostics go: it says why the process ends.
        std::fprintf(stderr, "SPK reader error: %s; the report is in %s. The process ends here.\n",
                     kind, errorFileName().c_str());
    } else {
        writeReport(stderr, kind, text);
    }
    std::fflush(nullptr);
    // _Exit: the state of the caller is unusable; exit handlers and static destructors of a
    // half-finished query must not run.
    std::_Exit(kErrorExitStatus);
}

}  // namespace velkSPK
