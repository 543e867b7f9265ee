#include "velkInputOutput/mpcObsCodeFile.h"

#include "velk/debug.h"
#include "velk/stringTrim.h"
#include "velk/unit.h"

#include <cctype>

namespace velkInputOutput {

namespace {

// Column layout of the table.
constexpr std::size_t kMinimumRowLength = 30;
constexpr std::size_t kLongitudeStart = 4;
constexpr std::size_t kRhoCosStart = 13;
constexpr std::size_t kRhoSinStart = 21;
constexpr std::size_t kNameStart = 30;

bool isDigit(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

// Whether text is a decimal number that velk::Double parses: an optional minus sign, digits
// with at most one decimal point (at least one digit), and an optional exponent.
bool isDecimalNumber(const std::string& text) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    if (i < n && text[i] == '-') {
        ++i;
    }
    std::size_t digits = 0;
    while (i < n && isDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t exponentDigits = 0;
        while (i < n && isDigit(text[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0) {
            return false;
        }
    }
    return i == n;
}

// The line without a carriage return at its end, as a line of a file with CRLF line ends
// handed to the hooks whole would have (the reader itself ends lines there), so that it gives
// the same row as its LF twin.
std::string rowOf(const char* line) {
    std::string row(line);
    if (!row.empty() && row.back() == '\r') {
        row.pop_back();
    }
    return row;
}

// The field [start, start + length) of the row, shorter or empty where the row ends first,
// without its surrounding blanks and leading plus signs.
std::string field(const std::string& row, std::size_t start, std::size_t length) {
    std::string text = start < row.size() ? row.substr(start, length) : std::string();
    velk::removeLeadingAndTrailingSpaces(text);
    velk::removeLeadingPlusSign(text);
    return text;
}

// Parses a non-empty coordinate field into value; a field that is not a number is reported
// and leaves value unset.
bool parseCoordinate(const std::string& text, const char* what, const std::string& code,
                     velk::Double& value) {
    if (!isDecimalNumber(text)) {
        VELK_ERROR("observatory code [%s]: %s [%s] is not a number, left unset", code.c_str(), what,
                   text.c_str());
        return false;
    }
    value = velk::Double(text);
    return true;
}

}  // namespace

MPCObsCodeFile::MPCObsCodeFile() {
    // The table is a text file, written on any system.
    carriageReturnEndsLine = true;
    skipsByteOrderMark = true;
}

bool MPCObsCodeFile::goodLine(const char* line) {
    if (rowOf(line).size() < kMinimumRowLength) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        if (!std::isalnum(static_cast<unsigned char>(line[i]))) {
            return false;
        }
    }
    return std::isspace(static_cast<unsigned char>(line[3])) != 0;
}

bool MPCObsCodeFile::processLine(const char* line) {
    const std::string row = rowOf(line);
    const std::string code = row.substr(0, 3);
    const std::string longitude = field(row, kLongitudeStart, kRhoCosStart - kLongitudeStart);
    const std::string rhoCos = field(row, kRhoCosStart, kRhoSinStart - kRhoCosStart);
    const std::string rhoSin = field(row, kRhoSinStart, kNameStart - kRhoSinStart);
    const std::string name = field(row, kNameStart, std::string::npos);

    // A letter in the longitude columns marks a header line.
    for (const char c : longitude) {
        if (std::isalpha(static_cast<unsigned char>(c))) {
            return false;
        }
    }

    velkSolarSystem::Observatory observatory;
    velk::Double value;
    if (!longitude.empty() && parseCoordinate(longitude, "longitude", code, value)) {
        observatory.lon.set(velk::degToRad() * value);
    }
    // The parallax constants are given in Earth radii.
    if (!rhoCos.empty() && parseCoordinate(rhoCos, "rho cos(phi')", code, value)) {
        observatory.pxy.set(velk::FromUnits(value, velk::Unit::REARTH, velk::Z(1)));
    }
    if (!rhoSin.empty() && parseCoordinate(rhoSin, "rho sin(phi')", code, value)) {
        observatory.pz.set(velk::FromUnits(value, velk::Unit::REARTH, velk::Z(1)));
    }
    observatory.name = name;

    data.observatories[code] = observatory;
    data.codes.push_back(code);
    return true;
}

}  // namespace velkInputOutput
