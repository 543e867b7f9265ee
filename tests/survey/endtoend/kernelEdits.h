#ifndef TESTS_SURVEY_ENDTOEND_KERNELEDITS_H
#define TESTS_SURVEY_ENDTOEND_KERNELEDITS_H

// Copies of the ephemeris kernel with the records of one body changed: a little (another valid
// kernel), much (damaged data the reader accepts), or only where the survey never reads.
//
// The kernel is a little-endian DAF/SPK file whose segments are all summarised in its first
// summary record (record FWARD, the int32 at byte 76): NEXT, PREV and NSUM as doubles, then per
// segment two doubles (start, end) and six int32 (target, centre, frame, type, first and last
// word of its data, words counted from 1). A Chebyshev segment's data end with INIT, INTLEN,
// RSIZE and N; its N records of RSIZE doubles each hold MID, RADIUS and the coefficients of x,
// y and z in turn.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

namespace survey_test {

inline std::int32_t kernelInt32(const std::string& bytes, std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

inline double kernelDouble(const std::string& bytes, std::size_t at) {
    double v;
    std::memcpy(&v, bytes.data() + at, 8);
    return v;
}

// The kernel bytes with change(record, coefficientCount) applied to every record of the segments
// of target; change gets the record's doubles (MID, RADIUS, then x, y and z coefficients).
inline std::string kernelWithRecordsChanged(std::string bytes, std::int32_t target,
                                            const std::function<void(double*, int)>& change) {
    const std::size_t summaries = (static_cast<std::size_t>(kernelInt32(bytes, 76)) - 1) * 1024;
    const int count = static_cast<int>(kernelDouble(bytes, summaries + 16));
    for (int i = 0; i < count; ++i) {
        const std::size_t summary = summaries + 24 + static_cast<std::size_t>(i) * 40;
        if (kernelInt32(bytes, summary + 16) != target) {
            continue;
        }
        const std::size_t first =
            (static_cast<std::size_t>(kernelInt32(bytes, summary + 32)) - 1) * 8;
        const std::size_t last =
            (static_cast<std::size_t>(kernelInt32(bytes, summary + 36)) - 1) * 8;
        const int recordSize = static_cast<int>(kernelDouble(bytes, last - 8));
        const int records = static_cast<int>(kernelDouble(bytes, last));
        for (int r = 0; r < records; ++r) {
            const std::size_t at = first + static_cast<std::size_t>(r) * recordSize * 8;
            std::string record = bytes.substr(at, static_cast<std::size_t>(recordSize) * 8);
            change(reinterpret_cast<double*>(&record[0]), (recordSize - 2) / 3);
            bytes.replace(at, record.size(), record);
        }
    }
    return bytes;
}

}  // namespace survey_test

#endif
