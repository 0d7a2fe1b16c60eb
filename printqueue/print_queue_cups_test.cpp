// The queue and the history against the private cupsd: a media code named by the queue's
// PPD, and a recorded job spooled through the real submission to a disabled queue that keeps
// it pending, then waited for through lpstat.
#include "platform/graphics/image.h"

#include <gtest/gtest.h>

#include <deque>
#include <regex>
#include <set>

#include <unistd.h>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/foundation/process_runner.h"
#include "platform/printing/test_support/private_cupsd_printing_test.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "printqueue/print_history_texts.h"
#include "printqueue/print_queue_worker.h"
#include "store/file_hasher.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

// Merges the tool's error output into its standard output, so a failed expectation can print what
// the tool said.
ProcessResult run(const std::string& tool, std::vector<std::string> arguments) {
    ProcessRunner runner;
    runner.executable = tool;
    runner.arguments = std::move(arguments);
    runner.mergeOutput = true;
    return runner.run();
}

// A queue of the private cupsd made from a fixture PPD, removed with its jobs at the end. Its
// name carries the process id, so test programs run side by side on one cupsd keep apart.
class FixtureQueue {
public:
    // The -E after -p enables the queue and lets it accept jobs, and /dev/null as the device means
    // nothing reaches a printer. A failed lpadmin is a non-fatal failure, so the test body still
    // runs.
    FixtureQueue(const std::string& name, const std::string& ppd) : name_(name + "_" + std::to_string(::getpid())) {
        const auto result = run("lpadmin", {"-p", name_, "-E", "-v", "file:///dev/null", "-P",
                                            std::string(PALOMIR_TESTDATA_DIR) + "/" + ppd});
        EXPECT_EQ(result.exitStatus, 0) << result.standardOutput;
    }
    ~FixtureQueue() { run("lpadmin", {"-x", name_}); }
    const std::string& name() const { return name_; }

private:
    std::string name_;
};

// Keeps delayed tasks instead of running them, so the test decides when the worker's next poll
// happens. The worker adds to it from the main queue, which the test drains on its own thread.
struct HeldRunner : DelayedRunner {
    std::deque<std::pair<std::shared_ptr<SerialQueue>, std::function<void()>>> waiting;
    void runAfter(double, std::shared_ptr<SerialQueue> queue, std::function<void()> task) override {
        waiting.emplace_back(std::move(queue), std::move(task));
    }
};

// lpstat's jobs on one queue: the suite's other tests print on the same cupsd meanwhile, and
// a job of theirs listed between the worker's two lpstat runs would count as its own.
struct QueueJobLister : PrinterJobLister {
    // CUPS job ids are the queue name, a hyphen and a number. The hyphen in the prefix keeps out a
    // queue whose name merely begins with this one.
    explicit QueueJobLister(const std::string& queue) : prefix(queue + "-") {}
    std::set<std::string> currentJobIDs() override {
        std::set<std::string> ids;
        for (const auto& id : LpstatJobLister().currentJobIDs())
            if (id.rfind(prefix, 0) == 0) ids.insert(id);
        return ids;
    }
    std::string prefix;
};

// The address of token serves as a non-null window; without a window the worker would put the job
// back and pause at the media checkpoint.
struct WindowDelegate : PrintQueueWorkerDelegate {
    int token = 0;
    void printQueueWorkerDidChange(PrintQueueWorker&) override {}
    std::optional<AlertParent> printQueueAlertWindow() override { return AlertParent(&token); }
};

class PrintQueueCups : public PrivateCupsdPrintingTest {};

TEST_F(PrintQueueCups, AMediaCodeShowsTheQueuesName) {
    FixtureQueue queue("History_Media_Codes", "media_codes.ppd");
    PrintJobRecord job;
    job.mediaName = "12";
    PrintTicket ticket;
    ticket.printerName = queue.name();
    // Builds the lines afresh at each call, so it follows the changes to the job. Media is at
    // index 1 because no paper is recorded.
    const auto media = [&] { return history::technicalLines(job, history::recordedTicketMediaName)[1]; };
    EXPECT_EQ(media(), "Media: 12  \u00b7  Quality: not recorded");  // no ticket
    job.vendorBlob = ticket.encode();
    EXPECT_EQ(media(), "Media: Glossy Photo  \u00b7  Quality: not recorded");
    // "12a" is not a plain number, so it is shown as recorded even though the ticket now names a
    // queue.
    job.mediaName = "12a";
    EXPECT_EQ(media(), "Media: 12a  \u00b7  Quality: not recorded");
}

TEST_F(PrintQueueCups, ARecordedJobSpoolsAndIsWaitedForUntilCupsLetsGo) {
    FixtureQueue queue("Queue_Held", "media_codes.ppd");
    // A disabled queue still accepts jobs but does not print them, so the spooled job stays listed
    // until the test cancels it.
    ASSERT_EQ(run("cupsdisable", {queue.name()}).exitStatus, 0);
    testing::TempDir folder;
    ensureImagingStarted();
    const auto photo = folder / "photo.tif";
    // Every pixel becomes 0 * 1 + 128, a mid grey. The worker fails a sheet with too many black
    // rows, so the photo must not be black.
    vips::VImage::black(64, 48).linear(1.0, 128.0).cast(VIPS_FORMAT_UCHAR).tiffsave(photo.c_str());

    auto store = VarnelStore::makeForTesting();
    store->configure("Palomir-Pro", folder / "Varnel.sqlite");
    PrintJobStore jobs(store->database());
    PrintTicket ticket;
    ticket.printerName = queue.name();
    ticket.paperSize = {72, 72};
    ticket.imageableBounds = {0, 0, 72, 72};
    // Stores a draft and then queues it. The hash is that of the real file, because pre-flight
    // compares the two, and 72 by 54 points keeps the photo's 4:3 shape.
    auto record = [&](const std::string& name) {
        PrintJobRecord job;
        job.createdAt = 1000;
        job.sourceApp = "Palomir-Pro";
        job.jobName = name;
        job.status = "draft";
        job.paperSize = "Custom (72x72 pt)";
        job.vendorBlob = ticket.encode();
        PrintJobImage image;
        image.filePath = photo.string();
        image.contentHash = FileHasher::sha256Hex(photo);
        image.w = 72;
        image.h = 54;
        const auto id = jobs.recordJob(job, {image});
        jobs.enqueueInTransaction(id, false);
        return id;
    };
    const auto first = record("Held sheet");
    const auto second = record("Next sheet");

    testing::InstalledAlertService alerts;
    auto runner = std::make_shared<HeldRunner>();
    // Rendering, spooling and colour matching stay the real ones; only the database, activity,
    // delay and job lister are replaced.
    PrintQueueWorker::Services services = PrintQueueWorker::defaultServices();
    services.database = [&] { return store->database(); };
    services.activity = std::make_shared<NoProcessActivity>();
    services.delayedRunner = runner;
    auto lister = std::make_shared<QueueJobLister>(queue.name());
    services.lister = lister;
    const auto listedBefore = lister->currentJobIDs();
    PrintQueueWorker worker(services);
    WindowDelegate delegate;
    worker.delegate = &delegate;
    // The worker posts its results to the main queue, so they arrive only while this loop drains
    // it. It gives up after 120 seconds and returns false.
    auto settle = [&](const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            MainQueue::drain();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    };

    ::testing::internal::CaptureStdout();
    // No media is confirmed yet, so start() has put up the checkpoint sheet by the time it
    // returns. Response 0 is the first button, which confirms the paper.
    worker.start();
    alerts->enqueueResponse(0);
    alerts->answerSheets();
    // Also stops when the run has ended, so a failed job shows its reason at once instead of using
    // up the time limit.
    const bool waiting =
        settle([&] { return worker.stateText().rfind("Waiting for the printer", 0) == 0 || !worker.isRunning(); });
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(waiting);
    ASSERT_TRUE(worker.isRunning()) << worker.stateText();
    std::set<std::string> added;
    for (const auto& listed : lister->currentJobIDs())
        if (!listedBefore.count(listed)) added.insert(listed);
    ASSERT_EQ(added.size(), 1u) << worker.stateText();
    const std::string id = *added.begin();
    EXPECT_EQ(worker.stateText(), "Waiting for the printer \u2014 " + id);
    const auto row = jobs.job(first);
    // "done" means that the spooler accepted the job; CUPS still holds it at this point.
    EXPECT_EQ(row->status, "done");
    EXPECT_TRUE(row->blobVerifiedAt.has_value());
    EXPECT_TRUE(std::regex_search(
        out, std::regex("(^|\n)\\[PrintQueue\\] job [0-9]+ delivered \u2014 memory footprint [0-9]+\\.[0-9] MB\n")))
        << out;
    // A single line also shows that marking the job done logged no error.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

    // Once CUPS lets the job go, the next poll claims the next job.
    ASSERT_EQ(run("cancel", {id}).exitStatus, 0);
    // The job must be gone from the list before the held poll runs, or the worker would go on
    // waiting and hand over another delayed task.
    ASSERT_TRUE(settle([&] { return !lister->currentJobIDs().count(id); }));
    ASSERT_EQ(runner->waiting.size(), 1u);
    // The task is moved out before the entry is popped, then run on the queue the worker asked
    // for, as a real delayed runner would do.
    auto [pollQueue, poll] = std::move(runner->waiting.front());
    runner->waiting.pop_front();
    pollQueue->async(std::move(poll));
    // The second job has the same paper, media and quality as the first, so it needs no second
    // answer to a sheet.
    EXPECT_TRUE(settle([&] { return jobs.job(second)->status != "queued"; }));
    // Lets the second job reach its own wait or end the run before the test's objects go away; the
    // outcome itself is not checked.
    settle([&] { return !runner->waiting.empty() || !worker.isRunning(); });
    // The delegate is declared after the worker and is therefore destroyed first, so the worker
    // must not keep pointing to it.
    worker.delegate = nullptr;
}

}  // namespace
}  // namespace palomir
