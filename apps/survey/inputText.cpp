/*
 * Reads the survey's text inputs line by line and reads their words strictly as numbers.
 * InputTextFile opens a file through openInput, wraps the descriptor in a stdio stream, skips a
 * UTF-8 byte-order mark, and next() cuts lines at LF, CRLF or a lone CR; nextEntry and fields
 * build entry lines on next. Every report goes through a FileReports, the caller's (which can
 * outlive the reader) or the reader's own, which writes a bounded number of lines and sums the
 * rest up when summarize runs or it is destroyed. The free functions split words, cut lines of
 * text already in memory and check file-name words.
 */
#include "survey/inputText.h"

#include "survey/inputFile.h"
#include "velk/debug.h"

#include <gmp.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace {

bool isBlank(const char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

bool isDigit(const char c) {
    return c >= '0' && c <= '9';
}

// Length of the run of digits at p.
std::size_t digitsAt(const std::string& word, std::size_t p) {
    // Zero when p is at or past the end of the word.
    std::size_t n = 0;
    while (p + n < word.size() && isDigit(word[p + n])) {
        ++n;
    }
    return n;
}

// Longest text shown in a report.
constexpr std::size_t kShownLength = 48;

// Longest word that may become part of a file name (a telescope name, an observatory code).
constexpr std::size_t kMaxFileNameWordLength = 64;

// "1 error", "5 warnings".
std::string counted(const int count, const char* what) {
    // counted(1, "error") gives "1 error", counted(5, "warning") gives "5 warnings".
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

}  // namespace

FileReports::FileReports(std::string fileName, const bool written)
    : name_(std::move(fileName)), written_(written) {}

FileReports::~FileReports() {
    summarize();
}

void FileReports::error(const std::string& text) {
    // An error needs room only in the shared bound; after 10 warnings further warnings are held,
    // yet errors still get the remaining 10 of the 20 lines.
    write(velk::Debug::ERROR, errors_ + warnings_ < kMaxReportsPerFile, errors_, heldErrors_, text);
}

void FileReports::warning(const std::string& text) {
    write(velk::Debug::WARNING,
          warnings_ < kMaxWarningsPerFile && errors_ + warnings_ < kMaxReportsPerFile, warnings_,
          heldWarnings_, text);
}

void FileReports::debug(const std::string& text) {
    write(velk::Debug::DEBUG, debugLines_ < kMaxReportsPerFile, debugLines_, heldDebugLines_, text);
}

void FileReports::write(const velk::Debug::MessageType level, const bool room, int& written,
                        int& held, const std::string& text) {
    // A line counts as written even when written_ is false, so a silent second reading uses up its
    // bounds the same way and has nothing held to sum up.
    if (!room) {
        ++held;
        return;
    }
    ++written;
    if (!written_) {
        return;
    }
    switch (level) {
        case velk::Debug::ERROR:
            VELK_ERROR("%s", text.c_str());
            break;
        case velk::Debug::WARNING:
            VELK_WARNING("%s", text.c_str());
            break;
        case velk::Debug::DEBUG:
            VELK_DEBUG("%s", text.c_str());
            break;
    }
}

void FileReports::summarize() {
    if (written_ && heldErrors_ + heldWarnings_ > 0) {
        std::string kinds;
        if (heldErrors_ > 0) {
            kinds = counted(heldErrors_, "error");
        }
        if (heldWarnings_ > 0) {
            kinds += (kinds.empty() ? "" : ", ") + counted(heldWarnings_, "warning");
        }
        const std::string text = name_ + ": ... and " + std::to_string(heldErrors_ + heldWarnings_)
                                 + " more (" + kinds + ")";
        if (heldErrors_ > 0) {
            VELK_ERROR("%s", text.c_str());
        } else {
            VELK_WARNING("%s", text.c_str());
        }
    }
    if (written_ && heldDebugLines_ > 0) {
        VELK_DEBUG("%s: ... and %i more debug lines", name_.c_str(), heldDebugLines_);
    }
    heldErrors_ = heldWarnings_ = heldDebugLines_ = 0;
}

InputTextFile::InputTextFile(const std::string& fileName, const std::uintmax_t maxBytes,
                             const bool reportMissing, FileReports* reports)
    : name_(fileName), reports_(reports) {
    // Without a caller's FileReports the reader owns one, summed up when the reader is destroyed.
    if (reports_ == nullptr) {
        ownReports_.reset(new FileReports(fileName));
        reports_ = ownReports_.get();
    }
    OpenedInput input = openInput(fileName, maxBytes);
    if (!input.file.valid()) {
        missing_ = input.missing;
        refusal_ = input.refusal;
        // Only a missing file can go unreported, and only when reportMissing is false; every other
        // refusal is written at error level.
        if (reportMissing || !input.missing) {
            VELK_ERROR("%s", refusal_.c_str());
        }
        return;
    }
    file_.reset(::fdopen(input.file.get(), "r"));
    if (!file_) {
        refusal_ = "cannot open file " + fileName + ": " + std::strerror(errno);
        VELK_ERROR("%s", refusal_.c_str());
        return;
    }
    // release comes only after fdopen succeeded; on failure the descriptor is still held by
    // input.file.
    input.file.release();  // the stream closes it
    // A regular file (openInput): the start is read again when it is no byte-order mark.
    char start[3];
    // The mark is skipped only when three bytes were read and all of them match; a shorter file or
    // any other start is rewound to byte 0. After a read error no rewind is tried; the stream's
    // error indicator stays set, so the first next() reports it.
    const std::size_t got = std::fread(start, 1, sizeof start, file_.get());
    if (got == sizeof start && beginsWithByteOrderMark(std::string(start, got))) {
        report(false, byteOrderMarkSkipped(name_));
    } else if (!std::ferror(file_.get()) && std::fseek(file_.get(), 0, SEEK_SET) != 0) {
        failed_ = true;
        refusal_ = "cannot read file " + name_ + ": " + std::strerror(errno);
        VELK_ERROR("%s", refusal_.c_str());
    }
}

InputTextFile::~InputTextFile() = default;

void InputTextFile::report(const bool error, const std::string& text) const {
    if (error) {
        reports_->error(text);
    } else {
        reports_->warning(text);
    }
}

void InputTextFile::trace(const std::string& text) const {
    reports_->debug(text);
}

bool InputTextFile::next(InputLine& line) {
    if (!file_ || failed_) {
        return false;
    }
    // The line is reset so that no flag of the previous line carries over.
    line = InputLine();
    std::FILE* in = file_.get();
    std::size_t length = 0;  // bytes of the line before its line end
    int c;
    // Every byte counts in length, but text keeps only the first kMaxInputLineLength; a line of
    // 1500 bytes gives 1023 bytes of text, length 1500, and tooLong set.
    while ((c = getc_unlocked(in)) != EOF && c != '\n' && c != '\r') {
        ++length;
        if (c == '\0') {
            line.hasNul = true;
        }
        if (line.text.size() < kMaxInputLineLength) {
            line.text += static_cast<char>(c);
        }
    }
    if (c == '\r') {
        // A "\r\n" is one line end.
        const int after = getc_unlocked(in);
        // The byte after a lone CR is pushed back so that it starts the next line.
        if (after != '\n' && after != EOF) {
            ungetc(after, in);
        }
    }
    if (std::ferror(in)) {
        failed_ = true;
        refusal_ = "cannot read file " + name_ + ": " + std::strerror(errno);
        VELK_ERROR("%s", refusal_.c_str());
        return false;
    }
    // An empty line "\n" is still returned, since c is the line end; only EOF with no bytes ends
    // the reading, and a last line without its line end is returned with ended false.
    if (c == EOF && length == 0) {
        return false;
    }
    line.tooLong = length > kMaxInputLineLength;
    line.ended = c != EOF;
    line.number = ++lineNumber_;
    return true;
}

std::string InputTextFile::where(const InputLine& line) const {
    return name_ + " line " + std::to_string(line.number);
}

bool InputTextFile::checkText(const InputLine& line, const char* outcome) const {
    if (line.hasNul) {
        report(true, where(line) + " holds a NUL byte: not a text file" + outcome);
        return false;
    }
    if (line.tooLong) {
        report(true, where(line) + " is longer than " + std::to_string(kMaxInputLineLength)
                         + " characters" + outcome);
        return false;
    }
    return true;
}

bool InputTextFile::nextEntry(InputLine& line, bool& usable) {
    while (next(line)) {
        if (isSkippedLine(line)) {
            continue;
        }
        if (checkText(line)) {
            return true;
        }
        // usable is only ever set to false here; the caller sets it true before reading.
        usable = false;
    }
    return false;
}

bool InputTextFile::fields(const InputLine& line, const std::size_t count, const char* names,
                           std::vector<std::string>& words) const {
    words = splitWords(line.text);
    if (words.size() < count) {
        report(true, formatted("%s holds %i of the %i fields (%s)", where(line).c_str(),
                               static_cast<int>(words.size()), static_cast<int>(count), names));
        return false;
    }
    // As a line of the format is read by its conversions: what follows the last field is not
    // looked at. Only a comment there is plainly meant.
    if (words.size() > count && words[count][0] != '#') {
        report(false,
               formatted("%s: text after the %i fields is ignored: %s", where(line).c_str(),
                         static_cast<int>(count), shown(textFromWord(line.text, count)).c_str()));
    }
    words.resize(count);
    return true;
}

std::string formatted(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    // gmp_vsnprintf writes at most sizeof text - 1 characters and a terminating NUL, so a longer
    // report is cut.
    gmp_vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::vector<std::string> splitWords(const std::string& text) {
    std::vector<std::string> words;
    std::size_t p = 0;
    // Runs of blanks collapse; leading or trailing blanks and an empty text give no empty words.
    while (p < text.size()) {
        while (p < text.size() && isBlank(text[p])) {
            ++p;
        }
        const std::size_t start = p;
        while (p < text.size() && !isBlank(text[p])) {
            ++p;
        }
        if (p > start) {
            words.push_back(text.substr(start, p - start));
        }
    }
    return words;
}

std::string textFromWord(const std::string& text, const std::size_t first) {
    std::size_t p = 0;
    // Each pass skips the blanks before word number word and, unless it is the wanted one, the
    // word itself. For "  a b  c  " and first 1 it stops at "b", and the trimming below gives "b
    // c".
    for (std::size_t word = 0;; ++word) {
        while (p < text.size() && isBlank(text[p])) {
            ++p;
        }
        if (p == text.size()) {
            return "";
        }
        if (word == first) {
            break;
        }
        while (p < text.size() && !isBlank(text[p])) {
            ++p;
        }
    }
    std::size_t end = text.size();
    // Cannot run past the start: text[p] is a character other than a blank.
    while (isBlank(text[end - 1])) {
        --end;
    }
    return text.substr(p, end - p);
}

const char kByteOrderMark[4] = "\xEF\xBB\xBF";

bool beginsWithByteOrderMark(const std::string& text) {
    // A text shorter than three bytes compares unequal, so it gives false.
    return text.compare(0, 3, kByteOrderMark) == 0;
}

std::string byteOrderMarkSkipped(const std::string& fileName) {
    return fileName + " begins with a UTF-8 byte-order mark, which is skipped";
}

LineSpan lineAt(const std::string& text, const std::size_t from) {
    // With no line end, npos is cut down to the text's size. For "ab\r\ncd" from 0: end 2, next 4,
    // length 2.
    const std::size_t end = std::min(text.find_first_of("\r\n", from), text.size());
    std::size_t next = end;
    if (next < text.size()) {
        next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
    }
    return LineSpan{end - from, next};
}

std::vector<std::string> textLines(const std::string& text) {
    std::vector<std::string> lines;
    // A text ending in a line end gives no empty last line; "a\n\nb" gives "a", "" and "b".
    for (std::size_t p = 0; p < text.size();) {
        const LineSpan line = lineAt(text, p);
        lines.push_back(text.substr(p, line.length));
        p = line.next;
    }
    return lines;
}

bool isBlankOrComment(const std::string& text) {
    for (const char c : text) {
        if (!isBlank(c)) {
            return c == '#';
        }
    }
    return true;
}

bool isSkippedLine(const InputLine& line) {
    // A line with a NUL is never skipped, even a comment, so checkText reports it.
    if (line.hasNul) {
        return false;
    }
    for (const char c : line.text) {
        if (!isBlank(c)) {
            return c == '#';
        }
    }
    // Blanks only, as far as it was kept: a longer line may hold more after them.
    return !line.tooLong;
}

bool parseReal(const std::string& word, velk::Double& value) {
    // The syntax is checked before strtod, which by itself would also take leading blanks,
    // hexadecimal, "nan" and "inf". ".5" and "5." pass; ".", "1e" and "1.5x" do not.
    std::size_t p = word.size() > 0 && (word[0] == '+' || word[0] == '-') ? 1 : 0;
    const std::size_t integerDigits = digitsAt(word, p);
    p += integerDigits;
    std::size_t fractionDigits = 0;
    if (p < word.size() && word[p] == '.') {
        fractionDigits = digitsAt(word, p + 1);
        p += 1 + fractionDigits;
    }
    if (integerDigits + fractionDigits == 0) {
        return false;
    }
    if (p < word.size() && (word[p] == 'e' || word[p] == 'E')) {
        std::size_t q = p + 1;
        if (q < word.size() && (word[q] == '+' || word[q] == '-')) {
            ++q;
        }
        const std::size_t exponentDigits = digitsAt(word, q);
        if (exponentDigits == 0) {
            return false;
        }
        p = q + exponentDigits;
    }
    if (p != word.size()) {
        return false;
    }
    // The range of a C double: the value must be usable wherever the run turns it into one.
    errno = 0;
    const double probe = std::strtod(word.c_str(), nullptr);
    if (errno == ERANGE || !std::isfinite(probe)) {
        return false;
    }
    velk::Double x;
    // A leading "+" is stepped over before the GMP conversion; a "-" is passed on to it.
    const char* digits = word.c_str() + (word[0] == '+' ? 1 : 0);
    if (mpf_set_str(x.get_mpf_t(), digits, 10) != 0) {
        return false;
    }
    value = x;
    return true;
}

IntegerWord parseInteger(const std::string& word, const long long min, const long long max,
                         long long& value) {
    const std::size_t sign = word.size() > 0 && (word[0] == '+' || word[0] == '-') ? 1 : 0;
    const std::size_t digits = digitsAt(word, sign);
    // A lone sign or anything after the digits gives NotAnInteger; "+12" is valid.
    if (digits == 0 || sign + digits != word.size()) {
        return IntegerWord::NotAnInteger;
    }
    errno = 0;
    const long long x = std::strtoll(word.c_str(), nullptr, 10);
    // An overflow of long long is reported as OutOfRange, as is a value outside [min, max].
    if (errno == ERANGE || x < min || x > max) {
        return IntegerWord::OutOfRange;
    }
    value = x;
    return IntegerWord::Valid;
}

bool isSafeFileNameWord(const std::string& word) {
    // A leading "." rules out "." and ".." and names starting with a dot.
    if (word.empty() || word.size() > kMaxFileNameWordLength || word[0] == '.') {
        return false;
    }
    for (const char c : word) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')
                             || (c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-'
                             || c == '.';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

std::string shown(const std::string& text) {
    std::string out = "[";
    for (std::size_t i = 0; i < text.size() && i < kShownLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes outside printable ASCII become "?": "a\tb" is shown as "[a?b]", and a text of 60
        // characters as its first 48 followed by "...".
        out += c >= 32 && c < 127 ? static_cast<char>(c) : '?';
    }
    if (text.size() > kShownLength) {
        out += "...";
    }
    return out + "]";
}
