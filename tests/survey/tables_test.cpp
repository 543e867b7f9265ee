// The final observation tables: their order, and their replacement of the previous file.
#include "survey/tables.h"

#include "support/captureStderr.h"
#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/fileSystemFailures.h"
#include "survey/neoFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using survey_test::realEntry;
using survey_test::us;
using test_support::captureStderr;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

TEST(TablesTest, TableListsNEOsByIdThenSeedThenTime) {
    ScratchWorkingDirectory scratch;
    osg::ref_ptr<RealNEO> a = new RealNEO(1, 9);
    osg::ref_ptr<RealNEO> b = new RealNEO(0, 9);
    osg::ref_ptr<RealNEO> c = new RealNEO(0, 4);
    a->insertLogEntry(us(30), realEntry(velk::Double("0.3"), "T").get());
    b->insertLogEntry(us(20), realEntry(velk::Double("0.2"), "T").get());
    b->insertLogEntry(us(10), realEntry(velk::Double("0.1"), "T").get());
    c->insertLogEntry(us(40), realEntry(velk::Double("0.4"), "T").get());
    NEOList neos{a, b, c};
    ASSERT_TRUE(writeTable("NEO.real.dat", neos));
    EXPECT_EQ(readFile("NEO.real.dat"),
              "40          4          0 0.400000000 T\r\n"
              "10          9          0 0.100000000 T\r\n"
              "20          9          0 0.200000000 T\r\n"
              "30          9          1 0.300000000 T\r\n");
}

TEST(TablesTest, TableIsTruncatedAndEmptyWithoutEntries) {
    ScratchWorkingDirectory scratch;
    writeFile("NEO.synthetic.dat", std::string(5000, 'x'));
    writeFile("NEO.synthetic.dat.tmp", std::string(7000, 'y'));  // left by an interrupted run
    NEOList neos{new SyntheticNEO(0, 1)};
    ASSERT_TRUE(writeTable("NEO.synthetic.dat", neos));
    EXPECT_EQ(readFile("NEO.synthetic.dat"), "");
    EXPECT_FALSE(std::filesystem::exists("NEO.synthetic.dat.tmp"));
}

TEST(TablesTest, TableReplacesThePreviousFileWholeInsteadOfRewritingIt) {
    ScratchWorkingDirectory scratch;
    writeFile("NEO.real.dat", "previous table\r\n");
    // a reader of the previous table keeps reading it whole while the new one is written
    std::ifstream reader("NEO.real.dat", std::ios::binary);
    osg::ref_ptr<RealNEO> neo = new RealNEO(1, 9);
    neo->insertLogEntry(us(30), realEntry(velk::Double("0.3"), "T").get());
    NEOList neos{neo};
    ASSERT_TRUE(writeTable("NEO.real.dat", neos));
    const std::string seen(std::istreambuf_iterator<char>(reader), {});
    EXPECT_EQ(seen, "previous table\r\n");
    EXPECT_EQ(readFile("NEO.real.dat"), "30          9          1 0.300000000 T\r\n");
}

// Every way a replacement fails is tested once, in replaceFile_test.cpp; here, that a failing
// one makes the table writer answer false after one report and leaves the previous table.
TEST(TablesTest, TableThatCannotBeWrittenIsReportedAndKeepsThePreviousFile) {
    ScratchWorkingDirectory scratch;
    writeFile("NEO.real.dat", "old\r\n");
    osg::ref_ptr<RealNEO> neo = new RealNEO(1, 9);
    neo->insertLogEntry(us(30), realEntry(velk::Double("0.3"), "T").get());
    NEOList neos{neo};
    bool written = true;
    std::string err;
    {
        // a full disk
        const survey_test::InjectedFailures injected;
        fileSystemCalls().write = survey_test::writeFindsTheDiskFull;
        err = captureStderr([&] { written = writeTable("NEO.real.dat", neos); });
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(countOf(err, "error: cannot write file NEO.real.dat.tmp: No space left on device"), 1)
        << err;
    EXPECT_EQ(countOf(err, "error: "), 1) << err;
    EXPECT_EQ(readFile("NEO.real.dat"), "old\r\n");
}

}  // namespace
