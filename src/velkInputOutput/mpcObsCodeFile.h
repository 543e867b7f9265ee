#ifndef VELKINPUTOUTPUT_MPCOBSCODEFILE_H
#define VELKINPUTOUTPUT_MPCOBSCODEFILE_H

#include "solarSystem/observatory.h"
#include "velkInputOutput/file.h"

#include <list>
#include <map>
#include <string>

namespace velkInputOutput {

// The observatory-code table read from the Minor Planet Center's list "obscode.dat".
struct MPCObsCodeData {
    // Observatories by their three-character code.
    std::map<std::string, velkSolarSystem::Observatory> observatories;
    // The code of every stored line, in file order (a repeated code is listed again).
    std::list<std::string> codes;
};

// Reader of the observatory-code list, plain or gzip-compressed, in fixed columns (counted
// from 0, half-open): code [0,3), a white-space character at 3, east longitude in degrees
// [4,13), rho cos(phi') [13,21) and rho sin(phi') [21,30) in Earth radii, name [30,end).
// Coordinates may be blank. A line ends at a line feed, a carriage return, or the two in that
// order; a UTF-8 byte-order mark that begins the file is skipped, with one warning line naming
// the file. Use: setFileName(path); read() (or readFrom(descriptor), to read the file open on
// a descriptor that was checked, the name then serving the reports only); then
// data.observatories, but only when the read returned true: a table that could not be read
// whole may hold part of the file, or damaged values.
class MPCObsCodeFile : public InputFile<CompressedFile, MPCObsCodeData> {
public:
    // A reader of the table, with the line ends above.
    MPCObsCodeFile();

    // Whether the line has the shape of a table row.
    // Given:     line    const char*  one line without its line feed; a carriage return at
    //                                 its end (CRLF line ends) is not part of the row
    // Returned:  bool    true when it is at least 30 characters long, its first three are
    //                    letters or digits and the fourth is white space
    bool goodLine(const char* line) override;

    // Stores the row under its code; a later row with the same code replaces the earlier.
    // Given:     line    const char*  a line accepted by goodLine; a carriage return at its end
    //                                 is not part of the row (nor of the name)
    // Returned:  bool    false (nothing stored) when the longitude field holds a letter, as
    //                    the column header does; true otherwise
    // Notes:     a coordinate field that is not a decimal number is reported at error level
    //            with the code and left unset; the rest of the row is stored.
    bool processLine(const char* line) override;
};

}  // namespace velkInputOutput

#endif
