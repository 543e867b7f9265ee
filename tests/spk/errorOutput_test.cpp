/*
 * Checks that each reader error writes a report headed "SPK reader error: " plus a short kind, and
 * ends the process with kErrorExitStatus. A table of ErrorCase values drives one parameterized
 * death test. Each case's prepare runs in the parent and writes its kernel, often a damaged copy
 * of the good kernel. Its fail runs in a gtest death-test child after setErrorOutput sends reports
 * to a per-case file, which the parent then searches for the kind and a fragment. The good kernel
 * is written once in SetUpTestSuite and shared by the askGood cases. Further tests cover a looping
 * summary chain under an address-space limit, the pointer left on standard error, the fallbacks to
 * standard error, appending, and the stored output name.
 */
#include "spk/errorOutput.h"

#include "spk/ephemeris.h"
#include "spk/fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using spktest::buildKernel;
using spktest::quarticSegment;
using spktest::tempPath;
using spktest::writeFile;
using Bytes = std::vector<unsigned char>;

// Every reader error writes its report to the error output and ends the process with status 1.
// Each case prepares its files in the parent, runs the failing call in a child that first
// sends errors to its own file, and then reads that file.
struct ErrorCase {
    // Becomes both the gtest name suffix and the base of the error file's name, so it must be
    // unique and made only of letters and digits.
    std::string name;
    std::function<void()> prepare;  // in the parent
    std::function<void()> fail;     // in the child
    std::string kind;               // the failure's short name in the report
    std::string fragment;           // a piece of the explanation
};

// Lets gtest print a failing parameter by its case name rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const ErrorCase& c) {
    return os << c.name;
}

// The function-local static computes the path once, so SetUpTestSuite and every askGood call use
// the same file.
const std::string& goodKernel() {
    static const std::string path = tempPath("good.bsp");
    return path;
}

// The segments give the cases their targets: 1001 is centred on 1002, which has no segment of its
// own; 1003 spans 0 to 200 s; 3000 is of type 5; 4000 is in frame 99; 1101 and 1102 are centred on
// each other; 5000's records stop short of its span. When layout is given, it is filled with the
// built file's offsets.
Bytes goodBytes(spktest::Layout* layout = nullptr) {
    // The segment for 4000 is built as a quartic and only then given frame 99, which
    // UnknownSegmentFrame expects to be refused.
    spktest::Segment odd = quarticSegment(4000, 0, 2, 0.0, 100.0, 1, 1.0);
    odd.frame = 99;
    return buildKernel(
        {quarticSegment(1001, 1002, 2, 0.0, 100.0, 2, 1.0),
         quarticSegment(1003, 0, 3, 0.0, 200.0, 2, 1.0), spktest::type5Segment(3000), odd,
         quarticSegment(1101, 1102, 2, 0.0, 100.0, 1, 1.0),
         quarticSegment(1102, 1101, 2, 0.0, 100.0, 1, 1.0), spktest::overstatedSegment(5000)},
        spktest::Options(), layout);
}

// A damaged copy of the good kernel.
std::function<void()> damaged(const std::string& path, std::function<void(Bytes&)> damage) {
    // Captures by value because it runs after errorCases has returned, and rebuilds the bytes so
    // each damage starts from an undamaged copy.
    return [path, damage] {
        Bytes b = goodBytes();
        damage(b);
        writeFile(path, b);
    };
}

// The value is copied in host byte order, at a byte offset; at + 4 must not pass b.size().
void putInt32(Bytes& b, const std::size_t at, const std::int32_t v) {
    std::memcpy(&b[at], &v, 4);
}
// Same as putInt32 for an 8-byte double; at + 8 must not pass b.size().
void putFloat64(Bytes& b, const std::size_t at, const double v) {
    std::memcpy(&b[at], &v, 8);
}

// Builds the kernel once more only to learn where its first summary starts, so the offset fits
// every goodBytes copy as long as buildKernel lays the file out the same way each time.
std::size_t firstSummaryOffset() {
    spktest::Layout l;
    goodBytes(&l);
    return l.summaryOffsets[0];
}

// Only loads, so the failures it triggers come from opening and checking the file, before any
// query.
void loadAndAsk(const std::string& path) {
    velkSPK::Ephemeris e;
    e.load(path);
}

// Loads a kernel and asks for body 1001, the first segment's, at 99 s (in its first record).
void loadAndAskFirstBody(const std::string& path) {
    velkSPK::Ephemeris e;
    e.load(path);
    e.state("1001", 99.0, "J2000", "NONE", "SSB");
}

// A double written over the k-th x coefficient of the first segment's first record (data word
// begin + 2 + k).
std::function<void(Bytes&)> firstCoefficients(const std::vector<double>& values) {
    // Runs inside damaged, so the offsets are read from the very copy being damaged.
    return [values](Bytes& b) {
        std::int32_t begin;
        // With two doubles (16 bytes) then six integers, summary byte 32 is the fifth integer, the
        // segment's begin address.
        std::memcpy(&begin, &b[firstSummaryOffset() + 32], 4);
        for (std::size_t k = 0; k < values.size(); ++k) {
            // DAF addresses count 8-byte words from 1, so the byte offset is (address - 1) * 8,
            // and + 2 skips the record's first two words; for begin = 385 and k = 1 this is (385 -
            // 1 + 3) * 8 = 3096.
            putFloat64(b, (static_cast<std::size_t>(begin) - 1 + 2 + k) * 8, values[k]);
        }
    };
}

// The good kernel is on disk from SetUpTestSuite, so a death-test child can load it.
void askGood(const std::string& target, const double t, const std::string& frame,
             const std::string& aberration, const std::string& observer) {
    velkSPK::Ephemeris e;
    e.load(goodKernel());
    e.state(target, t, frame, aberration, observer);
}

// Serves as the prepare step for cases that need no file of their own.
void nothing() {}

std::vector<ErrorCase> errorCases() {
    const std::string meta = tempPath("meta.tm");
    const std::string shortFile = tempPath("short.bsp");
    const std::string ck = tempPath("ck.bc");
    const std::string nd = tempPath("nd.bsp");
    const std::string vax = tempPath("vax.bsp");
    const std::string ftp = tempPath("ftp.bsp");
    const std::string loop = tempPath("loop.bsp");
    const std::string outside = tempPath("outside.bsp");
    const std::string data = tempPath("data.bsp");
    const std::string directory = tempPath("directory.bsp");
    const std::string nanCoefficient = tempPath("nanCoefficient.bsp");
    const std::string infiniteCoefficient = tempPath("infiniteCoefficient.bsp");
    const std::string overflow = tempPath("overflow.bsp");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();

    // A text meta-kernel that names a good kernel: it must be refused, not followed.
    const auto writeMeta = [meta] {
        std::string text =
            "KPL/MK\n\\begindata\nKERNELS_TO_LOAD = ( '" + goodKernel() + "' )\n\\begintext\n";
        // Padding makes the text longer than one 1024-byte record, so the refusal must come from
        // the identification word, not from the short-file check.
        text += std::string(2000, ' ');
        writeFile(meta, Bytes(text.begin(), text.end()));
    };
    // A transfer that turned the lone CR of the validation string into CR LF.
    const auto crToCrLf = [](Bytes& b) {
        // Moves 19 bytes of the string one place right and inserts a line feed after byte 699 + 8,
        // so a byte after the string is overwritten and the file keeps its length.
        std::memmove(&b[699 + 9], &b[699 + 8], 19);
        b[699 + 8] = '\n';
    };
    // The first summary record's NEXT pointing at itself.
    const auto selfLoop = [](Bytes& b) {
        std::int32_t first;
        // Bytes 76 to 79 of the file record hold the number of the first summary record.
        std::memcpy(&first, &b[76], 4);
        // Records are 1024 bytes and numbered from 1, and a summary record's first double is NEXT,
        // so writing its own number there makes it lead to itself.
        putFloat64(b, (static_cast<std::size_t>(first) - 1) * 1024, first);
    };
    // A chain of two summary records whose second one leads back to the first.
    const std::string cycle = tempPath("cycle.bsp");
    const auto writeCycle = [cycle] {
        spktest::Options one;
        // One summary per record puts the two segments into two summary records, which makes a
        // chain of two.
        one.summariesPerRecord = 1;
        spktest::Layout layout;
        Bytes b = buildKernel({quarticSegment(1001, 0, 2, 0.0, 100.0, 1, 1.0),
                               quarticSegment(1002, 0, 2, 0.0, 100.0, 1, 2.0)},
                              one, &layout);
        // On failure the lambda returns without writing the file, and the child then fails with a
        // different report.
        ASSERT_EQ(layout.summaryRecords.size(), 2u);
        // A two-record cycle shows that loops are caught when the chain returns to its start, not
        // only when a record names itself.
        putFloat64(b, (layout.summaryRecords[1] - 1) * 1024,
                   static_cast<double>(layout.summaryRecords[0]));
        writeFile(cycle, b);
    };
    // The record count N of the first segment's directory made wrong.
    const auto wrongCount = [](Bytes& b) {
        std::int32_t end;
        // Summary byte 36 is the sixth integer, the segment's end address; the segment's last word
        // holds its record count.
        std::memcpy(&end, &b[firstSummaryOffset() + 36], 4);
        // 3.0 disagrees with the segment's real record count, so the directory no longer matches.
        putFloat64(b, (static_cast<std::size_t>(end) - 1) * 8, 3.0);
    };

    // clang-format off
    return {
        {"MissingFile", nothing, [] { loadAndAsk(tempPath("absent.bsp")); },
         "NOSUCHFILE", "absent.bsp cannot be opened: No such file or directory"},
        {"UnreadableFile", nothing, [] { loadAndAsk(testing::TempDir()); },
         "READFAILED", "cannot be read"},
        {"DescriptorNotOpen", nothing, [] { velkSPK::Ephemeris().load("closed.bsp", -1); },
         "READFAILED", "closed.bsp cannot be read: Bad file descriptor"},
        {"DescriptorOfAPipe", nothing,
         [] {
             // A pipe's read end is an open descriptor that cannot seek, which is what makes load
             // report "Illegal seek".
             int ends[2];
             if (::pipe(ends) == 0) {
                 velkSPK::Ephemeris().load("pipe.bsp", ends[0]);
             }
         },
         "READFAILED", "pipe.bsp cannot be read: Illegal seek"},
        {"TextKernelNamingAnotherFile", writeMeta, [meta] { loadAndAsk(meta); },
         "NOTSPK", "identification word is \"KPL/MK"},
        {"ShortFile", [shortFile] { writeFile(shortFile, Bytes(100, 0)); },
         [shortFile] { loadAndAsk(shortFile); },
         "NOTSPK", "shorter than one record"},
        {"OtherDafType", damaged(ck, [](Bytes& b) { std::memcpy(&b[0], "DAF/CK  ", 8); }),
         [ck] { loadAndAsk(ck); },
         "NOTSPK", "\"DAF/CK  \""},
        {"WrongSummaryFormat", damaged(nd, [](Bytes& b) { putInt32(b, 8, 3); }),
         [nd] { loadAndAsk(nd); },
         "NOTSPK", "ND = 3 and NI = 6"},
        {"UnknownBinaryFormat", damaged(vax, [](Bytes& b) { std::memcpy(&b[88], "VAX-GFLT", 8); }),
         [vax] { loadAndAsk(vax); },
         "BADBINARYFORMAT", "\"VAX-GFLT\""},
        {"TextModeTransfer", damaged(ftp, crToCrLf), [ftp] { loadAndAsk(ftp); },
         "DAMAGEDKERNEL", "validation string"},
        {"LoopingSummaryChain", damaged(loop, selfLoop), [loop] { loadAndAsk(loop); },
         "DAMAGEDKERNEL", "chain loops"},
        {"SummaryChainReturningToItsStart", writeCycle, [cycle] { loadAndAsk(cycle); },
         "DAMAGEDKERNEL", "chain loops"},
        {"SummaryRecordOutsideFile", damaged(outside, [](Bytes& b) { putInt32(b, 76, 9999); }),
         [outside] { loadAndAsk(outside); },
         "DAMAGEDKERNEL", "summary record lies outside"},
        {"SegmentDataOutsideFile",
         damaged(data, [](Bytes& b) { putInt32(b, firstSummaryOffset() + 36, 1 << 30); }),
         [data] { loadAndAsk(data); },
         "DAMAGEDKERNEL", "data addresses lie outside"},
        {"SegmentDirectoryMismatch", damaged(directory, wrongCount),
         [directory] { loadAndAsk(directory); },
         "DAMAGEDKERNEL", "does not match"},
        {"CoefficientNotANumber", damaged(nanCoefficient, firstCoefficients({1.0, nan})),
         [nanCoefficient] { loadAndAskFirstBody(nanCoefficient); },
         "DAMAGEDKERNEL", "coefficient that is not a finite number"},
        {"InfiniteCoefficient", damaged(infiniteCoefficient, firstCoefficients({-infinity})),
         [infiniteCoefficient] { loadAndAskFirstBody(infiniteCoefficient); },
         "DAMAGEDKERNEL", "coefficient that is not a finite number"},
        {"StateOverflows", damaged(overflow, firstCoefficients({1.5e308, 1.5e308})),
         [overflow] { loadAndAskFirstBody(overflow); },
         "DAMAGEDKERNEL", "body 1001 relative to 1002 gives a state that is not a finite number"},
        {"NoKernelLoaded", nothing,
         [] { velkSPK::Ephemeris().state("EARTH", 0.0, "J2000", "NONE", "SSB"); },
         "NOLOADEDFILES", "No SPK kernel is loaded"},
        {"UnknownTarget", nothing, [] { askGood("PLANET X", 10.0, "J2000", "NONE", "SSB"); },
         "IDCODENOTFOUND", "\"PLANET X\""},
        {"UnknownObserver", nothing, [] { askGood("1003", 10.0, "J2000", "NONE", "VULCAN"); },
         "IDCODENOTFOUND", "\"VULCAN\""},
        {"UnknownFrame", nothing, [] { askGood("1003", 10.0, "GALACTIC", "NONE", "SSB"); },
         "UNKNOWNFRAME", "\"GALACTIC\""},
        {"UnknownFrameOfRotation", nothing,
         [] { velkSPK::Ephemeris().rotation("J2000", "IAU_EARTH", 0.0); },
         "UNKNOWNFRAME", "\"IAU_EARTH\""},
        {"AberrationCorrection", nothing, [] { askGood("1003", 10.0, "J2000", "LT+S", "SSB"); },
         "UNSUPPORTEDCORRECTION", "\"LT+S\""},
        {"TimeNotANumber", nothing, [nan] { askGood("1003", nan, "J2000", "NONE", "SSB"); },
         "BADTIME", "not a finite number"},
        {"TimeOutsideEverySpan", nothing, [] { askGood("1003", 400.5, "J2000", "NONE", "SSB"); },
         "SPKINSUFFDATA", "body 1003 (code 1003) at ET 400.500000"},
        {"TimeAfterTheRecords", nothing, [] { askGood("5000", 1900.0, "J2000", "NONE", "SSB"); },
         "SPKINSUFFDATA", "no record for ET 1900.000000 s past J2000 (TDB): its records stop "
         "short of its span [-1000.000000, 2000.000000] s, and the nearest one covers "
         "[100.000000, 200.000000] s"},
        {"TimeBeforeTheRecords", nothing, [] { askGood("5000", -0.5, "J2000", "NONE", "SSB"); },
         "SPKINSUFFDATA", "no record for ET -0.500000 s"},
        {"BodyWithoutSegments", nothing, [] { askGood("JUPITER", 10.0, "J2000", "NONE", "SSB"); },
         "SPKINSUFFDATA", "body JUPITER (code 599)"},
        {"ObserverWithoutData", nothing, [] { askGood("1003", 300.0, "J2000", "NONE", "1001"); },
         "SPKINSUFFDATA", "body 1001 (code 1001) at ET 300.000000"},
        {"BrokenChainOfCentres", nothing, [] { askGood("1001", 10.0, "J2000", "NONE", "SSB"); },
         "SPKINSUFFDATA", "body 1002 (code 1002), the centre reached from body 1001"},
        {"CircularChainOfCentres", nothing, [] { askGood("1101", 10.0, "J2000", "NONE", "SSB"); },
         "CENTRECHAIN", "64 links"},
        {"UnsupportedSegmentType", nothing, [] { askGood("3000", 10.0, "J2000", "NONE", "SSB"); },
         "UNSUPPORTEDTYPE", "has SPK type 5"},
        {"UnknownSegmentFrame", nothing, [] { askGood("4000", 10.0, "J2000", "NONE", "SSB"); },
         "UNKNOWNFRAME", "frame 99"},
    };
    // clang-format on
}

class ReaderErrorTest : public testing::TestWithParam<ErrorCase> {
protected:
    // Runs in the parent before any case, so the file exists before each child is forked.
    static void SetUpTestSuite() { writeFile(goodKernel(), goodBytes()); }
};

TEST_P(ReaderErrorTest, EndsTheProcessWithItsReportInTheErrorFile) {
    const ErrorCase& c = GetParam();
    // Runs in the parent, so the case's files are on disk before the child starts.
    c.prepare();
    const std::string errorFile = tempPath(c.name + ".error");
    // Removes a report left by an earlier run, which could otherwise satisfy the checks below.
    std::remove(errorFile.c_str());
    // The block runs in a child; the empty pattern accepts any standard error output, since the
    // report is read from the file.
    EXPECT_EXIT(
        {
            velkSPK::setErrorOutput(errorFile);
            c.fail();
        },
        testing::ExitedWithCode(velkSPK::kErrorExitStatus), "");
    const std::string report = test_support::readFile(errorFile);
    // The kind must be followed directly by a newline, so a longer kind that merely starts with it
    // does not match.
    EXPECT_NE(report.find("SPK reader error: " + c.kind + "\n"), std::string::npos) << report;
    EXPECT_NE(report.find(c.fragment), std::string::npos) << report;
    std::remove(errorFile.c_str());
}

// The generator turns each case's name into its test name, so every name in errorCases must be
// distinct.
INSTANTIATE_TEST_SUITE_P(EveryError, ReaderErrorTest, testing::ValuesIn(errorCases()),
                         [](const testing::TestParamInfo<ErrorCase>& i) { return i.param.name; });

// Limits the process's address space to what it uses now plus extra bytes (in a death test's
// child); ends it with status 3 when its size cannot be read.
void limitAddressSpace(const rlim_t extra) {
    // The first field of /proc/self/statm is the process's total size in pages.
    long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) {
        // _Exit(3) skips exit handlers, and 3 differs from the reader's exit status, so the death
        // test fails visibly instead of passing.
        std::_Exit(3);
    }
    std::fclose(statm);
    // For example, 50000 pages of 4096 bytes give a used size of 204800000 bytes.
    const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    rlimit limit;
    limit.rlim_cur = used + extra;
    // The hard limit is lowered too, so the child cannot raise it again; this affects only the
    // child, which ends here.
    limit.rlim_max = used + extra;
    if (setrlimit(RLIMIT_AS, &limit) != 0) {
        std::_Exit(3);
    }
}

// A summary record that leads back to itself is reported when it comes again, before its
// segments are copied a second time: a kernel of a megabyte of segment data, read in a child
// whose address space is limited to 256 MB beyond what it uses, ends with the reader's report,
// not out of memory (a walk that stopped only after as many laps as the file has records would
// copy a gigabyte).
TEST(ErrorOutputTest, LoopingSummaryChainEndsBeforeItsSegmentsAreCopiedAgain) {
#if defined(__SANITIZE_ADDRESS__)
    // The address sanitizer reserves large address ranges of its own, which such a limit would
    // refuse.
    GTEST_SKIP() << "an address-space limit cannot be combined with the address sanitizer";
#endif
    const std::string path = tempPath("bigLoop.bsp");
    // 8000 records put more than a megabyte of segment data into one segment, as the assertion on
    // the next line checks.
    Bytes b = buildKernel({quarticSegment(1001, 0, 2, 0.0, 10.0, 8000, 1.0)});
    ASSERT_GT(b.size(), 1000000u);
    std::int32_t first;
    std::memcpy(&first, &b[76], 4);
    // The same self-loop that selfLoop makes: the first summary record's NEXT is set to its own
    // number.
    putFloat64(b, (static_cast<std::size_t>(first) - 1) * 1024, first);
    writeFile(path, b);
    const std::string errorFile = tempPath("bigLoop.error");
    std::remove(errorFile.c_str());
    EXPECT_EXIT(
        {
            limitAddressSpace(rlim_t(256) << 20);
            velkSPK::setErrorOutput(errorFile);
            loadAndAsk(path);
        },
        testing::ExitedWithCode(velkSPK::kErrorExitStatus), "");
    const std::string report = test_support::readFile(errorFile);
    EXPECT_NE(report.find("SPK reader error: DAMAGEDKERNEL\n"), std::string::npos) << report;
    EXPECT_NE(report.find("chain loops"), std::string::npos) << report;
    std::remove(errorFile.c_str());
    std::remove(path.c_str());
}

// When the report goes to an error file, standard error (the run's own diagnostics) says that
// the process ends and where the report is.
TEST(ErrorOutputTest, StandardErrorPointsToTheErrorFile) {
    const std::string errorFile = tempPath("pointer.error");
    std::remove(errorFile.c_str());
    // [^\n]* accepts any directory in front of the file name on that line.
    EXPECT_EXIT(
        {
            velkSPK::setErrorOutput(errorFile);
            loadAndAsk(tempPath("absent.bsp"));
        },
        testing::ExitedWithCode(velkSPK::kErrorExitStatus),
        "SPK reader error: NOSUCHFILE; the report is in [^\n]*pointer\\.error\\. The process ends "
        "here\\.");
    // Checks that the full report still reached the file and not only the pointer on standard
    // error.
    EXPECT_NE(test_support::readFile(errorFile).find("absent.bsp cannot be opened"),
              std::string::npos);
    std::remove(errorFile.c_str());
}

TEST(ErrorOutputTest, ReportsGoToStandardErrorBeforeAnErrorFileIsSet) {
    // Every other setErrorOutput call is made in a death-test child or undone, so no error file is
    // set here.
    EXPECT_EXIT(loadAndAsk(tempPath("absent.bsp")),
                testing::ExitedWithCode(velkSPK::kErrorExitStatus),
                "SPK reader error: NOSUCHFILE\n.*absent\\.bsp cannot be opened");
}

TEST(ErrorOutputTest, ReportsGoToStandardErrorWhenTheErrorFileCannotBeWritten) {
    EXPECT_EXIT(
        {
            velkSPK::setErrorOutput(tempPath("no such folder/cspice.error"));
            loadAndAsk(tempPath("absent.bsp"));
        },
        testing::ExitedWithCode(velkSPK::kErrorExitStatus), "SPK reader error: NOSUCHFILE");
}

TEST(ErrorOutputTest, ErrorFileIsAppendedTo) {
    const std::string errorFile = tempPath("append.error");
    {
        // "w" empties any file left by an earlier run before the marker line is written.
        std::FILE* f = std::fopen(errorFile.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("earlier line\n", f);
        std::fclose(f);
    }
    EXPECT_EXIT(
        {
            velkSPK::setErrorOutput(errorFile);
            loadAndAsk(tempPath("absent.bsp"));
        },
        testing::ExitedWithCode(velkSPK::kErrorExitStatus), "");
    const std::string report = test_support::readFile(errorFile);
    // rfind from position 0 checks for a prefix: the marker is still first, so the report was
    // appended and not written over it.
    EXPECT_EQ(report.rfind("earlier line\n", 0), 0u) << report;
    EXPECT_NE(report.find("NOSUCHFILE"), std::string::npos) << report;
    std::remove(errorFile.c_str());
}

TEST(ErrorOutputTest, ErrorOutputNameIsKept) {
    // Relies on the parent never having set an error output, since the other tests set it only in
    // children.
    EXPECT_EQ(velkSPK::errorOutput(), "");
    velkSPK::setErrorOutput("cspice.error");
    EXPECT_EQ(velkSPK::errorOutput(), "cspice.error");
    // Resets the name, so later tests in this process again start with no error file.
    velkSPK::setErrorOutput("");
    EXPECT_EQ(velkSPK::errorOutput(), "");
}

}  // namespace
