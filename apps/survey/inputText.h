#ifndef SURVEY_INPUTTEXT_H
#define SURVEY_INPUTTEXT_H

#include "survey/fileHandles.h"
#include "velk/debug.h"
#include "velk/double.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The text input files of the survey ("param.conf", "telescope.conf", "realNEO.gen",
// "syntheticNEO.gen", the replayed records "NEO.real.log", "NEO.synthetic.log" and the text
// files of the restart state): the line reader they share, with the bound on the reports about
// one file, and the strict reading of their words as numbers. The files are opened through
// openInput (inputFile.h). A line ends at a line feed, a carriage return followed by a line
// feed, or a carriage return alone, so files saved with the line ends of any system read alike;
// a UTF-8 byte-order mark at the start of a file is skipped, with a warning. A word is a
// maximal run of characters other than blanks (space, tab, CR, VT, FF); a number is a whole
// word, so "0.5abc", "nan", "inf" and "1.5" as an integer are no numbers.

// Longest line, without its line end, that an input file may hold.
constexpr std::size_t kMaxInputLineLength = 1023;

// Most lines of errors and warnings written about one file, and most debug lines; the others
// are counted and summed up (FileReports), so that a file of garbage cannot fill the disk with
// its reports.
constexpr int kMaxReportsPerFile = 20;

// Most of those lines that warnings may take, so that errors, which refuse the file, always
// have lines left.
constexpr int kMaxWarningsPerFile = kMaxReportsPerFile / 2;

// The reports about one file, bounded. Errors and warnings share kMaxReportsPerFile lines, of
// which warnings take at most kMaxWarningsPerFile: a warning is written while both bounds leave
// room, an error while the shared one does, so the errors of a file are written (at least
// kMaxReportsPerFile - kMaxWarningsPerFile of them) however many doubts came before them. Debug
// lines, the trace of the work done for the file's lines (a request generated, a record
// replayed), have kMaxReportsPerFile lines of their own. What is held back is counted and summed
// up by summarize().
class FileReports {
public:
    // Given:     fileName  the file's name, for the summary
    //            written   false for a second reading of a file that was reported on before:
    //                      nothing is written then
    explicit FileReports(std::string fileName, bool written = true);

    // Sums up what is held back (summarize).
    ~FileReports();
    FileReports(const FileReports&) = delete;
    FileReports& operator=(const FileReports&) = delete;

    const std::string& fileName() const { return name_; }

    // Writes one line at error, warning or debug level, or counts it when its bound is reached.
    void error(const std::string& text);
    void warning(const std::string& text);
    void debug(const std::string& text);

    // Sums up the lines held back since the last summary, and counts them no further: "<file>:
    // ... and N more (E errors, W warnings)" (the kinds held back) at error level when an error
    // was among them, else at warning level; "<file>: ... and N more debug lines" at debug level.
    // The bounds stay used: later lines are held back and summed up again.
    void summarize();

private:
    // Writes text at level and counts it in written when room is true; otherwise counts it in
    // held.
    void write(velk::Debug::MessageType level, bool room, int& written, int& held,
               const std::string& text);

    std::string name_;
    bool written_;
    int errors_ = 0, warnings_ = 0, debugLines_ = 0;              // written
    int heldErrors_ = 0, heldWarnings_ = 0, heldDebugLines_ = 0;  // held back, not yet summed up
};

// One line of an input text file.
struct InputLine {
    int number = 0;        // from 1, as an editor counts the lines
    std::string text;      // without its line end; at most kMaxInputLineLength bytes
    bool tooLong = false;  // the line held more than kMaxInputLineLength bytes: text is its start
    bool hasNul = false;   // the line held a NUL byte (not a text file)
    bool ended = false;    // a line end followed it; false for a last line cut by the end of
                           // the file
};

// An input text file read line by line from its start, with the reports about it.
class InputTextFile {
public:
    // Opens a file for reading (openInput, inputFile.h: a regular file of at most maxBytes) and
    // skips a UTF-8 byte-order mark at its start, with the warning "<file> begins with a UTF-8
    // byte-order mark, which is skipped".
    // Given:     fileName  physical name of the file
    //            maxBytes  the largest size the file may have, bytes (kAnySize: any)
    //            reports   the bound the reports about the file count against, kept by the
    //                      caller (e.g. for the checks made after the reading); null: one of the
    //                      reader's own, summed up when the reader goes
    // Notes:     a file that cannot be opened or is refused is reported at error level
    //            ("cannot open file %s: %s", "%s is a directory, not a file", "%s is a FIFO, not
    //            a file", "%s holds %i bytes, more than ..."), unless it is missing and
    //            reportMissing is false. Either way the reader is then not open.
    InputTextFile(const std::string& fileName, std::uintmax_t maxBytes, bool reportMissing = true,
                  FileReports* reports = nullptr);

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
    // level, within the bounds of FileReports.
    void report(bool error, const std::string& text) const;

    // Reports the work done for a line at debug level, within the bound of FileReports.
    void trace(const std::string& text) const;

    // Reads the next line: up to a "\n", a "\r\n" or a lone "\r", or the end of the file.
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
    // comment (starting with "#") is ignored, with a warning that quotes all of it, as shown()
    // shows a text ("<where>: text after the %i fields is ignored: [text]").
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
    std::unique_ptr<FileReports> ownReports_;  // when the caller gave none
    FileReports* reports_;
};

// The text of a printf format with GMP's conversions (%Fg, %Zi, ...), as the diagnostic
// channel would write it.
std::string formatted(const char* format, ...);

// The words of a text, in order.
std::vector<std::string> splitWords(const std::string& text);

// The text from the start of its word number first (from 0) to the end of its last word; empty
// when it holds no more than first words.
std::string textFromWord(const std::string& text, std::size_t first);

// The UTF-8 byte-order mark, which some editors write at the start of a text file.
extern const char kByteOrderMark[4];

// Whether a text begins with the UTF-8 byte-order mark.
bool beginsWithByteOrderMark(const std::string& text);

// The warning about a byte-order mark skipped at the start of a file: "<file> begins with a
// UTF-8 byte-order mark, which is skipped".
std::string byteOrderMarkSkipped(const std::string& fileName);

// Where the line of a text that starts at byte from ends.
struct LineSpan {
    std::size_t length;  // bytes of the line before its line end ("\n", "\r\n" or a lone "\r")
    std::size_t next;    // where the next line starts: after the line end, or the text's size
};
LineSpan lineAt(const std::string& text, std::size_t from);

// The lines of a text (lineAt), without their line ends; no line after a last line end.
std::vector<std::string> textLines(const std::string& text);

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

// Whether a word may become part of a file name, as a telescope name or an observatory code of
// "telescope.conf" does: 1 to 64 characters of A-Z, a-z, 0-9, "_", "+", "-" and ".", not
// starting with ".".
bool isSafeFileNameWord(const std::string& word);

// A word or line as shown in a report, in brackets: at most 48 characters (then "..."), bytes
// outside printable ASCII shown as "?".
std::string shown(const std::string& text);

#endif
