/*
 * Erases blanks or leading plus signs from a string, changing it in place.
 */
#include "velk/stringTrim.h"

#include <algorithm>

namespace velk {

void removeAllSpaces(std::string& text) {
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
}

void removeLeadingPlusSign(std::string& text) {
    text.erase(0, text.find_first_not_of('+'));
}

void removeLeadingAndTrailingSpaces(std::string& text) {
    text.erase(0, text.find_first_not_of(' '));
    const std::string::size_type last = text.find_last_not_of(' ');
    // When only blanks were left, npos makes the erase start at 0, so the text ends up empty.
    text.erase(last == std::string::npos ? 0 : last + 1);
}

}  // namespace velk
