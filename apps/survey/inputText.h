#ifndef SURVEY_INPUTTEXT_H
#define SURVEY_INPUTTEXT_H

#include "survey/fileHandles.h"
#include "velk/double.h"

#include <cstdint>
#include <string>
#include <vector>

// The text input files of the survey ("param.conf", "telescope.conf", "realNEO.gen",
// "syntheticNEO.gen" and the replayed records "NEO.real.log", "NEO.synthetic.log"): the line
// reader they share, with the bound on the reports about one file, and the strict reading of
// their words as numbers. The files are opened through openInput (inputFile.h). A word is a
// maximal run of characters other than blanks (space, tab, CR, VT, FF); a number is a whole
// word, so "0.5abc", "nan", "inf" and "1.5" as an integer are no numbers.

// Longest line, without its line end, that an input file may hold.
constexpr std::size_t kMaxInputLineLength = 1023;

// Most reports written about one file; the others are counted and summed up in one line, so
// that a file of garbage cannot fill the disk with its reports.
constexpr int kMaxReportsPerFile = 20;

// One line of an input text file.
struct InputLine {
    int number = 0;        // from 1
    std::string text;      // without its "\n" (or "\r\n"); at most kMaxInputLineLength bytes
    bool tooLong = false;  // the line held more than kMaxInputLineLength bytes: text is its start
    bool hasNul = false;   // the line held a NUL byte (not a text file)
};

// An input text file read line by line from its start, with the reports about it.
class InputTextFile {
public:
    // Opens a file for reading (openInput, inputFile.h: a regular file of at most maxBytes).
    // Given:     fileName  physical name of the file
    //            maxBytes  the largest size the file may have, bytes (kAnySize: any)
    // Notes:     a file that cannot be opened or is refused is reported at error level
    //            ("cannot open file %s: %s", "%s is a directory, not a file", "%s is a FIFO, not
    //            a file", "%s holds %i bytes, more than ..."), unless it is missing and
    //            reportMissing is false. Either way the reader is then not open.
    InputTextFile(const std::string& fileName, std::uintmax_t maxBytes, bool reportMissing = true);

    // Sums up the reports that were not written: "<file>: ... and N more" (at error level when
    // one of them was an error).
    ~InputTextFile();
    InputTextFile(const InputTextFile&) = delete;
    InputTextFile& operator=(const InputTextFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    const std::string& name() const { return name_; }
    // Whether the file was not opened because it is missing.
    bool missing() const { return missing_; }
    // Why the file was not opened, as reported; empty when it was.
    const std::string& refusal() const { return refusal_; }

    // Reports a fault of the file at error level (error true) or a doubt about it at warning
    // level: the first kMaxReportsPerFile reports of the file are written, the others counted.
    void report(bool error, const std::string& text) const;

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

    // Reads the next line that is neither blank nor a comment (isSkippedLine), reporting
    // (checkText) each other line on the way that holds a NUL byte or is too long.
    // Returned:  bool    false at the end of the file or after a read error
    //            usable  set to false when a line was reported
    bool nextEntry(InputLine& line, bool& usable);

    // The fields of an entry line: its first count words. Fewer words are reported at error
    // level ("<where> holds %i of the %i fields (names)"); text after them that is not a
    // comment (starting with "#") is ignored, with a warning ("<where>: text after the %i
    // fields is ignored: [word]").
    // Given:     names  the fields, for the report (e.g. "count seed")
    // Returned:  bool   true with words holding the count fields
    bool fields(const InputLine& line, std::size_t count, const char* names,
                std::vector<std::string>& words) const;

private:
    std::string name_;
    UniqueFile file_;
    int lineNumber_ = 0;
    bool failed_ = false;
    bool missing_ = false;
    std::string refusal_;
    // Reports written and held back, and whether an error was among the latter.
    mutable int reports_ = 0;
    mutable int heldBack_ = 0;
    mutable bool errorHeldBack_ = false;
};

// The text of a printf format with GMP's conversions (%Fg, %Zi, ...), as the diagnostic
// channel would write it.
std::string formatted(const char* format, ...);

// The words of a text, in order.
std::vector<std::string> splitWords(const std::string& text);

// Whether a line holds nothing but blanks, or its first character other than a blank is "#".
bool isBlankOrComment(const std::string& text);

// Whether a line read from an input is to be skipped as a blank or comment line: it holds no
// NUL byte, and its first character other than a blank is "#" (a comment, of any length), or it
// holds nothing but blanks and is not too long.
bool isSkippedLine(const InputLine& line);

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
