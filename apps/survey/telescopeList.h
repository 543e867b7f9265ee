#ifndef SURVEY_TELESCOPELIST_H
#define SURVEY_TELESCOPELIST_H

#include "survey/telescope.h"

#include <string>
#include <vector>

// The telescope list "telescope.conf": one telescope per line, 14 fields separated by blanks:
//   1 mode                        1 OppositionTelescope, 2 SieveTelescope
//   2 start_DAY, 3 stop_DAY       the observing window, whole days from J2000
//   4 randomSeed                  seed of the telescope's generator
//   5 limitingMagnitude           mag
//   6 FOV_DEG                     full width of the field of view, degrees
//   7 maxZenithDistanceAngle_DEG  degrees
//   8 minMoonDistanceAngle_DEG    degrees
//   9 minMoonPhase_DEG            degrees
//  10 recycleTime_DAY             days
//  11 dutyCycle_SEC               seconds
//  12 dutyCycleMultiplicity       count
//  13 obscode                     observatory code
//  14 name                        the telescope's unique name
// Lines that are blank or whose first character other than a blank is "#" are skipped (a
// comment line may be of any length); text after the fourteenth field is ignored, with a
// warning unless it is such a comment.

// The settings of one line of "telescope.conf", each within its range.
struct TelescopeSettings {
    int line = 0;  // the line of the file
    int mode = 0;
    int start_DAY = 0;
    int stop_DAY = 0;
    int randomSeed = 0;
    velk::Double limitingMagnitude;
    velk::Double FOV_DEG;
    velk::Double maxZenithDistanceAngle_DEG;
    velk::Double minMoonDistanceAngle_DEG;
    velk::Double minMoonPhase_DEG;
    int recycleTime_DAY = 0;
    int dutyCycle_SEC = 0;
    int dutyCycleMultiplicity = 0;
    std::string obscode;
    std::string name;
};

// Reads and checks the whole of "telescope.conf". Every line that is not blank or a comment
// must hold at least 14 fields, each well formed and in range:
//   mode 1 or 2; start_DAY, stop_DAY, randomSeed, recycleTime_DAY, dutyCycle_SEC and
//   dutyCycleMultiplicity integers within the range of int; the five angles and the magnitude
//   decimal numbers; start_DAY not after stop_DAY; 0 < FOV_DEG < 180;
//   maxZenithDistanceAngle_DEG in [0, 90]; minMoonDistanceAngle_DEG >= 0; minMoonPhase_DEG in
//   [0, 180]; recycleTime_DAY >= 0; dutyCycle_SEC > 0 and dutyCycleMultiplicity > 0; obscode
//   and name safe file-name words (isSafeFileNameWord); no name used twice ("name [%s] used
//   more than once"). A telescope whose window ends before J2000 (stop_DAY < 0) never
//   observes: it is left out of the list with a warning, its name still taken (it has its
//   pointing log all the same, readTelescope). The file must hold at least one telescope that
//   is not left out, and one whose window ends after J2000 (stop_DAY > 0): the run ends before
//   the latest stop, so windows that all end at J2000 give it no step. (A window ending at
//   J2000 beside one that goes on is simulated at J2000.)
// Given:     fileName  physical name of the file (a regular file of at most 16 MB, openInput)
// Returned:  bool      true when the file can be used; settings then holds its telescopes in
//                      file order, and leftOut those left out, in file order
// Notes:     every fault is reported at error level, naming the file, the line and the field
//            ("<file> line <n>, field <k> (<name>): ..."); a file that cannot be opened or is
//            refused, a line with a NUL byte or longer than 1023 characters (not a comment),
//            and a file without a telescope are reported too. Text after the 14 fields and a
//            telescope left out are reported at warning level. At most kMaxReportsPerFile
//            lines are written about the file. Nothing is created or opened for writing.
bool readTelescopeSettings(const std::string& fileName, std::vector<TelescopeSettings>& settings,
                           std::vector<TelescopeSettings>& leftOut);

// Reads the telescope list (readTelescopeSettings) and appends its telescopes in file order,
// printing each one's settings on standard error.
// Given:     telescopes  the list to append to (normally empty)
//            fileName    physical name of the file
// Returned:  bool        true when the file can be used; false (reported) leaves the lists
//                        unchanged
//            leftOut     when given, the telescopes left out are appended to it, in file
//                        order (their settings not printed): a run has the pointing log of
//                        every telescope line, as a BOINC work unit lists them, and theirs
//                        stay empty (finishRestartState, restart.h)
// Notes:     the telescopes' pointing logs are not opened (openPointingLogs).
bool readTelescope(TelescopeList& telescopes, const std::string& fileName,
                   TelescopeList* leftOut = nullptr);

// Opens the pointing log of every telescope (Telescope::openPointingLog): the first files a
// run creates or changes, so the start-up calls it once every input has been checked.
void openPointingLogs(const TelescopeList& telescopes);

// Start-up check of every telescope's site, before the first step: each telescope whose
// observatory code cannot place the observer is reported (Telescope::siteFault), the reports
// bounded as those about one file (FileReports, "obscode.dat").
// Returned:  bool  true when every site can be used
bool checkObservatories(const TelescopeList& telescopes);

#endif
