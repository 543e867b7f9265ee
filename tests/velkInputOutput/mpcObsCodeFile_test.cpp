#include "velkInputOutput/mpcObsCodeFile.h"

#include "support/damagedCopy.h"
#include "support/nameSwaps.h"
#include "support/near.h"
#include "support/scratchDirectory.h"
#include "support/testData.h"
#include "support/text.h"
#include "velk/double.h"
#include "velk/unit.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <list>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using test_support::relativelyNear;
using test_support::ScratchFile;
using velkInputOutput::MPCObsCodeFile;
using velkSolarSystem::Observatory;

// Earth radius in metres, the current length unit (IERS value used by the unit system).
const char* const kEarthRadius_M = "6378137.0";

osg::ref_ptr<MPCObsCodeFile> load(const std::string& path) {
    osg::ref_ptr<MPCObsCodeFile> reader = new MPCObsCodeFile;
    reader->setFileName(path);
    EXPECT_TRUE(reader->read()) << path;
    return reader;
}

velk::Double earthRadii(const char* value) {
    return velk::Double(value) * velk::Double(kEarthRadius_M);
}

// Rows of a small table, columns as in the Minor Planet Center's list.
const char* const kFixture =
    "Code  Long.   cos      sin    Name\n"
    "000   0.0000 0.62411 +0.77873 Greenwich\n"
    "245                           Spitzer Space Telescope\n"
    "F51 203.744090.936241+0.351543Pan-STARRS 1, Haleakala\n"
    "   x 10.0000 0.5     +0.5     Blank code\n"
    "A01  10.0   0.5\n"
    "A02\t 20.0000 0.70000 -0.70000 Tab separated\n"
    "A03 1x.0000  0.50000 +0.50000 Letter in longitude\n"
    "A04  30.0000 0.60000 +0.60000 First A04\n"
    "A04          0.80000          Second A04\n";

TEST(MPCObsCodeFileTest, FixtureRowsAreStoredOrSkipped) {
    ScratchFile file(kFixture);
    testing::internal::CaptureStderr();
    osg::ref_ptr<MPCObsCodeFile> reader = load(file.path());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    // The header, the blank code, the short row and the letter in the longitude are skipped;
    // the repeated code is listed twice.
    EXPECT_EQ(reader->data.codes,
              (std::list<std::string>{"000", "245", "F51", "A02", "A04", "A04"}));
    EXPECT_EQ(reader->data.observatories.size(), 5u);
    EXPECT_EQ(reader->data.observatories.count("Cod"), 0u);
    EXPECT_EQ(reader->data.observatories.count("A03"), 0u);
}

struct RowCase {
    std::string name;
    std::string code;
    // Expected values as decimal text, empty for unset: degrees and Earth radii.
    std::string lon_DEG;
    std::string pxy_REARTH;
    std::string pz_REARTH;
    std::string observatoryName;
};

void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.name;
}

class MPCObsCodeFileRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(MPCObsCodeFileRowTest, FieldsInRadiansAndCurrentLengthUnit) {
    const RowCase& c = GetParam();
    ScratchFile file(kFixture);
    osg::ref_ptr<MPCObsCodeFile> reader = load(file.path());
    ASSERT_EQ(reader->data.observatories.count(c.code), 1u);
    const Observatory& o = reader->data.observatories[c.code];

    // Ten decimal digits of input are exact to the 64-bit working precision; 1e-17 covers the
    // rounding of one product.
    const velk::Double tolerance("1e-17");
    if (c.lon_DEG.empty()) {
        EXPECT_FALSE(o.lon.isSet());
    } else if (velk::Double(c.lon_DEG) == 0) {
        ASSERT_TRUE(o.lon.isSet());
        EXPECT_EQ(o.lon.get(), 0);
    } else {
        ASSERT_TRUE(o.lon.isSet());
        // pi / 180 to 20 digits, an oracle independent of the library's constant.
        const velk::Double degree("0.017453292519943295769");
        EXPECT_TRUE(relativelyNear(o.lon.get(), velk::Double(c.lon_DEG) * degree, tolerance));
    }
    if (c.pxy_REARTH.empty()) {
        EXPECT_FALSE(o.pxy.isSet());
    } else {
        ASSERT_TRUE(o.pxy.isSet());
        EXPECT_TRUE(relativelyNear(o.pxy.get(), earthRadii(c.pxy_REARTH.c_str()), tolerance));
    }
    if (c.pz_REARTH.empty()) {
        EXPECT_FALSE(o.pz.isSet());
    } else {
        ASSERT_TRUE(o.pz.isSet());
        EXPECT_TRUE(relativelyNear(o.pz.get(), earthRadii(c.pz_REARTH.c_str()), tolerance));
    }
    EXPECT_EQ(o.name, c.observatoryName);
}

INSTANTIATE_TEST_SUITE_P(
    MPCObsCodeFileTest, MPCObsCodeFileRowTest,
    ::testing::ValuesIn(std::vector<RowCase>{
        {"Greenwich",                     "000", "0",         "0.62411",  "0.77873",  "Greenwich"              },
        {"BlankCoordinatesUnset",         "245", "",          "",         "",         "Spitzer Space Telescope"},
        {"AbuttingColumns",               "F51", "203.74409", "0.936241", "0.351543", "Pan-STARRS 1, Haleakala"},
        {"TabSeparatorAndNegativeRhoSin", "A02", "20.0",      "0.7",      "-0.7",     "Tab separated"          },
        {"LaterRowReplacesEarlierWhole",  "A04", "",          "0.8",      "",         "Second A04"             },
}),
    [](const auto& info) { return info.param.name; });

struct BadFieldCase {
    std::string name;
    std::string row;
    std::string message;
};

void PrintTo(const BadFieldCase& c, std::ostream* os) {
    *os << c.name;
}

class MPCObsCodeFileBadFieldTest : public ::testing::TestWithParam<BadFieldCase> {};

TEST_P(MPCObsCodeFileBadFieldTest, NonNumericFieldIsReportedAndLeftUnset) {
    const BadFieldCase& c = GetParam();
    ScratchFile file(c.row + "\n000   0.0000 0.62411 +0.77873 Greenwich\n");
    testing::internal::CaptureStderr();
    osg::ref_ptr<MPCObsCodeFile> reader = load(file.path());
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("] error: " + c.message + "\n"), std::string::npos) << out;

    // The row is stored without the bad value; the reading went on to the next row.
    EXPECT_EQ(reader->data.codes, (std::list<std::string>{"B01", "000"}));
    const Observatory& o = reader->data.observatories["B01"];
    EXPECT_EQ(o.name, "Bad");
    const int set = int(o.lon.isSet()) + int(o.pxy.isSet()) + int(o.pz.isSet());
    EXPECT_EQ(set, 2);
}

INSTANTIATE_TEST_SUITE_P(
    MPCObsCodeFileTest, MPCObsCodeFileBadFieldTest,
    ::testing::ValuesIn(std::vector<BadFieldCase>{
        {"TwoPointsInLongitude", "B01  1.2.3000 0.50000 +0.50000 Bad",
         "observatory code [B01]: longitude [1.2.3000] is not a number, left unset"    },
        {"LetterInRhoCos",       "B01  10.0000 0.5x000 +0.50000 Bad",
         "observatory code [B01]: rho cos(phi') [0.5x000] is not a number, left unset" },
        {"DoubleSignInRhoSin",   "B01  10.0000 0.50000 --0.5000 Bad",
         "observatory code [B01]: rho sin(phi') [--0.5000] is not a number, left unset"},
        {"InnerBlankInRhoSin",   "B01  10.0000 0.50000 +0.5 000 Bad",
         "observatory code [B01]: rho sin(phi') [0.5 000] is not a number, left unset" },
        {"LoneMinusInRhoCos",    "B01  10.0000    -    +0.50000 Bad",
         "observatory code [B01]: rho cos(phi') [-] is not a number, left unset"       },
}),
    [](const auto& info) { return info.param.name; });

TEST(MPCObsCodeFileTest, MissingFileLeavesTableEmpty) {
    osg::ref_ptr<MPCObsCodeFile> reader = new MPCObsCodeFile;
    reader->setFileName(::testing::TempDir() + "no_such_obscode.dat");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(reader->read());
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("|_open] error: cannot open file ["), std::string::npos) << out;
    EXPECT_TRUE(reader->data.observatories.empty());
    EXPECT_TRUE(reader->data.codes.empty());
    // A code looked up all the same has every field unset.
    const Observatory& o = reader->data.observatories["000"];
    EXPECT_FALSE(o.lon.isSet());
    EXPECT_FALSE(o.pxy.isSet());
    EXPECT_FALSE(o.pz.isSet());
    EXPECT_EQ(o.name, "");
}

// Both tables hold the same codes in the same order and the same observatories.
void expectSameTable(const velkInputOutput::MPCObsCodeData& got,
                     const velkInputOutput::MPCObsCodeData& want) {
    EXPECT_EQ(got.codes, want.codes);
    ASSERT_EQ(got.observatories.size(), want.observatories.size());
    for (const auto& [code, w] : want.observatories) {
        SCOPED_TRACE(code);
        ASSERT_EQ(got.observatories.count(code), 1u);
        const Observatory& g = got.observatories.at(code);
        EXPECT_EQ(g.name, w.name);
        const velk::Cache<velk::Double>* pairs[][2] = {
            {&g.lon, &w.lon},
            {&g.pxy, &w.pxy},
            {&g.pz,  &w.pz }
        };
        for (const auto& pair : pairs) {
            ASSERT_EQ(pair[0]->isSet(), pair[1]->isSet());
            if (pair[1]->isSet()) {
                EXPECT_EQ(pair[0]->get(), pair[1]->get());
            }
        }
    }
}

// The line reader hands CRLF lines on with their carriage return; the table does not keep it
// in a name, nor count it in the row's length: a file with CRLF line ends gives the table of
// its LF twin.
TEST(MPCObsCodeFileTest, CrlfLineEndsGiveTheSameTable) {
    // A row of 29 characters, one short of a table row.
    const std::string text = std::string(kFixture) + "B02  10.0000 0.50000 +0.50000\n";
    std::string crlf;
    for (const char c : text) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    ScratchFile lf(text);
    ScratchFile dos(crlf);
    testing::internal::CaptureStderr();
    osg::ref_ptr<MPCObsCodeFile> fromLf = load(lf.path());
    osg::ref_ptr<MPCObsCodeFile> fromCrlf = load(dos.path());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expectSameTable(fromCrlf->data, fromLf->data);
    EXPECT_EQ(fromCrlf->data.observatories["000"].name, "Greenwich");
    EXPECT_EQ(fromCrlf->data.observatories.count("B02"), 0u);
}

// The table as written on another system, plain and compressed: the line ends, the byte-order
// mark and the compression change nothing in the table, and a byte-order mark at the start
// is reported in one warning line naming the file.
struct TextFormCase {
    std::string name;
    std::string text;  // the fixture as the case writes it
    bool byteOrderMark;
};

std::string withLineEnds(const std::string& text, const std::string& lineEnd) {
    std::string out;
    for (const char c : text) {
        out += c == '\n' ? lineEnd : std::string(1, c);
    }
    return out;
}

// The fixture with its line ends taken in turn from CR LF, CR and LF.
std::string withMixedLineEnds(const std::string& text) {
    const char* const ends[] = {"\r\n", "\r", "\n"};
    std::string out;
    int k = 0;
    for (const char c : text) {
        out += c == '\n' ? std::string(ends[k++ % 3]) : std::string(1, c);
    }
    return out;
}

const std::string kByteOrderMark = "\xEF\xBB\xBF";

std::vector<TextFormCase> textFormCases() {
    const std::string fixture = kFixture;
    std::string lastWithoutEnd = withLineEnds(fixture, "\r");
    lastWithoutEnd.pop_back();
    // clang-format off
    return {
        {"CrLfLineEnds",             withLineEnds(fixture, "\r\n"),                  false},
        {"CrLineEnds",               withLineEnds(fixture, "\r"),                    false},
        {"MixedLineEnds",            withMixedLineEnds(fixture),                     false},
        {"CrLineEndsLastWithoutEnd", lastWithoutEnd,                                 false},
        {"ByteOrderMark",            kByteOrderMark + fixture,                       true },
        {"ByteOrderMarkAndCrLf",     kByteOrderMark + withLineEnds(fixture, "\r\n"), true },
        {"ByteOrderMarkAndCr",       kByteOrderMark + withLineEnds(fixture, "\r"),   true },
    };
    // clang-format on
}

void PrintTo(const TextFormCase& c, std::ostream* os) {
    *os << c.name;
}

class MPCObsCodeFileTextFormTest : public ::testing::TestWithParam<TextFormCase> {};

TEST_P(MPCObsCodeFileTextFormTest, GivesTheTableOfTheLfFile) {
    const TextFormCase& c = GetParam();
    ScratchFile lf(kFixture);
    testing::internal::CaptureStderr();
    osg::ref_ptr<MPCObsCodeFile> want = load(lf.path());
    ASSERT_EQ(testing::internal::GetCapturedStderr(), "");
    ScratchFile plain(c.text);
    ScratchFile compressed(test_support::gzipBytes(c.text));
    for (const std::string& path : {plain.path(), compressed.path()}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        osg::ref_ptr<MPCObsCodeFile> got = load(path);
        const std::string out = testing::internal::GetCapturedStderr();
        expectSameTable(got->data, want->data);
        EXPECT_EQ(got->data.observatories["000"].name, "Greenwich");
        if (c.byteOrderMark) {
            const std::string warning = "] warning: file [" + path
                                        + "] begins with a UTF-8 byte-order mark, which is "
                                          "skipped\n";
            EXPECT_EQ(test_support::countOf(out, "\n"), 1) << out;
            EXPECT_EQ(test_support::countOf(out, warning), 1) << out;
        } else {
            EXPECT_EQ(out, "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(MPCObsCodeFileTest, MPCObsCodeFileTextFormTest,
                         ::testing::ValuesIn(textFormCases()),
                         [](const auto& info) { return info.param.name; });

// A mark elsewhere than at the start of the file is no byte-order mark: it stays in its line.
TEST(MPCObsCodeFileTest, ByteOrderMarkInsideTheFileStaysInItsLine) {
    ScratchFile file(
        "000   0.0000 0.62411 +0.77873 Greenwich\n"
        "A01  10.0000 0.50000 +0.50000 "
        + kByteOrderMark + "Marked\n" + kByteOrderMark
        + "A02  10.0000 0.50000 +0.50000 Not a row\n");
    testing::internal::CaptureStderr();
    osg::ref_ptr<MPCObsCodeFile> reader = load(file.path());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(reader->data.codes, (std::list<std::string>{"000", "A01"}));
    EXPECT_EQ(reader->data.observatories["A01"].name, kByteOrderMark + "Marked");
}

// The table read from a descriptor is the file the descriptor is open on, whatever has its
// name by then: another table, a FIFO (which an open of the name would wait on for ever), a
// link to /dev/zero (which a read of the name would never finish) or nothing at all.
TEST(MPCObsCodeFileTest, TableReadFromADescriptorIsTheFileItIsOpenOn) {
    ScratchFile lf(kFixture);
    testing::internal::CaptureStderr();
    osg::ref_ptr<MPCObsCodeFile> want = load(lf.path());
    ASSERT_EQ(testing::internal::GetCapturedStderr(), "");
    for (const test_support::NameSwap& c :
         test_support::nameSwaps("ZZZ  10.0000 0.50000 +0.50000 Other\n")) {
        for (const bool gzip : {false, true}) {
            SCOPED_TRACE(c.name + (gzip ? " (gzip)" : ""));
            ScratchFile checked(gzip ? test_support::gzipBytes(kFixture) : std::string(kFixture));
            const int fd = ::open(checked.path().c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(fd, 0);
            c.swap(checked.path());
            osg::ref_ptr<MPCObsCodeFile> reader = new MPCObsCodeFile;
            reader->setFileName(checked.path());
            testing::internal::CaptureStderr();
            EXPECT_TRUE(reader->readFrom(fd));
            EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
            expectSameTable(reader->data, want->data);
            // the descriptor stays open, and a second read starts again from the first byte
            osg::ref_ptr<MPCObsCodeFile> again = new MPCObsCodeFile;
            again->setFileName(checked.path());
            EXPECT_TRUE(again->readFrom(fd));
            expectSameTable(again->data, want->data);
            EXPECT_EQ(::close(fd), 0);
        }
    }
}

// The parallax constants are stored in the current length unit: 0.62411 and 0.77873 Earth
// radii of 6378137 m.
TEST(MPCObsCodeFileTest, ParallaxConstantsFollowTheCurrentLengthUnit) {
    struct Case {
        std::string name;
        velk::Unit::LengthUnit unit;
        const char* earthRadius;  // in that unit
    };
    const std::vector<Case> cases = {
        {"Metre",       velk::Unit::M,      "6378137"  },
        {"Kilometre",   velk::Unit::KM,     "6378.137" },
        {"Centimetre",  velk::Unit::CM,     "637813700"},
        {"EarthRadius", velk::Unit::REARTH, "1"        },
    };
    ScratchFile file(kFixture);
    velk::Unit* const units = velk::Unit::obj();
    const velk::Unit::LengthUnit saved = units->lengthUnit;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        units->lengthUnit = c.unit;
        units->recompute();
        osg::ref_ptr<MPCObsCodeFile> reader = load(file.path());
        units->lengthUnit = saved;
        units->recompute();
        const Observatory& o = reader->data.observatories["000"];
        const velk::Double radius(c.earthRadius);
        const velk::Double tolerance("1e-17");
        EXPECT_TRUE(relativelyNear(o.pxy.get(), velk::Double("0.62411") * radius, tolerance));
        EXPECT_TRUE(relativelyNear(o.pz.get(), velk::Double("0.77873") * radius, tolerance));
        // Angles keep their unit.
        const Observatory& f51 = reader->data.observatories["F51"];
        EXPECT_TRUE(relativelyNear(
            f51.lon.get(), velk::Double("203.74409") * velk::Double("0.017453292519943295769"),
            tolerance));
    }
}

// A damaged or truncated copy of the real gzip table fails to load, with the read failure
// reported at error level: part of the table, or another site's values, must not be taken for
// the table.
TEST(MPCObsCodeFileTest, DamagedOrTruncatedRealTableFailsToLoad) {
    const test_support::DataFile table = test_support::dataFile("obscode.dat");
    ASSERT_TRUE(table) << table.missing;
    const std::string packed = test_support::gzipBytes(test_support::readFile(table.path));
    ASSERT_GT(packed.size(), 1000u) << table.path;
    struct Case {
        std::string name;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"FlippedBit", test_support::withFlippedBit(packed) },
        {"Truncated",  test_support::truncatedToHalf(packed)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchFile file(c.bytes);
        osg::ref_ptr<MPCObsCodeFile> reader = new MPCObsCodeFile;
        reader->setFileName(file.path());
        testing::internal::CaptureStderr();
        EXPECT_FALSE(reader->read());
        const std::string out = testing::internal::GetCapturedStderr();
        EXPECT_NE(out.find("] error: cannot read file [" + file.path() + "]: "), std::string::npos)
            << out;
        EXPECT_EQ(out.find("cannot close file"), std::string::npos) << out;
    }
}

// The real table, read line by line with the standard library as an independent oracle.
struct OracleRow {
    std::string code;
    std::string lon;
    std::string pxy;
    std::string pz;
    std::string name;
};

std::string trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) {
        return "";
    }
    const std::size_t e = s.find_last_not_of(' ');
    std::string t = s.substr(b, e - b + 1);
    if (!t.empty() && t[0] == '+') {
        t.erase(0, 1);
    }
    return t;
}

std::vector<OracleRow> oracleRows(const std::string& path) {
    std::ifstream in(path);
    std::vector<OracleRow> rows;
    std::string line;
    bool header = true;
    while (std::getline(in, line)) {
        if (header) {
            header = false;
            continue;
        }
        line.resize(std::max<std::size_t>(line.size(), 30), ' ');
        rows.push_back({line.substr(0, 3), trimmed(line.substr(4, 9)), trimmed(line.substr(13, 8)),
                        trimmed(line.substr(21, 9)), trimmed(line.substr(30))});
    }
    return rows;
}

TEST(MPCObsCodeFileTest, RealTablePlainAndGzipLoadEveryCodeIdentically) {
    const test_support::DataFile table = test_support::dataFile("obscode.dat");
    ASSERT_TRUE(table) << table.missing;
    const std::vector<OracleRow> rows = oracleRows(table.path);
    ASSERT_EQ(rows.size(), 2662u);  // 2,663 lines with the header
    // Its gzip form, written by the gzip program.
    const ScratchFile compressed("");
    const std::string command = "gzip -9 -n -c '" + table.path + "' > '" + compressed.path() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream magic(compressed.path(), std::ios::binary);
    ASSERT_EQ(magic.get(), 0x1f);  // the gzip magic number: the reader inflates this copy
    ASSERT_EQ(magic.get(), 0x8b);

    testing::internal::CaptureStderr();
    osg::ref_ptr<MPCObsCodeFile> plain = load(table.path);
    osg::ref_ptr<MPCObsCodeFile> gzip = load(compressed.path());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    std::list<std::string> codes;
    for (const OracleRow& r : rows) {
        codes.push_back(r.code);
    }
    EXPECT_EQ(plain->data.codes, codes);
    EXPECT_EQ(gzip->data.codes, codes);
    ASSERT_EQ(plain->data.observatories.size(), rows.size());
    ASSERT_EQ(gzip->data.observatories.size(), rows.size());

    const velk::Double degree("0.017453292519943295769");
    const velk::Double tolerance("1e-17");
    int blank = 0;
    for (const OracleRow& r : rows) {
        SCOPED_TRACE(r.code);
        const Observatory& p = plain->data.observatories[r.code];
        const Observatory& g = gzip->data.observatories[r.code];
        EXPECT_EQ(p.name, r.name);
        EXPECT_EQ(g.name, r.name);
        const struct {
            const velk::Cache<velk::Double>& plainValue;
            const velk::Cache<velk::Double>& gzipValue;
            const std::string& text;
            velk::Double scale;
        } fields[] = {
            {p.lon, g.lon, r.lon, degree                      },
            {p.pxy, g.pxy, r.pxy, velk::Double(kEarthRadius_M)},
            {p.pz,  g.pz,  r.pz,  velk::Double(kEarthRadius_M)}
        };
        for (const auto& f : fields) {
            ASSERT_EQ(f.plainValue.isSet(), !f.text.empty()) << f.text;
            ASSERT_EQ(f.gzipValue.isSet(), !f.text.empty()) << f.text;
            if (f.text.empty()) {
                ++blank;
                continue;
            }
            EXPECT_EQ(f.plainValue.get(), f.gzipValue.get());
            const velk::Double expected = velk::Double(f.text) * f.scale;
            if (expected == 0) {
                EXPECT_EQ(f.plainValue.get(), 0);
            } else {
                EXPECT_TRUE(relativelyNear(f.plainValue.get(), expected, tolerance)) << f.text;
            }
        }
    }
    EXPECT_GT(blank, 0);  // the table has codes without coordinates

    const Observatory& greenwich = plain->data.observatories["000"];
    EXPECT_EQ(greenwich.name, "Greenwich");
    EXPECT_EQ(greenwich.lon.get(), 0);
    EXPECT_TRUE(relativelyNear(greenwich.pxy.get(), earthRadii("0.62411"), tolerance));
    EXPECT_TRUE(relativelyNear(greenwich.pz.get(), earthRadii("0.77873"), tolerance));
}

}  // namespace
