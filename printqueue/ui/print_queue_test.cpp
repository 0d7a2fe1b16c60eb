/*
 * Runs the print queue window against a SQLite store in a temporary home and checks both what the
 * widgets show and what the rows hold afterwards. Jobs are written through PrintJobStore or raw
 * SQL, the controller is driven through its public methods, and results are read from the widgets
 * or from the store file. Some tests build a controller over the fixture's own worker, while
 * others go through the launcher and so use the shared worker. The controller finds its database
 * through the history store, so SetUp has to install that store before a controller exists. The
 * column width test needs neither window nor store.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "platform/foundation/process_runner.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"
#include "printqueue/print_history_texts.h"
#include "printqueue/ui/print_queue_view_controller.h"
#include "printqueue/ui/print_queue_windows.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

using testing::sqliteCLI;

// Registration runs during static initialization, before the tests start. GoogleTest owns the
// environment from then on, so nothing here deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

class PrintQueueWindowTest : public ::testing::Test {
protected:
    testing::TempHome home;
    // Built from home, so it has to be declared after it.
    std::filesystem::path storeFile = home.root() / "Varnel.sqlite";
    std::unique_ptr<VarnelStore> store = VarnelStore::makeForTesting();
    testing::InstalledAlertService alerts;
    // The lambda runs at once, so the worker is constructed with the default services and only its
    // activity swapped.
    PrintQueueWorker worker{[] {
        auto services = PrintQueueWorker::defaultServices();
        services.activity = std::make_shared<NoProcessActivity>();
        return services;
    }()};

    void SetUp() override {
        store->configure("Palomir-Pro", storeFile);
        history::setHistoryStoreForTesting(store.get());
        registerPrintQueueWindows(ScreenFactory::shared());
        // Each test starts without windows an earlier test left behind (closed is not gone): a
        // stand-in queue screen of the history tests would otherwise answer showWindow.
        for (ScreenWindow* window : WindowRegistry::shared().windows()) delete window;
    }
    void TearDown() override {
        // Windows go first, so that no screen is left to reload once the store pointer is cleared
        // and the store itself is destroyed.
        for (ScreenWindow* window : WindowRegistry::shared().windows()) delete window;
        history::setHistoryStoreForTesting(nullptr);
    }
    // Records the row directly instead of enqueueing it, which lets a test pick a status and order
    // freely, including no order at all. The failure reason is added by SQL after the insert, once
    // the id is known.
    std::int64_t job(const std::string& name, const std::string& status, std::optional<std::int64_t> order,
                     std::optional<std::string> reason = {}) {
        PrintJobRecord record;
        record.createdAt = 1000;
        record.sourceApp = "Palomir-Pro";
        record.jobName = name;
        record.status = status;
        record.queueOrder = order;
        const auto id = PrintJobStore(store->database()).recordJob(record, {});
        if (reason)
            sqliteCLI(storeFile,
                      "UPDATE jobs SET failed_reason = '" + *reason + "' WHERE id = " + std::to_string(id) + ";");
        return id;
    }
    // quote() turns a missing order into the text NULL, and the tool's output ends with a newline,
    // hence expectations such as "0\n".
    std::string order(std::int64_t id) {
        return sqliteCLI(storeFile, "SELECT quote(queue_order) FROM jobs WHERE id = " + std::to_string(id) + ";");
    }
    // Gives -1 for a job that is not listed, which selectRow() takes as a request to clear the
    // selection.
    static int rowOf(const PrintQueueViewController& queue, std::int64_t id) {
        for (size_t i = 0; i < queue.jobs().size(); ++i)
            if (queue.jobs()[i].id == id) return static_cast<int>(i);
        return -1;
    }
    static std::string status(const PrintQueueViewController& queue) { return queue.statusLabel->text().toStdString(); }
};

TEST_F(PrintQueueWindowTest, StatusLineAndStartButton) {
    PrintQueueViewController queue(&worker);
    EXPECT_EQ(status(queue), "Queue idle.");
    EXPECT_FALSE(queue.startPauseButton->isEnabled());
    EXPECT_EQ(queue.startPauseButton->text(), "Start Queue");
    job("Alpha", "queued", 1);
    // The job was written behind the controller's back, so nothing shows until it reads the store
    // again.
    queue.reload();
    EXPECT_EQ(status(queue), "1 job(s) waiting.");
    EXPECT_TRUE(queue.startPauseButton->isEnabled());
    EXPECT_EQ(queue.moveToFrontButton->text(), "\u2191 Move to Front");
    EXPECT_EQ(queue.moveToFrontButton->toolTip(), "Move to Front");
    auto* model = queue.queueTableView->model();
    EXPECT_EQ(model->headerData(5, Qt::Horizontal, Qt::UserRole).toString(), "status");
    // The call goes through QAbstractItemModel, whose data() defaults to the display role; the
    // override in PrintQueueTableModel has no default.
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), "1");
    EXPECT_EQ(worker.delegate, &queue);
}

// The orders 1, 5 and 7 plus one missing order make both ends visible: the front must become 0 and
// the back 8. The printing job counts towards the largest order although it cannot be moved
// itself.
TEST_F(PrintQueueWindowTest, ReorderRetryAndTheRowsActions) {
    const auto first = job("First", "queued", 1);
    const auto second = job("Second", "queued", 5);
    const auto failed = job("Failed one", "failed", std::nullopt, "render failed");
    const auto printing = job("Printing one", "printing", 7);
    PrintQueueViewController queue(&worker);
    ASSERT_EQ(queue.jobs().size(), 4u);

    struct Expect {
        std::int64_t id;
        bool front, retry, remove;
    };
    // A queued job can be moved or removed, a failed one retried or removed, and a printing one
    // not touched.
    for (const auto& e : {Expect{second, true, false, true}, Expect{failed, false, true, true},
                          Expect{printing, false, false, false}}) {
        queue.selectRow(rowOf(queue, e.id));
        EXPECT_EQ(queue.moveToFrontButton->isEnabled(), e.front) << e.id;
        EXPECT_EQ(queue.retryButton->isEnabled(), e.retry) << e.id;
        EXPECT_EQ(queue.removeButton->isEnabled(), e.remove) << e.id;
    }
    auto* model = queue.queueTableView->model();
    const QModelIndex failedStatus = model->index(rowOf(queue, failed), 5);
    EXPECT_EQ(model->data(failedStatus).toString(), "Failed \u2014 render failed");
    EXPECT_EQ(model->data(failedStatus, Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(model->data(failedStatus, Qt::ToolTipRole).toString(), "Failed \u2014 render failed");
    EXPECT_EQ(model->data(model->index(rowOf(queue, printing), 5)).toString(), "Printing\u2026");
    EXPECT_EQ(model->data(model->index(rowOf(queue, printing), 5), Qt::ToolTipRole).toString(), "Printing\u2026");

    queue.selectRow(rowOf(queue, second));
    queue.moveToFront();  // smallest order 1 → 0
    EXPECT_EQ(order(second), "0\n");
    // The selection follows the job's id through the reload, although its row has changed.
    EXPECT_EQ(queue.selectedJob()->id, second);
    EXPECT_EQ(rowOf(queue, second), 0);
    queue.selectRow(rowOf(queue, failed));
    queue.retryJob();  // largest order 7 → 8
    EXPECT_EQ(order(failed), "8\n");
    // A retry also sets the status back to queued and clears the old failure reason.
    EXPECT_EQ(sqliteCLI(storeFile,
                        "SELECT status, quote(failed_reason) FROM jobs WHERE id = " + std::to_string(failed) + ";"),
              "queued|NULL\n");
    (void)first;

    // With no order anywhere: front gives 0, back gives 1.
    sqliteCLI(storeFile, "UPDATE jobs SET queue_order = NULL; UPDATE jobs SET status = 'failed' WHERE id = " +
                             std::to_string(failed) + ";");
    queue.reload();
    queue.selectRow(rowOf(queue, first));
    queue.moveToFront();
    EXPECT_EQ(order(first), "0\n");
    // The move above gave the first job order 0, so the orders are cleared again before the back
    // is tried.
    sqliteCLI(storeFile, "UPDATE jobs SET queue_order = NULL;");
    queue.reload();
    queue.selectRow(rowOf(queue, failed));
    queue.retryJob();
    EXPECT_EQ(order(failed), "1\n");
}

TEST_F(PrintQueueWindowTest, RemoveReturnsTheJobToTheHistory) {
    const auto a = job("Alpha", "queued", 1);
    registerPrintQueueWindows(ScreenFactory::shared());
    auto* queue = qobject_cast<PrintQueueViewController*>(PrintQueueWindowLauncher::showWindow());
    ASSERT_NE(queue, nullptr);
    queue->selectRow(0);
    // This only opens the sheet, and only because the launcher made the window visible; the row
    // changes when the sheet is answered.
    queue->removeJob();
    ASSERT_EQ(alerts->openSheets(), 1u);
    const Alert& alert = alerts->sheets()[0].alert;
    EXPECT_EQ(alert.messageText, "Remove \"Alpha\" from the queue?");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Remove from Queue", "Cancel"}));
    alerts->enqueueButton("Remove from Queue");
    alerts->answerSheets();
    EXPECT_EQ(sqliteCLI(storeFile, "SELECT status, quote(queue_order) FROM jobs WHERE id = " + std::to_string(a) + ";"),
              "draft|NULL\n");
    EXPECT_TRUE(queue->jobs().empty());
}

TEST_F(PrintQueueWindowTest, OneWindowWhichLeavesTheWorkerWhenClosed) {
    auto* first = qobject_cast<PrintQueueViewController*>(PrintQueueWindowLauncher::showWindow());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->jobs().empty());
    job("Late", "queued", 1);
    auto* second = qobject_cast<PrintQueueViewController*>(PrintQueueWindowLauncher::showWindow());
    // Asking again returns the same screen and reloads it, so the late job appears without a
    // reload in the test.
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->jobs().size(), 1u);
    int windows = 0;
    for (ScreenWindow* window : WindowRegistry::shared().windows())
        if (window->screen()->typeName() == "PrintQueueViewController") ++windows;
    EXPECT_EQ(windows, 1);
    EXPECT_EQ(first->window()->windowTitle(), "Print Queue");
    auto& shared = PrintQueueWorker::shared();
    EXPECT_EQ(shared.delegate, first);
    EXPECT_TRUE(first->printQueueAlertWindow().has_value());
    // Closing hides the window but keeps the screen, so first stays valid and takes the worker
    // back when shown again.
    first->window()->close();
    EXPECT_EQ(shared.delegate, nullptr);
    PrintQueueWindowLauncher::showWindow();
    EXPECT_EQ(shared.delegate, first);
}

TEST(PrintQueueColumnsTest, ShortColumnsGetTheirWidthAndLongOnesShareTheRest) {
    struct Case {
        std::vector<int> needed;
        int available;
        std::vector<int> widths;
    };
    // In the third case no need fits the equal share of 100, so nothing settles and all get 100.
    // In the fourth the share is 150, 50 settles, and the remaining 250 goes to the column that
    // wanted 500. An empty list gives an empty result without dividing by zero.
    for (const Case& c :
         {Case{{100, 80, 150, 200}, 700, {100, 80, 150, 370}},  // all fit: the rest to status
          Case{{120, 90, 260, 420}, 600, {120, 90, 195, 195}},  // media and status share
          Case{{300, 300, 300, 300}, 400, {100, 100, 100, 100}}, Case{{50, 500}, 300, {50, 250}}, Case{{}, 300, {}}})
        EXPECT_EQ(sharedWidths(c.needed, c.available), c.widths) << c.available;
}

}  // namespace
}  // namespace palomir
