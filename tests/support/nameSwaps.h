#ifndef TESTS_SUPPORT_NAMESWAPS_H
#define TESTS_SUPPORT_NAMESWAPS_H

// What may take a file's name while a reader holds the file open on a descriptor: another
// file, a FIFO (which an open of the name would wait on for ever), a link to /dev/zero (which
// a read of the name would never finish), or nothing at all. A reader of the descriptor must
// read the file it holds in every case.

#include "support/text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace test_support {

struct NameSwap {
    std::string name;
    std::function<void(const std::string& path)> swap;  // gives path's name to the other thing
};

// The four swaps; the other file holds otherContent.
inline std::vector<NameSwap> nameSwaps(const std::string& otherContent) {
    return {
        {"OtherFile",
         [otherContent](const std::string& path) {
             writeFile(path + ".new", otherContent);
             ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
         }                                                                                        },
        {"Fifo",
         [](const std::string& path) {
             ASSERT_EQ(std::remove(path.c_str()), 0);
             ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
         }                                                                                        },
        {"LinkToDevZero",
         [](const std::string& path) {
             ASSERT_EQ(std::remove(path.c_str()), 0);
             ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0);
         }                                                                                        },
        {"Removed",       [](const std::string& path) { ASSERT_EQ(std::remove(path.c_str()), 0); }},
    };
}

}  // namespace test_support

#endif
