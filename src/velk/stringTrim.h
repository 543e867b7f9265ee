#ifndef VELK_STRINGTRIM_H
#define VELK_STRINGTRIM_H

#include <string>

namespace velk {

// Trimming of fixed-column text fields; each routine changes the text in place.

// Erases every blank ' ' (other white space stays).
void removeAllSpaces(std::string& text);
// Erases the leading run of '+' characters.
void removeLeadingPlusSign(std::string& text);
// Erases the leading run of blanks, then the trailing run; blanks only become empty.
void removeLeadingAndTrailingSpaces(std::string& text);

}  // namespace velk

#endif
