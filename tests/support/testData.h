#ifndef TESTS_SUPPORT_TESTDATA_H
#define TESTS_SUPPORT_TESTDATA_H

// Where the tests and the benchmarks find their data files, such as the DE405 kernel
// "de405.bsp" and the observatory-code table "obscode.dat": in an ordered list of data
// directories that the build passes in, the project's own data/ first, then the shared data
// folder beside the checkout when there is one (a faster source of the kernel, and of the
// reference kernel that scripts/make-de405-kernel is checked against).

#include <string>
#include <vector>

namespace test_support {

// A data file looked up by name.
struct DataFile {
    std::string path;     // where the file is; "" when no data directory holds it
    std::string missing;  // when path is "": the file, the directories searched, how to get it
    explicit operator bool() const { return !path.empty(); }
};

// The data directories, in the order they are searched.
// Returned:  std::vector<std::string>  directory paths
std::vector<std::string> dataDirectories();

// A data file, from the first data directory that holds it.
// Given:     name  std::string  file name ("de405.bsp")
// Returned:  DataFile           its path; or, when no data directory holds a regular file of
//                               that name, an empty path and the "missing" text
// Notes:     nothing is reported here: the caller fails or skips with the "missing" text, e.g.
//              const test_support::DataFile kernel = test_support::dataFile("de405.bsp");
//              ASSERT_TRUE(kernel) << kernel.missing;
DataFile dataFile(const std::string& name);

}  // namespace test_support

#endif
