#ifndef SURVEY_POINTINGLOG_H
#define SURVEY_POINTINGLOG_H

#include "velk/double.h"
#include "velk/time.h"
#include "velk/vector.h"

#include <cstddef>
#include <string>
#include <vector>

// One chosen telescope pointing.
struct TP {
    velk::Vector u;  // unit pointing direction, ecliptic frame of the ephemeris (ECLIPJ2000)
    velk::Time t;    // time the pointing was taken
};

// Pointings are ordered by their time alone.
bool operator<(const TP& a, const TP& b);

// A telescope's pointing log, logical name "tp.<obscode>.<name>.log": one line per chosen
// pointing, in the order chosen, formatted with
//   "%.5Ff %Zi %+.12Ff %+.12Ff %+.12Ff %7.3Ff %+7.3Ff %7.3Ff %.3Ff [%s]" and ended by "\r\n":
// Julian date; time in microseconds since Julian date -0.5; x, y, z of the unit pointing
// (ecliptic frame); ecliptic longitude from opposition, degrees in [0, 360); ecliptic latitude,
// degrees; angle from opposition, degrees; observer-Sun distance, AU; the telescope's name.
// It is the telescope's restart state for its past pointings: Telescope::appendPointingLog
// writes it, Telescope::readCheckpoint replays it, Telescope::cutPointingLog cuts it after the
// run's last line and Telescope::prepareCheckpoint flushes it to disk (telescope.h); this
// module holds its opening, its line format and the reading back of its lines.

// Opens the pointing log of a telescope (its logical name resolved through the BOINC API) for
// reading and writing from position 0, creating it with permissions 0644 when missing: a
// restart replays the log before writing over it, a fresh start writes over it from its start.
// The open does not wait on a FIFO (O_NONBLOCK, cleared for the log). The log is written in place, line by line,
// so it must be a plain file of its own: a symbolic link in its place (not followed), a file
// with further hard links or anything but a plain file (a device such as /dev/full, a pipe) is
// refused rather than written through, since its content may be another file's or a restart's
// state, which the run must neither overwrite nor drop unasked.
// Given:     obscode, name  the telescope's observatory code and name
// Returned:  int            the descriptor; -1 after "cannot open file <name> as the pointing
//                           log of telescope [<name>]: <reason>" at error level (the system's
//                           reason, "it is a symbolic link", "it is not a plain file" or "it
//                           has <n> hard links"), which is also noted as the reason the run
//                           ends with (the restart point ends it, resumeFromCheckpoint)
int openPointingLog(const std::string& obscode, const std::string& name);

// The log line of a chosen pointing, without its "\r\n", cut at 1023 characters.
// Given:     pointing        unit direction (ecliptic frame) and time of the pointing
//            sun, observer   barycentric positions of the Sun and the observer, length unit,
//                            ecliptic frame
//            telescopeName   the telescope's name
std::string pointingLogLine(const TP& pointing, const velk::Vector& sun,
                            const velk::Vector& observer, const std::string& telescopeName);

// The pointing of a log line, read back with "%*Ff %Zi %Ff %Ff %Ff" (the Julian date skipped;
// the time in microseconds; x, y, z).
// Given:     line      one line of the log, with or without its line end
// Returned:  bool      false when fewer than those 4 values convert (pointing then unchanged)
//            pointing  the unit vector of (x, y, z) (the zero vector stays zero) and the time
bool readPointingLogLine(const std::string& line, TP& pointing);

// How a line of a pointing log stands against the form pointingLogLine gives every line: its 10
// fields, each as its conversion writes it (the decimals it gives, the sign of a "%+"
// conversion, the blanks that right-align a 7-character field), one blank between two fields,
// the last field the telescope's name in brackets, at most 1023 characters and no NUL byte.
struct PointingLineForm {
    bool whole = false;     // the line has that form
    bool cut = false;       // the line is the start of a line of that form, not all of it
    bool timeRead = false;  // field 2, the time, is whole (more of the line follows it)
    velk::Z time_US;        // field 2 when timeRead, microseconds
    std::string fault;      // why the line is not whole, for a report ("it holds 5 of the 10
                            // fields", "field 2, the time, is [abc]", ...); empty when whole
};

// Checks a line of a pointing log (without its line end) against the form of its lines.
// Given:     line           the line
//            telescopeName  the name the log's lines end with
// Returned:  PointingLineForm
PointingLineForm pointingLineForm(const std::string& line, const std::string& telescopeName);

// What the replay of a pointing log up to a checkpoint time finds.
struct PointingLogReplay {
    std::vector<TP> pointings;  // the lines taken, in the order of the log
    std::size_t resumeAt = 0;   // the byte where later lines are written: the start of the
                                // first line not taken, or the end of the log
    int damagedLines = 0;       // the lines refused (each reported)
    int firstDamagedLine = 0;   // the number of the first of them, from 1
};

class FileReports;

// The replay of a pointing log at a restart from a checkpoint time. A UTF-8 byte-order mark at
// its start is skipped with a warning; a line ends at "\n", "\r\n" or a lone "\r", and lines
// are numbered from 1 as an editor counts them. From the start, each line is:
//   - a whole pointing line (pointingLineForm) at or before t: taken (readPointingLogLine);
//   - a whole pointing line after t: the replay ends before it (the log is in time order, so
//     what follows lies after t too and is not read);
//   - the last bytes of the log without a line end, the start of a pointing line whose time is
//     cut or after t: what an append cut short by a kill leaves (every line up to a
//     checkpoint was on disk, whole, before the checkpoint was committed): the replay ends
//     before it;
//   - anything else: damaged, a line that may have been a pointing up to t. It is reported at
//     error level ("<file> line <n>: [<line>] is not a pointing line (<fault>)") and counted;
//     the replay goes on to report the damaged lines up to the first whole line after t.
// Given:     content        the log's bytes
//            t              the checkpoint time
//            telescopeName  the name the log's lines end with
//            reports        the bound of the reports about the log, its name the log's name
// Returned:  PointingLogReplay  damagedLines 0 when the log can be replayed
PointingLogReplay replayPointingLog(const std::string& content, const velk::Time& t,
                                    const std::string& telescopeName, FileReports& reports);

// The whole content of a pointing log, read from its first byte through
// fileSystemCalls().read (interrupted reads are repeated); the descriptor's position is left
// at the end.
// Given:     fd       the log's descriptor
// Returned:  bool     false (errno set) when it cannot be read to its end
//            content  the bytes read (appended)
bool readPointingLog(int fd, std::string& content);

#endif
