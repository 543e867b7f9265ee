// The survey program refuses every input it cannot use: each case changes one input in a
// directory that holds an earlier run's outputs and runs the program there, which must end with
// status 1, say in "stderr.txt" what is wrong and where (the file, and the line and field where
// there is one), and leave every file of the directory as it was: none changed, created or
// removed, the diagnostics ("stderr.txt", "cspice.error") and BOINC's own files
// ("boinc_finish_called", and "boinc_lockfile", left by a process that the ephemeris reader
// ends) aside.

#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/endtoend/kernelEdits.h"
#include "survey/endtoend/surveyProcess.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using survey_test::copyExample;
using survey_test::replace;
using survey_test::runSurvey;
using survey_test::snapshot;
using test_support::contains;
using test_support::countOf;
using test_support::readFile;
using test_support::ScratchDirectory;
using test_support::ScratchWorkingDirectory;
using test_support::writeFile;

// The earlier run: the example's two deeper telescopes for one night, smaller populations.
const char* const kTelescopes =
    "1 3016 3017 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n"
    "2 3016 3017 22 21.0 2.5 60 30 40 1 60 5 G96 MtLemmon\n";

// The fields of the second telescope line, for changing one of them.
const std::vector<std::string> kSecondTelescope = {
    "2", "3016", "3017", "22", "21.0", "2.5", "60", "30", "40", "1", "60", "5", "G96", "MtLemmon"};

// The telescope list with field k (from 1) of its second line replaced.
std::string telescopesWith(const int k, const std::string& value) {
    std::string line;
    for (std::size_t i = 0; i < kSecondTelescope.size(); ++i) {
        line += (i == 0 ? "" : " ") + (static_cast<int>(i) + 1 == k ? value : kSecondTelescope[i]);
    }
    return "1 3016 3017 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n" + line + "\n";
}

// The ten parameters of the example, one a line, with line k (from 1) replaced; k = 0 keeps
// them all.
std::string parametersWith(const int k, const std::string& value) {
    const char* const values[10] = {"0.6",  "3.5",  "0.0", "0.9", "0.0",
                                    "40.0", "22.0", "1.5", "0.5", "1"};
    std::string text;
    for (int i = 0; i < 10; ++i) {
        text += (i + 1 == k ? value : std::string(values[i])) + "\n";
    }
    return text;
}

// The longest a refused run may take: it reads its inputs and ends. A run that blocks on an
// input, or reads one without end, is killed then.
constexpr int kRefusalTimeLimit_S = 60;

void replaceByDirectory(const std::string& name) {
    fs::remove(name);
    fs::create_directory(name);
}

// The bytes of the real kernel, for damaged copies.
std::string kernelBytes() {
    return readFile(fs::read_symlink("de405.bsp"));
}

std::int32_t int32At(const std::string& bytes, const std::size_t at) {
    std::int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}

// The kernel with the target of the segment for `target` (little-endian DAF, summaries of two
// doubles and six integers in the first summary record) made `replacement`.
std::string kernelWithTargetReplaced(const std::int32_t target, const std::int32_t replacement) {
    std::string bytes = kernelBytes();
    const std::size_t record = (static_cast<std::size_t>(int32At(bytes, 76)) - 1) * 1024;
    double count = 0;
    std::memcpy(&count, bytes.data() + record + 16, 8);
    for (int i = 0; i < static_cast<int>(count); ++i) {
        const std::size_t summary = record + 24 + static_cast<std::size_t>(i) * 40;
        if (int32At(bytes, summary + 16) == target) {
            std::memcpy(&bytes[summary + 16], &replacement, 4);
        }
    }
    return bytes;
}

// The kernel whose first summary record names itself as the next one.
std::string kernelWithLoopingChain() {
    std::string bytes = kernelBytes();
    const std::int32_t first = int32At(bytes, 76);
    const double next = first;
    std::memcpy(&bytes[(static_cast<std::size_t>(first) - 1) * 1024], &next, 8);
    return bytes;
}

struct RefusalCase {
    const char* what;
    std::function<void()> change;      // made in the directory of the earlier run
    std::vector<std::string> reports;  // texts each expected in "stderr.txt"
    const char* errorFileReport;       // a text expected in "cspice.error", or nullptr
};

// text, count times.
std::string repeated(const std::string& text, int count) {
    std::string out;
    for (int k = 0; k < count; ++k) {
        out += text;
    }
    return out;
}

// Writes a file of the given content in place of an input.
std::function<void()> write(const std::string& name, const std::string& content) {
    return [name, content] { replace(name, content); };
}

class UnusableInputTest : public testing::Test {
protected:
    // The earlier run, made once per test in a directory of its own.
    void SetUp() override {
        const fs::path previous = fs::current_path();
        fs::current_path(earlier_.path());
        copyExample();
        writeFile("telescope.conf", kTelescopes);
        writeFile("param.conf", parametersWith(0, ""));
        writeFile("realNEO.gen", "# real\n200 1\n");
        writeFile("syntheticNEO.gen", "# synthetic\n40 101\n");
        const int status = runSurvey();
        fs::current_path(previous);
        ASSERT_EQ(status, 0) << readFile(earlier_.path() / "stderr.txt");
        ASSERT_FALSE(readFile(earlier_.path() / "NEO.synthetic.dat").empty());
    }

    // Each case in a copy of the earlier run's directory.
    void expectRefused(const std::vector<RefusalCase>& cases) {
        for (const RefusalCase& c : cases) {
            SCOPED_TRACE(c.what);
            ScratchWorkingDirectory scratch;
            survey_test::copyRunDirectory(earlier_.path());
            c.change();
            const std::map<std::string, std::string> before = snapshot();

            bool timedOut = false;
            EXPECT_EQ(survey_test::runSurveyWithin(kRefusalTimeLimit_S, timedOut), 1);
            EXPECT_FALSE(timedOut) << "the run did not end within " << kRefusalTimeLimit_S << " s";
            const std::string err = readFile("stderr.txt");
            for (const std::string& report : c.reports) {
                EXPECT_TRUE(contains(err, report)) << "missing [" << report << "] in\n" << err;
            }
            if (c.errorFileReport != nullptr) {
                const std::string errorFile = readFile("cspice.error");
                EXPECT_TRUE(contains(errorFile, c.errorFileReport)) << errorFile;
            } else {
                EXPECT_FALSE(fs::exists("cspice.error"));
            }
            const std::map<std::string, std::string> after = snapshot();
            EXPECT_EQ(after.size(), before.size());
            for (const auto& file : before) {
                const auto now = after.find(file.first);
                EXPECT_TRUE(now != after.end() && now->second == file.second)
                    << file.first << " changed or removed";
            }
            for (const auto& file : after) {
                EXPECT_TRUE(before.count(file.first)) << file.first << " created";
            }
        }
    }

private:
    ScratchDirectory earlier_;
};

// The line and field reports of "telescope.conf", for its second line.
std::string field(const int k, const char* name, const std::string& rest) {
    return "error: telescope.conf line 2, field " + std::to_string(k) + " (" + name + "): " + rest;
}

TEST_F(UnusableInputTest, ParameterFile) {
    const std::string emptyHint = " (an empty line is a value line; comments start with \"#\")";
    // clang-format off
    expectRefused({
        {"word", write("param.conf", parametersWith(2, "abc")),
         {"error: param.conf line 2, orbit_a_AU_max: [abc] is not a decimal number"}, nullptr},
        {"nan", write("param.conf", parametersWith(7, "nan")),
         {"error: param.conf line 7, Hmax: [nan] is not a decimal number"}, nullptr},
        {"inf", write("param.conf", parametersWith(8, "inf")),
         {"error: param.conf line 8, Ha: [inf] is not a decimal number"}, nullptr},
        {"H beyond the range of a double", write("param.conf", parametersWith(7, "1e999")),
         {"error: param.conf line 7, Hmax: [1e999] is not a decimal number"}, nullptr},
        {"empty line shifting the values",
         write("param.conf", "0.6\n\n3.5\n0.0\n0.9\n0.0\n40.0\n22.0\n1.5\n0.5\n1\n"),
         {"error: param.conf line 2, orbit_a_AU_max: [] is not a decimal number" + emptyHint,
          "error: param.conf line 10, cacheNEOVector: [0.5] is not an integer"},
         nullptr},
        {"integer switch given as a real", write("param.conf", parametersWith(10, "1.0")),
         {"error: param.conf line 10, cacheNEOVector: [1.0] is not an integer"}, nullptr},
        {"5 of the 10 values", write("param.conf", "0.6\n3.5\n0.0\n0.9\n0.0\n"),
         {"error: param.conf holds 5 of its 10 values: orbit_i_DEG_max and the values after it "
          "are missing"},
         nullptr},
        {"empty", write("param.conf", ""),
         {"error: param.conf holds none of its 10 values (it is empty or holds only comments)"},
         nullptr},
        {"comments only", write("param.conf", "# a_min\n# a_max\n"),
         {"error: param.conf holds none of its 10 values (it is empty or holds only comments)"},
         nullptr},
        {"directory", [] { replaceByDirectory("param.conf"); },
         {"error: param.conf is a directory, not a file"}, nullptr},
        {"missing", [] { fs::remove("param.conf"); },
         {"error: cannot open file param.conf: No such file or directory"}, nullptr},
        {"NUL byte", write("param.conf", std::string("0.6\n3.5\0\n", 9)),
         {"error: param.conf line 2 holds a NUL byte: not a text file"}, nullptr},
        {"a_min above a_max", write("param.conf", parametersWith(1, "3.6")),
         {"error: param.conf line 1, orbit_a_AU_min: 3.6 is above orbit_a_AU_max 3.5 "
          "(param.conf line 2, orbit_a_AU_max)"},
         nullptr},
        {"e limits at 1",
         write("param.conf", "0.6\n3.5\n1\n1\n0.0\n40.0\n22.0\n1.5\n0.5\n1\n"),
         {"error: param.conf line 4, orbit_e_max: 1 admits eccentricities of 1 and above, which "
          "are no closed orbits"},
         nullptr},
        {"threshold above 1", write("param.conf", parametersWith(9, "1.5")),
         {"error: param.conf line 9, detectionProbabilityThreshold: 1.5 is outside [0, 1]"},
         nullptr},
        {"Ha of 300 digits", write("param.conf", parametersWith(8, "1e300")),
         {"error: param.conf line 8, Ha: 1e+300 is outside [-160, 160]"}, nullptr},
        {"Ha below -160", write("param.conf", parametersWith(8, "-160.5")),
         {"error: param.conf line 8, Ha: -160.5 is outside [-160, 160]"}, nullptr},
        {"Hmax of -1e30", write("param.conf", parametersWith(7, "-1e30")),
         {"error: param.conf line 7, Hmax: -1e+30 is outside [-65, 95], the absolute magnitudes "
          "the survey works with"},
         nullptr},
        {"orbit limits beyond the tables", write("param.conf", parametersWith(2, "5")),
         {"error: orbit_a_AU limit 5 outside the table [0, 4.4]",
          "error: the orbit limits of the survey parameters (param.conf) admit no NEO"},
         nullptr},
    });
    // clang-format on
}

TEST_F(UnusableInputTest, TelescopeList) {
    const std::string thirteen = "1 3016 3017 11 21.5 3.0 60 30 40 1 60 5 568\n";
    const std::string unsafe =
        "is not 1 to 64 characters of A-Z a-z 0-9 _ + - . (not starting with .)";
    const std::string noTelescope =
        "error: telescope.conf holds no telescope (every line is blank or a comment)";
    // clang-format off
    expectRefused({
        {"empty", write("telescope.conf", ""), {noTelescope}, nullptr},
        {"comments only", write("telescope.conf", "# mode start stop ...\n\n"), {noTelescope},
         nullptr},
        {"binary garbage", write("telescope.conf", "\x89PNG\r\n\x1a\n\xff\xd8\xff garbage\n"),
         {"error: telescope.conf line 1 holds 1 of the 14 fields (mode ... name)"}, nullptr},
        {"NUL bytes", write("telescope.conf", std::string(kTelescopes) + std::string(16, '\0')),
         {"error: telescope.conf line 3 holds a NUL byte: not a text file"}, nullptr},
        {"directory", [] { replaceByDirectory("telescope.conf"); },
         {"error: telescope.conf is a directory, not a file",
          "error: problems while reading telescope configuration file"},
         nullptr},
        {"13 fields", write("telescope.conf", thirteen + kTelescopes),
         {"error: telescope.conf line 1 holds 13 of the 14 fields (mode ... name)"}, nullptr},
        {"cut last line",
         write("telescope.conf", std::string(kTelescopes) + "1 3016 3017 33 19.5 4.0 65"),
         {"error: telescope.conf line 3 holds 7 of the 14 fields (mode ... name)"}, nullptr},
        {"mode x", write("telescope.conf", telescopesWith(1, "x")),
         {field(1, "mode", "[x] is not an integer")}, nullptr},
        {"mode 0", write("telescope.conf", telescopesWith(1, "0")),
         {field(1, "mode", "[0] is not 1 (opposition) or 2 (sieve)")}, nullptr},
        {"mode 3", write("telescope.conf", telescopesWith(1, "3")),
         {field(1, "mode", "[3] is not 1 (opposition) or 2 (sieve)")}, nullptr},
        {"mode -1", write("telescope.conf", telescopesWith(1, "-1")),
         {field(1, "mode", "[-1] is not 1 (opposition) or 2 (sieve)")}, nullptr},
        {"start day beyond int", write("telescope.conf", telescopesWith(2, "99999999999")),
         {field(2, "start_DAY", "[99999999999] is outside the range of int")}, nullptr},
        {"stop day 3016.5", write("telescope.conf", telescopesWith(3, "3016.5")),
         {field(3, "stop_DAY", "[3016.5] is not an integer")}, nullptr},
        {"start after stop", write("telescope.conf", telescopesWith(2, "3018")),
         {field(2, "start_DAY", "[3018] is after stop_DAY 3017")}, nullptr},
        // The run ends before the latest stop: windows ending at J2000 give it no step.
        {"every window ends at J2000",
         write("telescope.conf", "1 -3 0 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n"
                                 "2 0 0 22 21.0 2.5 60 30 40 1 60 5 G96 MtLemmon\n"),
         {"error: telescope.conf holds no telescope whose window ends after J2000 (stop_DAY 1 or "
          "later)"},
         nullptr},
        {"a window ending at J2000 and one before it",
         write("telescope.conf", "1 -3 0 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n"
                                 "2 -3 -1 22 21.0 2.5 60 30 40 1 60 5 G96 MtLemmon\n"),
         {"warning: telescope.conf line 2, field 3 (stop_DAY): [-1] ends the window before J2000",
          "error: telescope.conf holds no telescope whose window ends after J2000 (stop_DAY 1 or "
          "later)"},
         nullptr},
        // A telescope left out has its pointing log, which is refused where any other is.
        {"the log of a telescope left out linked to an input", [] {
             replace("telescope.conf", std::string(kTelescopes)
                                           + "1 -30 -2 33 19.5 4.0 65 20 20 1 60 5 691 Old\n");
             fs::create_symlink("param.conf", "tp.691.Old.log");
         },
         {"error: cannot open file tp.691.Old.log as the pointing log of telescope [Old]: it is a "
          "symbolic link",
          "error: the run ends with exit status 1"},
         nullptr},
        {"5,000 faulty lines", write("telescope.conf", repeated("x\n", 5000)),
         {"error: telescope.conf line 20 holds 1 of the 14 fields (mode ... name)",
          "error: telescope.conf: ... and 4980 more"},
         nullptr},
        {"seed beyond int", write("telescope.conf", telescopesWith(4, "99999999999")),
         {field(4, "randomSeed", "[99999999999] is outside the range of int")}, nullptr},
        {"magnitude nan", write("telescope.conf", telescopesWith(5, "nan")),
         {field(5, "limitingMagnitude", "[nan] is not a decimal number")}, nullptr},
        {"field of view inf", write("telescope.conf", telescopesWith(6, "inf")),
         {field(6, "FOV_DEG", "[inf] is not a decimal number")}, nullptr},
        {"field of view 0", write("telescope.conf", telescopesWith(6, "0")),
         {field(6, "FOV_DEG", "[0] is outside (0, 180) degrees")}, nullptr},
        {"field of view 180", write("telescope.conf", telescopesWith(6, "180")),
         {field(6, "FOV_DEG", "[180] is outside (0, 180) degrees")}, nullptr},
        {"zenith limit -1", write("telescope.conf", telescopesWith(7, "-1")),
         {field(7, "maxZenithDistanceAngle_DEG", "[-1] is outside [0, 90] degrees")}, nullptr},
        {"zenith limit 91", write("telescope.conf", telescopesWith(7, "91")),
         {field(7, "maxZenithDistanceAngle_DEG", "[91] is outside [0, 90] degrees")}, nullptr},
        {"negative Moon distance", write("telescope.conf", telescopesWith(8, "-5")),
         {field(8, "minMoonDistanceAngle_DEG", "[-5] is negative")}, nullptr},
        {"Moon phase -1", write("telescope.conf", telescopesWith(9, "-1")),
         {field(9, "minMoonPhase_DEG", "[-1] is outside [0, 180] degrees")}, nullptr},
        {"Moon phase 181", write("telescope.conf", telescopesWith(9, "181")),
         {field(9, "minMoonPhase_DEG", "[181] is outside [0, 180] degrees")}, nullptr},
        {"negative recycle time", write("telescope.conf", telescopesWith(10, "-1")),
         {field(10, "recycleTime_DAY", "[-1] is negative")}, nullptr},
        {"duty cycle beyond int", write("telescope.conf", telescopesWith(11, "99999999999")),
         {field(11, "dutyCycle_SEC", "[99999999999] is outside the range of int")}, nullptr},
        {"duty cycle 0", write("telescope.conf", telescopesWith(11, "0")),
         {field(11, "dutyCycle_SEC", "[0] is not a positive number of seconds")}, nullptr},
        {"duty cycle and multiplicity both negative",
         write("telescope.conf",
               "1 3016 3017 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n"
               "2 3016 3017 22 21.0 2.5 60 30 40 1 -60 -5 G96 MtLemmon\n"),
         {field(11, "dutyCycle_SEC", "[-60] is not a positive number of seconds"),
          field(12, "dutyCycleMultiplicity", "[-5] is not positive")},
         nullptr},
        {"name used twice", write("telescope.conf", telescopesWith(14, "MaunaKea")),
         {field(14, "name", "name [MaunaKea] used more than once (first on line 1)")}, nullptr},
        {"name with a path", write("telescope.conf", telescopesWith(14, "../MtLemmon")),
         {field(14, "name", "[../MtLemmon] " + unsafe)}, nullptr},
        {"missing", [] { fs::remove("telescope.conf"); },
         {"error: cannot open file telescope.conf: No such file or directory",
          "error: problems while reading telescope configuration file"},
         nullptr},
    });
    // clang-format on
}

TEST_F(UnusableInputTest, ObservatoryCodes) {
    const auto onSite = [](const std::string& code, const std::string& table) {
        return [code, table] {
            replace("telescope.conf", telescopesWith(13, code));
            replace("obscode.dat", readFile("obscode.dat") + table);
        };
    };
    // clang-format off
    expectRefused({
        {"geocentric site", onSite("500", "500   0.000000.000000+0.000000Geocentric\n"),
         {"error: telescope [MtLemmon]: observatory code [500] (Geocentric) has no topocentric "
          "position in \"obscode.dat\"",
          "error: a telescope's site cannot be used"},
         nullptr},
        {"site without parallax constants", onSite("250", "250                           Hubble\n"),
         {"error: telescope [MtLemmon]: observatory code [250] is not in \"obscode.dat\" with its "
          "longitude and parallax constants"},
         nullptr},
        {"site 99,999 Earth radii from the centre",
         onSite("ZZ1", "ZZ1   0.0000099999.00+0.000000Far away\n"),
         {"error: telescope [MtLemmon]: observatory code [ZZ1] (Far away) in \"obscode.dat\", "
          "fields rho cos(phi') and rho sin(phi'): 99999 and 0 put the site 99999 Earth radii from "
          "the Earth's centre, not on or near its surface (0.98 to 1.02 Earth radii)",
          "error: a telescope's site cannot be used"},
         nullptr},
        {"unknown code", onSite("ZZZ", ""),
         {"error: telescope [MtLemmon]: observatory code [ZZZ] is not in \"obscode.dat\""},
         nullptr},
    });
    // clang-format on
}

TEST_F(UnusableInputTest, EphemerisKernel) {
    const std::string reader = "SPK reader error: ";
    // clang-format off
    expectRefused({
        {"window beyond the kernel", write("telescope.conf", telescopesWith(3, "30000")),
         {"error: de405.bsp cannot give the SUN from JD 2454561.00000 to JD 2481545.00000, the "
          "window of telescope [MtLemmon]: no loaded kernel has data for body SUN (code 10) after "
          "ET 1895918400.000000 s past J2000 (TDB), JD 2473488.50000, where its data end",
          "error: the ephemeris kernel cannot be used for the telescope windows"},
         nullptr},
        {"kernel whose Moon lies 1e300 km away", [] {
             replace("de405.bsp", survey_test::kernelWithRecordsChanged(
                                      kernelBytes(), 301, [](double* record, int) {
                                          record[2] = 1e300;  // x of the Moon, constant term
                                      }));
         },
         {"error: de405.bsp gives the MOON 1e+300 km from the EARTH at JD 2454561.00000, in the "
          "window of telescope [MaunaKea]; the Moon's orbit runs from 356,400 to 406,700 km from "
          "the Earth: its data are damaged"},
         nullptr},
        {"kernel without the Moon", [] { replace("de405.bsp", kernelWithTargetReplaced(301, 30100)); },
         {"error: de405.bsp cannot give the MOON from JD 2454561.00000 to JD 2454562.00000, the "
          "window of telescope [MaunaKea]: no loaded kernel has data for body MOON (code 301)"},
         nullptr},
        {"kernel without the Sun", [] { replace("de405.bsp", kernelWithTargetReplaced(10, 1000)); },
         {"error: de405.bsp cannot give the SUN from JD"}, nullptr},
        {"kernel without the Earth", [] { replace("de405.bsp", kernelWithTargetReplaced(399, 39900)); },
         {"error: de405.bsp cannot give the EARTH from JD 2454561.00000 to JD 2454562.00000, the "
          "window of telescope [MaunaKea]: no loaded kernel has data for body EARTH (code 399)"},
         nullptr},
        {"summary chain pointing back at itself", [] { replace("de405.bsp", kernelWithLoopingChain()); },
         {reader + "DAMAGEDKERNEL; the report is in cspice.error. The process ends here."},
         "its summary-record chain loops"},
        {"missing kernel", [] { fs::remove("de405.bsp"); },
         {"error: cannot open file de405.bsp: No such file or directory",
          "error: the ephemeris kernel cannot be used"},
         nullptr},
    });
    // clang-format on
}

TEST_F(UnusableInputTest, PopulationRequests) {
    const std::string limit = std::to_string(2000000);
    // clang-format off
    expectRefused({
        {"directory", [] { replaceByDirectory("realNEO.gen"); },
         {"error: realNEO.gen is a directory, not a file",
          "error: the population requests cannot be used"},
         nullptr},
        {"NUL byte", write("realNEO.gen", std::string("200 1\0\n", 7)),
         {"error: realNEO.gen line 1 holds a NUL byte: not a text file"}, nullptr},
        {"seed beyond int", write("realNEO.gen", "200 99999999999\n"),
         {"error: realNEO.gen line 1, field 2 (seed): [99999999999] is outside the range of int"},
         nullptr},
        {"count beyond int", write("realNEO.gen", "99999999999 1\n"),
         {"error: realNEO.gen line 1, field 1 (count): [99999999999] is outside the range of "
          "int"},
         nullptr},
        {"negative count", write("realNEO.gen", "-200 1\n"),
         {"error: realNEO.gen line 1, field 1 (count): [-200] is negative"}, nullptr},
        {"count of 2147483647", write("realNEO.gen", "2147483647 1\n"),
         {"error: realNEO.gen line 1, field 1 (count): [2147483647] is above the limit of "
          + limit + " NEOs a run"},
         nullptr},
        {"counts above the limit together", write("syntheticNEO.gen", "1999900 101\n"),
         {"error: realNEO.gen and syntheticNEO.gen request 2000100 NEOs in all, above the limit "
          "of " + limit + " NEOs a run"},
         nullptr},
        {"seed used in both files", write("syntheticNEO.gen", "40 1\n"),
         {"error: syntheticNEO.gen line 1, field 2 (seed): randomSeed 1 is already used by "
          "realNEO.gen line 2; a seed serves one request over both files, so this request would "
          "generate no NEO"},
         nullptr},
        {"missing", [] { fs::remove("syntheticNEO.gen"); },
         {"error: cannot open file syntheticNEO.gen: No such file or directory"}, nullptr},
        // A line that begins with a number but gives no count and seed is damaged, not a note.
        {"count that is not an integer", write("realNEO.gen", "200 1\n1.5 2\n"),
         {"error: realNEO.gen line 2: [1.5 2] begins with a number but is not a request (a count "
          "and a seed, two integers)"},
         nullptr},
        {"count alone", write("syntheticNEO.gen", "40 101\n50\n"),
         {"error: syntheticNEO.gen line 2: [50] begins with a number but is not a request"},
         nullptr},
        // Reports bounded for every file, and the error that refuses it always written.
        {"negative count after 25 header lines",
         write("realNEO.gen", repeated("count seed\n", 25) + "-200 1\n"),
         {"error: realNEO.gen line 26, field 1 (count): [-200] is negative",
          "warning: realNEO.gen: ... and 15 more (15 warnings)"},
         nullptr},
        {"1000 seeds of realNEO.gen", write("syntheticNEO.gen", repeated("1 1\n", 1000)),
         {"error: syntheticNEO.gen line 20, field 2 (seed): randomSeed 1 is already used by "
          "realNEO.gen line 2",
          "error: syntheticNEO.gen: ... and 980 more (980 errors)"},
         nullptr},
    });
    // clang-format on
}

// Inputs that are no plain files once their links are followed: a device, a FIFO, or a file far
// larger than its kind may be. Each is refused before a byte of it is read, at once: read, they
// would block the run, feed it without end, or fill the disk with a report per line.
TEST_F(UnusableInputTest, InputsThatAreNotPlainFilesAreRefusedAtOnce) {
    ScratchDirectory elsewhere;
    const std::string fifo = elsewhere.file("fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const auto linkTo = [](const std::string& name, const std::string& target) {
        return [name, target] {
            fs::remove(name);
            fs::create_symlink(target, name);
        };
    };
    const auto notAFile = [](const std::string& name, const char* kind) {
        return "error: " + name + " is " + kind + ", not a file";
    };
    // clang-format off
    expectRefused({
        {"param.conf to /dev/zero",       linkTo("param.conf", "/dev/zero"),
         {notAFile("param.conf", "a character device"),
          "error: the survey parameters cannot be used"}, nullptr},
        {"telescope.conf to /dev/urandom", linkTo("telescope.conf", "/dev/urandom"),
         {notAFile("telescope.conf", "a character device")}, nullptr},
        {"obscode.dat to /dev/zero",      linkTo("obscode.dat", "/dev/zero"),
         {notAFile("obscode.dat", "a character device"),
          "error: the observatory-code table cannot be used"}, nullptr},
        {"realNEO.gen to a FIFO",         linkTo("realNEO.gen", fifo),
         {notAFile("realNEO.gen", "a FIFO")}, nullptr},
        {"de405.bsp to /dev/zero",        linkTo("de405.bsp", "/dev/zero"),
         {notAFile("de405.bsp", "a character device"),
          "error: the ephemeris kernel cannot be used"}, nullptr},
        {"syntheticNEO.gen a FIFO itself", [] {
             fs::remove("syntheticNEO.gen");
             ::mkfifo("syntheticNEO.gen", 0644);
         },
         {"error: syntheticNEO.gen is a FIFO, not a file"}, nullptr},
        {"NEO.real.log to /dev/zero",     linkTo("NEO.real.log", "/dev/zero"),
         {notAFile("NEO.real.log", "a character device")}, nullptr},
        {"NEO.synthetic.log to /dev/urandom", linkTo("NEO.synthetic.log", "/dev/urandom"),
         {notAFile("NEO.synthetic.log", "a character device")}, nullptr},
        {"a per-NEO log to /dev/zero",    linkTo("NEO.1.0.log", "/dev/zero"),
         {notAFile("NEO.1.0.log", "a character device"),
          "error: the run ends with exit status 1: NEO.1.0.log is a character device, not a "
          "file"}, nullptr},
        {"param.conf of 2 MB",            write("param.conf", repeated("#" + std::string(99, '-') + "\n", 20000)
                                                              + parametersWith(0, "")),
         {"error: param.conf holds 2020040 bytes, more than the 1048576 bytes it may hold"},
         nullptr},
    });
    // clang-format on
}

// The faults of every input are reported in one run, not those of the first faulty file only.
TEST_F(UnusableInputTest, FaultsOfEveryInputAreReportedInOneRun) {
    // clang-format off
    expectRefused({
        {"parameters, telescopes and requests", [] {
             replace("param.conf", parametersWith(8, "-161.5"));
             replace("telescope.conf", telescopesWith(6, "0"));
             replace("realNEO.gen", "-200 1\n");
         },
         {"error: param.conf line 8, Ha: -161.5 is outside [-160, 160]",
          field(6, "FOV_DEG", "[0] is outside (0, 180) degrees"),
          "error: realNEO.gen line 1, field 1 (count): [-200] is negative",
          "error: the survey parameters cannot be used",
          "error: problems while reading telescope configuration file",
          "error: the population requests cannot be used",
          "error: the inputs above cannot be used; the run ends here, before writing anything"},
         nullptr},
    });
    // clang-format on
}

// Lines that a user may rightly have in files written for the system are accepted: the run goes
// on to its tables, with one warning line naming the file and the line where the input is
// doubtful. A window of one point for the semi-major axis draws every NEO at that point, without
// a report for each.
TEST(AcceptedInputsTest, DoubtfulLinesAreWarnedAboutAndTheRunGoesOn) {
    struct Case {
        const char* what;
        const char* file;
        std::string content;
        const char* warning;      // a line expected in "stderr.txt"; nullptr: no warning at all
        const char* notExpected;  // a text that must not be in "stderr.txt", or nullptr
    };
    // clang-format off
    const std::vector<Case> cases = {
        {"text after the 14 fields", "telescope.conf",
         std::string(kTelescopes) + "1 3016 3017 33 19.5 4.0 65 20 20 1 60 5 691 KittPeak as of 2024\n",
         "warning: telescope.conf line 3: text after the 14 fields is ignored: [as of 2024]",
         nullptr},
        {"a telescope whose window ended before J2000", "telescope.conf",
         std::string(kTelescopes) + "1 -30 -2 33 19.5 4.0 65 20 20 1 60 5 691 KittPeak\n",
         "warning: telescope.conf line 3, field 3 (stop_DAY): [-2] ends the window before J2000, "
         "where the simulated time starts: telescope [KittPeak] never observes and is left out",
         nullptr},
        {"a comment line of 2000 characters", "telescope.conf",
         "# " + std::string(2000, '=') + "\n" + kTelescopes, nullptr, nullptr},
        {"a header line in a request file", "realNEO.gen", "count seed\n200 1\n",
         "warning: realNEO.gen line 1: [count seed] is not a request (a count and a seed); line "
         "skipped", nullptr},
        {"text after a request", "syntheticNEO.gen", "40 101 from the 2024 plan\n",
         "warning: syntheticNEO.gen line 1: text after the 2 fields is ignored: [from the 2024 "
         "plan]", nullptr},
        {"a byte-order mark", "param.conf", "\xEF\xBB\xBF" + parametersWith(0, ""),
         "warning: param.conf begins with a UTF-8 byte-order mark, which is skipped", nullptr},
        {"a one-point window of the semi-major axis", "param.conf",
         "1.6\n1.6\n0.0\n0.9\n0.0\n40.0\n22.0\n1.5\n0.5\n1\n", nullptr, "problems"},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory scratch;
        copyExample();
        writeFile("telescope.conf", kTelescopes);
        writeFile("realNEO.gen", "200 1\n");
        writeFile("syntheticNEO.gen", "40 101\n");
        replace(c.file, c.content);
        bool timedOut = false;
        EXPECT_EQ(survey_test::runSurveyWithin(kRefusalTimeLimit_S * 5, timedOut), 0);
        const std::string err = readFile("stderr.txt");
        EXPECT_TRUE(fs::exists("NEO.real.dat"));
        if (c.warning != nullptr) {
            EXPECT_EQ(countOf(err, c.warning), 1) << err;
        }
        EXPECT_EQ(countOf(err, "warning: "), c.warning != nullptr ? 1 : 0) << err;
        EXPECT_EQ(countOf(err, "error: "), 0) << err;
        if (c.notExpected != nullptr) {
            EXPECT_EQ(countOf(err, c.notExpected), 0) << err;
        }
    }
}

// A run of the example's two telescopes for a night and small populations, with the given
// Ha and a brighter Hmax (18 mag, for more sightings of real NEOs), in the working directory;
// its exit status.
int runWithHa(const std::string& Ha) {
    copyExample();
    writeFile("telescope.conf", kTelescopes);
    writeFile("realNEO.gen", "1000 1\n");
    writeFile("syntheticNEO.gen", "40 101\n");
    std::string parameters = parametersWith(8, Ha);
    parameters.replace(parameters.find("22.0\n"), 5, "18.0\n");
    replace("param.conf", parameters);
    bool timedOut = false;
    return survey_test::runSurveyWithin(kRefusalTimeLimit_S * 5, timedOut);
}

// Only the size of the Laplace deviate of width Ha enters a real NEO's H: a negative Ha is
// accepted with a warning that its sign is not used, and the run writes what the run with its
// size writes, byte for byte (the record of the inputs, which holds Ha, aside).
TEST(AcceptedInputsTest, NegativeHaGivesTheOutputsOfItsSize) {
    std::map<std::string, std::string> outputs[2];
    std::string errs[2];
    const char* const widths[2] = {"0.5", "-0.5"};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(widths[k]);
        ScratchWorkingDirectory scratch;
        ASSERT_EQ(runWithHa(widths[k]), 0) << readFile("stderr.txt");
        errs[k] = readFile("stderr.txt");
        outputs[k] = snapshot();
        for (const char* input : {"param.conf", "checkpoint.inputs"}) {
            EXPECT_EQ(outputs[k].erase(input), 1u) << input;
        }
    }
    EXPECT_EQ(countOf(errs[0], "warning: "), 0) << errs[0];
    EXPECT_EQ(countOf(errs[1], "warning: "), 1) << errs[1];
    EXPECT_EQ(countOf(errs[1],
                      "warning: param.conf line 8, Ha: -0.5 is negative; its sign is not "
                      "used: the absolute magnitudes spread below Hmax as for a width "
                      "of 0.5\n"),
              1)
        << errs[1];
    EXPECT_GT(countOf(outputs[0]["NEO.real.dat"], "\r\n"), 10);
    EXPECT_EQ(outputs[0].size(), outputs[1].size());
    for (const auto& file : outputs[0]) {
        EXPECT_TRUE(outputs[1].count(file.first) && outputs[1][file.first] == file.second)
            << file.first << " differs";
    }
}

// A telescope left out of the list (its window ended before J2000) has its pointing log all
// the same, as every telescope line has, for a BOINC work unit that lists it: created where
// there is none, emptied of what an earlier run left in it.
TEST(AcceptedInputsTest, TelescopeLeftOutHasAnEmptyPointingLog) {
    struct Case {
        const char* what;
        const char* before;  // the log's content before the run, nullptr: no log
    };
    const std::vector<Case> cases = {
        {"no log before the run",     nullptr},
        {"the log of an earlier run",
         "2454561.00000 211813531200000000 -0.1 +0.9 -0.0   0.000  -0.000   0.000 0.983 "
         "[KittPeak]\r\n"                    },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchWorkingDirectory scratch;
        copyExample();
        writeFile("telescope.conf",
                  std::string(kTelescopes) + "1 -30 -2 33 19.5 4.0 65 20 20 1 60 5 691 KittPeak\n");
        writeFile("realNEO.gen", "200 1\n");
        writeFile("syntheticNEO.gen", "40 101\n");
        if (c.before != nullptr) {
            writeFile("tp.691.KittPeak.log", c.before);
        }
        bool timedOut = false;
        ASSERT_EQ(survey_test::runSurveyWithin(kRefusalTimeLimit_S * 5, timedOut), 0)
            << readFile("stderr.txt");
        ASSERT_TRUE(fs::is_regular_file(fs::symlink_status("tp.691.KittPeak.log")));
        EXPECT_EQ(fs::file_size("tp.691.KittPeak.log"), 0u);
        EXPECT_GT(fs::file_size("tp.568.MaunaKea.log"), 0u);
        EXPECT_EQ(countOf(readFile("stderr.txt"), "error: "), 0) << readFile("stderr.txt");
    }
}

// Replayed records that the survey cannot have written are reported and skipped, not fatal:
// the run ends with status 0 and its tables hold every other record, each on its own line.
TEST(ReplayedRecordsTest, RecordsOutsideTheRulesAreSkipped) {
    std::string real, synthetic;
    {
        ScratchWorkingDirectory scratch;
        copyExample();
        writeFile("telescope.conf", kTelescopes);
        writeFile("realNEO.gen", "400 1\n");
        writeFile("syntheticNEO.gen", "40 101\n");
        ASSERT_EQ(runSurvey(), 0) << readFile("stderr.txt");
        real = readFile("NEO.real.dat");
        synthetic = readFile("NEO.synthetic.dat");
    }
    ASSERT_FALSE(real.empty());
    ASSERT_FALSE(synthetic.empty());
    const std::string first = real.substr(0, real.find("\r\n"));
    const std::string time = first.substr(0, first.find(' '));
    // Three faulty copies of the first record: a name of 1000 characters, a time of 1e40
    // microseconds, a probability of 1.5.
    const std::string faulty = time + " 1 0 0.5 " + std::string(1000, 'N') + "\r\n" + "1"
                               + std::string(40, '0') + " 1 0 0.5 MaunaKea\r\n" + time
                               + " 1 0 1.500000000 MaunaKea\r\n";

    ScratchWorkingDirectory fresh;
    copyExample();
    writeFile("realNEO.gen", "400 1\n");
    writeFile("syntheticNEO.gen", "40 101\n");
    // One instant after the night, the stop time: no step.
    writeFile("telescope.conf", "1 3018 3018 11 21.5 3.0 60 30 40 1 60 5 568 MaunaKea\n");
    writeFile("NEO.real.log", faulty + real);
    writeFile("NEO.synthetic.log", synthetic);
    ASSERT_EQ(runSurvey(), 0) << readFile("stderr.txt");
    EXPECT_EQ(readFile("NEO.real.dat"), real);
    EXPECT_EQ(readFile("NEO.synthetic.dat"), synthetic);
    const std::string err = readFile("stderr.txt");
    for (const std::string& report :
         {std::string("error: NEO.real.log line 1 is longer than 1023 characters; record skipped"),
          "error: NEO.real.log line 2, field 1 (time): 1" + std::string(40, '0')
              + " us is outside the survey's times",
          std::string("error: NEO.real.log line 3, field 4 (probability): 1.5 is outside [0, 1]; "
                      "record skipped")}) {
        EXPECT_TRUE(contains(err, report)) << "missing [" << report << "] in\n" << err;
    }
}

}  // namespace
