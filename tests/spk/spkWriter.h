#ifndef VELK_TESTS_SPK_SPKWRITER_H
#define VELK_TESTS_SPK_SPKWRITER_H

// A small SPK writer for test fixtures: binary DAF/SPK files in either byte order with
// Chebyshev segments (types 2 and 3) or raw segments of any other type, and the motion they
// encode given as power series, so that a test can evaluate the expected state without any
// Chebyshev arithmetic.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace spktest {

// x(t) = sum over k of a[k] (t - mid)^k, km, for t in TDB seconds past J2000 (degree <= 4).
using PowerSeries = std::vector<double>;

inline double evaluatePower(const PowerSeries& a, const double u) {
    double v = 0.0;
    for (auto k = a.size(); k-- > 0;) {
        v = v * u + a[k];
    }
    return v;
}

inline double evaluatePowerDerivative(const PowerSeries& a, const double u) {
    double v = 0.0;
    for (auto k = a.size(); k-- > 1;) {
        v = v * u + static_cast<double>(k) * a[k];
    }
    return v;
}

// Chebyshev coefficients (nc of them) of a power series over [mid - radius, mid + radius],
// from s^0 = T0, s = T1, s^2 = (T0 + T2)/2, s^3 = (3 T1 + T3)/4, s^4 = (3 T0 + 4 T2 + T4)/8,
// with s = (t - mid) / radius.
inline std::vector<double> chebyshevOf(const PowerSeries& a, const double radius, const int nc) {
    static const double kMonomial[5][5] = {
        {1,     0,    0,   0,    0    },
        {0,     1,    0,   0,    0    },
        {0.5,   0,    0.5, 0,    0    },
        {0,     0.75, 0,   0.25, 0    },
        {0.375, 0,    0.5, 0,    0.125},
    };
    std::vector<double> c(static_cast<std::size_t>(nc), 0.0);
    double scale = 1.0;
    for (std::size_t k = 0; k < a.size() && k < 5; ++k) {
        for (int j = 0; j < nc && j < 5; ++j) {
            c[static_cast<std::size_t>(j)] += a[k] * scale * kMonomial[k][j];
        }
        scale *= radius;
    }
    return c;
}

// One Chebyshev record: its interval and the motion over it.
struct Record {
    double mid_s = 0.0;
    double radius_s = 1.0;
    std::array<PowerSeries, 3> position;  // km
    std::array<PowerSeries, 3> velocity;  // km/s; type 3 only (type 2 derives it)
};

struct Segment {
    std::string name = "fixture";
    int target = 0;
    int centre = 0;
    int frame = 1;  // J2000
    int type = 2;
    double start_s = 0.0;
    double end_s = 0.0;
    double init_s = 0.0;
    double intlen_s = 0.0;
    int nc = 5;  // coefficients per component
    std::vector<Record> records;
    std::vector<double> rawData;  // the data words of a segment of another type
};

struct Options {
    bool bigEndian = false;
    int summariesPerRecord = 25;  // at most 25 for SPK
    // Summary records placed in the file in the reverse order of their chain.
    bool reverseSummaryRecords = false;
    std::string comment;  // text of the comment area (less than 1000 characters)
    std::string internalName = "velk test fixture";
};

// The position and velocity that a segment encodes at t, from its power series.
inline void expectedState(const Segment& s, const double t, std::array<double, 3>& r,
                          std::array<double, 3>& v) {
    long i = static_cast<long>((t - s.init_s) / s.intlen_s);
    if (t - s.init_s < 0) {
        i = 0;
    }
    if (i >= static_cast<long>(s.records.size())) {
        i = static_cast<long>(s.records.size()) - 1;
    }
    const Record& rec = s.records[static_cast<std::size_t>(i)];
    const double u = t - rec.mid_s;
    for (int a = 0; a < 3; ++a) {
        r[a] = evaluatePower(rec.position[a], u);
        v[a] = s.type == 3 ? evaluatePower(rec.velocity[a], u)
                           : evaluatePowerDerivative(rec.position[a], u);
    }
}

class Bytes {
public:
    explicit Bytes(const bool big) : big_(big) {}
    std::vector<unsigned char>& data() { return data_; }

    void ensure(const std::size_t n) {
        if (data_.size() < n) {
            data_.resize(n, 0);
        }
    }
    void putRaw(const std::size_t at, const void* p, const std::size_t n, const bool swap) {
        ensure(at + n);
        const auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            data_[at + i] = b[swap ? n - 1 - i : i];
        }
    }
    void putInt(const std::size_t at, const std::int32_t v) { putRaw(at, &v, 4, swap()); }
    void putDouble(const std::size_t at, const double v) { putRaw(at, &v, 8, swap()); }
    void putText(const std::size_t at, const std::string& s, const std::size_t width) {
        ensure(at + width);
        for (std::size_t i = 0; i < width; ++i) {
            data_[at + i] = i < s.size() ? static_cast<unsigned char>(s[i]) : ' ';
        }
    }

private:
    bool swap() const {
        const std::uint16_t probe = 1;
        unsigned char first = 0;
        std::memcpy(&first, &probe, 1);
        const bool hostLittle = first == 1;
        return big_ == hostLittle;
    }
    bool big_;
    std::vector<unsigned char> data_;
};

// Byte offsets of the parts of a written kernel, for tests that damage one.
struct Layout {
    std::size_t firstSummaryRecord = 0;       // record number
    std::vector<std::size_t> summaryRecords;  // record numbers in chain order
    std::vector<std::size_t> summaryOffsets;  // byte offset of every segment's summary
};

inline std::vector<unsigned char> buildKernel(const std::vector<Segment>& segments,
                                              const Options& o = Options(),
                                              Layout* layout = nullptr) {
    constexpr std::size_t kRecord = 1024;
    Bytes out(o.bigEndian);
    out.ensure(kRecord);

    // Comment area: record 2 when there is a comment.
    std::size_t nextRecord = 2;
    if (!o.comment.empty()) {
        std::string text = o.comment;
        for (char& c : text) {
            if (c == '\n') {
                c = '\0';
            }
        }
        text += '\x04';
        out.ensure(2 * kRecord);
        std::memcpy(out.data().data() + kRecord, text.data(), text.size());
        nextRecord = 3;
    }

    // Data arrays, one after another from the start of nextRecord.
    std::vector<std::pair<std::int32_t, std::int32_t>> addresses;
    std::size_t word = (nextRecord - 1) * 128 + 1;
    for (const Segment& s : segments) {
        const std::size_t begin = word;
        auto put = [&](const double v) {
            out.putDouble((word - 1) * 8, v);
            ++word;
        };
        if (s.type == 2 || s.type == 3) {
            const int components = s.type == 2 ? 3 : 6;
            for (const Record& r : s.records) {
                put(r.mid_s);
                put(r.radius_s);
                for (int a = 0; a < components; ++a) {
                    const PowerSeries& p = a < 3 ? r.position[a] : r.velocity[a - 3];
                    for (const double c : chebyshevOf(p, r.radius_s, s.nc)) {
                        put(c);
                    }
                }
            }
            put(s.init_s);
            put(s.intlen_s);
            put(2.0 + components * s.nc);
            put(static_cast<double>(s.records.size()));
        } else {
            for (const double v : s.rawData) {
                put(v);
            }
        }
        addresses.emplace_back(static_cast<std::int32_t>(begin),
                               static_cast<std::int32_t>(word - 1));
    }
    const std::size_t freeWord = word;
    const std::size_t dataRecords = (word - 1 + 127) / 128;  // records used so far

    // Summary and name records after the data, two records per group.
    const std::size_t perRecord = static_cast<std::size_t>(o.summariesPerRecord);
    const std::size_t groups = segments.empty() ? 1 : (segments.size() + perRecord - 1) / perRecord;
    std::vector<std::size_t> summaryRecord(groups);
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t slot = o.reverseSummaryRecords ? groups - 1 - g : g;
        summaryRecord[g] = dataRecords + 1 + 2 * slot;
    }
    Layout l;
    l.firstSummaryRecord = summaryRecord[0];
    l.summaryRecords = summaryRecord;
    for (std::size_t g = 0; g < groups; ++g) {
        const std::size_t at = (summaryRecord[g] - 1) * kRecord;
        out.ensure(at + 2 * kRecord);
        const std::size_t first = g * perRecord;
        const std::size_t count =
            segments.empty() ? 0 : std::min(perRecord, segments.size() - first);
        out.putDouble(at, g + 1 < groups ? static_cast<double>(summaryRecord[g + 1]) : 0.0);
        out.putDouble(at + 8, g > 0 ? static_cast<double>(summaryRecord[g - 1]) : 0.0);
        out.putDouble(at + 16, static_cast<double>(count));
        for (std::size_t i = 0; i < count; ++i) {
            const Segment& s = segments[first + i];
            const std::size_t sum = at + 24 + i * 40;
            l.summaryOffsets.push_back(sum);
            out.putDouble(sum, s.start_s);
            out.putDouble(sum + 8, s.end_s);
            out.putInt(sum + 16, s.target);
            out.putInt(sum + 20, s.centre);
            out.putInt(sum + 24, s.frame);
            out.putInt(sum + 28, s.type);
            out.putInt(sum + 32, addresses[first + i].first);
            out.putInt(sum + 36, addresses[first + i].second);
            out.putText(at + kRecord + i * 40, s.name, 40);
        }
    }

    // File record.
    std::memcpy(out.data().data(), "DAF/SPK ", 8);
    out.putInt(8, 2);
    out.putInt(12, 6);
    out.putText(16, o.internalName, 60);
    out.putInt(76, static_cast<std::int32_t>(summaryRecord.front()));
    out.putInt(80, static_cast<std::int32_t>(summaryRecord.back()));
    out.putInt(84, static_cast<std::int32_t>(freeWord));
    std::memcpy(out.data().data() + 88, o.bigEndian ? "BIG-IEEE" : "LTL-IEEE", 8);
    static const char kFtp[] = "FTPSTR:\r:\n:\r\n:\r\0:\x81:\x10\xce:ENDFTP";
    std::memcpy(out.data().data() + 699, kFtp, sizeof kFtp - 1);
    if (layout != nullptr) {
        *layout = l;
    }
    return out.data();
}

inline void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace spktest

#endif
