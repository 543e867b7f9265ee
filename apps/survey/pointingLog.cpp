#include "survey/pointingLog.h"

#include "solarSystem/calendar.h"
#include "survey/boincRun.h"
#include "survey/fileHandles.h"
#include "survey/inputText.h"
#include "velk/unit.h"

#include <gmp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Size of the line and name buffers: a line or a formatted name holds at most 1023 bytes.
constexpr int kLineBufferSize = 1024;

// How pointingLogLine writes a number field.
struct NumberForm {
    const char* what;  // the field, for reports
    bool sign;         // "%+": a sign always written ("-" alone otherwise)
    int decimals;      // digits after the point; 0: an integer, without a point
    bool aligned;      // right-aligned in 7 characters
};

// Fields 1 to 9 of a log line; field 10 is the telescope's name in brackets.
constexpr NumberForm kNumberFields[] = {
    {"the Julian date",               false, 5,  false},
    {"the time",                      false, 0,  false},
    {"x",                             true,  12, false},
    {"y",                             true,  12, false},
    {"z",                             true,  12, false},
    {"the longitude from opposition", false, 3,  true },
    {"the latitude",                  true,  3,  true },
    {"the angle from opposition",     false, 3,  true },
    {"the Sun distance",              false, 3,  false},
};
constexpr int kNumberFieldCount = sizeof kNumberFields / sizeof kNumberFields[0];
constexpr int kFieldCount = kNumberFieldCount + 1;
constexpr std::size_t kAlignedWidth = 7;

// How a field of a line matches its form.
enum class FieldMatch {
    Whole,  // the field is whole and ends before a blank
    Cut,    // the line ends in the field, or just after it where a blank must follow
    Wrong,  // a character that the form does not have there
};

bool isDigit(const char c) {
    return c >= '0' && c <= '9';
}

// Matches the number field that starts at `from` against its form; `end` is set to where the
// field's value ends (Whole), or to where the match stopped.
// Returned:  FieldMatch  Cut also when the line ends right after a whole field (shapeWhole
//                        then tells that nothing of the field itself is missing)
FieldMatch matchNumber(const std::string& line, const std::size_t from, const NumberForm& form,
                       std::size_t& end, bool& shapeWhole) {
    const std::size_t n = line.size();
    std::size_t p = from;
    shapeWhole = false;
    if (form.aligned) {
        while (p < n && line[p] == ' ') {
            ++p;
        }
    }
    const std::size_t padding = p - from;
    // Padding fills a right-aligned field up to its 7 characters, no further, before a value
    // of at least one character.
    const auto tooWide = [&](std::size_t at) {
        return padding > 0 && (padding >= kAlignedWidth || at - from > kAlignedWidth);
    };
    end = p;
    if (tooWide(p)) {
        return FieldMatch::Wrong;
    }
    if (p == n) {
        return FieldMatch::Cut;
    }
    if (line[p] == '+' || line[p] == '-') {
        if (line[p] == '+' && !form.sign) {
            return FieldMatch::Wrong;
        }
        ++p;
    } else if (form.sign) {
        return FieldMatch::Wrong;
    }
    const std::size_t integer = p;
    while (p < n && isDigit(line[p])) {
        ++p;
    }
    end = p;
    if (tooWide(p)) {
        return FieldMatch::Wrong;
    }
    if (p == n) {
        shapeWhole = form.decimals == 0 && p > integer;
        return FieldMatch::Cut;
    }
    if (p == integer) {
        return FieldMatch::Wrong;
    }
    if (form.decimals > 0) {
        if (line[p] != '.') {
            return FieldMatch::Wrong;
        }
        ++p;
        const std::size_t fraction = p;
        while (p < n && isDigit(line[p])
               && p - fraction < static_cast<std::size_t>(form.decimals)) {
            ++p;
        }
        end = p;
        if (tooWide(p)) {
            return FieldMatch::Wrong;
        }
        if (p == n) {
            shapeWhole = p - fraction == static_cast<std::size_t>(form.decimals);
            return FieldMatch::Cut;
        }
        if (p - fraction < static_cast<std::size_t>(form.decimals)) {
            return FieldMatch::Wrong;
        }
    }
    // A right-aligned value takes at least its 7 characters (padded up to them).
    if (form.aligned && p - from < kAlignedWidth) {
        return FieldMatch::Wrong;
    }
    return line[p] == ' ' ? FieldMatch::Whole : FieldMatch::Wrong;
}

// The word of a line that starts at `from`, blanks before it skipped.
std::string wordAt(const std::string& line, std::size_t from) {
    from = std::min(line.find_first_not_of(' ', from), line.size());
    return line.substr(from, line.find(' ', from) - from);
}

}  // namespace

bool operator<(const TP& a, const TP& b) {
    return a.t < b.t;
}

int openPointingLog(const std::string& obscode, const std::string& name) {
    char logical[kLineBufferSize];
    std::snprintf(logical, sizeof logical, "tp.%s.%s.log", obscode.c_str(), name.c_str());
    const std::string physical = resolveFileName(logical);
    // Not through a symbolic link: the final name must be the log itself. Without O_NONBLOCK
    // the open of a FIFO could wait for a peer; the flag is cleared once the log is a file.
    FileDescriptor log(
        ::open(physical.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    std::string refusal;
    if (!log.valid()) {
        refusal = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
    } else {
        // Nor through a further hard link, nor into anything but a plain file (a device such
        // as /dev/full, a pipe).
        struct stat file;
        if (::fstat(log.get(), &file) != 0) {
            refusal = std::strerror(errno);
        } else if (!S_ISREG(file.st_mode)) {
            refusal = "it is not a plain file";
        } else if (file.st_nlink > 1) {
            refusal = "it has " + std::to_string(file.st_nlink) + " hard links";
        } else {
            const int flags = ::fcntl(log.get(), F_GETFL);
            if (flags < 0 || ::fcntl(log.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
                refusal = std::strerror(errno);
            }
        }
    }
    if (refusal.empty()) {
        return log.release();
    }
    const std::string text = "cannot open file " + physical + " as the pointing log of telescope ["
                             + name + "]: " + refusal;
    reportFailure(text);
    return -1;
}

std::string pointingLogLine(const TP& pointing, const velk::Vector& sun,
                            const velk::Vector& observer, const std::string& telescopeName) {
    const velk::Double& twopi = velk::twopi();
    const velk::Vector& u = pointing.u;
    // ecliptic longitude and latitude of the pointing
    const velk::Double lambda = velk::fmod(twopi + velk::atan2(u.y, u.x), twopi);
    const velk::Double beta = velk::halfpi() - velk::acos(u.z);
    // the anti-solar direction seen from the observer, and its longitude
    const velk::Vector A = (observer - sun).normalized();
    const velk::Double lambdaA = velk::fmod(twopi + velk::atan2(A.y, A.x), twopi);
    const velk::Double deltaLambda = velk::fmod(twopi + lambda - lambdaA, twopi);
    const velk::Double psi = velk::acos(u * A);
    const velk::Double sunDistance_AU =
        velk::FromUnits((sun - observer).length(), velk::Unit::AU, velk::Z(-1));
    const velk::Double& radToDeg = velk::radToDeg();
    const velk::Double julianDate = velkSolarSystem::timeToJulian(pointing.t);

    char line[kLineBufferSize];
    gmp_snprintf(
        line, sizeof line, "%.5Ff %Zi %+.12Ff %+.12Ff %+.12Ff %7.3Ff %+7.3Ff %7.3Ff %.3Ff [%s]",
        julianDate.get_mpf_t(), pointing.t.getZ().get_mpz_t(), u.x.get_mpf_t(), u.y.get_mpf_t(),
        u.z.get_mpf_t(), velk::Double(deltaLambda * radToDeg).get_mpf_t(),
        velk::Double(beta * radToDeg).get_mpf_t(), velk::Double(psi * radToDeg).get_mpf_t(),
        sunDistance_AU.get_mpf_t(), telescopeName.c_str());
    return line;
}

bool readPointingLogLine(const std::string& line, TP& pointing) {
    velk::Z count;
    velk::Double x, y, z;
    const int converted = gmp_sscanf(line.c_str(), "%*Ff %Zi %Ff %Ff %Ff", count.get_mpz_t(),
                                     x.get_mpf_t(), y.get_mpf_t(), z.get_mpf_t());
    if (converted < 4) {
        return false;
    }
    pointing = TP{velk::Vector(x, y, z).normalized(), velk::Time::fromMicroseconds(count)};
    return true;
}

PointingLineForm pointingLineForm(const std::string& line, const std::string& telescopeName) {
    PointingLineForm form;
    if (line.find('\0') != std::string::npos) {
        form.fault = "it holds a NUL byte";
        return form;
    }
    if (line.size() >= static_cast<std::size_t>(kLineBufferSize)) {
        form.fault = "it is longer than " + std::to_string(kLineBufferSize - 1) + " characters";
        return form;
    }
    std::size_t p = 0;
    for (int k = 0; k < kNumberFieldCount; ++k) {
        const NumberForm& field = kNumberFields[k];
        std::size_t end = p;
        bool shapeWhole = false;
        const FieldMatch match = matchNumber(line, p, field, end, shapeWhole);
        const auto named = [&] { return "field " + std::to_string(k + 1) + ", " + field.what; };
        if (match == FieldMatch::Wrong) {
            form.fault = named() + ", is " + shown(wordAt(line, p));
            return form;
        }
        if (match == FieldMatch::Cut) {
            form.cut = true;
            if (line.empty()) {
                form.fault = "it is empty";
            } else if (shapeWhole) {
                form.fault = "it holds " + std::to_string(k + 1) + " of the "
                             + std::to_string(kFieldCount) + " fields";
            } else {
                form.fault = "it ends inside " + named();
            }
            return form;
        }
        if (k == 1) {
            form.timeRead = form.time_US.set_str(line.substr(p, end - p), 10) == 0;
        }
        p = end + 1;
    }
    const std::string name = "[" + telescopeName + "]";
    const std::string rest = line.substr(p);
    if (rest == name) {
        form.whole = true;
    } else if (name.compare(0, rest.size(), rest) == 0) {
        form.cut = true;
        form.fault = rest.empty() ? "it holds " + std::to_string(kNumberFieldCount) + " of the "
                                        + std::to_string(kFieldCount) + " fields"
                                  : "it ends inside field " + std::to_string(kFieldCount)
                                        + ", the telescope's name";
    } else if (rest.compare(0, name.size(), name) == 0) {
        form.fault = "text follows its " + std::to_string(kFieldCount) + " fields";
    } else {
        form.fault = "field " + std::to_string(kFieldCount) + " is " + shown(wordAt(line, p))
                     + ", not the telescope's name " + name;
    }
    return form;
}

PointingLogReplay replayPointingLog(const std::string& content, const velk::Time& t,
                                    const std::string& telescopeName, FileReports& reports) {
    PointingLogReplay replay;
    std::size_t p = 0;
    if (beginsWithByteOrderMark(content)) {
        reports.warning(byteOrderMarkSkipped(reports.fileName()));
        p = 3;
    }
    for (int number = 1; p < content.size(); ++number) {
        const LineSpan span = lineAt(content, p);
        const std::string line = content.substr(p, span.length);
        const PointingLineForm form = pointingLineForm(line, telescopeName);
        if (form.whole) {
            TP pointing;
            readPointingLogLine(line, pointing);
            if (pointing.t > t) {
                break;
            }
            replay.pointings.push_back(pointing);
        } else {
            // The last bytes of the log, without a line end: an append that a kill cut short
            // when they are the start of a line after t (or whose time is cut).
            const bool ended = span.next > p + span.length;
            if (!ended && form.cut && !(form.timeRead && !(form.time_US > t.getZ()))) {
                break;
            }
            reports.error(reports.fileName() + " line " + std::to_string(number) + ": "
                          + shown(line) + " is not a pointing line (" + form.fault + ")");
            if (replay.damagedLines++ == 0) {
                replay.firstDamagedLine = number;
            }
        }
        p = span.next;
    }
    replay.resumeAt = p;
    return replay;
}

bool readPointingLog(int fd, std::string& content) {
    if (::lseek(fd, 0, SEEK_SET) != 0) {
        return false;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = fileSystemCalls().read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
}
