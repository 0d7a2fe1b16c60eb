/*
 * Runs PrintOperation from start to end with a scripted print panel, a view that notes how it was
 * drawn and a submitter that stands in for the print system. The tests check the order of panel,
 * drawing and submission, the thread each one runs on, the ways a print is cancelled and when a
 * failure raises an alert. Results arrive through the main queue, so each test either pumps events
 * until its callback has come or uses run(), which does the waiting itself.
 */
#include "platform/ui/print_operation.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <atomic>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/testing/fake_services.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/testing/scripted_print_panel.h"

namespace palomir {
namespace {

using InstalledPrintPanel = testing::Installed<testing::ScriptedPrintPanel, PrintPanelService>;

// A view that remembers the thread it drew on.
class RecordingView : public PrintView {
public:
    Rect bounds() const override { return {0, 0, 100, 200}; }
    void drawRect(Rect) override {
        // Noted on each draw, so the flag tells of the latest one.
        drewOnMain = QThread::currentThread() == qApp->thread();
        ++draws;
        // Static because the image holds only a pointer to its pixels, which must stay valid after
        // this method returns.
        static const std::uint8_t pixel = 0;
        PrintImage image;
        image.pixels = &pixel;
        image.width = image.height = image.rowCount = 1;
        image.bytesPerRow = 1;
        // One grey pixel stretched over the whole bounds makes exactly one recorded draw, the
        // number recordingSubmitter expects on the page.
        if (auto* context = PrintGraphicsContext::current()) context->drawImage(image, bounds());
    }
    bool drewOnMain = false;
    int draws = 0;
};

// Filled on the submit queue and read by the test. Ticket and title are not atomic, so they are
// read only after the result has come back on the main thread.
struct Submission {
    std::atomic<bool> offMain{false};
    std::atomic<int> calls{0};
    PrintTicket ticket;
    std::string title;
};

// The submitter keeps a reference to s, so the Submission must outlive the run. It reports full
// progress and returns the given status at once; only a printed job gets a job number, 7.
PrintOperation::Submitter recordingSubmitter(Submission& s, PrintResult::Status status, std::string error = {}) {
    return [&s, status, error](const RecordedPage& page, const PrintTicket& ticket, const std::string& title,
                               const PrintProgress& progress, const PrintCancelToken&) {
        s.offMain = QThread::currentThread() != qApp->thread();
        ++s.calls;
        s.ticket = ticket;
        s.title = title;
        EXPECT_EQ(page.draws.size(), 1u);
        progress(1.0);
        PrintResult r;
        r.status = status;
        r.jobID = status == PrintResult::Status::printed ? 7 : 0;
        r.ticket = ticket;
        r.errorText = error;
        return r;
    };
}

TEST(PrintOperation, PanelThenDrawingOnTheMainThreadThenSubmissionOffIt) {
    InstalledPrintPanel panel;
    testing::InstalledAlertService alerts;
    auto view = std::make_shared<RecordingView>();
    PrintTicket ticket;
    ticket.printerName = "Before";
    PrintOperation operation(view, ticket);
    operation.setJobTitle("Sheet 1");
    operation.panelOptions().showsPreview = true;
    Submission submission;
    operation.setSubmitter(recordingSubmitter(submission, PrintResult::Status::printed));
    // The scripted panel accepts and changes the printer, so "Chosen" in the result and the
    // submission shows that the panel's edit travelled on.
    panel->confirm([](PrintTicket& t) { t.printerName = "Chosen"; });

    int calls = 0;
    bool onMain = false;
    PrintResult result;
    operation.runModal(nullptr, [&](const PrintResult& r) {
        ++calls;
        onMain = QThread::currentThread() == qApp->thread();
        result = r;
    });
    ASSERT_TRUE(testing::processEventsUntil([&] { return calls > 0; }));
    // One more round of events gives a wrongly repeated callback the chance to arrive before the
    // count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(result.status, PrintResult::Status::printed);
    EXPECT_EQ(result.jobID, 7);
    EXPECT_EQ(result.ticket.printerName, "Chosen");
    EXPECT_EQ(submission.ticket.printerName, "Chosen");
    EXPECT_EQ(submission.title, "Sheet 1");
    EXPECT_TRUE(view->drewOnMain);
    EXPECT_TRUE(submission.offMain);
    ASSERT_EQ(panel->requests().size(), 1u);
    // The panel was handed the ticket as it stood before the edit.
    EXPECT_EQ(panel->requests()[0].ticket.printerName, "Before");
    EXPECT_TRUE(panel->requests()[0].options.showsPreview);
    EXPECT_TRUE(panel->requests()[0].hadView);
    EXPECT_TRUE(alerts->alerts().empty());

    // The same through run(), waiting in its own loop.
    panel->confirm();
    const PrintResult again = operation.run();
    EXPECT_EQ(again.status, PrintResult::Status::printed);
    // The operation still holds the same submitter, so the count runs on: one call from runModal
    // and one from run().
    EXPECT_EQ(submission.calls, 2);
}

TEST(PrintOperation, CancelsFromThePanelTheProgressPanelOrWithoutAPanelService) {
    auto view = std::make_shared<RecordingView>();
    {
        InstalledPrintPanel panel;
        PrintOperation operation(view, PrintTicket{});
        Submission submission;
        operation.setSubmitter(recordingSubmitter(submission, PrintResult::Status::printed));
        panel->cancel();
        EXPECT_EQ(operation.run().status, PrintResult::Status::cancelled);
        // No submission and no draw: the panel is asked before the view is touched.
        EXPECT_EQ(submission.calls, 0);
        EXPECT_EQ(view->draws, 0);
    }
    {
        // The shared pointer keeps the earlier service alive while none is installed, so that it
        // can be put back for later tests.
        auto previous = PrintPanelService::currentShared();
        PrintPanelService::setCurrent(nullptr);
        PrintOperation operation(view, PrintTicket{});
        // The default submitter is still in place here, but the missing panel service ends the run
        // before anything is drawn or sent.
        EXPECT_EQ(operation.run().status, PrintResult::Status::cancelled);
        PrintPanelService::setCurrent(previous);
    }
    // The progress panel's Cancel reaches the token the encoder reads.
    PrintOperation operation(view, PrintTicket{});
    operation.setShowsPrintPanel(false);
    std::atomic<bool> started{false};
    operation.setSubmitter([&](const RecordedPage&, const PrintTicket& t, const std::string&,
                               const PrintProgress& progress, const PrintCancelToken& cancel) {
        progress(0.5);
        started = true;
        // The wait is bounded at 2000 times 5 ms, about ten seconds. If the cancel never arrives,
        // the job ends as printed and the test fails instead of hanging.
        for (int i = 0; i < 2000 && !cancel.isCancelled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        PrintResult r;
        r.status = cancel.isCancelled() ? PrintResult::Status::cancelled : PrintResult::Status::printed;
        r.ticket = t;
        return r;
    });
    // Empty until the callback comes, which tells "not finished" apart from any status.
    std::optional<PrintResult> result;
    operation.runModal(nullptr, [&](const PrintResult& r) { result = r; });
    QProgressDialog* progress = nullptr;
    ASSERT_TRUE(testing::processEventsUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<QProgressDialog*>(w); p && p->isVisible()) progress = p;
        // Both are needed: the dialog must be there to be clicked, and the submitter must already
        // be running so that the cancel meets a job in progress.
        return progress && started;
    }));
    // No job title, window or printer name was given, so the text shows both fallbacks: the
    // application's name and "the printer".
    EXPECT_EQ(progress->labelText(), QString::fromUtf8("Sending \u201c") + QGuiApplication::applicationDisplayName() +
                                         QString::fromUtf8("\u201d to the printer\u2026"));
    // The button is looked up by type alone, since the test expects the dialog to hold just its
    // Cancel button.
    auto* cancelButton = progress->findChild<QPushButton*>();
    ASSERT_TRUE(cancelButton);
    cancelButton->click();
    ASSERT_TRUE(testing::processEventsUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->status, PrintResult::Status::cancelled);
}

TEST(PrintOperation, AFailureAfterAShownPanelIsReportedThroughAnAlert) {
    InstalledPrintPanel panel;
    testing::InstalledAlertService alerts;
    auto view = std::make_shared<RecordingView>();
    PrintTicket ticket;
    ticket.printerName = "Nowhere";
    Submission submission;
    // A reason with its own full stop, as CUPS gives them, is not stopped twice.
    for (const char* reason : {"The printer is gone", "The printer is gone."}) {
        PrintOperation operation(view, ticket);
        operation.setSubmitter(recordingSubmitter(submission, PrintResult::Status::failed, reason));
        panel->confirm();
        // Answers the coming alert. run() returns only after that, because didRun follows the
        // alert.
        alerts->enqueueResponse(0);
        EXPECT_EQ(operation.run().status, PrintResult::Status::failed);
        ASSERT_FALSE(alerts->alerts().empty());
        EXPECT_EQ(alerts->alerts().back().messageText, "Printing failed");
        EXPECT_EQ(alerts->alerts().back().informativeText,
                  "\u201cNowhere\u201d did not accept the job: The printer is gone. Check the printer in the "
                  "system's printer settings, then print again.")
            << reason;
    }
    // Two failed runs, one alert for each.
    ASSERT_EQ(alerts->alerts().size(), 2u);

    // Without a panel (the print queue's worker) there is only the result.
    PrintOperation headless(view, ticket);
    // Switching off the print panel also switches off the failure alert, so the count stays at two
    // although this run fails as well.
    headless.setShowsPrintPanel(false);
    headless.setShowsProgressPanel(false);
    headless.setSubmitter(recordingSubmitter(submission, PrintResult::Status::failed, "gone"));
    EXPECT_EQ(headless.run().status, PrintResult::Status::failed);
    EXPECT_EQ(alerts->alerts().size(), 2u);
}

}  // namespace
}  // namespace palomir
