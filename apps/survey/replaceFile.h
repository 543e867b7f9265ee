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
//            (openOwnFile, fileHandles.h), and the rename replaces a symbolic link or a further
//            hard link of the target by the new file, leaving what it pointed to as it was.
bool replaceFile(const std::string& target, const std::string& content);
bool replaceFile(const std::string& target, const std::string& content,
                 const std::string& temporary);

// Renames a file over another, for a step of restart state that puts a file durably written
// before in place.
// Given:     from  the file
//            to    its new name; whatever had that name is replaced, a link included (never
//                  written through)
// Returned:  bool  true when the file has its new name
// Notes:     a failure is reported at error level, in the form of replaceFile's rename step,
//            "cannot rename file <from> to <to>: <reason>", and noted as the reason the run may
//            end with (reportFailure, boincRun.h); from is left as it was.
bool renameFile(const std::string& from, const std::string& to);

#endif
