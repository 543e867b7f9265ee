/*
 * Drives a whole survey run: runSurvey starts up, sets the restart point, replays the earlier NEO
 * logs, builds the bodies, retraces steps after a restart, runs the main loop and writes the
 * tables. runMainLoop moves run.t forward step by step until stopTime. After each step it reports
 * progress, measured from progressStart with progressFraction, and writes a checkpoint when one is
 * due. Any replay, dump or checkpoint that fails ends the run with status 1 through endRun.
 */
#include "survey/Tarvic.h"

#include "survey/boincRun.h"
#include "survey/restart.h"
#include "survey/sampledNEOs.h"
#include "survey/startup.h"
#include "survey/step.h"
#include "survey/tables.h"
#include "velk/debug.h"

#include <boinc/boinc_api.h>
#include <vector>

namespace {

// A standalone run writes a checkpoint every 256 steps of the process.
constexpr int kStandaloneCheckpointMask = 0xff;

// Steps made by this process, counted in standalone runs only.
int standaloneSteps = 0;

}  // namespace

int runMainLoop(SurveyRun& run) {
    int steps = 0;
    const bool restarted = run.restarted;
    // Kept before the loop, because run.t is overwritten at each step.
    const velk::Time checkpointTime = run.t;
    const velk::Time progressOrigin = progressStart(run.telescopes, run.J2000);
    const std::vector<const NEOList*> populations = {&run.realNEOs, &run.syntheticNEOs};
    while (!(run.t > run.stopTime)) {
        run.t = nextStepTime(run.telescopes, run.t, run.stopTime);
        if (run.t >= run.stopTime) {
            break;
        }
        // Only the first step of a restarted run can match; a step at the checkpointed time was
        // already made, so only its gates are run again.
        const bool madeBefore = restarted && steps == 0 && run.t == checkpointTime;
        surveyStep(run, run.t, madeBefore ? StepMode::GatesOnly : StepMode::Search);
        ++steps;

        double fraction = progressFraction(run.t, progressOrigin, run.stopTime);
        // t can fall before the origin, which is never earlier than J2000, so the fraction is
        // clamped to [0, 1] before it reaches the API.
        if (fraction < 0.0) {
            fraction = 0.0;
        } else if (fraction > 1.0) {
            fraction = 1.0;
        }
        boinc_fraction_done(fraction);

        // A checkpoint that cannot be written ends the run: the previous one stays in force.
        if (boinc_is_standalone()) {
            ++standaloneSteps;
            // standaloneSteps is kept for the whole process, so a checkpoint falls at its 256th,
            // 512th, ... step: 256 & 0xff == 0, while 257 & 0xff == 1.
            if ((standaloneSteps & kStandaloneCheckpointMask) == 0) {
                bool written;
                {
                    // The client cannot suspend or kill the process while the checkpoint is half
                    // written.
                    CriticalSection section;
                    written = writeCheckpoint(run.t, run.telescopes, populations);
                }
                if (!written) {
                    endRun(1);
                }
            }
        } else if (!checkpointForClient(run.t, run.telescopes, boincCheckpointCalls(),
                                        populations)) {
            endRun(1);
        }
    }
    return steps;
}

velk::Time progressStart(const TelescopeList& telescopes, const velk::Time& J2000) {
    bool found = false;
    velk::Time start = J2000;
    for (const osg::ref_ptr<Telescope>& telescope : telescopes) {
        if (telescope->tStop < J2000) {
            continue;  // never observes in the run
        }
        // A window [J2000-10, J2000+5] counts from J2000 and so comes before a window starting at
        // J2000+3.
        const velk::Time first = telescope->tStart < J2000 ? J2000 : telescope->tStart;
        if (!found || first < start) {
            start = first;
            found = true;
        }
    }
    return start;
}

double progressFraction(const velk::Time& t, const velk::Time& start, const velk::Time& stopTime) {
    const velk::Time span = stopTime - start;
    // A zero span would divide by zero.
    if (span.getZ() == 0) {
        return 0.0;
    }
    return velk::Double((t - start).get_d() / span.get_d()).get_d();
}

int runSurvey() {
    SurveyRun run;
    startUp(run);
    // The restart point comes before the earlier records are replayed into the NEO logs.
    resumeFromCheckpoint(run);
    if (!replayRecords(Population::Real, resolveFileName("NEO.real.log"), run.realNEOs, run.J2000,
                       run.stopTime)
        || !replayRecords(Population::Synthetic, resolveFileName("NEO.synthetic.log"),
                          run.syntheticNEOs, run.J2000, run.stopTime)) {
        endRun(1);  // a record not replayed would be missing from the tables
    }
    if (boinc_is_standalone()
        && !(dumpSampledNEOs(run.realNEOs, "realNEO.dat", run.threshold)
             && dumpSampledNEOs(run.syntheticNEOs, "syntheticNEO.dat", run.threshold))) {
        endRun(1);
    }
    buildBodies(run);
    if (run.restarted) {
        retraceSteps(run);
    }

    runMainLoop(run);
    finishRestartState(run);

    if (run.restarted) {
        VELK_DEBUG(" -- this run was started from a checkpoint -- ");
    }
    // endRun never returns, whether the status is 0 or 1.
    endRun(writeTables(run) ? 0 : 1);
}
