#ifndef SURVEY_REPLACEFILE_H
#define SURVEY_REPLACEFILE_H

#include <string>

// Replaces a file atomically and durably, for every file a restart depends on: the content is
// written whole to a temporary file in the target's directory, flushed to disk and closed,
// then renamed over the target, and the directory is synced so that the rename itself
// survives a power loss. A crash at any instant leaves the target with its previous content
// or with the whole new one, never a part, and nothing of a longer previous file.
// Given:     target     path of the file to replace (created when missing)
//            content    its new bytes
//            temporary  path of the temporary file, in the target's directory; target + ".tmp"
//                       when not given
// Returned:  bool       true when the target holds content
// Notes:     a failure is reported at error level in one form, naming the step, the file and
//            the system's reason: "cannot open file <temporary>: <reason>", "cannot write file
//            <temporary>: <reason>" (a write, the flush to disk or the close failed) or "cannot
//            rename file <temporary> to <target>: <reason>"; the temporary is removed and the
//            target left as it was. The report is also noted as the reason the run may end
//            with (noteFailure, boincRun.h). A directory that cannot be synced (a file system
//            without that operation) is not reported: the rename is then as durable as that
//            file system makes it.
//
//            No byte is written through a link: the temporary is a new file of its own
//            (openOwnFile), and the rename replaces a symbolic link or a further hard link of
//            the target by the new file, leaving what it pointed to as it was.
bool replaceFile(const std::string& target, const std::string& content);
bool replaceFile(const std::string& target, const std::string& content,
                 const std::string& temporary);

// Opens a file for writing from its first byte, making sure that it is a file of its own:
// whatever has its name and is neither a plain file without further hard links nor a directory
// (a symbolic link, a further hard link, a device, a pipe) is removed first, and a symbolic
// link put there meanwhile is not followed. So no byte goes through the name to another file.
// Given:     path  the file (created with permissions 0644 when missing)
// Returned:  int   the descriptor; -1 with errno set when the file cannot be opened (EISDIR for
//                  a directory) or what has its name cannot be removed
int openOwnFile(const std::string& path);

// Makes sure that whatever has a name is no longer a way to another file: a symbolic link, a
// further hard link of a plain file, a device or a pipe in its place is removed; a plain file
// of its own, a directory or nothing is left as it is. openOwnFile starts with it.
// Given:     path  the name
// Returned:  bool  false (errno set) when what has the name should go and cannot be removed
bool removeUnlessOwnFile(const std::string& path);

// Flushes a directory's entries (the renames made in it) to disk; failures are not reported
// (see replaceFile).
// Given:     directory  the directory; "" means the working directory
void syncDirectory(const std::string& directory);

#endif
