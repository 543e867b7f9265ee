/*
 * Reads the survey parameter file: nine decimal values, then one integer, each the first word of
 * successive non-comment lines, in the order of kNames. The readers share nextValueWord, which
 * skips "#" lines, records the line number and refuses lines that checkText rejects. read_D,
 * read_I and read_S parse that word and set their Cache only on success. ParameterFile::read
 * drives them in table order, records each value's source line for origin() and reports trailing
 * missing values. print writes every value through gmp_fprintf.
 */
#include "survey/parameter.h"

#include "velk/debug.h"

#include <gmp.h>

#include <climits>
#include <vector>

namespace {

// Largest "param.conf" read: ten values and their comments take a few kB.
constexpr std::uintmax_t kMaxParameterFileBytes = 1 << 20;

// Reads lines until one that is not a comment (first byte "#"); false at the end of the file.
bool nextValueLine(InputTextFile& file, InputLine& line) {
    while (file.next(line)) {
        // A line holding a NUL byte is returned even if it starts with "#", so that checkText
        // reports it instead of it being skipped silently as a comment.
        if (line.text.empty() || line.text[0] != '#' || line.hasNul) {
            return true;
        }
    }
    return false;
}

// Reports a value line that does not give its parameter's value.
void reportNotAValue(const InputTextFile& file, const InputLine& line, const char* parameter,
                     const std::string& word, const char* problem) {
    // The hint is added only when the line has no words, because a blank line is taken as a value
    // line and is easily mistaken for a separator.
    const char* hint = splitWords(line.text).empty()
                           ? " (an empty line is a value line; comments start with \"#\")"
                           : "";
    file.report(true, formatted("%s, %s: %s %s%s", file.where(line).c_str(), parameter,
                                shown(word).c_str(), problem, hint));
}

// The first word of the next value line ("" for a line without one).
// Returned:  Read with line, word and lineNumber set; EndOfFile (not reported); NotAValue for a
//            line with a NUL byte or too long (reported)
ValueLine nextValueWord(InputTextFile& file, InputLine& line, std::string& word, int& lineNumber) {
    if (!nextValueLine(file, line)) {
        return ValueLine::EndOfFile;
    }
    // lineNumber is set before checkText, so read records even a rejected line as the source of
    // its value.
    lineNumber = line.number;
    if (!file.checkText(line)) {
        return ValueLine::NotAValue;
    }
    const std::vector<std::string> words = splitWords(line.text);
    // A line of only spaces gives an empty word. read_S reports it itself; read_D and read_I pass
    // it to their parsers.
    word = words.empty() ? std::string() : words.front();
    return ValueLine::Read;
}

}  // namespace

// The index in this table is the order of value lines in the file. It must match reals in read and
// the format in print; the last entry is read as an int.
const char* const ParameterFile::kNames[ParameterFile::kCount] = {"orbit_a_AU_min",
                                                                  "orbit_a_AU_max",
                                                                  "orbit_e_min",
                                                                  "orbit_e_max",
                                                                  "orbit_i_DEG_min",
                                                                  "orbit_i_DEG_max",
                                                                  "Hmax",
                                                                  "Ha",
                                                                  "detectionProbabilityThreshold",
                                                                  "cacheNEOVector"};

ValueLine read_D(velk::Cache<velk::Double>& value, const char* parameter, InputTextFile& file,
                 int& lineNumber) {
    InputLine line;
    std::string word;
    const ValueLine found = nextValueWord(file, line, word, lineNumber);
    // End of file is only logged at debug level here; read counts and reports the missing values.
    if (found == ValueLine::EndOfFile) {
        VELK_DEBUG("problems...");
    }
    if (found != ValueLine::Read) {
        return found;
    }
    velk::Double x;
    // On a parse failure value is left as it was, and the caller learns of it through NotAValue.
    if (!parseReal(word, x)) {
        reportNotAValue(file, line, parameter, word, "is not a decimal number");
        return ValueLine::NotAValue;
    }
    value.set(x);
    return ValueLine::Read;
}

ValueLine read_I(velk::Cache<int>& value, const char* parameter, InputTextFile& file,
                 int& lineNumber) {
    InputLine line;
    std::string word;
    const ValueLine found = nextValueWord(file, line, word, lineNumber);
    if (found == ValueLine::EndOfFile) {
        VELK_DEBUG("problems...");
    }
    if (found != ValueLine::Read) {
        return found;
    }
    long long x = 0;
    // The word is checked against the int range before the narrowing cast below, so that cast
    // cannot overflow.
    switch (parseInteger(word, INT_MIN, INT_MAX, x)) {
        case IntegerWord::Valid:
            value.set(static_cast<int>(x));
            return ValueLine::Read;
        case IntegerWord::OutOfRange:
            reportNotAValue(file, line, parameter, word, "is outside the range of int");
            return ValueLine::NotAValue;
        // Falls through to the shared "not an integer" report after the switch, as does any value
        // not listed here.
        case IntegerWord::NotAnInteger:
            break;
    }
    reportNotAValue(file, line, parameter, word, "is not an integer");
    return ValueLine::NotAValue;
}

ValueLine read_S(velk::Cache<std::string>& value, const char* parameter, InputTextFile& file,
                 int& lineNumber) {
    InputLine line;
    std::string word;
    const ValueLine found = nextValueWord(file, line, word, lineNumber);
    if (found == ValueLine::EndOfFile) {
        VELK_DEBUG("problems...");
    }
    if (found != ValueLine::Read) {
        return found;
    }
    if (word.empty()) {
        reportNotAValue(file, line, parameter, word, "holds no word");
        return ValueLine::NotAValue;
    }
    value.set(word);
    return ValueLine::Read;
}

ParameterFile::ParameterFile() = default;

ParameterFile::~ParameterFile() = default;

bool ParameterFile::read(const std::string& fileName) {
    InputTextFile file(fileName, kMaxParameterFileBytes);
    if (!file.isOpen()) {
        return false;
    }
    // sourceName is set only once the file has opened, so origin never names a file that could not
    // be read.
    sourceName = fileName;
    velk::Cache<velk::Double>* const reals[kCount - 1] = {&orbit_a_AU_min,
                                                          &orbit_a_AU_max,
                                                          &orbit_e_min,
                                                          &orbit_e_max,
                                                          &orbit_i_DEG_min,
                                                          &orbit_i_DEG_max,
                                                          &Hmax,
                                                          &Ha,
                                                          &detectionProbabilityThreshold};
    bool usable = true;
    int given = 0;  // value lines found
    for (int k = 0; k < kCount; ++k) {
        // Reset on every read, so a value missing this time does not keep a line number from an
        // earlier read; origin then gives the bare name.
        sourceLines[k] = 0;
        int lineNumber = 0;
        const ValueLine result = k < kCount - 1
                                     ? read_D(*reals[k], kNames[k], file, lineNumber)
                                     : read_I(cacheNEOVector, kNames[k], file, lineNumber);
        if (result == ValueLine::EndOfFile) {
            // The readers after this one report their own end of the file in turn.
            usable = false;
            continue;
        }
        // given counts value lines found, including bad ones. Once the file ends every later
        // reader also gets EndOfFile, so given < kCount means exactly the last kCount - given
        // values are missing.
        ++given;
        sourceLines[k] = lineNumber;
        // usable stays false after any bad value, but reading goes on, so every later value is
        // still parsed and reported.
        usable = usable && result == ValueLine::Read;
    }
    // A read failure of the file itself returns false without the count messages below.
    if (file.failed()) {
        return false;
    }
    if (given == 0) {
        VELK_ERROR("%s holds none of its %i values (it is empty or holds only comments)",
                   fileName.c_str(), kCount);
    } else if (given < kCount) {
        // kNames[given] is the first missing value. For example, a file with seven value lines
        // gives given = 7 and names "Ha".
        VELK_ERROR("%s holds %i of its %i values: %s and the values after it are missing",
                   fileName.c_str(), given, kCount, kNames[given]);
    }
    return usable;
}

std::string ParameterFile::origin(const char* parameter) const {
    for (int k = 0; k < kCount; ++k) {
        if (std::string(kNames[k]) == parameter && sourceLines[k] > 0) {
            return sourceName + " line " + std::to_string(sourceLines[k]) + ", " + parameter;
        }
    }
    return parameter;
}

void ParameterFile::print() const {
    // Each unset parameter reports once, in the order of the table, before the table itself.
    const velk::Double& a_min = orbit_a_AU_min.getRef();
    const velk::Double& a_max = orbit_a_AU_max.getRef();
    const velk::Double& e_min = orbit_e_min.getRef();
    const velk::Double& e_max = orbit_e_max.getRef();
    const velk::Double& i_min = orbit_i_DEG_min.getRef();
    const velk::Double& i_max = orbit_i_DEG_max.getRef();
    const velk::Double& h_max = Hmax.getRef();
    const velk::Double& h_a = Ha.getRef();
    const velk::Double& threshold = detectionProbabilityThreshold.getRef();
    const int cache = cacheNEOVector.getRef();
    // %Ff is GMP's mpf_t conversion, so the Doubles print to 9 decimals without passing through C
    // doubles. The argument order must follow the format lines.
    gmp_fprintf(stderr,
                "orbit_a_AU_min...............: %20.9Ff\n"
                "orbit_a_AU_max...............: %20.9Ff\n"
                "orbit_e_min..................: %20.9Ff\n"
                "orbit_e_max..................: %20.9Ff\n"
                "orbit_i_DEG_min..............: %20.9Ff\n"
                "orbit_i_DEG_max..............: %20.9Ff\n"
                "Hmax.........................: %20.9Ff\n"
                "Ha...........................: %20.9Ff\n"
                "detectionProbabilityThreshold: %20.9Ff\n"
                "cacheNEOVector...............: %10i\n",
                a_min.get_mpf_t(), a_max.get_mpf_t(), e_min.get_mpf_t(), e_max.get_mpf_t(),
                i_min.get_mpf_t(), i_max.get_mpf_t(), h_max.get_mpf_t(), h_a.get_mpf_t(),
                threshold.get_mpf_t(), cache);
}
