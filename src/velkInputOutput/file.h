#ifndef VELKINPUTOUTPUT_FILE_H
#define VELKINPUTOUTPUT_FILE_H

#include "velk/cache.h"

#include <zlib.h>

#include <cstddef>
#include <memory>
#include <osg/Referenced>
#include <osg/ref_ptr>
#include <string>
#include <vector>

namespace velkInputOutput {

// A named file with an open state; the data operations are those of a C stream.
// Reference-counted: hold it through osg::ref_ptr.
class File : public osg::Referenced {
public:
    enum FileStatus {
        closed = 0,
        openedForReading = 1,
        openedForWriting = 2,
        openedForAppending = 3,
    };

    // A closed file without a name.
    File();

    // Open the named file, from its start; an open file is closed first.
    // Returned:  bool    true when the file is open
    // Notes:     a failure is reported at error level; the file then stays closed.
    virtual bool openForReading() = 0;
    virtual bool openForWriting() = 0;
    virtual bool openForAppending() = 0;

    // Close the file.
    // Returned:  int     0 on success (also when it was already closed), -1 on failure
    // Notes:     a failure is reported at error level.
    virtual int close() = 0;

    // Back to the start of an open file. Returned: the position 0, or -1 on failure.
    virtual int rewind() = 0;

    // Read one line: at most length - 1 bytes, up to and including a line feed.
    // Given:     buffer  char*   receives the zero-terminated text
    //            length  int     size of buffer, bytes
    // Returned:  bool    true when a line was read; false at the end of the file and on a
    //                    read failure (see readFailed)
    virtual bool gets(char* buffer, int length) = 0;

    // Write a zero-terminated text. Returned: true when it was written.
    virtual bool puts(const char* text) = 0;

    // Read or write size * count bytes.
    // Returned:  int     bytes (not items) transferred, negative on failure; a read that
    //                    stops short on a read failure (see readFailed) gives what came before
    virtual int read(void* buffer, std::size_t size, std::size_t count) = 0;
    virtual int write(const void* buffer, std::size_t size, std::size_t count) = 0;

    // Move the position; whence is SEEK_SET or SEEK_CUR (no SEEK_END).
    // Returned:  long    the new position, bytes of uncompressed data, or -1 on failure
    virtual long seek(long offset, int whence) = 0;

    // Push written data out to the file. Returned: 0 on success.
    virtual int flush() = 0;

    // Close the file, then name it.
    virtual void setFileName(const std::string& name);

    // Whether a read since the file was last opened failed: a read error of the system, or
    // compressed data that are damaged or end before their end (a truncated file). Such a
    // failure is reported at error level when it is met ("cannot read file [%s]: %s", with
    // the system's or zlib's reason) and ends the reading like the end of the file.
    virtual bool readFailed() const = 0;

    const velk::Cache<std::string>& getFileName() const { return fileName_; }
    FileStatus getStatus() const { return status_.get(); }

protected:
    virtual ~File();

    velk::Cache<std::string> fileName_;
    velk::Cache<FileStatus> status_;
};

// A file read and written through zlib's gzip interface: reading accepts plain and
// gzip-compressed text alike, writing and appending write gzip data at the default level
// (appending adds a further gzip member). Seeking backwards is possible only when reading.
class CompressedFile : public File {
public:
    CompressedFile();

    bool openForReading() override;
    bool openForWriting() override;
    bool openForAppending() override;
    int close() override;
    int rewind() override;
    bool gets(char* buffer, int length) override;
    bool puts(const char* text) override;
    int read(void* buffer, std::size_t size, std::size_t count) override;
    int write(const void* buffer, std::size_t size, std::size_t count) override;
    long seek(long offset, int whence) override;
    int flush() override;
    bool readFailed() const override { return readFailed_; }

protected:
    // Closes the file (a failure is reported).
    ~CompressedFile() override;

private:
    struct GzCloser {
        void operator()(gzFile handle) const { gzclose(handle); }
    };

    // Close, then open the named file with the gzopen mode string.
    bool _open(const char* mode);

    // After a read that gave less than asked: whether the stream is in error (a read error,
    // damaged or truncated data) rather than at its end; the first such error is reported and
    // remembered in readFailed_.
    bool streamFailed();

    // Null whenever the file is closed.
    std::unique_ptr<gzFile_s, GzCloser> handle_;
    // A read failed since the last open.
    bool readFailed_ = false;
};

// A line-oriented reader: read() hands every line of the file to goodLine and, where that
// accepts it, to processLine, which fill the data member. Reference-counted.
template <class FileType, class DataType>
class InputFile : public osg::Referenced {
public:
    InputFile() : maxLineLength(1024u), file(new FileType), data() {}

    // Names the file to read (an open file is closed first).
    virtual void setFileName(const std::string& name) { file->setFileName(name); }

    // Reads the whole file.
    // Returned:  bool    true when the whole file was read; false when it cannot be opened or
    //                    a read fails on the way (both reported by the file): a read error,
    //                    or compressed data that are damaged or truncated
    // Notes:     each line reaches the hooks without its line feed and otherwise whole (a
    //            carriage return before the line feed stays); a line longer than
    //            maxLineLength - 1 bytes arrives in pieces of that many bytes, each handed on
    //            as a line of its own. A failed read ends the loop; the lines before it have
    //            reached the hooks, so data then holds part of the file only (damaged
    //            compressed data may even be found damaged only at their end, by their check
    //            sum) and must not be used.
    virtual bool read();

    // Hooks for derived readers; called nowhere here.
    virtual void emptyHookA() {}
    virtual void emptyHookB() {}

    // Whether a line (zero-terminated, without its line feed) is to be processed.
    virtual bool goodLine(const char* line) = 0;
    // Takes the line into data. Returned: whether it was taken.
    virtual bool processLine(const char* line) = 0;

    // Size of the line buffer, bytes, terminating zero included.
    velk::Cache<unsigned int> maxLineLength;
    osg::ref_ptr<FileType> file;
    DataType data;

protected:
    ~InputFile() override { data = DataType(); }
};

template <class FileType, class DataType>
bool InputFile<FileType, DataType>::read() {
    if (!file->openForReading()) {
        return false;
    }
    const unsigned int length = maxLineLength.get();
    std::vector<char> buffer(length > 0 ? length : 1, '\0');
    file->rewind();
    while (file->gets(buffer.data(), static_cast<int>(length))) {
        // Strip the line feed only: a last line without one, and each piece of a long line,
        // keep every character.
        const std::size_t n = std::char_traits<char>::length(buffer.data());
        if (n > 0 && buffer[n - 1] == '\n') {
            buffer[n - 1] = '\0';
        }
        if (goodLine(buffer.data())) {
            processLine(buffer.data());
        }
    }
    const bool whole = !file->readFailed();
    file->close();
    return whole;
}

}  // namespace velkInputOutput

#endif
