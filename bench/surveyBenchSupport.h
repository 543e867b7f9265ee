#ifndef BENCH_SURVEYBENCHSUPPORT_H
#define BENCH_SURVEYBENCHSUPPORT_H

// What the benchmarks that run the survey's own stages share: a working folder of their own
// and the start of a run in it.

#include "solarSystem/calendar.h"
#include "spice/spice.h"
#include "survey/parameter.h"
#include "survey/surveyRun.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace bench_support {

// A fresh temporary folder, the working directory while the object lives; on destruction the
// previous working directory is restored and the folder removed with all it holds.
class WorkingFolder {
public:
    // Given:     prefix  const char*  the start of the folder's name (e.g. "sieve-bench")
    explicit WorkingFolder(const char* prefix)
        : previous(std::filesystem::current_path()),
          folder((std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX"))
                     .string()) {
        made = mkdtemp(folder.data()) != nullptr;
        if (made) {
            std::filesystem::current_path(folder);
        }
    }
    ~WorkingFolder() {
        if (made) {
            std::error_code ignored;
            std::filesystem::current_path(previous, ignored);
            std::filesystem::remove_all(folder, ignored);
        }
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    // Returned:  bool  false when the folder could not be made (the working directory is then
    //                  unchanged)
    bool isMade() const { return made; }
    std::filesystem::path path() const { return folder; }

private:
    std::filesystem::path previous;
    std::string folder;
    bool made = false;
};

// The start of a run in the working folder: the kernel loaded (barycentric observer), the
// folder's param.conf read, and J2000, the detection threshold and the cache switch set.
// Given:     kernelPath  string  the SPK kernel (test_support::dataFile("de405.bsp").path)
// Returned:  run  SurveyRun  with parameters, J2000, threshold and cacheNEOVector set
inline void startRun(SurveyRun& run, const std::string& kernelPath) {
    velkSPICE::SPICE* spice = velkSPICE::SPICE::obj();
    spice->defaultObserver.set("SSB");
    spice->loadKernel(kernelPath);
    run.parameters = new ParameterFile;
    run.parameters->read("param.conf");
    run.J2000 = velkSolarSystem::J2000();
    run.threshold = run.parameters->detectionProbabilityThreshold.get();
    run.cacheNEOVector = run.parameters->cacheNEOVector.get() != 0;
}

}  // namespace bench_support

#endif
