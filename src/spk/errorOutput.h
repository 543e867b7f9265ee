#ifndef VELK_SPK_ERROROUTPUT_H
#define VELK_SPK_ERROROUTPUT_H

#include <string>

// Error handling of the SPK reader. Every failure of the reader (a kernel that cannot be read,
// an unknown body or frame, a time without data, an unsupported segment) is fatal: a report is
// written to the error output and the process ends with a non-zero status, so no caller ever
// receives a made-up state.
namespace velkSPK {

// Status with which the process ends after a reader error.
constexpr int kErrorExitStatus = 1;

// Sends later error reports to a file (appended to; created when missing).
// Given:     fileName  std::string  path of the error file, e.g. "cspice.error"
// Notes:     until this is called, reports go to standard error; an empty name restores that.
//            A report that cannot be written to the file goes to standard error instead.
void setErrorOutput(const std::string& fileName);

// The current error output: the file name, or "" for standard error.
const std::string& errorOutput();

// Writes one report to the error output and ends the process with kErrorExitStatus. When the
// report went to an error file, one line on standard error names the failure and the file.
// Given:     kind    const char*  short upper-case name of the failure, e.g. "NOSUCHFILE"
//            format  const char*  printf format of the explanation, then its arguments
// Notes:     never returns; standard streams are flushed, exit handlers are not run.
[[noreturn]] void fail(const char* kind, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

}  // namespace velkSPK

#endif
