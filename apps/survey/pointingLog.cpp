#include "survey/pointingLog.h"

#include "solarSystem/calendar.h"
#include "survey/boincRun.h"
#include "survey/fileHandles.h"
#include "velk/debug.h"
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

// Reports a failure of a telescope's pointing log and ends the run with it.
[[noreturn]] void failPointingLog(const std::string& text) {
    VELK_ERROR("%s", text.c_str());
    noteFailure(text);
    endRun(1);
}

// The whole content of a descriptor from position 0.
// Returned:  bool  false (errno set) when it cannot be read to its end
bool readAll(int fd, std::string& content) {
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

}  // namespace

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
    VELK_ERROR("%s", text.c_str());
    noteFailure(text);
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

void Telescope::appendPointingLog(const TP& pointing, const velk::Vector& S,
                                  const velk::Vector& O) {
    const std::string line = pointingLogLine(pointing, S, O, name) + "\r\n";
    CriticalSection section;
    if (!tpLogFD.writeAll(line.data(), line.size())) {
        failPointingLog("cannot write the pointing log of telescope [" + name
                        + "]: " + std::strerror(errno));
    }
}

void Telescope::cutPointingLog() {
    const int fd = tpLogFD.get();
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    if (end < 0 || fileSystemCalls().ftruncate(fd, end) != 0) {
        failPointingLog("cannot cut the pointing log of telescope [" + name + "] at byte "
                        + std::to_string(end) + ": " + std::strerror(errno));
    }
}

void Telescope::prepareCheckpoint(const velk::Time&) {
    // What follows the lines of this run was left by an earlier one, whose lines need not end
    // where this run's do: a restart from this checkpoint is not to read them.
    cutPointingLog();
    const int fd = tpLogFD.get();
    // A log on a file system or device without flushing (EINVAL, EROFS) has nothing to flush.
    if (fileSystemCalls().fdatasync(fd) != 0 && errno != EINVAL && errno != EROFS) {
        failPointingLog("cannot flush the pointing log of telescope [" + name
                        + "] to disk: " + std::strerror(errno));
    }
}

void Telescope::readCheckpoint(const velk::Time& t) {
    const int fd = tpLogFD.get();
    // A log read in part would be cut after the part, dropping pointings of the checkpoint.
    std::string content;
    if (!readAll(fd, content)) {
        failPointingLog("cannot read the pointing log of telescope [" + name
                        + "]: " + std::strerror(errno));
    }

    std::size_t p = 0;  // start of the first line not taken
    while (p < content.size()) {
        const std::size_t end = content.find('\n', p);
        const std::size_t next = end == std::string::npos ? content.size() : end + 1;
        const std::string line = content.substr(p, next - p);

        velk::Z count;
        velk::Double x, y, z;
        const int converted = gmp_sscanf(line.c_str(), "%*Ff %Zi %Ff %Ff %Ff", count.get_mpz_t(),
                                         x.get_mpf_t(), y.get_mpf_t(), z.get_mpf_t());
        if (converted < 4) {
            break;
        }
        const velk::Time time = velk::Time::fromMicroseconds(count);
        if (time > t) {
            break;
        }
        tpHistory.push_back(TP{velk::Vector(x, y, z).normalized(), time});
        setLastObservationTime(time);
        p = next;
    }

    // Later lines are written from the first line not taken on. What follows it stays until the
    // run writes over it, cuts the log at its next checkpoint or ends (cutPointingLog): a run
    // that repeats a finished one writes the same lines, and if it fails before its end the log
    // is as it was.
    if (::lseek(fd, static_cast<off_t>(p), SEEK_SET) != static_cast<off_t>(p)) {
        failPointingLog("cannot set the pointing log of telescope [" + name + "] at byte "
                        + std::to_string(p) + ": " + std::strerror(errno));
    }
}
