/*
 * Tests the velkInputOutput file layer: CompressedFile, which opens a named file or an already
 * open descriptor and reads plain text and gzip data alike, and InputFile, which reads a file line
 * by line and offers each line to goodLine, then passes accepted lines to processLine. Each test
 * writes its input into its own ScratchDirectory, often twice: once as plain text and once as gzip
 * made by zlib directly. It then runs a RecordingReader or a bare CompressedFile over the input
 * and compares the recorded lines, return codes and status. Standard error is captured around each
 * call, and parseErrorLine checks that a failure produced exactly one well-formed error line.
 */
#include "velkInputOutput/file.h"

#include "support/damagedCopy.h"
#include "support/scratchDirectory.h"
#include "support/text.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using test_support::ScratchDirectory;
using test_support::writeFile;
using velkInputOutput::CompressedFile;
using velkInputOutput::File;
using velkInputOutput::InputFile;

// Written with zlib directly, independent of CompressedFile.
void writeGzip(const std::string& path, const std::string& text) {
    // ASSERT macros in a void helper return only from the helper, so a failed write marks the test
    // failed but the caller goes on to read whatever file exists.
    gzFile out = gzopen(path.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(gzwrite(out, text.data(), static_cast<unsigned>(text.size())),
              static_cast<int>(text.size()));
    ASSERT_EQ(gzclose(out), Z_OK);
}

// Records every line offered to goodLine and every line processed.
struct Lines {
    std::vector<std::string> offered;
    std::vector<std::string> processed;
};

// InputFile supplies the data member, of type Lines here, and drives the hooks;
// RejectedLinesAreNotProcessed shows that processLine sees only the lines for which goodLine
// returned true.
class RecordingReader : public InputFile<CompressedFile, Lines> {
public:
    // Accepts every line that does not start with '#'.
    bool goodLine(const char* line) override {
        data.offered.emplace_back(line);
        // An empty line arrives as "", whose first byte is the terminator, so it is accepted and
        // recorded.
        return line[0] != '#';
    }
    bool processLine(const char* line) override {
        data.processed.emplace_back(line);
        return true;
    }
};

// Concatenates lines with nothing between them, so the result can be compared with the text after
// stripLineFeeds.
std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) {
        all += l;
    }
    return all;
}

// Drops only line feeds; carriage returns stay, which keeps the CarriageReturnKept case
// comparable, since its offered line "dos\r" keeps the return.
std::string stripLineFeeds(const std::string& text) {
    std::string all;
    for (char c : text) {
        if (c != '\n') {
            all += c;
        }
    }
    return all;
}

struct LineCase {
    std::string name;
    std::string text;
    std::vector<std::string> lines;
};

std::vector<LineCase> lineCases() {
    // Cycles through the 26 lower-case letters, so each piece of the long line differs by its
    // starting position and a misplaced split would show.
    const std::string longLine = [] {
        std::string s;
        for (int i = 0; i < 1500; ++i) {
            s += static_cast<char>('a' + i % 26);
        }
        return s;
    }();
    return {
        {"EmptyLine",              "one\n\nthree\n", {"one", "", "three"} },
        {"NoFinalNewline",         "one\ntwo",       {"one", "two"}       },
        {"OnlyLineWithoutNewline", "x",              {"x"}                },
 // 1023 bytes fill the default buffer; the rest, 477 bytes, comes as a second piece.
        {"LongLineInPieces",
         "head\n" + longLine + "\ntail\n",
         {"head", longLine.substr(0, 1023), longLine.substr(1023), "tail"}},
        {"CarriageReturnKept",     "dos\r\nunix\n",  {"dos\r", "unix"}    },
        {"EmptyFile",              "",               {}                   },
    };
}

// Lets gtest print a failing parameter as its case name instead of a byte dump of the struct.
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class InputFileLinesTest : public ::testing::TestWithParam<LineCase> {};

// Each case is read once from plain text and once from gzip, and both must give the same lines
// without writing anything to standard error.
TEST_P(InputFileLinesTest, PlainAndGzipGiveEveryCharacterOfEveryLine) {
    const LineCase& c = GetParam();
    ScratchDirectory dir;
    const std::string plain = dir.file("lines.txt");
    const std::string gzip = dir.file("lines.txt.gz");
    writeFile(plain, c.text);
    writeGzip(gzip, c.text);

    for (const std::string& path : {plain, gzip}) {
        SCOPED_TRACE(path);
        // osg::ref_ptr holds a counted reference, so the reader is released at the end of each
        // loop pass.
        osg::ref_ptr<RecordingReader> reader = new RecordingReader;
        reader->setFileName(path);
        // Every CaptureStderr is paired with a GetCapturedStderr before the next capture starts.
        testing::internal::CaptureStderr();
        EXPECT_TRUE(reader->read());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(reader->data.offered, c.lines);
        EXPECT_EQ(reader->data.processed, c.lines);
        // The whole text, line feeds aside, arrives.
        EXPECT_EQ(joined(reader->data.offered), stripLineFeeds(c.text));
        // read() leaves the underlying file closed once it has consumed the whole input.
        EXPECT_EQ(reader->file->getStatus(), File::closed);
    }
}

// The lambda names each instantiation after its case, so the names must stay unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(InputFileTest, InputFileLinesTest, ::testing::ValuesIn(lineCases()),
                         [](const auto& info) { return info.param.name; });

TEST(InputFileTest, RejectedLinesAreNotProcessed) {
    ScratchDirectory dir;
    const std::string path = dir.file("comments.txt");
    writeFile(path, "# comment\nvalue\n");
    osg::ref_ptr<RecordingReader> reader = new RecordingReader;
    reader->setFileName(path);
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->data.offered, (std::vector<std::string>{"# comment", "value"}));
    EXPECT_EQ(reader->data.processed, (std::vector<std::string>{"value"}));
}

// With maxLineLength 4, each piece holds at most 3 characters plus the terminator: "abcdefg"
// becomes "abc", "def", "g", and "hi" fits whole.
TEST(InputFileTest, SmallerBufferCutsLinesIntoPiecesOfItsSize) {
    ScratchDirectory dir;
    const std::string path = dir.file("pieces.txt");
    writeFile(path, "abcdefg\nhi\n");
    osg::ref_ptr<RecordingReader> reader = new RecordingReader;
    reader->maxLineLength = 4u;
    reader->setFileName(path);
    ASSERT_TRUE(reader->read());
    EXPECT_EQ(reader->data.offered, (std::vector<std::string>{"abc", "def", "g", "hi"}));
}

// Splits a diagnostic line into its header and the text after the level word.
struct ParsedLine {
    bool matched = false;
    std::string function;
    std::string message;
};

ParsedLine parseErrorLine(const std::string& line) {
    // regex_match must cover the whole captured string, so a second line or a missing final line
    // feed leaves matched false. Group 1 is the function name after the source path and line
    // number, and group 2 is the message without its line feed.
    static const std::regex form(
        R"(VELK\[\d\d:\d\d:\d\d\]\[src/velkInputOutput/file\.cpp:\d+\|(\w+)\] error: ([^\n]*)\n)");
    std::smatch m;
    ParsedLine parsed;
    if (std::regex_match(line, m, form)) {
        parsed.matched = true;
        parsed.function = m[1];
        parsed.message = m[2];
    }
    return parsed;
}

// The report names "_open" as its function and ends with the system's text for the open failure.
TEST(CompressedFileTest, MissingFileGivesOneErrorLineAndFalse) {
    ScratchDirectory dir;
    const std::string path = dir.file("missing.dat");
    osg::ref_ptr<CompressedFile> file = new CompressedFile;
    file->setFileName(path);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file->openForReading());
    const ParsedLine line = parseErrorLine(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(line.matched);
    EXPECT_EQ(line.function, "_open");
    EXPECT_EQ(line.message, "cannot open file [" + path + "]: No such file or directory");
    EXPECT_EQ(file->getStatus(), File::closed);
}

// read() returns false before any line reaches goodLine, so offered stays empty.
TEST(InputFileTest, MissingFileReturnsFalseWithoutCallingHooks) {
    ScratchDirectory dir;
    const std::string path = dir.file("missing.dat");
    osg::ref_ptr<RecordingReader> reader = new RecordingReader;
    reader->setFileName(path);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(reader->read());
    const ParsedLine line = parseErrorLine(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(line.matched);
    EXPECT_EQ(line.message, "cannot open file [" + path + "]: No such file or directory");
    EXPECT_TRUE(reader->data.offered.empty());
}

// A file opened through a descriptor is the file the descriptor is open on, read from its
// first byte wherever the descriptor stood, whatever has taken its name; the descriptor stays
// the caller's.
TEST(CompressedFileTest, DescriptorIsReadFromItsFirstByteWhateverHasTheName) {
    ScratchDirectory dir;
    const std::string plain = dir.file("checked.txt");
    const std::string gzip = dir.file("checked.txt.gz");
    writeFile(plain, "first\nsecond\n");
    writeGzip(gzip, "first\nsecond\n");
    for (const std::string& path : {plain, gzip}) {
        SCOPED_TRACE(path);
        // The descriptor is moved to byte 3 and the name is then replaced by rename. The expected
        // "first\n" can only come from the original file read from byte 0.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, 3, SEEK_SET), 3);
        writeFile(path + ".other", "other\n");
        ASSERT_EQ(std::rename((path + ".other").c_str(), path.c_str()), 0);

        osg::ref_ptr<CompressedFile> file = new CompressedFile;
        file->setFileName(path);
        testing::internal::CaptureStderr();
        ASSERT_TRUE(file->openDescriptorForReading(fd));
        EXPECT_EQ(file->getStatus(), File::openedForReading);
        char buffer[16];
        ASSERT_TRUE(file->gets(buffer, sizeof buffer));
        EXPECT_STREQ(buffer, "first\n");
        ASSERT_TRUE(file->gets(buffer, sizeof buffer));
        EXPECT_STREQ(buffer, "second\n");
        EXPECT_FALSE(file->gets(buffer, sizeof buffer));
        EXPECT_EQ(file->rewind(), 0);
        ASSERT_TRUE(file->gets(buffer, sizeof buffer));
        EXPECT_STREQ(buffer, "first\n");
        // close() releases only what the CompressedFile opened; the lseek on fd afterwards
        // succeeds only if the caller's descriptor is still open.
        EXPECT_EQ(file->close(), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // still open: the file read through a duplicate
        EXPECT_EQ(::lseek(fd, 0, SEEK_SET), 0);
        EXPECT_EQ(::close(fd), 0);
    }
}

TEST(CompressedFileTest, DescriptorThatCannotBeReadFromItsStartGivesOneErrorLineAndFalse) {
    ScratchDirectory dir;
    const std::string path = dir.file("unused.txt");
    int ends[2];
    // A pipe cannot be repositioned, so rewinding it to its first byte fails with "Illegal seek",
    // while -1 fails with "Bad file descriptor".
    ASSERT_EQ(::pipe(ends), 0);
    // The pipe holds data, so the failure comes from the seek and not from an empty stream.
    ASSERT_EQ(::write(ends[1], "text\n", 5), 5);
    struct Case {
        const char* name;
        int descriptor;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"NotOpen", -1,      "Bad file descriptor"},
        {"Pipe",    ends[0], "Illegal seek"       },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        osg::ref_ptr<CompressedFile> file = new CompressedFile;
        file->setFileName(path);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(file->openDescriptorForReading(c.descriptor));
        const ParsedLine line = parseErrorLine(testing::internal::GetCapturedStderr());
        ASSERT_TRUE(line.matched);
        EXPECT_EQ(line.message, "cannot open file [" + path + "]: " + c.reason);
        EXPECT_EQ(file->getStatus(), File::closed);
        // and a reader of such a descriptor calls no hook
        osg::ref_ptr<RecordingReader> reader = new RecordingReader;
        reader->setFileName(path);
        testing::internal::CaptureStderr();
        // readFrom on the same bad descriptor must also fail before any hook runs. Its error
        // output is captured only to keep it out of the test log.
        EXPECT_FALSE(reader->readFrom(c.descriptor));
        testing::internal::GetCapturedStderr();
        EXPECT_TRUE(reader->data.offered.empty());
    }
    ::close(ends[0]);
    ::close(ends[1]);
}

// With carriageReturnEndsLine a carriage return ends a line, alone or before a line feed;
// with skipsByteOrderMark a byte-order mark at the start is skipped (and reported).
TEST(InputFileTest, TextLineEndsAndByteOrderMarkWhenAsked) {
    const std::string mark = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string text;
        unsigned int maxLineLength;
        std::vector<std::string> lines;
    };
    // Tracing EmptyLines: "a" ends at the first lone return, the following CR LF pair ends one
    // empty line, the LF ends another, and the next lone return ends a third, before "b". In
    // PieceThenLineEnd, "abc" fills the buffer of 4, and the CR LF that follows ends that same
    // line without adding an empty one.
    const std::vector<Case> cases = {
        {"LoneCarriageReturns",    "a\rb\rc",            1024, {"a", "b", "c"}          },
        {"CarriageReturnLineFeed", "a\r\nb\r\n",         1024, {"a", "b"}               },
        {"EmptyLines",             "a\r\r\n\n\rb\n",     1024, {"a", "", "", "", "b"}   },
        {"LineFeedThenReturn",     "a\n\rb",             1024, {"a", "", "b"}           },
        {"Pieces",                 "abcdefg\rhi\r\n",    4,    {"abc", "def", "g", "hi"}},
        {"PieceThenLineEnd",       "abc\r\ndef",         4,    {"abc", "def"}           },
        {"ByteOrderMark",          mark + "a\rb\n",      1024, {"a", "b"}               },
        {"MarkAlone",              mark,                 1024, {}                       },
        {"MarkInsideKept",         "a\r" + mark + "b\r", 1024, {"a", mark + "b"}        },
    };
    ScratchDirectory dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("text.txt");
        writeFile(path, c.text);
        osg::ref_ptr<RecordingReader> reader = new RecordingReader;
        reader->carriageReturnEndsLine = true;
        reader->skipsByteOrderMark = true;
        reader->maxLineLength = c.maxLineLength;
        reader->setFileName(path);
        testing::internal::CaptureStderr();
        EXPECT_TRUE(reader->read());
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_EQ(reader->data.offered, c.lines);
        const std::string warning =
            "warning: file [" + path + "] begins with a UTF-8 byte-order mark, which is skipped\n";
        // Only a mark at byte 0 counts as a byte-order mark, so MarkInsideKept expects no warning
        // and keeps the mark at the start of "b".
        const bool marked = c.text.compare(0, mark.size(), mark) == 0;
        EXPECT_EQ(test_support::countOf(out, warning), marked ? 1 : 0) << out;
    }
}

// An unnamed file gives two error lines, one about the unset name and one about the open with an
// empty name, so the lines are searched for instead of parsed.
TEST(CompressedFileTest, UnnamedFileReportsUnsetNameAndFailsToOpen) {
    osg::ref_ptr<CompressedFile> file = new CompressedFile;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file->openForReading());
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("error: returning unset value\n"), std::string::npos) << out;
    EXPECT_NE(out.find("error: cannot open file []: "), std::string::npos) << out;
}

TEST(CompressedFileTest, CloseOfClosedFileReturnsZeroSilently) {
    osg::ref_ptr<CompressedFile> file = new CompressedFile;
    testing::internal::CaptureStderr();
    EXPECT_EQ(file->close(), 0);
    EXPECT_EQ(file->close(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Changing the name closes the open file, so a later gets fails rather than reading the first
// file.
TEST(CompressedFileTest, SetFileNameClosesAnOpenFile) {
    ScratchDirectory dir;
    const std::string first = dir.file("first.txt");
    writeFile(first, "first\n");
    osg::ref_ptr<CompressedFile> file = new CompressedFile;
    file->setFileName(first);
    ASSERT_TRUE(file->openForReading());
    EXPECT_EQ(file->getStatus(), File::openedForReading);
    file->setFileName(dir.file("second.txt"));
    EXPECT_EQ(file->getStatus(), File::closed);
    char buffer[16];
    EXPECT_FALSE(file->gets(buffer, sizeof buffer));
}

TEST(CompressedFileTest, FailedCloseIsReportedAndLeavesTheFileClosed) {
    // Every write to /dev/full fails with "no space"; gzip keeps the text until it closes.
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full here";
    }
    osg::ref_ptr<CompressedFile> file = new CompressedFile;
    file->setFileName("/dev/full");
    ASSERT_TRUE(file->openForWriting());
    EXPECT_TRUE(file->puts("text that cannot be stored\n"));
    testing::internal::CaptureStderr();
    // The write error only appears when gzip flushes at close, so close returns -1, reports once,
    // and still leaves the status closed. A second close is then silent.
    EXPECT_EQ(file->close(), -1);
    const ParsedLine line = parseErrorLine(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(line.matched);
    EXPECT_EQ(line.function, "close");
    EXPECT_EQ(line.message, "cannot close file [/dev/full]: No space left on device");
    EXPECT_EQ(file->getStatus(), File::closed);
    testing::internal::CaptureStderr();
    EXPECT_EQ(file->close(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CompressedFileTest, DataOperationsOnClosedFileFailWithoutReporting) {
    osg::ref_ptr<CompressedFile> file = new CompressedFile;
    // The buffer starts with known text so the test can show that a failed gets on a closed file
    // leaves it untouched.
    char buffer[16] = "unchanged";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(file->gets(buffer, sizeof buffer));
    EXPECT_FALSE(file->puts("text"));
    EXPECT_LT(file->read(buffer, 1, 4), 0);
    EXPECT_LT(file->write("text", 1, 4), 0);
    EXPECT_LT(file->seek(0, SEEK_SET), 0);
    EXPECT_LT(file->rewind(), 0);
    // flush reports a zlib status, so failure is anything other than Z_OK, not a negative number
    // as for the other calls.
    EXPECT_NE(file->flush(), Z_OK);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(buffer, "unchanged");
}

TEST(CompressedFileTest, WrittenAndAppendedTextReadsBackWhole) {
    ScratchDirectory dir;
    const std::string path = dir.file("written.gz");
    osg::ref_ptr<CompressedFile> file = new CompressedFile;
    file->setFileName(path);

    ASSERT_TRUE(file->openForWriting());
    EXPECT_EQ(file->getStatus(), File::openedForWriting);
    EXPECT_TRUE(file->puts("alpha\n"));
    EXPECT_EQ(file->write("beta\n", 1, 5), 5);
    EXPECT_EQ(file->flush(), Z_OK);
    EXPECT_EQ(file->close(), 0);

    ASSERT_TRUE(file->openForAppending());
    EXPECT_EQ(file->getStatus(), File::openedForAppending);
    EXPECT_TRUE(file->puts("gamma\n"));
    EXPECT_EQ(file->close(), 0);

    // The file is gzip data: zlib's own reader, told nothing, finds the whole text.
    gzFile in = gzopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    // gzdirect returning 0 means zlib found a gzip header and is inflating, rather than passing
    // plain bytes through.
    EXPECT_EQ(gzdirect(in), 0);
    char all[64] = {};
    // 17 is 6 bytes for "alpha\n", 5 for "beta\n" and 6 for "gamma\n", which shows the appended
    // part joins the first.
    EXPECT_EQ(gzread(in, all, sizeof all - 1), 17);
    gzclose(in);
    EXPECT_STREQ(all, "alpha\nbeta\ngamma\n");

    ASSERT_TRUE(file->openForReading());
    char buffer[8] = {};
    EXPECT_EQ(file->read(buffer, 2, 3), 6);  // bytes, not items
    EXPECT_EQ(std::string(buffer, 6), "alpha\n");
    // Offset 11 is 6 + 5, the start of "gamma\n" in the uncompressed text.
    EXPECT_EQ(file->seek(11, SEEK_SET), 11);
    ASSERT_TRUE(file->gets(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "gamma\n");
    EXPECT_EQ(file->rewind(), 0);
    ASSERT_TRUE(file->gets(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "alpha\n");
    EXPECT_EQ(file->close(), 0);
}

// A second openForReading while the file is open starts over, so the next gets gives the first
// line again.
TEST(CompressedFileTest, ReopeningReadsFromTheStart) {
    ScratchDirectory dir;
    const std::string path = dir.file("reopen.txt");
    writeFile(path, "first\nsecond\n");
    osg::ref_ptr<CompressedFile> file = new CompressedFile;
    file->setFileName(path);
    char buffer[16];
    ASSERT_TRUE(file->openForReading());
    ASSERT_TRUE(file->gets(buffer, sizeof buffer));
    ASSERT_TRUE(file->openForReading());
    ASSERT_TRUE(file->gets(buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "first\n");
}

TEST(CompressedFileTest, OversizedTransferIsRefused) {
    ScratchDirectory dir;
    const std::string path = dir.file("big.gz");
    osg::ref_ptr<CompressedFile> file = new CompressedFile;
    file->setFileName(path);
    ASSERT_TRUE(file->openForWriting());
    char byte = 0;
    testing::internal::CaptureStderr();
    // An item size of 2 to the 32nd power is refused with -1 and a report that quotes 4294967296,
    // and nothing is written.
    EXPECT_EQ(file->write(&byte, std::size_t(1) << 32, 1), -1);
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("error: request of 1 items of 4294967296 bytes is too large"),
              std::string::npos)
        << out;
}

// A text of a few hundred lines, all different, and its gzip form made by zlib directly.
std::string numberedLines() {
    std::string text;
    for (int i = 0; i < 400; ++i) {
        text += "line " + std::to_string(i) + ": " + std::to_string(i * 7919 % 1000003) + "\n";
    }
    return text;
}

// Text after the last line feed is not returned, and text without any line feed gives an empty
// list.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find('\n'); end != std::string::npos;
         start = end + 1, end = text.find('\n', start)) {
        lines.push_back(text.substr(start, end - start));
    }
    return lines;
}

struct DamageCase {
    std::string name;
    std::string (*damage)(const std::string&);
    std::string reason;  // the reason in the error line; "" for any
};

void PrintTo(const DamageCase& c, std::ostream* os) {
    *os << c.name;
}

class DamagedGzipTest : public ::testing::TestWithParam<DamageCase> {};

// A damaged or truncated gzip file is not a shorter file: the read fails with one error line,
// and no line of the damaged part is handed on as if it were whole.
TEST_P(DamagedGzipTest, ReadFailsWithOneErrorLine) {
    const DamageCase& c = GetParam();
    ScratchDirectory dir;
    const std::string whole = dir.file("whole.gz");
    const std::string damaged = dir.file("damaged.gz");
    // The damage functions work on the compressed bytes, so the fault lies inside the gzip stream,
    // not in the decoded text.
    const std::string text = numberedLines();
    writeGzip(whole, text);
    test_support::writeFile(damaged, c.damage(test_support::readFile(whole)));

    osg::ref_ptr<RecordingReader> reader = new RecordingReader;
    reader->setFileName(damaged);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(reader->read());
    const ParsedLine line = parseErrorLine(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(line.matched);
    const std::string prefix = "cannot read file [" + damaged + "]: ";
    // Only the prefix is checked for every case; the full message is compared only when the case
    // gives a reason.
    EXPECT_EQ(line.message.substr(0, prefix.size()), prefix);
    if (!c.reason.empty()) {
        EXPECT_EQ(line.message, prefix + c.reason);
    }
    EXPECT_EQ(reader->file->getStatus(), File::closed);

    // What came before the fault arrived line by line, and less than the whole text.
    const std::vector<std::string> all = linesOf(text);
    const std::vector<std::string>& got = reader->data.offered;
    // Fewer lines than the whole text shows that reading stopped at the fault and no partial last
    // line was offered as complete.
    EXPECT_LT(got.size(), all.size());
    if (c.reason.empty()) {
        return;  // damaged data may decode to other text before the check sum finds them out
    }
    // For a truncated stream, every line offered must match the original line at the same index.
    ASSERT_LE(got.size(), all.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i], all[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(InputFileTest, DamagedGzipTest,
                         ::testing::ValuesIn(std::vector<DamageCase>{
                             {"Truncated",  test_support::truncatedToHalf,
                              "unexpected end of file (the file is truncated)"},
                             {"FlippedBit", test_support::withFlippedBit,  "" },
}),
                         [](const auto& info) { return info.param.name; });

TEST(CompressedFileTest, ByteReadOfATruncatedStreamGivesWhatCameBeforeAndSaysSo) {
    ScratchDirectory dir;
    const std::string whole = dir.file("whole.gz");
    const std::string cut = dir.file("cut.gz");
    const std::string text = numberedLines();
    writeGzip(whole, text);
    test_support::writeFile(cut, test_support::truncatedToHalf(test_support::readFile(whole)));

    osg::ref_ptr<CompressedFile> file = new CompressedFile;
    file->setFileName(cut);
    ASSERT_TRUE(file->openForReading());
    EXPECT_FALSE(file->readFailed());
    std::vector<char> buffer(text.size());
    testing::internal::CaptureStderr();
    // A byte read returns the bytes decoded before the truncation, a positive count below the full
    // size, and reports the error in the same call.
    const int got = file->read(buffer.data(), 1, buffer.size());
    const ParsedLine line = parseErrorLine(testing::internal::GetCapturedStderr());
    ASSERT_GT(got, 0);
    EXPECT_LT(got, static_cast<int>(text.size()));
    EXPECT_EQ(std::string(buffer.data(), got), text.substr(0, got));
    // readFailed stays true after the failed read until the file is opened again.
    EXPECT_TRUE(file->readFailed());
    ASSERT_TRUE(line.matched);
    EXPECT_EQ(line.message,
              "cannot read file [" + cut + "]: unexpected end of file (the file is truncated)");
    // Closing says nothing more; reopening starts afresh.
    testing::internal::CaptureStderr();
    // After a reported read failure, close returns -1 without a second error line, and the
    // following openForReading clears readFailed.
    EXPECT_EQ(file->close(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(file->openForReading());
    EXPECT_FALSE(file->readFailed());
}

}  // namespace
