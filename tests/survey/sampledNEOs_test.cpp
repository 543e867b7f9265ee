/*
 * Tests dumpSampledNEOs, which writes each NEO of a list as one CRLF-terminated line to the named
 * file. A real NEO's line ends with its H column and a synthetic NEO's line has no H column. Each
 * test runs in a scratch working directory. The failure cases inject write errors or put a
 * directory at the target path, then check the false return, the single stderr report, the
 * untouched previous file and that no realNEO.dat.tmp is left. The link case checks that the
 * target is replaced by a fresh file rather than written through.
 */
#include "survey/sampledNEOs.h"

#include "support/captureStderr.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/fileSystemFailures.h"
#include "velk/unit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using test_support::captureStderr;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;

template <class T>
osg::ref_ptr<NEO> example() {
    // The constructor arguments (0, 5) come out in the dumped line as 5 then 0.
    osg::ref_ptr<T> neo = new T(0, 5);
    // a is set as 1.5 AU and i as 10 degrees in radians; the dump prints them back as 1.500000000
    // and 10.00000000.
    neo->orbit.a = velk::FromUnits(velk::Double(1.5), velk::Unit::AU, 1);
    neo->orbit.e = 0.25;
    neo->orbit.i = velk::Double(10) * velk::degToRad();
    neo->setH(velk::Double(21.37));
    return neo;
}

TEST(DumpSampledNEOs, LineFormsOfBothPopulations) {
    ScratchWorkingDirectory dir;
    // The capture only keeps the setH message from reaching the test output; its text is not
    // checked.
    testing::internal::CaptureStderr();
    osg::ref_ptr<NEO> synthetic = example<SyntheticNEO>();  // setH is refused there
    testing::internal::GetCapturedStderr();
    dumpSampledNEOs({example<RealNEO>()}, "realNEO.dat", velk::Double(0.5));
    EXPECT_EQ(readFile("realNEO.dat"),
              "         5            0  1.500000000 0.2500000000  10.00000000 21.37\r\n");
    dumpSampledNEOs({synthetic}, "syntheticNEO.dat", velk::Double(0.5));
    EXPECT_EQ(readFile("syntheticNEO.dat"),
              "         5            0  1.500000000 0.2500000000  10.00000000\r\n");
}

TEST(DumpSampledNEOs, ClassDecidesTheLineAndNullIsSkipped) {
    ScratchWorkingDirectory dir;
    testing::internal::CaptureStderr();
    osg::ref_ptr<NEO> synthetic = example<SyntheticNEO>();
    testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    // The synthetic NEO gets the shorter line even in realNEO.dat, so the object's class, not the
    // file name, picks the form. The null entry adds no line, and exactly one "case not handled"
    // report is expected.
    dumpSampledNEOs({synthetic, nullptr, example<RealNEO>()}, "realNEO.dat", velk::Double(0.5));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(countOf(err, "case not handled"), 1) << err;
    EXPECT_EQ(readFile("realNEO.dat"),
              "         5            0  1.500000000 0.2500000000  10.00000000\r\n"
              "         5            0  1.500000000 0.2500000000  10.00000000 21.37\r\n");
}

TEST(DumpSampledNEOs, EmptyPopulationEmptiesTheFile) {
    ScratchWorkingDirectory dir;
    test_support::writeFile("realNEO.dat", "old");
    // An empty list still truncates the existing file to zero bytes rather than leaving "old".
    dumpSampledNEOs({}, "realNEO.dat", velk::Double(0.5));
    EXPECT_TRUE(std::filesystem::exists("realNEO.dat"));
    EXPECT_EQ(readFile("realNEO.dat"), "");
}

TEST(DumpSampledNEOs, FileThatCannotBeWrittenIsReportedAndKeepsItsPreviousContent) {
    struct Case {
        const char* name;
        void (*prepare)();
        const char* report;
    };
    // The first case makes the rename of the temp file fail; the other two make its write fail
    // through the injected write call.
    const std::vector<Case> cases = {
        {"DirectoryInItsPlace",    [] { std::filesystem::create_directories("realNEO.dat/kept"); },
         "error: cannot rename file realNEO.dat.tmp to realNEO.dat: Is a directory"                                                                                    },
        {"DiskFull",
         [] {
             test_support::writeFile("realNEO.dat", "old\r\n");
             fileSystemCalls().write = survey_test::writeFindsTheDiskFull;
         },                                                                                         "error: cannot write file realNEO.dat.tmp: No space left on device"},
        {"BeyondTheFileSizeLimit",
         [] {
             test_support::writeFile("realNEO.dat", "old\r\n");
             fileSystemCalls().write = survey_test::writeBeyondTheSizeLimit;
         },                                                                                         "error: cannot write file realNEO.dat.tmp: File too large"         },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchWorkingDirectory dir;
        const osg::ref_ptr<NEO> neo = example<RealNEO>();
        bool written = true;
        std::string err;
        {
            const survey_test::InjectedFailures injected;
            c.prepare();
            err = captureStderr(
                [&] { written = dumpSampledNEOs({neo}, "realNEO.dat", velk::Double(0.5)); });
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(countOf(err, c.report), 1) << err;
        // In the directory case realNEO.dat is no regular file, so its content is checked only
        // when it is one.
        if (std::filesystem::is_regular_file("realNEO.dat")) {
            EXPECT_EQ(readFile("realNEO.dat"), "old\r\n");
        }
        EXPECT_FALSE(std::filesystem::exists("realNEO.dat.tmp"));
    }
}

// A link in the file's place is replaced by the file; what it led to, also outside the working
// directory, is left as it was.
TEST(DumpSampledNEOs, LinkInTheFilesPlaceIsReplacedNotWrittenThrough) {
    ScratchWorkingDirectory dir;
    test_support::ScratchFile outside("not a population\n", "elsewhere.txt");
    test_support::writeFile("inputs.txt", "kept\n");
    // realNEO.dat becomes a symlink to a file outside the scratch directory, and syntheticNEO.dat
    // becomes a second hard link to inputs.txt.
    std::filesystem::create_symlink(outside.path(), "realNEO.dat");
    std::filesystem::create_hard_link("inputs.txt", "syntheticNEO.dat");
    ASSERT_TRUE(dumpSampledNEOs({example<RealNEO>()}, "realNEO.dat", velk::Double(0.5)));
    ASSERT_TRUE(dumpSampledNEOs({example<RealNEO>()}, "syntheticNEO.dat", velk::Double(0.5)));
    for (const char* name : {"realNEO.dat", "syntheticNEO.dat"}) {
        SCOPED_TRACE(name);
        // symlink_status does not follow a link, so a regular file with one link shows that each
        // name now holds a new file of its own.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(name)));
        EXPECT_EQ(std::filesystem::hard_link_count(name), 1u);
        EXPECT_EQ(readFile(name),
                  "         5            0  1.500000000 0.2500000000  10.00000000 21.37\r\n");
    }
    EXPECT_EQ(readFile(outside.path()), "not a population\n");
    EXPECT_EQ(readFile("inputs.txt"), "kept\n");
}

}  // namespace
