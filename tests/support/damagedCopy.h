#ifndef TESTS_SUPPORT_DAMAGEDCOPY_H
#define TESTS_SUPPORT_DAMAGEDCOPY_H

// Damaged copies of a file, for the tests of readers that must notice them: one bit flipped
// in the middle, or the file cut in half.

#include <zlib.h>

#include <cstddef>
#include <string>

namespace test_support {

// The bytes in the gzip format (one deflate stream with a gzip header and trailer, best
// compression); "" when zlib fails.
inline std::string gzipBytes(const std::string& bytes) {
    z_stream stream{};
    // 15 window bits plus 16: a gzip wrapper rather than a zlib one.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY)
        != Z_OK) {
        return "";
    }
    std::string packed(deflateBound(&stream, bytes.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(packed.data());
    stream.avail_out = static_cast<uInt>(packed.size());
    const bool finished = deflate(&stream, Z_FINISH) == Z_STREAM_END;
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return finished ? packed : "";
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

}  // namespace test_support

#endif
