/*
 * Splits the build's ':'-joined list of data directories into paths, then looks a named file up in
 * them in that order, returning the first regular file found or a message that names every
 * directory searched.
 */
#include "support/testData.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace test_support {

std::vector<std::string> dataDirectories() {
    // VELK_TEST_DATA_DIRS: the directories joined by ':', from the build.
    const std::string joined = VELK_TEST_DATA_DIRS;
    std::vector<std::string> directories;
    std::size_t start = 0;
    // Using <= lets the segment after the last ':' be read; empty segments are skipped, so "a::b:"
    // gives "a" and "b".
    while (start <= joined.size()) {
        const std::size_t end = std::min(joined.find(':', start), joined.size());
        if (end > start) {
            directories.push_back(joined.substr(start, end - start));
        }
        start = end + 1;
    }
    return directories;
}

DataFile dataFile(const std::string& name) {
    DataFile file;
    std::string searched;
    for (const std::string& directory : dataDirectories()) {
        const std::filesystem::path candidate = std::filesystem::path(directory) / name;
        std::error_code error;
        // The error_code overload makes an unreadable directory count as not holding the file
        // instead of throwing.
        if (std::filesystem::is_regular_file(candidate, error)) {
            file.path = candidate.string();
            return file;
        }
        searched += (searched.empty() ? "" : ", ") + directory;
    }
    file.missing =
        "the data file \"" + name + "\" is in none of the data directories (" + searched + ")";
    if (name == "de405.bsp") {
        file.missing += "; scripts/get-kernel puts the DE405 kernel in data/";
    }
    return file;
}

}  // namespace test_support
