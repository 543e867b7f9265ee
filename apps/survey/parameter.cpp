#include "survey/parameter.h"

#include "survey/fileHandles.h"

#include <gmp.h>

#include <boinc/filesys.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Size of the line buffer: a line holds at most 1023 bytes.
constexpr int kLineBufferSize = 1024;

// Reads lines until one that is not a comment; false at the end of the file or on an error.
bool nextValueLine(FILE* file, char (&line)[kLineBufferSize], int& lineNumber) {
    while (std::fgets(line, kLineBufferSize, file) != nullptr) {
        ++lineNumber;
        if (line[0] != '#') {
            return true;
        }
    }
    return false;
}

// The line without its line end, for reports.
std::string shown(const char* line) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

}  // namespace

bool read_D(velk::Cache<velk::Double>& value, FILE* file, int& lineNumber) {
    char line[kLineBufferSize];
    if (!nextValueLine(file, line, lineNumber)) {
        VELK_DEBUG("problems...");
        return false;
    }
    velk::Double x(0);
    if (gmp_sscanf(line, "%Ff", x.get_mpf_t()) != 1) {
        x = 0;
        VELK_ERROR("line %i: [%s] is not a real number; 0 is used", lineNumber,
                   shown(line).c_str());
    }
    value.set(x);
    return true;
}

bool read_I(velk::Cache<int>& value, FILE* file, int& lineNumber) {
    char line[kLineBufferSize];
    if (!nextValueLine(file, line, lineNumber)) {
        VELK_DEBUG("problems...");
        return false;
    }
    // strtol rather than "%d": a number beyond the range of int is refused, not undefined.
    errno = 0;
    char* end = nullptr;
    const long x = std::strtol(line, &end, 10);
    if (end == line || errno == ERANGE || x < INT_MIN || x > INT_MAX) {
        value.set(0);
        VELK_ERROR("line %i: [%s] is not an integer; 0 is used", lineNumber, shown(line).c_str());
    } else {
        value.set(static_cast<int>(x));
    }
    return true;
}

bool read_S(velk::Cache<std::string>& value, FILE* file, int& lineNumber) {
    char line[kLineBufferSize];
    if (!nextValueLine(file, line, lineNumber)) {
        VELK_DEBUG("problems...");
        return false;
    }
    char word[kLineBufferSize];
    if (std::sscanf(line, "%1023s", word) != 1) {
        word[0] = '\0';
        VELK_ERROR("line %i: no word; an empty text is used", lineNumber);
    }
    value.set(word);
    return true;
}

ParameterFile::ParameterFile() = default;

ParameterFile::~ParameterFile() = default;

bool ParameterFile::read(const std::string& fileName) {
    const UniqueFile file(boinc_fopen(fileName.c_str(), "r"));
    if (!file) {
        return false;
    }
    // The readers' results are not needed: past the end of the file each one reports in turn.
    int lineNumber = 0;
    read_D(orbit_a_AU_min, file.get(), lineNumber);
    read_D(orbit_a_AU_max, file.get(), lineNumber);
    read_D(orbit_e_min, file.get(), lineNumber);
    read_D(orbit_e_max, file.get(), lineNumber);
    read_D(orbit_i_DEG_min, file.get(), lineNumber);
    read_D(orbit_i_DEG_max, file.get(), lineNumber);
    read_D(Hmax, file.get(), lineNumber);
    read_D(Ha, file.get(), lineNumber);
    read_D(detectionProbabilityThreshold, file.get(), lineNumber);
    read_I(cacheNEOVector, file.get(), lineNumber);
    return true;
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
