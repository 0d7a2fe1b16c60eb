#pragma once

// palomir_printqueue: the print history's and the batch print queue's texts and keys, the queue's
// worker (here), pre-flight, spooling and wait for the printer; the queue window's refresh
// interface (print_queue_refreshing.h).

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/process_activity.h"
#include "platform/printing/print_ticket.h"
#include "printqueue/delayed_runner.h"
#include "printqueue/printer_job_lister.h"
#include "printqueue/queue_spooler.h"
#include "sheet/sheet_bitmap.h"
#include "sheet/sheet_document.h"
#include "store/media_preset_capture.h"
#include "store/print_job_record.h"

namespace palomir {

class PrintQueueWorker;
class SerialQueue;
class VarnelDatabase;

// The queue window as the worker sees it; called on the main thread.
class PrintQueueWorkerDelegate {
public:
    virtual ~PrintQueueWorkerDelegate() = default;
    virtual void printQueueWorkerDidChange(PrintQueueWorker& worker) = 0;
    // The window the media checkpoint is shown on; none when the queue window is not shown.
    virtual std::optional<AlertParent> printQueueAlertWindow() = 0;
};

// Prints the queued jobs of the shared store one after another: a media checkpoint for each
// new paper, a pre-flight against what was recorded, a render at 720 dpi, the submission to
// CUPS, then a wait until lpstat no longer lists the jobs it made. State, pause flag and
// confirmed media live on the main thread; pre-flight, render, submission and polls run on
// workQueue.
class PrintQueueWorker {
public:
    struct Running {
        std::string phase;
    };
    struct Paused {
        std::string reason;
    };
    struct Idle {};
    using State = std::variant<Running, Paused, Idle>;

    // A render of one job's sheet with a renderer of its own: the bitmap (none on failure)
    // and the share of black rows the render's probe found.
    struct Render {
        std::optional<SheetBitmap> sheet;
        double blackRowFraction = 0;
    };
    using Renderer = std::function<Render(const SheetDocument& document, int bitsPerComponent,
                                          const std::optional<std::string>& label)>;

    struct Services {
        std::function<std::shared_ptr<VarnelDatabase>()> database;
        std::function<AlertService*()> alerts;
        std::shared_ptr<ProcessActivity> activity;
        std::shared_ptr<DelayedRunner> delayedRunner;
        Renderer render;
        std::shared_ptr<QueueSpooler> spooler;
        std::shared_ptr<PrinterJobLister> lister;
        std::function<MediaPresetCapture::PPDColorModes(const std::string& printer)> colorModes;
        std::function<void(PrintTicket&, bool applicationMatching, bool advancedBlackAndWhite)> applyColorMatching;
    };
    // The real services: the history's store, the registered alerts, no sleep inhibition
    // until configured, a timer thread, a fresh renderer per job, CUPS and lpstat.
    static Services defaultServices();

    explicit PrintQueueWorker(Services services);
    ~PrintQueueWorker();
    static PrintQueueWorker& shared();
    void configure(Services services) { services_ = std::move(services); }

    const State& state() const { return state_; }
    std::string stateText() const;
    bool isRunning() const { return std::holds_alternative<Running>(state_); }
    const std::optional<std::string>& confirmedMediaKey() const { return confirmedMediaKey_; }
    bool pauseRequested() const { return pauseRequested_; }
    PrintQueueWorkerDelegate* delegate = nullptr;

    void start();
    void requestPause();
    void runNextJob();
    void endRun(State state);

    static constexpr double pollInterval = 3.0;
    static constexpr double blackRowLimit = 0.02;

private:
    void setState(State state);
    void tellDelegate();
    void mediaCheckpoint(const PrintJobRecord& job, const std::string& name);
    void mediaCheckpointAnswered(bool confirmed, const PrintJobRecord& job, const std::string& name);
    void requeue(std::int64_t jobID);
    void beginPreflight(const PrintJobRecord& job, const std::string& name);
    void preflightAndRender(const PrintJobRecord& job, const std::string& name);
    void spool(const PrintJobRecord& job, const std::string& name, const SheetDocument& document,
               std::shared_ptr<const SheetBitmap> sheet, PrintTicket ticket, std::set<std::string> before);
    void delivered(std::int64_t jobID, const std::string& name, std::set<std::string> before);
    void waitForPrinter(std::set<std::string> jobIDs, const std::string& name);
    void pollPrinter(std::set<std::string> jobIDs, const std::string& name);
    void failJob(std::int64_t jobID, const std::string& name, const std::string& reason);
    void logDelivery(std::int64_t jobID);

    Services services_;
    State state_ = Idle{};
    std::optional<ProcessActivity::Token> activityToken_;
    std::optional<std::string> confirmedMediaKey_;
    bool pauseRequested_ = false;
    // Tasks on the work queue and the main queue hold this weakly: a worker destroyed (in
    // tests) leaves them with nothing to do.
    std::shared_ptr<PrintQueueWorker*> self_;
    std::shared_ptr<SerialQueue> workQueue_;
};

}  // namespace palomir
