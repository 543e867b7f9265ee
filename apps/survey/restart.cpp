#include "survey/restart.h"

#include "solarSystem/calendar.h"
#include "survey/fileHandles.h"
#include "survey/replaceFile.h"
#include "survey/step.h"
#include "velk/cache.h"
#include "velk/debug.h"

#include <gmp.h>

#include <boinc/boinc_api.h>
#include <boinc/filesys.h>
#include <vector>

bool writeCheckpoint(const velk::Time& t, const TelescopeList& telescopes) {
    if (boinc_is_standalone()) {
        VELK_DEBUG("muSec: %Zi   JD: %.5Ff", t.getZ().get_mpz_t(),
                   velkSolarSystem::timeToJulian(t).get_mpf_t());
    }
    // The rename of "checkpoint.dat" is the one commit point. Before it every telescope's
    // state for t is on disk beside the state of the previous checkpoint, which a crash then
    // leaves in force (the restart removes the new one); after it the new states are renamed
    // into place, and a crash part-way is finished by the restart, which finds the states of
    // the time in "checkpoint.dat" still under their checkpoint names.
    for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
        telescope->prepareCheckpoint(t);
    }
    if (!writeTimeFile(t)) {
        for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
            telescope->discardCheckpoint();
        }
        return false;
    }
    for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
        telescope->commitCheckpoint(t);
    }
    return true;
}

bool writeTimeFile(const velk::Time& t) {
    return replaceFile("checkpoint.dat", t.getZ().get_str() + "\r\n");
}

bool readCheckpoint(SurveyRun& run) {
    const UniqueFile file(boinc_fopen("checkpoint.dat", "r"));
    if (!file) {
        return false;
    }
    velk::Z count(0);
    char rest[2] = {0, 0};
    // Exactly one integer, followed by nothing but white space.
    const int fields = gmp_fscanf(file.get(), "%Zi %1s", count.get_mpz_t(), rest);
    if (fields != 1) {
        VELK_ERROR("checkpoint.dat does not hold one integer; starting from the beginning");
        return false;
    }
    VELK_DEBUG("restoring from latest checkpoint data...");
    run.t = velk::Time::fromMicroseconds(count);
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        telescope->readCheckpoint(run.t);
    }
    return true;
}

void resumeFromCheckpoint(SurveyRun& run) {
    run.t = run.J2000;
    run.restarted = readCheckpoint(run);
    if (!run.restarted) {
        for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
            telescope->clearPointingLog();
            telescope->discardCheckpoint();
        }
    }
    // The NEO logs, reloaded with the NEOs, may hold sightings made after the restart point
    // (or, without a checkpoint, by an interrupted first attempt). Every sighting of the run is
    // at J2000 or later.
    const velk::Time keepUpTo =
        run.restarted ? run.t : run.J2000 - velk::Time::fromMicroseconds(velk::Z(1));
    for (const NEOList* population : {&run.realNEOs, &run.syntheticNEOs}) {
        for (const osg::ref_ptr<NEO>& neo : *population) {
            neo->dropLogEntriesAfter(keepUpTo);
        }
    }
}

bool retraceSteps(SurveyRun& run) {
    const velk::Time checkpointTime = run.t;
    // The last observation times the log replay gave, kept in case the steps cannot be retraced.
    std::vector<velk::Cache<velk::Time>> replayed;
    for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
        replayed.push_back(telescope->lastObservationTime);
        telescope->lastObservationTime.unset();
    }

    bool reached = false;
    for (velk::Time t = run.J2000; !(t > run.stopTime);) {
        t = nextStepTime(run.telescopes, t, run.stopTime);
        if (t >= run.stopTime || t > checkpointTime) {
            break;
        }
        surveyStep(run, t, StepMode::GatesOnly);
        if (t == checkpointTime) {
            reached = true;
            break;
        }
    }
    if (!reached) {
        std::size_t k = 0;
        for (const osg::ref_ptr<Telescope>& telescope : run.telescopes) {
            telescope->lastObservationTime = replayed[k++];
        }
        VELK_WARNING(
            "the steps of the run do not reach the checkpoint time %Zi; each telescope goes on "
            "from the last pointing in its log",
            checkpointTime.getZ().get_mpz_t());
    }
    return reached;
}
