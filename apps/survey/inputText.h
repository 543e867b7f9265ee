#ifndef SURVEY_INPUTTEXT_H
#define SURVEY_INPUTTEXT_H

#include "survey/fileHandles.h"
#include "velk/double.h"

#include <string>
#include <vector>

// The text input files of the survey ("param.conf", "telescope.conf", "realNEO.gen",
// "syntheticNEO.gen" and the replayed records "NEO.real.log", "NEO.synthetic.log"): the line
// reader they share and the strict reading of their words as numbers. A word is a maximal run
// of characters other than blanks (space, tab, CR, VT, FF); a number is a whole word, so
// "0.5abc", "nan", "inf" and "1.5" as an integer are no numbers.

// Longest line, without its line end, that an input file may hold.
constexpr std::size_t kMaxInputLineLength = 1023;

// One line of an input text file.
struct InputLine {
    int number = 0;        // from 1
    std::string text;      // without its "\n" (or "\r\n"); at most kMaxInputLineLength bytes
    bool tooLong = false;  // the line held more than kMaxInputLineLength bytes: text is its start
    bool hasNul = false;   // the line held a NUL byte (not a text file)
};

// An input text file read line by line from its start.
class InputTextFile {
public:
    // Opens a file for reading.
    // Given:     fileName  physical name of the file
    // Notes:     a file that cannot be opened is reported at error level ("cannot open file %s:
    //            %s") unless it is missing and reportMissing is false; a directory is reported
    //            ("%s is a directory, not a file"). Either way the reader is then not open.
    explicit InputTextFile(const std::string& fileName, bool reportMissing = true);

    bool isOpen() const { return file_ != nullptr; }
    const std::string& name() const { return name_; }

    // Reads the next line.
    // Returned:  bool  false at the end of the file, or after a read error (reported at error
    //                  level; failed() is then true)
    bool next(InputLine& line);

    // Whether a read error ended the reading.
    bool failed() const { return failed_; }

    // "<file name> line <n>" for reports.
    std::string where(const InputLine& line) const;

    // Reports a line that holds a NUL byte or is longer than kMaxInputLineLength at error level,
    // naming the file and the line, and ending with outcome (e.g. "; record skipped").
    // Returned:  bool  true when the line is plain text of a usable length
    bool checkText(const InputLine& line, const char* outcome = "") const;

    // Reads the next line that is neither blank nor a comment (isBlankOrComment), reporting
    // (checkText) each line on the way that holds a NUL byte or is too long.
    // Returned:  bool    false at the end of the file or after a read error
    //            usable  set to false when a line was reported
    bool nextEntry(InputLine& line, bool& usable);

    // The fields of an entry line: exactly count words, optionally followed by a comment that
    // starts with "#". Otherwise reported at error level ("<where> holds %i of the %i fields
    // (names)", "<where>: text after the %i fields: [word] ...").
    // Given:     names  the fields, for the report (e.g. "count seed")
    // Returned:  bool   true with words holding the count fields
    bool fields(const InputLine& line, std::size_t count, const char* names,
                std::vector<std::string>& words) const;

private:
    std::string name_;
    UniqueFile file_;
    int lineNumber_ = 0;
    bool failed_ = false;
};

// The words of a text, in order.
std::vector<std::string> splitWords(const std::string& text);

// Whether a line holds nothing but blanks, or its first character other than a blank is "#".
bool isBlankOrComment(const std::string& text);

// A word as a decimal real number: an optional sign, digits with an optional decimal point
// (at least one digit), an optional exponent ("e" or "E", optional sign, digits), within the
// range of a C double (no overflow or underflow). The value is the word converted by GMP at
// the default precision, as "%Ff" converts it.
// Returned:  bool  false (value unchanged) when the word is not such a number
bool parseReal(const std::string& word, velk::Double& value);

// How a word reads as an integer.
enum class IntegerWord { Valid, NotAnInteger, OutOfRange };

// A word as a decimal integer (optional sign, digits) in [min, max].
// Returned:  IntegerWord  Valid with value set; NotAnInteger or OutOfRange with value unchanged
IntegerWord parseInteger(const std::string& word, long long min, long long max, long long& value);

// A word or line as shown in a report, in brackets: at most 48 characters (then "..."), bytes
// outside printable ASCII shown as "?".
std::string shown(const std::string& text);

#endif
