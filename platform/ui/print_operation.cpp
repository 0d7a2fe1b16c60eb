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

std::shared_ptr<SerialQueue> submitQueue() {
    static const std::shared_ptr<SerialQueue> queue = SerialQueue::make("com.hollowmere.plm.printsubmit");
    return queue;
}

std::string printerDisplayName(const PrintTicket& ticket) {
    const std::string queue = ticket.printerName.value_or("");
    return queue.empty() ? "the printer" : CupsPrinters::current()->displayName(queue);
}

}  // namespace

PrintOperation::PrintOperation(std::shared_ptr<PrintView> view, PrintTicket ticket)
    : view_(std::move(view)), ticket_(std::move(ticket)), submitter_(submitPage) {}

void PrintOperation::runModal(QWidget* window, std::function<void(const PrintResult&)> didRun) {
    auto finish = [didRun](PrintResult result) {
        MainQueue::post([didRun, result = std::move(result)] {
            if (didRun) didRun(result);
        });
    };
    PrintResult cancelled;
    cancelled.status = PrintResult::Status::cancelled;
    if (showsPrintPanel_) {
        PrintPanelService* panel = PrintPanelService::current();
        if (!panel || !panel->runPrintPanel(ticket_, panelOptions_, accessories_, view_.get(), window)) {
            cancelled.ticket = ticket_;
            finish(cancelled);
            return;
        }
    }
    const PrintTicket ticket = ticket_;
    std::string title = jobTitle_;
    if (title.empty() && window) title = fromQString(window->windowTitle());
    if (title.empty()) title = fromQString(QGuiApplication::applicationDisplayName());

    // Views draw on the main thread; only their recording crosses to the submit queue.
    RecordedPage page;
    {
        CurrentPrintTicketScope current(&ticket);
        view_->knowsPageRange();
        PageRecorder recorder(view_->bounds());
        PrintGraphicsContext::Scope scope(&recorder);
        view_->drawRect(view_->bounds());
        page = recorder.takePage();
    }

    PrintCancelToken cancel;
    QPointer<QProgressDialog> progress;
    const std::string printer = printerDisplayName(ticket);
    if (showsProgressPanel_) {
        progress = new QProgressDialog(toQString("Sending \u201c" + title + "\u201d to " + printer + "\u2026"),
                                       QStringLiteral("Cancel"), 0, 1000, window);
        progress->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
        progress->setAttribute(Qt::WA_DeleteOnClose);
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
        const PrintProgress report = [progress](double fraction) {
            MainQueue::post([progress, fraction] {
                if (progress) progress->setValue(static_cast<int>(fraction * 1000));
            });
        };
        PrintResult result = submitter(page, ticket, title, report, cancel);
        MainQueue::post([result, progress, printer, alertOnFailure, didRun] {
            if (progress) progress->close();
            if (result.status == PrintResult::Status::failed && alertOnFailure)
                if (AlertService* alerts = AlertService::current())
                    alerts->runModal({AlertStyle::warning,
                                      "Printing failed",
                                      "\u201c" + printer + "\u201d did not accept the job: " + result.errorText +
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
    runModal(nullptr, [&](const PrintResult& r) {
        result = r;
        done = true;
        loop.quit();
    });
    if (!done) loop.exec();
    return result;
}

}  // namespace palomir
