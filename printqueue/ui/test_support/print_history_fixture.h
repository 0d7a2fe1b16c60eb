#pragma once

// The print history's test fixture: a private store, the scripted alerts, panels and
// workspace, and stand-ins for the print layout and queue windows.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <fstream>

#include "diagnostics/varnel_feature_set.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/settings.h"
#include "platform/graphics/process_memory_policy.h"
#include "platform/printing/print_ticket.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/system_colors.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "printqueue/print_history_texts.h"
#include "printqueue/print_queue_refreshing.h"
#include "printqueue/ui/print_history_view_controller.h"
#include "printqueue/ui/print_queue_windows.h"
#include "store/print_job_reopening.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir::print_history_test {

using palomir::testing::sqliteCLI;

// Stand-ins for the print layout and queue windows, under their class names (openers find
// windows by them).
class SheetLayoutViewController : public Screen, public PrintJobReopening {
    Q_OBJECT
public:
    // Keeps copies in call order, so a test can check how often a job was handed over and with
    // which images.
    void reopenJob(const PrintJobRecord& job, const std::vector<PrintJobImage>& images) override {
        received.emplace_back(job, images);
    }
    // Static, so a test can read it without a pointer to the screen. It outlives the window, which
    // is why SetUp empties it.
    static inline std::vector<std::pair<PrintJobRecord, std::vector<PrintJobImage>>> received;
};

class PrintQueueViewController : public Screen, public PrintQueueRefreshing {
    Q_OBJECT
public:
    void reload() override { ++reloads; }
    static inline int reloads = 0;
};

class PrintHistoryTest : public ::testing::Test {
protected:
    // Declaration order matters: storeFile is built from home, and on destruction the store goes
    // before the folder its file lies in.
    testing::TempHome home;
    std::filesystem::path storeFile = home.root() / "Varnel.sqlite";
    std::unique_ptr<VarnelStore> store = VarnelStore::makeForTesting();
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    testing::InstalledWorkspaceService workspace;
    // Copied before a test body can change the process-wide set; TearDown writes it back.
    VarnelFeatureSet savedFeatures = VarnelFeatureSet::current();

    void SetUp() override {
        store->configure("Palomir-Pro", storeFile);
        history::setHistoryStoreForTesting(store.get());
        registerPrintQueueWindows(ScreenFactory::shared());
        SheetLayoutViewController::received.clear();
        PrintQueueViewController::reloads = 0;
        // Labels count from 1, so labelCount itself is included.
        for (int label = 1; label <= ColorLabelStore::labelCount; ++label) ColorLabelStore::setCustomName({}, label);
        // Each test starts without the windows and the saved window frame an earlier test left behind.
        for (ScreenWindow* window : WindowRegistry::shared().windows()) delete window;
        Settings::shared().remove("NSWindow Frame VarnelPrintHistoryWindow");
    }
    void TearDown() override {
        for (ScreenWindow* window : WindowRegistry::shared().windows()) window->close();
        // Lets events queued by the closing windows run while the store and the registered screens
        // are still in place.
        QCoreApplication::processEvents();
        ScreenFactory::shared().remove("PrintLayoutScene", "SheetLayoutViewController");
        ScreenFactory::shared().remove("PrintQueueScene", "PrintQueueViewController");
        // The history was given a bare pointer to the fixture's store, so it is cleared before
        // that member is destroyed.
        history::setHistoryStoreForTesting(nullptr);
        VarnelFeatureSet::current() = savedFeatures;
    }

    PrintJobStore jobs() { return PrintJobStore(store->database()); }

    // Adds a finished job straight to the store, past the window, and returns what recordJob
    // returns. Each path becomes one 720 × 576 image, so two paths give a job with two images. The
    // test passes createdAt itself and so does not depend on the clock.
    std::int64_t record(double createdAt, std::optional<std::string> name, std::optional<std::string> client = {},
                        std::vector<std::string> paths = {}) {
        PrintJobRecord job;
        job.createdAt = createdAt;
        job.sourceApp = "Palomir-Pro";
        job.jobName = std::move(name);
        job.clientName = std::move(client);
        job.status = "done";
        std::vector<PrintJobImage> images;
        for (auto& path : paths) {
            PrintJobImage image;
            image.filePath = path;
            image.w = 720;
            image.h = 576;
            images.push_back(image);
        }
        return jobs().recordJob(job, images);
    }

    // Call it before the action that raises the alerts: the answers must already be queued.
    void oks(int n) {
        for (int i = 0; i < n; ++i) alerts->enqueueButton("OK");
    }
    // Follows the order of history.jobs(). A job without a name reads as "Untitled", just like one
    // really named so.
    static std::vector<std::string> names(const PrintHistoryViewController& history) {
        std::vector<std::string> out;
        for (const auto& job : history.jobs()) out.push_back(job.jobName.value_or("Untitled"));
        return out;
    }
    // The index in history.jobs(), or -1 when the job is not listed: with ids 7, 5, 9, id 9 gives
    // 2. It holds only until the list changes.
    static int rowOf(const PrintHistoryViewController& history, std::int64_t id) {
        for (size_t i = 0; i < history.jobs().size(); ++i)
            if (history.jobs()[i].id == id) return static_cast<int>(i);
        return -1;
    }
    // setText alone does not emit returnPressed, so the signal is sent by hand, as the Return key
    // would.
    static void search(PrintHistoryViewController& history, const std::string& text) {
        history.searchField->setText(QString::fromStdString(text));
        emit history.searchField->returnPressed();
    }
    static std::string technical(const PrintHistoryViewController& history) {
        return history.technicalLabel->text().toStdString();
    }
};

inline void registerFakes() {
    ScreenFactory::shared().add({"PrintLayoutScene", "SheetLayoutViewController", "SheetLayoutViewController",
                                 [] { return std::make_unique<SheetLayoutViewController>(); }, "Print Layout",
                                 QSize(400, 300), std::nullopt});
    ScreenFactory::shared().add({"PrintQueueScene", "PrintQueueViewController", "PrintQueueViewController",
                                 [] { return std::make_unique<PrintQueueViewController>(); }, "Print Queue",
                                 QSize(400, 300), std::nullopt});
}

// Hidden windows and windows without a screen are left out, even while they are still registered.
inline int windowsOf(const std::string& typeName) {
    int n = 0;
    for (ScreenWindow* window : WindowRegistry::shared().windows())
        if (window->screen() && window->screen()->typeName() == typeName && window->isVisible()) ++n;
    return n;
}

}  // namespace palomir::print_history_test
