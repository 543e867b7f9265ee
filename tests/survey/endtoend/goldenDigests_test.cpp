// The example's outputs against digests kept in the repository, so that any change of a result
// shows, and the commit that changes a result updates the digests and says why.
//
// The example (examples/quickstart) runs in a fresh temporary directory with data/de405.bsp, and
// every file it leaves there has its SHA-256 compared with the one in quickstart.sha256 beside
// this file, but for
//   stderr.txt  each of its lines starts with the wall-clock time and the process id;
//   de405.bsp   the kernel, a link to data/de405.bsp, an input kept apart from the repository;
//   boinc_*     the BOINC API's own files: boinc_finish_called holds the exit status, which the
//               test checks itself, and a lock file holds nothing of the results.
// The input files copied in are compared too: the run must leave them as they were, and the
// digests hold only for those inputs.
//
// The digest file has the form that sha256sum writes and reads ("<digest>  <file>", by file
// name), so `sha256sum -c` checks a run directory against it. With VELK_UPDATE_DIGESTS=1 in the
// environment the test writes the digests of its run to it instead of comparing:
// scripts/update-digests builds the program and runs the test that way.

#include "support/scratchDirectory.h"
#include "support/text.h"
#include "survey/endtoend/surveyProcess.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using test_support::readFile;
using test_support::ScratchWorkingDirectory;

const char* const kDigestFile = VELK_SOURCE_DIR "/tests/survey/endtoend/quickstart.sha256";

// File name -> SHA-256 in lower-case hexadecimal.
using Digests = std::map<std::string, std::string>;

std::string sha256(const std::string& bytes) {
    const QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<int>(bytes.size()));
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex().toStdString();
}

bool isCompared(const std::string& name) {
    return name != "stderr.txt" && name != "de405.bsp" && name.rfind("boinc_", 0) != 0;
}

// The digests of the compared files of the working directory.
Digests digestsOfWorkingDirectory() {
    Digests digests;
    for (const fs::directory_entry& entry : fs::directory_iterator(".")) {
        const std::string name = entry.path().filename().string();
        if (entry.symlink_status().type() == fs::file_type::regular && isCompared(name)) {
            digests[name] = sha256(readFile(name));
        }
    }
    return digests;
}

// The digests of the repository; a line that is not "<64 hex digits>  <name>" is an error.
Digests readDigests(const std::string& path, std::string& error) {
    Digests digests;
    if (!fs::is_regular_file(path)) {
        error += "cannot read " + path + "\n";
        return digests;
    }
    std::istringstream in(readFile(path));
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        ++number;
        const bool wellFormed = line.size() > 66 && line.compare(64, 2, "  ") == 0
                                && line.find_first_not_of("0123456789abcdef") == 64;
        if (!wellFormed) {
            error += path + " line " + std::to_string(number) + " is not \"<digest>  <file>\"\n";
            continue;
        }
        digests[line.substr(66)] = line.substr(0, 64);
    }
    return digests;
}

// Writes the digests in sha256sum's form, through a temporary file renamed into place.
void writeDigests(const std::string& path, const Digests& digests) {
    const std::string partial = path + ".tmp";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        for (const auto& [name, digest] : digests) {
            out << digest << "  " << name << "\n";
        }
        ASSERT_TRUE(out.flush()) << "cannot write " << partial;
    }
    ASSERT_EQ(std::rename(partial.c_str(), path.c_str()), 0) << "cannot rename to " << path;
}

TEST(GoldenDigestTest, ExampleOutputsMatchTheDigestsInTheRepository) {
    ScratchWorkingDirectory scratch;
    survey_test::copyExample();
    ASSERT_EQ(survey_test::runSurvey(), 0) << readFile("stderr.txt");
    const Digests run = digestsOfWorkingDirectory();
    ASSERT_TRUE(run.count("NEO.real.dat") && run.count("NEO.synthetic.dat"));

    const char* update = std::getenv("VELK_UPDATE_DIGESTS");
    if (update != nullptr && std::string(update) == "1") {
        writeDigests(kDigestFile, run);
        std::printf("wrote the digests of %zu files to %s\n", run.size(), kDigestFile);
        return;
    }

    std::string error;
    const Digests kept = readDigests(kDigestFile, error);
    std::set<std::string> names;
    for (const Digests* digests : {&run, &kept}) {
        for (const auto& entry : *digests) {
            names.insert(entry.first);
        }
    }
    for (const std::string& name : names) {
        if (!run.count(name)) {
            error += "missing: " + name + " (in the digests, not written by the run)\n";
        } else if (!kept.count(name)) {
            error += "new: " + name + " (written by the run, not in the digests)\n";
        } else if (run.at(name) != kept.at(name)) {
            error += "differs: " + name + "\n";
        }
    }
    if (!error.empty()) {
        ADD_FAILURE() << "The example's outputs are not those of " << kDigestFile << ":\n"
                      << error
                      << "If the change of these results is intended, regenerate the digests "
                         "with\n"
                      << "    scripts/update-digests\n"
                      << "and say in the commit that updates them which results changed and why.";
    }
}

}  // namespace
