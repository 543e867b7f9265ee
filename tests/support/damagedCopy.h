#ifndef VELK_TESTS_SUPPORT_DAMAGEDCOPY_H
#define VELK_TESTS_SUPPORT_DAMAGEDCOPY_H

// Damaged copies of a file, for the tests of readers that must notice them: one bit flipped
// in the middle, or the file cut in half.

#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>

namespace velkTest {

// The bytes of a file ("" when it cannot be read).
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes bytes to a file, replacing it.
inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The bytes with one bit of the middle byte flipped: inside the compressed data of a gzip
// file of more than a few dozen bytes, away from its header and its trailer.
inline std::string withFlippedBit(const std::string& bytes) {
    std::string copy = bytes;
    if (!copy.empty()) {
        copy[copy.size() / 2] = static_cast<char>(copy[copy.size() / 2] ^ 0x10);
    }
    return copy;
}

// The first half of the bytes.
inline std::string truncatedToHalf(const std::string& bytes) {
    return bytes.substr(0, bytes.size() / 2);
}

}  // namespace velkTest

#endif
