/*
 * Follows a job through the private cupsd and picks up the files its capture queue wrote. Job
 * states come from polling libcups, the captured data from a folder beside the server root, so the
 * server's environment must be in place before a wait begins. A caller typically takes an id from
 * latestCupsJob and hands it to waitForCapturedJob.
 */
#include "platform/testing/captured_print_job.h"

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace palomir::testing {

namespace {

// A file that can't be opened gives nullopt, while an empty one gives an empty string, so a job
// that sent no bytes still counts as captured.
std::optional<std::string> readAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// CUPS lists cancelled and aborted jobs as completed too, hence the check of the state; such a job
// never counts as done. A failed query returns a negative count, which skips the loop and reads as
// not done yet.
bool completed(const std::string& queue, int jobID) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_COMPLETED);
    bool done = false;
    for (int i = 0; i < count; ++i)
        if (jobs[i].id == jobID && jobs[i].state == IPP_JSTATE_COMPLETED) done = true;
    cupsFreeJobs(count, jobs);
    return done;
}

}  // namespace

// The 0 asks for all users' jobs. Starting from 0 also covers a failed query, whose negative count
// skips the loop.
int latestCupsJob(const std::string& queue) {
    cups_job_t* jobs = nullptr;
    const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue.c_str(), 0, CUPS_WHICHJOBS_ALL);
    int latest = 0;
    for (int i = 0; i < count; ++i) latest = std::max(latest, jobs[i].id);
    cupsFreeJobs(count, jobs);
    return latest;
}

std::optional<CapturedPrintJob> waitForCapturedJob(const std::string& queue, int jobID) {
    const char* root = std::getenv("CUPS_SERVERROOT");
    if (!root || !*root) return std::nullopt;
    // The folder is a sibling of the server root: /tmp/x/etc leads to /tmp/x/capture.
    const std::filesystem::path capture = std::filesystem::path(root).parent_path() / "capture";
    // A bound against a queue that never finishes, not a speed check: a loaded machine running
    // an instrumented build has taken more than 20 s to pass a job through the filters.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!completed(queue, jobID)) {
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // This file is named for the queue alone, whereas the options file carries the job id, so read
    // one job's capture before sending the next to the same queue.
    auto bytes = readAll(capture / (queue + ".out"));
    auto options = readAll(capture / ("job-" + std::to_string(jobID) + ".options"));
    if (!bytes || !options) return std::nullopt;
    CapturedPrintJob job;
    job.bytes = std::move(*bytes);
    cups_option_t* list = nullptr;
    const int count = cupsParseOptions(options->c_str(), 0, &list);
    // The map copies names and values, which libcups' list owns until it is freed below.
    for (int i = 0; i < count; ++i) job.options[list[i].name] = list[i].value;
    cupsFreeOptions(count, list);
    return job;
}

}  // namespace palomir::testing
