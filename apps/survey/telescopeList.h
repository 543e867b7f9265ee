#ifndef SURVEY_TELESCOPELIST_H
#define SURVEY_TELESCOPELIST_H

#include "survey/telescope.h"

#include <string>

// The telescope list "telescope.conf": one telescope per line, 14 fields separated by white
// space, "%d %d %d %d %Ff %Ff %Ff %Ff %Ff %d %d %d %s %s": mode (1 OppositionTelescope, 2
// SieveTelescope), start_DAY and stop_DAY (days from J2000), randomSeed, limitingMagnitude,
// FOV_DEG, maxZenithDistanceAngle_DEG, minMoonDistanceAngle_DEG, minMoonPhase_DEG,
// recycleTime_DAY, dutyCycle_SEC, dutyCycleMultiplicity, obscode, name.

// Whether a word of "telescope.conf" may become part of a file name: 1 to 64 characters of
// A-Z, a-z, 0-9, "_", "+", "-" and ".", not starting with ".".
bool isSafeFileNameWord(const std::string& word);

// Reads the telescope list "telescope.conf" and appends its telescopes in file order, printing
// each line's settings on standard error.
// Given:     telescopes  the list to append to (normally empty)
//            fileName    physical name of the file
// Returned:  bool        true when the whole file was read
// Notes:     lines that are empty, start with "#" or give fewer than 14 fields are skipped
//            silently; a line of unknown mode is reported ("unknown mode %i"), takes its name
//            and builds nothing. False, with the telescopes read so far left in the list, when
//            the file cannot be opened (no report), a name repeats ("name [%s] used more than
//            once"), a name or observatory code is not a safe file-name word, or a duty-cycle
//            step is zero or negative (each reported at error level with its line).
bool readTelescope(TelescopeList& telescopes, const std::string& fileName);

// Start-up check of every telescope's site, before the first step: each telescope whose
// observatory code cannot place the observer is reported (see hasObservatoryCoordinates), and
// if there is any the run ends through endRun with status 1.
void checkObservatories(const TelescopeList& telescopes);

#endif
