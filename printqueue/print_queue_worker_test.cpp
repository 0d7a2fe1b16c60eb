/*
 * Drives a queue worker through whole runs against a SQLite store in a temporary home, with
 * scripted fakes for the activity, timer, spooler, lister and renderer. A test queues jobs, calls
 * start(), answers the media sheet with confirm() and then settles: the test's thread drains the
 * main queue while pre-flight, render and submission go on in the work queue. The outcome is read
 * from the worker's state text, from what the fakes recorded and from the rows as the sqlite
 * command line sees them. The last tests need no worker and cover the timer thread, the lpstat
 * parser and the queue window's cell texts.
 */
#include "printqueue/print_queue_worker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <future>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"
#include "printqueue/print_history_texts.h"
#include "printqueue/print_queue_texts.h"
#include "store/file_hasher.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

using testing::sqliteCLI;

// Counts both ends of the activity. Tests compare begins with ends after a run to show that every
// way out of it gave the token back; end() ignores which token it gets, so only the balance is
// checked.
struct FakeActivity : ProcessActivity {
    int begins = 0, ends = 0;
    std::vector<std::string> reasons;
    Token begin(const std::string& reason) override {
        reasons.push_back(reason);
        return Token(++begins);
    }
    void end(Token) override { ++ends; }
};

// Keeps each task until the test runs it.
struct FakeDelayedRunner : DelayedRunner {
    // The queue is kept beside its task because runNext() posts to it and does not call the task
    // itself.
    std::deque<std::pair<std::shared_ptr<SerialQueue>, std::function<void()>>> waiting;
    std::vector<double> delays;
    void runAfter(double seconds, std::shared_ptr<SerialQueue> queue, std::function<void()> task) override {
        delays.push_back(seconds);
        waiting.emplace_back(std::move(queue), std::move(task));
    }
    // Needs a waiting task, since front() on an empty deque is undefined; tests settle on a
    // "Waiting for the printer" text first. The task then runs on its queue, so its effect shows
    // only after another settle.
    void runNext() {
        auto [queue, task] = std::move(waiting.front());
        waiting.pop_front();
        queue->async(std::move(task));
    }
};

// Records what reached the submission step. A refused call is recorded too, which lets a test tell
// a job that failed in pre-flight (no call) from one the driver turned down (one call).
struct FakeSpooler : QueueSpooler {
    struct Call {
        int bits;
        PixelColorMode mode;
        std::string title;
        PrintTicket ticket;
    };
    // The worker calls spool() on its work queue, away from the test's thread.
    std::mutex mutex;
    std::vector<Call> calls;
    bool accept = true;
    bool spool(const PrintTicket& ticket, std::shared_ptr<const SheetBitmap> sheet, PixelColorMode mode,
               const std::string& title) override {
        std::lock_guard lock(mutex);
        calls.push_back({sheet->bitsPerComponent, mode, title, ticket});
        return accept;
    }
};

// Answers each listing from the script, then the last one again.
struct FakeLister : PrinterJobLister {
    std::mutex mutex;
    std::deque<std::set<std::string>> script;
    // Starts empty, so a test without a script sees the same empty listing before and after a
    // submission and its run goes on without waiting for the printer.
    std::set<std::string> last;
    std::set<std::string> currentJobIDs() override {
        std::lock_guard lock(mutex);
        if (!script.empty()) {
            last = script.front();
            script.pop_front();
        }
        return last;
    }
};

struct FakeDelegate : PrintQueueWorkerDelegate {
    // The state text at each notification, in order; Idle adds an empty string.
    std::vector<std::string> seen;
    std::optional<AlertParent> window;
    void printQueueWorkerDidChange(PrintQueueWorker& worker) override { seen.push_back(worker.stateText()); }
    std::optional<AlertParent> printQueueAlertWindow() override { return window; }
};

class PrintQueueWorkerTest : public ::testing::Test {
protected:
    // Declared first and so destroyed last, after the store whose file lies in it.
    testing::TempHome home;
    std::filesystem::path storeFile = home.root() / "Varnel.sqlite";
    std::unique_ptr<VarnelStore> store = VarnelStore::makeForTesting();
    testing::InstalledAlertService alerts;
    std::shared_ptr<FakeActivity> activity = std::make_shared<FakeActivity>();
    std::shared_ptr<FakeDelayedRunner> runner = std::make_shared<FakeDelayedRunner>();
    std::shared_ptr<FakeSpooler> spooler = std::make_shared<FakeSpooler>();
    std::shared_ptr<FakeLister> lister = std::make_shared<FakeLister>();
    std::optional<double> renderBlack = 0.0;  // none: the render fails
    std::vector<int> renderedBits;
    std::vector<bool> appMatching;
    FakeDelegate delegate;
    // Stands for a window by the delegate's address alone; it only has to compare equal to the
    // parent of the sheet that was opened.
    AlertParent window{&delegate};
    std::unique_ptr<PrintQueueWorker> worker;

    void SetUp() override {
        store->configure("Palomir-Pro", storeFile);
        PrintQueueWorker::Services services;
        services.database = [this] { return store->database(); };
        services.alerts = [] { return AlertService::current(); };
        services.activity = activity;
        services.delayedRunner = runner;
        // Called once per rendered job. It reads renderBlack at that moment, so a test can change
        // the outcome between runs without building a new worker.
        services.render = [this](const SheetDocument&, int bits, const std::optional<std::string>&) {
            renderedBits.push_back(bits);
            PrintQueueWorker::Render render;
            // A render without a sheet is how a renderer reports failure.
            if (!renderBlack) return render;
            SheetBitmap bitmap;
            bitmap.width = bitmap.height = 1;
            bitmap.bitsPerComponent = bits;
            // One sample for the single pixel: 16 bits give 2 bytes, both set to 255 below.
            bitmap.bytesPerRow = size_t(bits / 8);
            bitmap.data.assign(bitmap.bytesPerRow, 255);
            render.sheet = bitmap;
            render.blackRowFraction = *renderBlack;
            return render;
        };
        services.spooler = spooler;
        services.lister = lister;
        services.colorModes = [](const std::string&) { return MediaPresetCapture::PPDColorModes{}; };
        // Keeps only the application matching flag, one entry per job in print order.
        services.applyColorMatching = [this](PrintTicket&, bool app, bool) { appMatching.push_back(app); };
        worker = std::make_unique<PrintQueueWorker>(std::move(services));
        delegate.window = window;
        worker->delegate = &delegate;
    }
    void TearDown() override {
        // The worker goes first, so tasks still on the main queue find their weak hold on it
        // empty. Draining then runs them out while the fixture they may refer to is alive, and
        // leaves none for the next test.
        worker.reset();
        MainQueue::drain();
    }

    // Runs the main queue until `done`, while the work queue works.
    bool settle(const std::function<bool()>& done) {
        // Turns a run that hangs into a failed assertion; a run that works returns as soon as its
        // condition holds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            // Drained before the check because the worker's state changes on the main thread:
            // results from the work queue have no effect until their tasks run here.
            MainQueue::drain();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    // The text must be one the worker rests at. The check comes after a whole drain, so a state
    // entered and left within one drain is never seen.
    bool settleState(const std::string& text) {
        return settle([&] { return worker->stateText() == text; });
    }

    // Paper, media type and quality have to agree with the record queued() writes, or pre-flight
    // reports settings drift. 72 points make the one-inch sheet.
    PrintTicket ticket(std::optional<std::string> printer = {}) {
        PrintTicket t;
        t.printerName = std::move(printer);
        t.paperName = "Tiny";
        t.paperSize = {72, 72};
        t.imageableBounds = {0, 0, 72, 72};
        t.settings["MediaType"] = "Matte";
        t.settings["cupsPrintQuality"] = "High";
        return t;
    }

    // A queued job on a 1 × 1 inch paper whose ticket matches its record.
    std::int64_t queued(std::optional<std::string> name, std::vector<std::filesystem::path> files = {},
                        std::optional<std::string> quality = "High", std::optional<Blob> blob = std::nullopt) {
        PrintJobRecord job;
        job.createdAt = 1000;
        job.sourceApp = "Palomir-Pro";
        job.jobName = std::move(name);
        // Recorded as a draft; the enqueue at the end is what puts it in the queue.
        job.status = "draft";
        job.paperSize = "Tiny (72x72 pt)";
        job.mediaName = "Matte";
        job.quality = quality;
        PrintTicket t = ticket();
        // Changes record and ticket together, so another quality means another media key and not
        // drift between the two.
        if (quality) t.settings["cupsPrintQuality"] = *quality;
        // A blob from the caller replaces the matching ticket, which is how a test gets an
        // unreadable or drifting one.
        job.vendorBlob = blob ? blob : t.encode();
        std::vector<PrintJobImage> images;
        for (const auto& file : files) {
            PrintJobImage image;
            image.filePath = file.string();
            // Hashed at queueing time, so bytes written to the file later show up as a change in
            // pre-flight.
            image.contentHash = FileHasher::sha256Hex(file);
            image.w = image.h = 36;
            images.push_back(image);
        }
        PrintJobStore jobs(store->database());
        const auto id = jobs.recordJob(job, images);
        jobs.enqueueInTransaction(id, false);
        return id;
    }
    std::filesystem::path file(const std::string& name, const std::string& bytes = "pixels") {
        const auto path = home.root() / name;
        // The temporary stream closes at the end of this statement, so the bytes are in the file
        // before queued() hashes it.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // `what` goes into the SELECT as it is and may be an expression, such as status || '|' ||
    // failed_reason. The answer ends with a newline: "done\n" for a value, a bare "\n" for NULL.
    std::string column(std::int64_t id, const std::string& what) {
        return sqliteCLI(storeFile, "SELECT " + what + " FROM jobs WHERE id = " + std::to_string(id) + ";");
    }
    // Confirms the open checkpoint sheet.
    void confirm(bool paperLoaded = true) {
        // The number is the button's index: 0 is "Paper Loaded — Print", 1 is "Pause Queue". It
        // has to be in place before the sheets are answered.
        alerts->enqueueResponse(paperLoaded ? 0 : 1);
        alerts->answerSheets();
    }
};

TEST_F(PrintQueueWorkerTest, StartStopAndTheStoreStates) {
    worker->start();
    EXPECT_TRUE(std::holds_alternative<PrintQueueWorker::Idle>(worker->state()));
    // An empty queue still passes through Running before Idle. Both happen inside start(), so no
    // settling is needed.
    EXPECT_EQ(delegate.seen, (std::vector<std::string>{"Starting the queue", ""}));
    EXPECT_EQ(activity->begins, 1);
    EXPECT_EQ(activity->ends, 1);
    EXPECT_EQ(activity->reasons[0], "VarnelPrint batch queue is printing");

    // Starting while running (waiting at the checkpoint) tells nobody anything.
    queued("Alpha");
    worker->start();
    ASSERT_EQ(worker->stateText(), "Waiting for media confirmation \u2014 Alpha");
    const size_t told = delegate.seen.size();
    worker->start();
    EXPECT_EQ(delegate.seen.size(), told);
    confirm(false);
    EXPECT_EQ(worker->stateText(), "Paused at media change");

    // Alpha is queued again after the declined sheet. The trigger aborts the update that would
    // mark it printing, and the store's own error text must reach the state.
    sqliteCLI(storeFile,
              "CREATE TRIGGER refuse BEFORE UPDATE OF status ON jobs WHEN NEW.status = 'printing' "
              "BEGIN SELECT RAISE(ABORT, 'locked for maintenance'); END;");
    worker->start();
    // rfind with position 0 can match only at the start, so this checks the prefix.
    EXPECT_EQ(worker->stateText().rfind("Queue read failed: ", 0), 0u) << worker->stateText();
    EXPECT_NE(worker->stateText().find("locked for maintenance"), std::string::npos);

    auto closed = VarnelStore::makeForTesting();
    // The new database comes from a store that was never configured. The activity stays the shared
    // fake, so the balance checked below covers all four runs.
    worker->configure([&] {
        auto services = PrintQueueWorker::defaultServices();
        services.database = [&] { return closed->database(); };
        services.activity = activity;
        return services;
    }());
    worker->start();
    EXPECT_EQ(worker->stateText(), "The shared store is unavailable");
    EXPECT_EQ(activity->begins, activity->ends);
}

TEST_F(PrintQueueWorkerTest, MediaKeysAndMessages) {
    PrintJobRecord job;
    job.id = 42;
    EXPECT_EQ(queue::displayName(job), "Job 42");
    // A missing field leaves a "?" in its place, so the key keeps its three positions: with paper
    // and quality alone it is "A4|?|High".
    EXPECT_EQ(queue::mediaKey(job), "?|?|?");
    EXPECT_EQ(queue::mediaCheckpointMessage(job, "Job 42"),
              "\"Job 42\" prints on: unrecorded paper\n\nLoad that paper and confirm to continue the queue.");
    job.paperSize = "A4";
    job.quality = "High";
    EXPECT_EQ(queue::mediaKey(job), "A4|?|High");
    job.mediaName = "Luster";
    EXPECT_EQ(queue::mediaCheckpointMessage(job, "Job 42"),
              "\"Job 42\" prints on: A4 \u00b7 media Luster \u00b7 High\n\nLoad that paper and confirm to continue the "
              "queue.");
}

TEST_F(PrintQueueWorkerTest, TheCheckpointAsksOncePerPaper) {
    const auto a = queued("Alpha");
    const auto b = queued("Beta");
    // Differs from the other two in quality only, which is enough for a new media key.
    const auto c = queued("Gamma", {}, "Draft");
    worker->start();
    ASSERT_EQ(alerts->openSheets(), 1u);
    EXPECT_EQ(alerts->sheets()[0].parent, window);
    EXPECT_EQ(alerts->sheets()[0].alert.messageText, "Media checkpoint");
    EXPECT_EQ(alerts->sheets()[0].alert.buttons,
              (std::vector<std::string>{"Paper Loaded \u2014 Print", "Pause Queue"}));
    confirm();
    // Alpha prints; Beta needs the same paper and goes straight on; Gamma asks again.
    ASSERT_TRUE(settleState("Waiting for media confirmation \u2014 Gamma")) << worker->stateText();
    EXPECT_EQ(alerts->sheets().size(), 2u);
    EXPECT_EQ(column(a, "status") + column(b, "status"), "done\ndone\n");
    EXPECT_EQ(worker->confirmedMediaKey(), "Tiny (72x72 pt)|Matte|High");
    // Read before the sheet is declined, to compare the job's place before and after.
    const std::string order = column(c, "queue_order");
    confirm(false);  // declined: the old key stays, the job is queued again in its place
    EXPECT_EQ(worker->stateText(), "Paused at media change");
    EXPECT_EQ(worker->confirmedMediaKey(), "Tiny (72x72 pt)|Matte|High");
    EXPECT_EQ(column(c, "status") + column(c, "queue_order"), "queued\n" + order);
    EXPECT_EQ(spooler->calls.size(), 2u);
    EXPECT_EQ(spooler->calls[0].title, "Alpha");

    // A delegate without a window, then none at all.
    delegate.window.reset();
    worker->start();
    // Without a window the run ends as if declined, though no answer was given. With no delegate
    // at all, the text asks for the queue window instead.
    EXPECT_EQ(worker->stateText(), "Paused at media change");
    worker->delegate = nullptr;
    worker->start();
    EXPECT_EQ(worker->stateText(), "Media confirmation needed \u2014 open the Print Queue window");
    EXPECT_EQ(column(c, "status"), "queued\n");
    EXPECT_EQ(activity->begins, activity->ends);
}

// Each case queues one job that must fail with its reason, both in the state text and in the row.
// A failure ends the run, so the cases cannot mix.
TEST_F(PrintQueueWorkerTest, PreflightFailures) {
    struct Case {
        const char* name;
        std::function<std::int64_t()> make;
        std::string reason;
    };
    const auto changed = file("changed.tif", "before");
    const Case cases[] = {
        {"missing file", [&] { return queued("Missing", {home.root() / "gone.tif"}); },
         "missing source file: gone.tif"},
        {"changed byte",
         [&] {
             auto id = queued("Changed", {changed});
             // Same length as "before", six bytes, so the size gives nothing away and only the
             // hash differs.
             std::ofstream(changed, std::ios::binary) << "beforf";
             return id;
         },
         "source file changed since it was queued: changed.tif"},
        {"foreign ticket",
         [&] {
             // Six bytes that do not decode to a ticket, while the record's own fields are in
             // order.
             return queued("Foreign", {}, "High", Blob{'b', 'p', 'l', 'i', 's', 't'});
         },
         "no readable driver ticket"},
        {"drift",
         [&] {
             // Paper, media and quality still match; only the printer is unknown here.
             PrintTicket t = ticket("NoSuchQueue");
             return queued("Drift", {}, "High", t.encode());
         },
         "settings drift \u2014 Printer \"NoSuchQueue\" is not available on this computer."},
        {"profile gone",
         [&] {
             auto id = queued("Profile");
             sqliteCLI(storeFile, "UPDATE jobs SET profile = '/gone/paper.icc' WHERE id = " + std::to_string(id) + ";");
             return id;
         },
         "color profile missing: /gone/paper.icc"},
        {"no render",
         [&] {
             renderBlack.reset();
             return queued("Blank");
         },
         "render failed"},
        {"black render",
         [&] {
             // 40 percent black rows against a limit of 2 percent: a sheet exists, yet it counts
             // as a failed render.
             renderBlack = 0.4;
             return queued("Black");
         },
         "render failed"},
        {"spooler refuses",
         [&] {
             spooler->accept = false;
             return queued("Refused");
         },
         "the driver refused the job (spool failed)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes what the previous case switched; it must come before make(), which sets the
        // switch for this one.
        renderBlack = 0.0;
        spooler->accept = true;
        const auto id = c.make();
        const std::string name = queue::displayName(*PrintJobStore(store->database()).job(id));
        worker->start();
        // All cases share one media key, and a confirmed key outlasts its run, so later cases may
        // start without a sheet.
        if (alerts->openSheets()) confirm();
        ASSERT_TRUE(settle([&] { return !worker->isRunning(); }));
        EXPECT_EQ(worker->stateText(), "\"" + name + "\" failed: " + c.reason);
        EXPECT_EQ(column(id, "status || '|' || failed_reason"), "failed|" + c.reason + "\n");
    }
    EXPECT_EQ(spooler->calls.size(), 1u);  // only the refusing spooler was asked
    EXPECT_EQ(activity->begins, activity->ends);
}

TEST_F(PrintQueueWorkerTest, PreflightPassesAndWhatReachesTheSpooler) {
    const auto touched = file("touched.tif", "same bytes");
    const auto unhashed = file("unhashed.tif");
    const auto a = queued("Touched", {touched});
    // Moves the time an hour ahead and leaves the bytes alone: the hash decides, not the date.
    std::filesystem::last_write_time(touched, std::filesystem::file_time_type::clock::now() + std::chrono::hours(1));
    const auto b = queued("Unhashed", {unhashed});
    // With no recorded hash there is nothing to compare, and the existing file passes.
    sqliteCLI(storeFile, "UPDATE job_images SET content_hash = NULL WHERE job_id = " + std::to_string(b) + ";");
    const auto c = queued("Managed");
    // This profile and the one below name a way of printing and are not looked up as files, unlike
    // "/gone/paper.icc" above.
    sqliteCLI(storeFile, "UPDATE jobs SET profile = 'Printer Managed' WHERE id = " + std::to_string(c) + ";");
    const auto d = queued("Unmanaged");
    sqliteCLI(storeFile, "UPDATE jobs SET profile = 'No Color Management' WHERE id = " + std::to_string(d) + ";");
    worker->start();
    confirm();
    ASSERT_TRUE(settle([&] { return !worker->isRunning(); }));
    EXPECT_TRUE(std::holds_alternative<PrintQueueWorker::Idle>(worker->state())) << worker->stateText();
    EXPECT_EQ(column(a, "status") + column(b, "status") + column(c, "status") + column(d, "status"),
              "done\ndone\ndone\ndone\n");
    // A bare newline would mean NULL, so this shows that a verification was recorded.
    EXPECT_NE(column(a, "blob_verified_at"), "\n");
    ASSERT_EQ(spooler->calls.size(), 4u);
    EXPECT_EQ(renderedBits, (std::vector<int>{16, 16, 16, 16}));  // the sheet's default output depth
    EXPECT_EQ(spooler->calls[2].mode, PixelColorMode::printerManagedRGB);
    EXPECT_EQ(spooler->calls[3].mode, PixelColorMode::unmanagedDeviceRGB);  // the unmanaged image view
    // Only the last job, the one without color management, asks for application matching.
    EXPECT_EQ(appMatching, (std::vector<bool>{false, false, false, true}));
    EXPECT_EQ(spooler->calls[0].bits, 16);
    const PrintTicket& sent = spooler->calls[0].ticket;
    EXPECT_EQ(sent.margins, PrintTicket::Margins{});
    EXPECT_TRUE(sent.horizontallyCentered && sent.verticallyCentered);
    EXPECT_EQ(sent.horizontalPagination, PrintTicket::Pagination::clip);
    EXPECT_EQ(sent.verticalPagination, PrintTicket::Pagination::clip);
}

TEST_F(PrintQueueWorkerTest, AJobDeletedAtTheCheckpointFailsInsteadOfPrintingBlank) {
    const auto a = queued("Alpha", {file("a.tif")});
    worker->start();
    ASSERT_EQ(alerts->openSheets(), 1u);
    // The worker still has its copy of the job, hence the name in the message, but the row is gone
    // when pre-flight runs.
    PrintJobStore(store->database()).deleteJob(a);  // the history's Delete while the sheet is open
    confirm();
    ASSERT_TRUE(settle([&] { return !worker->isRunning(); }));
    EXPECT_EQ(worker->stateText(), "\"Alpha\" failed: the job no longer exists");
    EXPECT_TRUE(spooler->calls.empty());
    // Marking the failure must not bring the deleted row back.
    EXPECT_EQ(sqliteCLI(storeFile, "SELECT count(*) FROM jobs;"), "0\n");
}

TEST_F(PrintQueueWorkerTest, WaitingForThePrinter) {
    queued("Alpha");
    const auto b = queued("Beta");
    // Before Alpha there is Other-9, after it also Q-1 and Q-2; the difference is what the worker
    // waits for, so the foreign job never holds it up. The first poll then leaves Q-2.
    lister->script = {{"Other-9"}, {"Other-9", "Q-1", "Q-2"}, {"Q-2"}, {}};
    worker->start();
    confirm();
    ASSERT_TRUE(settleState("Waiting for the printer \u2014 Q-1, Q-2")) << worker->stateText();
    ASSERT_EQ(runner->waiting.size(), 1u);
    EXPECT_EQ(runner->delays[0], 3.0);
    runner->runNext();
    ASSERT_TRUE(settleState("Waiting for the printer \u2014 Q-2")) << worker->stateText();
    // Beta then prints; lpstat lists nothing new, so the run goes on at once and ends.
    lister->script = {{}, {}};
    runner->runNext();
    ASSERT_TRUE(settle([&] { return !worker->isRunning(); }));
    EXPECT_EQ(column(b, "status"), "done\n");
    EXPECT_TRUE(std::holds_alternative<PrintQueueWorker::Idle>(worker->state()));

    // A pause while waiting shows at the next poll.
    queued("Gamma");
    // Before Gamma, after Gamma, then the first poll. The paper was confirmed in the earlier run,
    // so no sheet opens.
    lister->script = {{}, {"Q-3", "Q-4"}, {"Q-4"}};
    worker->start();
    ASSERT_TRUE(settleState("Waiting for the printer \u2014 Q-3, Q-4")) << worker->stateText();
    worker->requestPause();
    runner->runNext();
    ASSERT_TRUE(settleState("Paused \u2014 Q-4 still with the printer")) << worker->stateText();
    EXPECT_EQ(activity->begins, activity->ends);
}

TEST_F(PrintQueueWorkerTest, APauseDuringTheRenderLetsTheJobSpoolThenStops) {
    queued("Alpha");
    queued("Beta");
    worker->start();
    confirm();
    // Nothing drains the main queue between confirm() and this call, so the run cannot get to Beta
    // before the request is in.
    worker->requestPause();  // the pre-flight is under way on the work queue
    ASSERT_TRUE(settle([&] { return !worker->isRunning(); }));
    EXPECT_EQ(worker->stateText(), "Paused");
    EXPECT_EQ(spooler->calls.size(), 1u);
}

TEST(ThreadDelayedRunner, RunsDueTasksOnTheQueueAndDropsTheRestWhenDestroyed) {
    auto queue = SerialQueue::make("delayed-runner-test");
    std::promise<bool> ranOnQueue;
    std::atomic<bool> lateRan{false};
    {
        ThreadDelayedRunner runner;
        // Added before the due task, which must not have to wait behind it.
        runner.runAfter(3600, queue, [&] { lateRan = true; });
        runner.runAfter(0, queue, [&] { ranOnQueue.set_value(queue->isCurrent()); });
        auto done = ranOnQueue.get_future();
        ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_TRUE(done.get());
    }  // wakes the timer thread, which leaves the hour-long wait at once
    // Waits behind anything already on the serial queue, so a late task that had been posted would
    // have run before the check.
    queue->sync([] {});
    EXPECT_FALSE(lateRan);
}

TEST(PrinterJobIDs, ParsedFromLpstat) {
    struct Case {
        std::string output;
        std::set<std::string> ids;
    };
    // The first word counts if it has a dash anywhere, so "no-dash-here?" passes and "header" does
    // not. A carriage return stays in the word, and invalid UTF-8 drops even the good line before
    // it.
    const Case cases[] = {
        {"", {}},
        {"P900-12   ann   1024   Fri 18 Dec 2026 05:00:00 UTC\n\nP900-13 ann 2048 x\n", {"P900-12", "P900-13"}},
        {"   Lab-Queue-7  root  1\nno-dash-here? yes\nheader words\n", {"Lab-Queue-7", "no-dash-here?"}},
        {"Q-1\r\n", {"Q-1\r"}},
        {std::string("Q-1 x\n\xff\xfe\n"), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parsePrinterJobIDs(c.output), c.ids) << c.output;
    // The order is that of text, not of numbers: "Q-10" comes before "Q-2".
    EXPECT_EQ(queue::joinedIDs({"Q-2", "Q-10", "Q-1"}), "Q-1, Q-10, Q-2");
}

TEST(PrintQueueTexts, QueueCells) {
    PrintJobRecord job;
    job.id = 7;
    job.status = "failed";
    job.mediaName = "Luster";
    job.quality = "High";
    // Rows count from 0 and positions from 1, so row 2 shows "3".
    EXPECT_EQ(queue::queueCellText(job, "pos", 2), "3");
    EXPECT_EQ(queue::queueCellText(job, "job", 0), "Job 7");
    EXPECT_EQ(queue::queueCellText(job, "media", 0), "Luster \u00b7 High");
    EXPECT_EQ(queue::queueCellText(job, "status", 0), "Failed \u2014 unknown");
    job.failedReason = "render failed";
    EXPECT_EQ(queue::queueCellText(job, "status", 0), "Failed \u2014 render failed");
    // A status without a text of its own, here "draft", is shown as stored.
    for (auto [status, text] : {std::pair{"queued", "Queued"}, {"printing", "Printing\u2026"}, {"draft", "draft"}}) {
        job.status = status;
        EXPECT_EQ(queue::queueCellText(job, "status", 0), text);
    }
    // An unknown identifier falls back to the column's index, and an index past the last column
    // gives an empty key; a known identifier wins over the index.
    EXPECT_EQ(queue::queueColumnKey("other", 3), "media");
    EXPECT_EQ(queue::queueColumnKey("other", 6), "");
    EXPECT_EQ(queue::queueColumnKey("thumbnail", 0), "thumbnail");
}

}  // namespace
}  // namespace palomir
