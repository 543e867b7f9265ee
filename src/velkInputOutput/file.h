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

    // Opens for reading the file that a descriptor is open on, from its first byte, in place of
    // the file that has the name now: a file checked through the descriptor is the file read,
    // whatever has taken its name since. The name (setFileName) serves the reports only.
    // Given:     descriptor  int   open for reading on a file that can be positioned (a regular
    //                              file); it stays the caller's and stays open, as the file
    //                              reads through a duplicate of it, with which it shares its
    //                              position
    // Returned:  bool  true when the file is open for reading
    // Notes:     an open file is closed first. A descriptor that is not open, or that cannot be
    //            positioned at the start (a pipe), is reported at error level as "cannot open
    //            file [%s]: %s" with the name and the system's reason; the file stays closed.
    bool openDescriptorForReading(int descriptor);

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

// Bytes that the line reader takes from the file at a time.
constexpr std::size_t kLineReaderChunkBytes = 65536;

// The length of a UTF-8 byte-order mark (EF BB BF) at the start of a text: 3 when it begins
// with one, which is then reported at warning level as skipped, with the file's name; else 0.
// Given:     text, size  the first bytes of the file
//            fileName    the file's name, for the report
std::size_t skipByteOrderMark(const char* text, std::size_t size, const std::string& fileName);

// A line-oriented reader: read() hands every line of the file to goodLine and, where that
// accepts it, to processLine, which fill the data member. Reference-counted.
template <class FileType, class DataType>
class InputFile : public osg::Referenced {
public:
    InputFile()
        : maxLineLength(1024u),
          carriageReturnEndsLine(false),
          skipsByteOrderMark(false),
          file(new FileType),
          data() {}

    // Names the file to read (an open file is closed first).
    virtual void setFileName(const std::string& name) { file->setFileName(name); }

    // Reads the whole file.
    // Returned:  bool    true when the whole file was read; false when it cannot be opened or
    //                    a read fails on the way (both reported by the file): a read error,
    //                    or compressed data that are damaged or truncated
    // Notes:     each line reaches the hooks without its line end and otherwise whole: the
    //            line end is a line feed, and with carriageReturnEndsLine a carriage return
    //            too, alone or before a line feed (without it, a carriage return before the
    //            line feed stays in the line); with skipsByteOrderMark a UTF-8 byte-order mark
    //            that begins the file is skipped and reported. A line longer than
    //            maxLineLength - 1 bytes arrives in pieces of that many bytes, each handed on
    //            as a line of its own. A failed read ends the loop; the lines before it have
    //            reached the hooks, so data then holds part of the file only (damaged
    //            compressed data may even be found damaged only at their end, by their check
    //            sum) and must not be used.
    virtual bool read();

    // Reads the whole file that a descriptor is open on, from its first byte, as read() reads
    // the named file: a file checked through the descriptor is the file read, whatever has
    // taken its name since. The name (setFileName) serves the reports only.
    // Given:     descriptor  int   open for reading on a regular file; it stays the caller's,
    //                              open, with its position moved
    //                              (FileType::openDescriptorForReading)
    // Returned:  bool  as read(); false as well, reported, when the descriptor is not open or
    //                  cannot be positioned at the start
    bool readFrom(int descriptor);

    // Hooks for derived readers; called nowhere here.
    virtual void emptyHookA() {}
    virtual void emptyHookB() {}

    // Whether a line (zero-terminated, without its line feed) is to be processed.
    virtual bool goodLine(const char* line) = 0;
    // Takes the line into data. Returned: whether it was taken.
    virtual bool processLine(const char* line) = 0;

    // Size of the line buffer, bytes, terminating zero included.
    velk::Cache<unsigned int> maxLineLength;
    // Whether a carriage return ends a line as a line feed does, alone or before a line feed
    // (the pair then ends one line), and reaches the hooks in neither case; false, the
    // default: only a line feed ends a line, and a carriage return before it stays in the line.
    bool carriageReturnEndsLine;
    // Whether a UTF-8 byte-order mark at the start of the file is skipped, with one warning
    // line naming the file (skipByteOrderMark); false, the default: its bytes begin the first
    // line.
    bool skipsByteOrderMark;
    osg::ref_ptr<FileType> file;
    DataType data;

protected:
    ~InputFile() override { data = DataType(); }

private:
    // The read loop over the open file; closes it.
    bool readLines();
};

template <class FileType, class DataType>
bool InputFile<FileType, DataType>::read() {
    if (!file->openForReading()) {
        return false;
    }
    return readLines();
}

template <class FileType, class DataType>
bool InputFile<FileType, DataType>::readFrom(const int descriptor) {
    if (!file->openDescriptorForReading(descriptor)) {
        return false;
    }
    return readLines();
}

template <class FileType, class DataType>
bool InputFile<FileType, DataType>::readLines() {
    const unsigned int length = maxLineLength.get();
    // A line holds at most length - 1 bytes; a longer one is handed on in pieces of that size.
    const std::size_t capacity = length > 1 ? length - 1 : 1;
    std::vector<char> line(capacity + 1, '\0');
    std::size_t used = 0;
    const auto handOn = [&] {
        line[used] = '\0';
        used = 0;
        if (goodLine(line.data())) {
            processLine(line.data());
        }
    };
    std::vector<char> chunk(kLineReaderChunkBytes);
    bool atStart = true;
    bool afterCarriageReturn = false;  // a line feed next belongs to the line end before it
    file->rewind();
    for (;;) {
        const int got = file->read(chunk.data(), 1, chunk.size());
        if (got <= 0) {
            break;
        }
        const std::size_t size = static_cast<std::size_t>(got);
        std::size_t i = 0;
        if (atStart && skipsByteOrderMark) {
            i = skipByteOrderMark(chunk.data(), size, file->getFileName().get());
        }
        atStart = false;
        for (; i < size; ++i) {
            const char c = chunk[i];
            if (afterCarriageReturn) {
                afterCarriageReturn = false;
                if (c == '\n') {
                    continue;
                }
            }
            if (c == '\n' || (c == '\r' && carriageReturnEndsLine)) {
                afterCarriageReturn = c == '\r';
                handOn();
                continue;
            }
            if (used == capacity) {
                handOn();
            }
            line[used++] = c;
        }
    }
    // A line cut short by a failed read is not handed on.
    const bool whole = !file->readFailed();
    if (whole && used > 0) {
        handOn();  // the last line, without a line end
    }
    file->close();
    return whole;
}

}  // namespace velkInputOutput

#endif
