#include "survey/pointingLog.h"

#include "solarSystem/calendar.h"
#include "survey/boincRun.h"
#include "survey/fileHandles.h"
#include "velk/unit.h"

#include <gmp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Size of the line and name buffers: a line or a formatted name holds at most 1023 bytes.
constexpr int kLineBufferSize = 1024;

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
