// A small BOINC application that stands in for the survey program in the client harness
// tests (scripts/boinc-client-run). It does what the survey does towards the client, in
// miniature:
//
//   - boinc_init, then reads its input through the logical name "standin.in"
//     (boinc_resolve_filename_s + boinc_fopen): two integers, the number of steps and the
//     pause per step in milliseconds;
//   - steps a running checksum, reporting boinc_fraction_done after every step;
//   - when boinc_time_to_checkpoint says so, writes "standin.checkpoint" (step and checksum)
//     in its working directory through a temporary file and a rename, then
//     boinc_checkpoint_completed; at start it resumes from that file when present;
//   - writes its result through the logical name "standin.out" and ends with boinc_finish(0).
//
// The output holds only what an uninterrupted run and a resumed run must agree on (the
// checksum, the step count, whether it ran standalone). What happened on the way (resumed
// from which step, how many checkpoints) goes to stderr, which the client keeps as the task's
// stderr.txt and, at the end, in the result's stderr_out.

#include <boinc_api.h>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesys.h>
#include <string>
#include <thread>

namespace {

const char* const kCheckpointName = "standin.checkpoint";
const char* const kCheckpointTemporaryName = "standin.checkpoint.tmp";

// One step of the checksum: a 64-bit FNV-1a-like mix of the step number, so that the result
// depends on every step having been taken exactly once, in order.
std::uint64_t step_checksum(std::uint64_t checksum, long step) {
    checksum ^= static_cast<std::uint64_t>(step) + 0x9e3779b97f4a7c15ull;
    checksum *= 0x100000001b3ull;
    return checksum;
}

// Reads "standin.checkpoint" (step and checksum as "%ld %" PRIu64); returns false, leaving the
// arguments alone, when the file is absent or does not hold both numbers.
bool read_checkpoint(long& step, std::uint64_t& checksum) {
    FILE* file = boinc_fopen(kCheckpointName, "r");
    if (file == nullptr) {
        return false;
    }
    long read_step = 0;
    std::uint64_t read_checksum = 0;
    const bool ok = std::fscanf(file, "%ld %" SCNu64, &read_step, &read_checksum) == 2;
    std::fclose(file);
    if (ok) {
        step = read_step;
        checksum = read_checksum;
    }
    return ok;
}

// Writes the checkpoint to a temporary file and renames it into place, so that a client that
// stops the task at any instant leaves either the previous checkpoint or the new one.
bool write_checkpoint(long step, std::uint64_t checksum) {
    FILE* file = boinc_fopen(kCheckpointTemporaryName, "w");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fprintf(file, "%ld %" PRIu64 "\n", step, checksum) > 0;
    const bool closed = std::fclose(file) == 0;
    return written && closed && std::rename(kCheckpointTemporaryName, kCheckpointName) == 0;
}

}  // namespace

int main() {
    const int init_status = boinc_init();
    if (init_status != 0) {
        std::fprintf(stderr, "standin: boinc_init failed (%d)\n", init_status);
        return 1;
    }

    std::string input_path;
    boinc_resolve_filename_s("standin.in", input_path);
    FILE* input = boinc_fopen(input_path.c_str(), "r");
    long steps = 0;
    long pause_ms = 0;
    if (input == nullptr || std::fscanf(input, "%ld %ld", &steps, &pause_ms) != 2 || steps <= 0
        || pause_ms < 0) {
        std::fprintf(stderr, "standin: cannot read \"%s\"\n", input_path.c_str());
        if (input != nullptr) {
            std::fclose(input);
        }
        boinc_finish(2);
    }
    std::fclose(input);

    long step = 0;
    std::uint64_t checksum = 0xcbf29ce484222325ull;
    if (read_checkpoint(step, checksum)) {
        std::fprintf(stderr, "standin: resumed from step %ld\n", step);
    }
    std::fprintf(stderr, "standin: standalone %d\n", boinc_is_standalone());

    long checkpoints = 0;
    for (; step < steps;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
        checksum = step_checksum(checksum, step);
        ++step;
        boinc_fraction_done(static_cast<double>(step) / static_cast<double>(steps));
        if (boinc_time_to_checkpoint()) {
            if (write_checkpoint(step, checksum)) {
                ++checkpoints;
                std::fprintf(stderr, "standin: checkpoint at step %ld\n", step);
                boinc_checkpoint_completed();
            } else {
                // Leave the critical section without declaring a checkpoint: the client must
                // not count on one that is not on disk.
                std::fprintf(stderr, "standin: checkpoint at step %ld failed: %s\n", step,
                             std::strerror(errno));
                boinc_end_critical_section();
            }
        }
    }

    std::string output_path;
    boinc_resolve_filename_s("standin.out", output_path);
    FILE* output = boinc_fopen(output_path.c_str(), "w");
    if (output == nullptr) {
        std::fprintf(stderr, "standin: cannot write \"%s\"\n", output_path.c_str());
        boinc_finish(3);
    }
    std::fprintf(output, "steps %ld\nchecksum %016" PRIx64 "\nstandalone %d\n", steps, checksum,
                 boinc_is_standalone());
    const bool closed = std::fclose(output) == 0;
    std::fprintf(stderr, "standin: done after %ld checkpoints\n", checkpoints);
    boinc_fraction_done(1.0);
    boinc_finish(closed ? 0 : 3);
    return 0;  // not reached: boinc_finish ends the process
}
