#ifndef SURVEY_INPUTFILE_H
#define SURVEY_INPUTFILE_H

#include "survey/fileHandles.h"

#include <cstdint>
#include <string>

// The one way the program opens a file that it reads: its inputs ("param.conf",
// "telescope.conf", the request files, "obscode.dat", "de405.bsp", the replay records) and
// every piece of restart state ("checkpoint.dat", "checkpoint.inputs", the per-NEO logs, the
// generator states). Whatever has the name must be a regular file once its symbolic links are
// followed: a directory, a device (/dev/zero, /dev/urandom), a FIFO or a socket would block
// the run, feed it without end or fill the disk with its reports, so it is refused before a
// byte of it is read. Where a file's size has a sane bound, a larger file is refused as well.

// No bound on a file's size.
constexpr std::uintmax_t kAnySize = UINTMAX_MAX;

// An input opened for reading, or why it could not be.
struct OpenedInput {
    FileDescriptor file;      // the open file; not valid when it was refused
    bool missing = false;     // refused because no file has the name (ENOENT)
    std::string refusal;      // the report of a refusal, naming the file (see openInput)
    std::uintmax_t size = 0;  // the file's size when it was opened, bytes
};

// Opens an input for reading, following symbolic links. The open itself cannot block (a FIFO
// is opened without waiting for a writer); the file is then checked through its descriptor.
// Given:     path      physical name of the file
//            maxBytes  the largest size the file may have, bytes (kAnySize: any)
// Returned:  OpenedInput  with the file open at its start; or refused, with refusal one of
//              "cannot open file <path>: <the system's reason>" (missing set for ENOENT),
//              "<path> is a directory, not a file" (likewise "a character device", "a block
//              device", "a FIFO", "a socket", "not a regular file"),
//              "<path> holds <n> bytes, more than the <maxBytes> bytes it may hold".
OpenedInput openInput(const std::string& path, std::uintmax_t maxBytes);

// What a file is, for reports: "a directory", "a character device", "a block device", "a FIFO",
// "a socket", "a regular file", or "not a regular file".
// Given:     mode  the st_mode of its status
const char* fileKind(unsigned int mode);

// Reads an open file from its current position to its end, through the program's read call
// (fileSystemCalls), so that a test can make the read fail as a disk can.
// Given:     file      the open file
//            maxBytes  the most bytes to take; a file that holds more is not read further
// Returned:  int       0 with content holding the bytes read; else the error number: the read's
//                      own (EIO, EISDIR, ...), or EFBIG when the file holds more than maxBytes
int readWhole(const FileDescriptor& file, std::uintmax_t maxBytes, std::string& content);

#endif
