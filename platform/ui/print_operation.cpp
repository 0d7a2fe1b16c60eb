/*
 * Carries one print of a view from the print panel to the printer and reports how it ended.
 * runModal does the panel, the drawing and any dithering question on the calling thread, then
 * hands the recorded page to a serial queue and returns; the result comes back later through the
 * main queue. Every way out, cancelling included, ends in a posted didRun, and run() relies on
 * that to wait in a local event loop. The queued job works on copies and never touches the
 * operation object.
 */
#include "platform/ui/print_operation.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QProgressDialog>
#include <QWidget>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/printing/cups_printers.h"
#include "platform/ui/qt_text.h"

namespace palomir {

namespace {

// One queue serves all operations, made on first use, so jobs started close together are encoded
// and sent one after another.
std::shared_ptr<SerialQueue> submitQueue() {
    static const std::shared_ptr<SerialQueue> queue = SerialQueue::make("com.hollowmere.plm.printsubmit");
    return queue;
}

// CUPS's reasons end in a full stop of their own; the alert's sentence adds one.
std::string withoutFullStop(std::string text) {
    while (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// A missing and an empty printer name are treated alike, so messages still read as a sentence: "to
// the printer".
std::string printerDisplayName(const PrintTicket& ticket) {
    const std::string queue = ticket.printerName.value_or("");
    return queue.empty() ? "the printer" : CupsPrinters::current()->displayName(queue);
}

}  // namespace

PrintOperation::PrintOperation(std::shared_ptr<PrintView> view, PrintTicket ticket)
    : view_(std::move(view)), ticket_(std::move(ticket)), submitter_(submitPage) {}

void PrintOperation::runModal(QWidget* window, std::function<void(const PrintResult&)> didRun) {
    // Posting, rather than calling didRun directly, means a cancel also reports after runModal has
    // moved on, just as a finished job does.
    auto finish = [didRun](PrintResult result) {
        MainQueue::post([didRun, result = std::move(result)] {
            if (didRun) didRun(result);
        });
    };
    PrintResult cancelled;
    cancelled.status = PrintResult::Status::cancelled;
    if (showsPrintPanel_) {
        PrintPanelService* panel = PrintPanelService::current();
        // Without a panel service nobody can confirm the job, so that counts as a cancel. An
        // accepted panel has written its choices into ticket_.
        if (!panel || !panel->runPrintPanel(ticket_, panelOptions_, accessories_, view_.get(), window)) {
            cancelled.ticket = ticket_;
            finish(cancelled);
            return;
        }
    }
    // Copied after the panel has run: the job gets the chosen values, and later edits through
    // ticket() do not reach it.
    const PrintTicket ticket = ticket_;
    std::string title = jobTitle_;
    if (title.empty() && window) title = fromQString(window->windowTitle());
    if (title.empty()) title = fromQString(QGuiApplication::applicationDisplayName());

    // Views draw on the main thread; only their recording crosses to the submit queue.
    RecordedPage page;
    {
        // The ticket and the recorder are current only inside this block, so both are withdrawn
        // before an alert or the progress panel can run events.
        CurrentPrintTicketScope current(&ticket);
        view_->knowsPageRange();
        PageRecorder recorder(view_->bounds());
        PrintGraphicsContext::Scope scope(&recorder);
        view_->drawRect(view_->bounds());
        page = recorder.takePage();
    }

    const std::string printer = printerDisplayName(ticket);
    // A raster driver or a RIP whose mode for this job is below 8 bits gets our PDF, which
    // the print system dithers: asked before anything is sent, never done silently.
    if (showsPrintPanel_ && checksRoute_) {
        PrintRoute route = printRoute(page, ticket);
        route.ripQueue = isRIPQueue_ && ticket.printerName && isRIPQueue_(*ticket.printerName);
        if (const std::optional<int> bits = route.ditheredDepth()) {
            AlertService* alerts = AlertService::current();
            const std::string depth = std::to_string(*bits) + "-bit";
            // The answer is the button's index: 0 is Cancel, 1 is Print Dithered. With no alert
            // service the answer is 0, so an unasked question cancels the job.
            const int answer =
                alerts
                    ? alerts->runModal(
                          {AlertStyle::warning,
                           "This printer takes only " + depth + " pages; the print will be dithered",
                           "\u201c" + printer + "\u201d offers no 8- or 16-bit grey or RGB raster mode for this job, " +
                               "so the page goes to the print system as PDF and is dithered to " + depth +
                               " at the driver's resolution. Choose another mode or printer for a continuous-tone "
                               "print.",
                           {"Cancel", "Print Dithered"}})
                    : 0;
            if (answer != 1) {
                cancelled.ticket = ticket_;
                finish(cancelled);
                return;
            }
        }
    }

    PrintCancelToken cancel;
    // The dialog deletes itself on close, so progress posts that arrive later must find a null
    // pointer here, not a dangling one.
    QPointer<QProgressDialog> progress;
    if (showsProgressPanel_) {
        progress = new QProgressDialog(toQString("Sending \u201c" + title + "\u201d to " + printer + "\u2026"),
                                       QStringLiteral("Cancel"), 0, 1000, window);
        progress->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        // Without these two settings the dialog would hide and reset itself on reaching 1000,
        // before the submitter has returned its result.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->setMinimumDuration(0);
        progress->setValue(0);
        QObject::connect(progress, &QProgressDialog::canceled, [cancel] { cancel.cancel(); });
        progress->show();
    }
    const bool alertOnFailure = showsPrintPanel_;
    submitQueue()->async([submitter = submitter_, page = std::move(page), ticket, title, cancel, progress, printer,
                          alertOnFailure, didRun] {
        // The submitter reports from the submit queue, but widgets belong to the main thread. A
        // fraction of 0.5 becomes 500 of 1000.
        const PrintProgress report = [progress](double fraction) {
            MainQueue::post([progress, fraction] {
                if (progress) progress->setValue(static_cast<int>(fraction * 1000));
            });
        };
        PrintResult result = submitter(page, ticket, title, report, cancel);
        // The progress panel closes first so that it does not cover the alert; didRun waits until
        // the alert is dismissed.
        MainQueue::post([result, progress, printer, alertOnFailure, didRun] {
            if (progress) progress->close();
            if (result.status == PrintResult::Status::failed && alertOnFailure)
                if (AlertService* alerts = AlertService::current())
                    alerts->runModal({AlertStyle::warning,
                                      "Printing failed",
                                      "\u201c" + printer +
                                          "\u201d did not accept the job: " + withoutFullStop(result.errorText) +
                                          ". Check the printer in the system's printer settings, then print again.",
                                      {"OK"}});
            if (didRun) didRun(result);
        });
    });
}

PrintResult PrintOperation::run() {
    PrintResult result;
    QEventLoop loop;
    bool done = false;
    // The callback writes to locals by reference, which holds because run() does not return before
    // it has come.
    runModal(nullptr, [&](const PrintResult& r) {
        result = r;
        done = true;
        loop.quit();
    });
    // Quitting a loop that is not yet running has no effect, so entering it after the callback had
    // come would wait for ever.
    if (!done) loop.exec();
    return result;
}

}  // namespace palomir
