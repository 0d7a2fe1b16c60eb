/*
 * Prints the queued jobs one at a time: claim a job, have its paper confirmed if it differs, check
 * and render it, spool it, then poll until the printer lets it go and claim the next. Slow steps
 * run on the serial work queue and post their results to the main queue, where the state changes.
 * The state, the pause request and the confirmed media key have no lock, so start() and
 * requestPause() belong on the main thread too. A failed job pauses the run instead of giving way
 * to the next one.
 */
#include "printqueue/print_queue_worker.h"

#include <malloc.h>
#include <cinttypes>
#include <filesystem>

#include "imaging/source_image_cache.h"
#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/foundation/numbers.h"
#include "platform/graphics/image.h"
#include "printqueue/print_history_texts.h"
#include "printqueue/print_queue_texts.h"
#include "sheet/print_job_capture.h"
#include "sheet/sheet_print_view.h"
#include "sheet/sheet_render_probe.h"
#include "sheet/sheet_renderer.h"
#include "store/file_hasher.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

constexpr const char* kActivityReason = "VarnelPrint batch queue is printing";

std::string fileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

// Everything the worker reaches outside itself goes through these members, so a caller can replace
// single ones. The database and the alert service are functions, asked anew at each use, so the
// one current at that moment is taken.
PrintQueueWorker::Services PrintQueueWorker::defaultServices() {
    Services services;
    services.database = [] { return history::historyStore().database(); };
    services.alerts = [] { return AlertService::current(); };
    services.activity = std::make_shared<NoProcessActivity>();
    services.delayedRunner = std::make_shared<ThreadDelayedRunner>();
    services.render = [](const SheetDocument& document, int bits, const std::optional<std::string>& label) {
        Render result;
        {
            // A renderer and cache of this job's own, released when the job's render ends.
            SheetRenderer renderer(std::make_shared<SourceImageCache>(1600), SheetRenderer::SourceDetail::full);
            result.sheet = renderer.renderFinalSheet(document, bits, label, {}, 720);
            // Without a probe the fraction keeps the default from Render.
            if (renderer.lastProbe) result.blackRowFraction = renderer.lastProbe->blackRowFraction;
        }
        // Nor do the image library's cached operations outlive the job: jobs are hours apart
        // and each reads its sources afresh.
        releaseCachedOperations();
        return result;
    };
    services.spooler = std::make_shared<CupsQueueSpooler>();
    services.lister = std::make_shared<LpstatJobLister>();
    services.colorModes = [](const std::string& printer) { return MediaPresetCapture::colorModes(printer); };
    services.applyColorMatching = [](PrintTicket& ticket, bool app, bool bw) {
        MediaPresetCapture::applyColorMatching(ticket, app, bw);
    };
    return services;
}

// self_ is a shared pointer to a pointer to this worker. Queued callbacks hold it weakly and check
// both levels, so a callback that runs after the worker is gone does nothing.
PrintQueueWorker::PrintQueueWorker(Services services)
    : services_(std::move(services)),
      self_(std::make_shared<PrintQueueWorker*>(this)),
      workQueue_(SerialQueue::make("VarnelPrintQueue.worker")) {}

// A run still in progress will not reach endRun(), so its activity is ended here.
PrintQueueWorker::~PrintQueueWorker() {
    *self_ = nullptr;
    if (activityToken_ && services_.activity) services_.activity->end(*activityToken_);
}

// Allocated once and never deleted, so the destructor does not run while the process exits.
PrintQueueWorker& PrintQueueWorker::shared() {
    static PrintQueueWorker* const worker = new PrintQueueWorker(defaultServices());
    return *worker;
}

// Idle has no text, so the result is empty then.
std::string PrintQueueWorker::stateText() const {
    if (const auto* running = std::get_if<Running>(&state_)) return running->phase;
    if (const auto* paused = std::get_if<Paused>(&state_)) return paused->reason;
    return {};
}

void PrintQueueWorker::tellDelegate() {
    if (delegate) delegate->printQueueWorkerDidChange(*this);
}

// The state is stored before the delegate is told, so a delegate that reads stateText() in the
// callback gets the new text.
void PrintQueueWorker::setState(State state) {
    state_ = std::move(state);
    tellDelegate();
}

// Does nothing during a run. A pause asked for in an earlier run is cleared first, or runNextJob()
// would end the new run at once.
void PrintQueueWorker::start() {
    if (isRunning()) return;
    pauseRequested_ = false;
    if (!activityToken_ && services_.activity) activityToken_ = services_.activity->begin(kActivityReason);
    setState(Running{"Starting the queue"});
    runNextJob();
}

// Only leaves a request. It is read before the next claim and while waiting for the printer, so a
// job being checked, rendered or spooled is carried through first.
void PrintQueueWorker::requestPause() {
    if (isRunning()) pauseRequested_ = true;
}

// The activity is ended and its token cleared before the delegate hears of the new state, so a
// start() made from that callback begins a fresh activity.
void PrintQueueWorker::endRun(State state) {
    if (activityToken_) {
        if (services_.activity) services_.activity->end(*activityToken_);
        activityToken_.reset();
    }
    setState(std::move(state));
}

void PrintQueueWorker::runNextJob() {
    // Checked before the claim, so pausing between jobs leaves the next one queued.
    if (pauseRequested_) return endRun(Paused{"Paused"});
    auto database = services_.database ? services_.database() : nullptr;
    if (!database) return endRun(Paused{"The shared store is unavailable"});
    std::optional<PrintJobRecord> job;
    try {
        // Claiming takes the job out of the queue. Later steps therefore put it back with
        // requeue(), mark it done or mark it failed.
        job = PrintJobStore(database).claimNextQueuedJob();
    } catch (const std::exception& error) {
        return endRun(Paused{std::string("Queue read failed: ") + error.what()});
    }
    if (!job || !job->id) return endRun(Idle{});
    const std::string name = queue::displayName(*job);
    // Consecutive jobs with the same paper, media and quality need one confirmation: after
    // "Letter|12|High" is confirmed, the next job with that key goes straight to pre-flight.
    if (confirmedMediaKey_ == queue::mediaKey(*job)) return beginPreflight(*job, name);
    mediaCheckpoint(*job, name);
}

// For a claimed job that was stopped before printing, as opposed to failJob(), which records a
// failure.
void PrintQueueWorker::requeue(std::int64_t jobID) {
    if (auto database = services_.database ? services_.database() : nullptr) {
        try {
            PrintJobStore(database).requeue(jobID);
        } catch (const std::exception&) {
            // The run ends either way; the queue window shows the store as it is.
        }
    }
}

// The queue does not print on paper nobody has confirmed: without a delegate, a window or an alert
// service the job goes back and the run pauses.
void PrintQueueWorker::mediaCheckpoint(const PrintJobRecord& job, const std::string& name) {
    if (!delegate) {
        requeue(*job.id);
        return endRun(Paused{"Media confirmation needed \u2014 open the Print Queue window"});
    }
    const std::string message = queue::mediaCheckpointMessage(job, name);
    setState(Running{"Waiting for media confirmation \u2014 " + name});
    // The delegate is tested again because setState() has just called it, and it may have detached
    // itself in that call.
    const auto window = delegate ? delegate->printQueueAlertWindow() : std::nullopt;
    AlertService* alerts = services_.alerts ? services_.alerts() : nullptr;
    if (!window || !*window || !alerts) {
        requeue(*job.id);
        return endRun(Paused{"Paused at media change"});
    }
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = "Media checkpoint";
    alert.informativeText = message;
    alert.buttons = {"Paper Loaded \u2014 Print", "Pause Queue"};
    std::weak_ptr<PrintQueueWorker*> weak = self_;
    // The answer comes after this function has returned, so the job and its name are captured as
    // copies. Button 0 is the first in the list, the one that confirms the paper.
    alerts->beginSheet(*window, alert, [weak, job, name](AlertResponse response) {
        if (auto self = weak.lock(); self && *self) (*self)->mediaCheckpointAnswered(response.button == 0, job, name);
    });
}

void PrintQueueWorker::mediaCheckpointAnswered(bool confirmed, const PrintJobRecord& job, const std::string& name) {
    if (confirmed) {
        // Remembered only on a confirmation, so a job put back by the pause button asks again when
        // it is next claimed.
        confirmedMediaKey_ = queue::mediaKey(job);
        return beginPreflight(job, name);
    }
    requeue(*job.id);
    endRun(Paused{"Paused at media change"});
}

void PrintQueueWorker::beginPreflight(const PrintJobRecord& job, const std::string& name) {
    setState(Running{"Pre-flight \u2014 " + name});
    std::weak_ptr<PrintQueueWorker*> weak = self_;
    workQueue_->async([weak, job, name] {
        if (auto self = weak.lock(); self && *self) (*self)->preflightAndRender(job, name);
    });
}

// Runs on the work queue, so it must not change the state directly: it posts that to the main
// queue, and failJob() does the same for its own part. The checks come before the render, so a job
// that cannot print costs no rendering time.
void PrintQueueWorker::preflightAndRender(const PrintJobRecord& recorded, const std::string& name) {
    const std::int64_t id = *recorded.id;
    auto database = services_.database ? services_.database() : nullptr;
    PrintJobRecord job = recorded;
    std::vector<PrintJobImage> images;
    if (database) {
        // A job deleted from the history meanwhile has no images left: it must not print blank.
        try {
            // The record is read again because the confirmation sheet may have stood open for a
            // long time since the claim.
            auto current = PrintJobStore(database).job(id);
            if (!current) return failJob(id, name, "the job no longer exists");
            job = *current;
        } catch (const std::exception& error) {
            return failJob(id, name, std::string("could not read the job's images: ") + error.what());
        }
        try {
            images = PrintJobStore(database).images(id);
        } catch (const std::exception& error) {
            return failJob(id, name, std::string("could not read the job's images: ") + error.what());
        }
    }
    for (const auto& image : images) {
        // With an error code, exists() returns false on a file system error instead of throwing,
        // and the file counts as missing.
        std::error_code error;
        if (!std::filesystem::exists(image.filePath, error))
            return failJob(id, name, "missing source file: " + fileName(image.filePath));
        // An image recorded without a hash is checked for existence only.
        if (image.contentHash) {
            const auto digest = FileHasher::sha256Hex(image.filePath);
            if (digest && *digest != *image.contentHash)
                return failJob(id, name, "source file changed since it was queued: " + fileName(image.filePath));
        }
    }
    const auto ticket = PrintJobCapture::printInfo(job);
    if (!ticket) return failJob(id, name, "no readable driver ticket");
    // Compares the job's recorded settings with its ticket. A difference stops the job before it
    // can print with other settings, and all the messages go into one reason, separated by spaces.
    const auto drift = PrintJobCapture::settingsDrift(job, *ticket);
    if (!drift.empty()) {
        std::string joined;
        for (const auto& message : drift) joined += (joined.empty() ? "" : " ") + message;
        return failJob(id, name, "settings drift \u2014 " + joined);
    }
    const auto document = PrintJobCapture::sheetDocument(job, images, *ticket);
    if (!document) return failJob(id, name, "color profile missing: " + job.profile.value_or("?"));

    std::weak_ptr<PrintQueueWorker*> weak = self_;
    MainQueue::post([weak, name] {
        if (auto self = weak.lock(); self && *self) (*self)->setState(Running{"Rendering \u2014 " + name});
    });
    // Held by a shared pointer so that the closures on both queues pass one bitmap along instead
    // of copying it. The inner block drops the rest of the render result before spooling begins.
    std::shared_ptr<const SheetBitmap> sheet;
    {
        // Without a render service the result has no sheet, and the job fails as a render failure.
        Render render = services_.render ? services_.render(*document, document->layout.use16BitOutput ? 16 : 8,
                                                            PrintJobCapture::printConditionsLabel(*document, *ticket))
                                         : Render{};
        // A page more than 2 % black is a broken render; the unattended queue must not waste the sheet.
        if (!render.sheet || render.blackRowFraction > blackRowLimit) return failJob(id, name, "render failed");
        sheet = std::make_shared<const SheetBitmap>(std::move(*render.sheet));
    }
    // Taken before the submission, because the job's own ids are found later as the difference:
    // {Q-1} before and {Q-1, Q-2} after leaves Q-2.
    std::set<std::string> before = services_.lister ? services_.lister->currentJobIDs() : std::set<std::string>{};
    MainQueue::post([weak, job, name, document = *document, sheet, ticket = *ticket, before]() mutable {
        if (auto self = weak.lock(); self && *self)
            (*self)->spool(job, name, document, std::move(sheet), std::move(ticket), std::move(before));
    });
}

void PrintQueueWorker::spool(const PrintJobRecord& job, const std::string& name, const SheetDocument& document,
                             std::shared_ptr<const SheetBitmap> sheet, PrintTicket ticket,
                             std::set<std::string> before) {
    setState(Running{"Spooling \u2014 " + name});
    layOutTicketForSheet(ticket);
    const PixelColorMode mode = document.layout.pixelColorMode;
    // Both of these modes are passed on as colour matching by the application; other modes are
    // not.
    const bool appMatching = mode == PixelColorMode::appManagedRGB || mode == PixelColorMode::unmanagedDeviceRGB;
    bool advancedBW = false;
    if (services_.colorModes) {
        const auto modes = services_.colorModes(ticket.printerName.value_or(""));
        const auto colorModel = ticket.settings.find("ColorModel");
        // True only if the printer reports a black-and-white mode and the ticket's ColorModel has
        // that very value. A printer without such a mode, or a ticket without the setting, gives
        // false.
        advancedBW =
            modes.blackAndWhite && colorModel != ticket.settings.end() && colorModel->second == *modes.blackAndWhite;
    }
    if (services_.applyColorMatching) services_.applyColorMatching(ticket, appMatching, advancedBW);

    // The submission of a 720-dpi sheet is long: it runs on the work queue.
    const std::int64_t id = *job.id;
    std::weak_ptr<PrintQueueWorker*> weak = self_;
    // Copied so that the task keeps the spooler alive by itself, without going through the worker
    // from the work queue.
    auto spooler = services_.spooler;
    workQueue_->async([weak, spooler, ticket, sheet, mode, name, id, before]() mutable {
        // A missing spooler counts as a refusal, so the job is marked failed, not done.
        const bool accepted = spooler && spooler->spool(ticket, sheet, mode, name);
        // The sheet was the job's largest allocation: hand its pages back now, not at the
        // allocator's leisure, so an unattended run stays the size of one job.
        sheet.reset();
        ::malloc_trim(0);
        MainQueue::post([weak, accepted, id, name, before]() mutable {
            auto self = weak.lock();
            if (!self || !*self) return;
            if (!accepted) return (*self)->failJob(id, name, "the driver refused the job (spool failed)");
            (*self)->delivered(id, name, std::move(before));
        });
    });
}

// The job is marked done as soon as the spooler has accepted it, before the printer has finished.
// An error in doing so is only logged and the run goes on, since the sheet is already on its way.
void PrintQueueWorker::delivered(std::int64_t jobID, const std::string& name, std::set<std::string> before) {
    if (auto database = services_.database ? services_.database() : nullptr) {
        try {
            PrintJobStore(database).markDone(jobID);
        } catch (const std::exception& error) {
            history::writeDiagnosticLine("[PrintQueue] markDone failed for job " + std::to_string(jobID) + ": " +
                                         error.what());
        }
    }
    logDelivery(jobID);
    // The state has not changed here but the stored job has, so the delegate is told directly.
    tellDelegate();
    std::weak_ptr<PrintQueueWorker*> weak = self_;
    auto lister = services_.lister;
    // Listing happens on the work queue, so the main thread does not wait for it. A job that has
    // already left the list adds no id, and the next step then claims at once.
    workQueue_->async([weak, lister, name, before] {
        std::set<std::string> added;
        if (lister)
            for (const auto& id : lister->currentJobIDs())
                if (!before.count(id)) added.insert(id);
        MainQueue::post([weak, added, name] {
            if (auto self = weak.lock(); self && *self) (*self)->waitForPrinter(added, name);
        });
    });
}

// Called again after each poll with the ids that are left. With none left, runNextJob() handles a
// pause request itself; with some left, the pause ends the run and leaves those jobs to the
// printer.
void PrintQueueWorker::waitForPrinter(std::set<std::string> jobIDs, const std::string& name) {
    if (jobIDs.empty()) return runNextJob();
    if (pauseRequested_) return endRun(Paused{"Paused \u2014 " + queue::joinedIDs(jobIDs) + " still with the printer"});
    setState(Running{"Waiting for the printer \u2014 " + queue::joinedIDs(jobIDs)});
    std::weak_ptr<PrintQueueWorker*> weak = self_;
    if (services_.delayedRunner)
        services_.delayedRunner->runAfter(pollInterval, workQueue_, [weak, jobIDs, name] {
            if (auto self = weak.lock(); self && *self) (*self)->pollPrinter(jobIDs, name);
        });
}

// Keeps only the ids it was waiting for: waiting for Q-2 and Q-3 with Q-3 and Q-9 listed leaves
// Q-3. Jobs that others send meanwhile do not prolong the wait.
void PrintQueueWorker::pollPrinter(std::set<std::string> jobIDs, const std::string& name) {
    std::set<std::string> still;
    const auto listed = services_.lister ? services_.lister->currentJobIDs() : std::set<std::string>{};
    for (const auto& id : jobIDs)
        if (listed.count(id)) still.insert(id);
    std::weak_ptr<PrintQueueWorker*> weak = self_;
    MainQueue::post([weak, still, name] {
        if (auto self = weak.lock(); self && *self) (*self)->waitForPrinter(still, name);
    });
}

// Reached from the work queue during pre-flight and from the main queue after a refused
// submission. The store gets the bare reason, while the paused state also names the job.
void PrintQueueWorker::failJob(std::int64_t jobID, const std::string& name, const std::string& reason) {
    if (auto database = services_.database ? services_.database() : nullptr) {
        try {
            PrintJobStore(database).markFailed(jobID, reason);
        } catch (const std::exception&) {
            // The run pauses with the reason either way.
        }
    }
    std::weak_ptr<PrintQueueWorker*> weak = self_;
    const std::string text = "\"" + name + "\" failed: " + reason;
    auto end = [weak, text] {
        if (auto self = weak.lock(); self && *self) (*self)->endRun(Paused{text});
    };
    // On the main thread the run ends before this returns; elsewhere the change of state is posted
    // there.
    if (MainQueue::isMainThread())
        end();
    else
        MainQueue::post(end);
}

// Logs nothing if the footprint cannot be read. Bytes are divided by 1048576, so 52428800 bytes
// print as 50.0 MB.
void PrintQueueWorker::logDelivery(std::int64_t jobID) {
    const auto bytes = currentMemoryFootprintBytes();
    if (!bytes) return;
    history::writeDiagnosticLine(cFormat("[PrintQueue] job %" PRId64 " delivered \u2014 memory footprint %.1f MB",
                                         jobID, static_cast<double>(*bytes) / 1048576.0));
}

}  // namespace palomir
