/*
 * Runs the launcher's commands against queued panel answers and recorded alerts, then checks the
 * results in the archive, the store file, the menu and the windows. A panel answer has to be
 * queued before the command that will ask for it, and alerts are read back by position, so the
 * order of commands within a test matters. Several tests point the history store at another
 * database or change the shared launcher, menu and feature set, which outlive a single command.
 * The backfill runs on a queue, so its effects are polled for and not read straight after install.
 */
#include "printqueue/ui/print_history_window_launcher.h"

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
#include "printqueue/ui/test_support/print_history_fixture.h"
#include "store/print_job_reopening.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

using namespace print_history_test;

// A round trip in five commands: export an empty history, export two jobs over the same file,
// import them where they already exist, then import twice into a fresh store. Each command ends in
// exactly one alert, so alerts 0 and 1 belong to the exports and 2 to 4 to the imports.
TEST_F(PrintHistoryTest, ExportAndImportTheHistory) {
    testing::TempDir files;
    const auto target = files / "history.varnelhistory";
    oks(5);

    panels->enqueueSaveResponse(target);
    PrintHistoryWindowLauncher::exportPrintHistory(std::nullopt);
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    EXPECT_EQ(panels->saveRequests()[0].title, "Export Print History");
    EXPECT_EQ(panels->saveRequests()[0].allowedExtensions, (std::vector<std::string>{"varnelhistory", "json"}));
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue.rfind("PrintHistory-", 0), 0u);
    // 13 characters for "PrintHistory-", 10 for the date and 14 for ".varnelhistory" make 37.
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue.size(), 37u);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Exported 0 job(s)");
    ProcessRunner jq;
    jq.executable = "jq";
    // The comma in a jq filter prints each result on its own line: version 1, no jobs, and label
    // names that are an empty object, not null.
    jq.arguments = {"-c", ".formatVersion, (.jobs|length), .colorLabelNames", target.string()};
    EXPECT_EQ(jq.run().standardOutput, "1\n0\n{}\n");

    record(1000, "Alpha", "Ann", {"/p/1.tif"});
    record(2000, "Beta");
    ColorLabelStore::setCustomName("Proofs", 2);
    // The same path as before: the second export replaces the empty archive, and every import
    // below reads this two-job file.
    panels->enqueueSaveResponse(target);
    PrintHistoryWindowLauncher::exportPrintHistory(std::nullopt);
    EXPECT_EQ(alerts->alerts()[1].messageText, "Exported 2 job(s)");
    EXPECT_EQ(alerts->alerts()[1].style, AlertStyle::informational);
    EXPECT_EQ(alerts->alerts()[1].informativeText,
              "Saved to history.varnelhistory.\n\nSource image paths are stored with each placement, so a job can be "
              "relinked on another computer.");

    // Into the same store: all skipped; the open window reloads.
    auto* window = PrintHistoryWindowLauncher::showWindow();
    ASSERT_NE(window, nullptr);
    panels->enqueueOpenResponse({target});
    PrintHistoryWindowLauncher::importPrintHistory(std::nullopt);
    ASSERT_EQ(panels->openRequests().size(), 1u);
    EXPECT_EQ(panels->openRequests()[0].title, "Import Print History");
    EXPECT_EQ(alerts->alerts()[2].messageText, "Imported 0 job(s)");
    EXPECT_EQ(alerts->alerts()[2].style, AlertStyle::informational);
    EXPECT_EQ(alerts->alerts()[2].informativeText, "2 job(s) were already in this history and were skipped.");

    // Into a fresh store: once, then all skipped; local label names kept, missing ones added.
    testing::TempDir other;
    // Declared after its folder, so it is released first when the test ends, while the database
    // file is still there.
    auto fresh = VarnelStore::makeForTesting();
    fresh->configure("Palomir-Pro", other / "Varnel.sqlite");
    history::setHistoryStoreForTesting(fresh.get());
    // Label 2 is "Proofs" in the archive and "Local" here, which gives the merge a name set on
    // both sides; the local one has to win.
    ColorLabelStore::setCustomName("Local", 2);
    ColorLabelStore::setCustomName(std::nullopt, 3);
    panels->enqueueOpenResponse({target});
    PrintHistoryWindowLauncher::importPrintHistory(std::nullopt);
    EXPECT_EQ(alerts->alerts()[3].messageText, "Imported 2 job(s)");
    EXPECT_EQ(alerts->alerts()[3].informativeText,
              "Source files are referenced by their original paths \u2014 reopening a job on a different computer may "
              "show missing-file placeholders until the images are relinked.");
    EXPECT_EQ(ColorLabelStore::customName(2), "Local");
    EXPECT_EQ(window->jobs().size(), 2u);
    // The third import of the same file: the two jobs added a moment ago now count as duplicates,
    // so nothing is imported.
    panels->enqueueOpenResponse({target});
    PrintHistoryWindowLauncher::importPrintHistory(std::nullopt);
    EXPECT_EQ(alerts->alerts()[4].messageText, "Imported 0 job(s)");
}

// Three files that import must refuse for different reasons, then an export that cannot be
// written, then one that succeeds with a window as parent. The store starts with one job, and that
// count must hold through every refusal.
TEST_F(PrintHistoryTest, ImportAndExportFailures) {
    testing::TempDir files;
    record(1000, "Alpha");
    oks(5);
    struct Case {
        const char* name;
        // A function, so each file is created only when its case comes up in the loop.
        std::function<std::filesystem::path()> make;
        std::string infoStart;
    };
    const Case cases[] = {
        {"a picture",
         [&] {
             auto p = files / "picture.varnelhistory";
             // The unnamed stream is destroyed at the end of the statement, which flushes and
             // closes the file before its path is returned.
             std::ofstream(p, std::ios::binary) << "\x89PNG\r\n\x1a\n\0\0\0\rIHDR";
             return p;
         },
         ""},
        {"a FIFO",
         [&] {
             // Nothing ever writes to this pipe. An ordinary blocking open for reading would wait
             // for a writer, so import has to recognise the file type for the test to finish at
             // all.
             auto p = files / "pipe.varnelhistory";
             ::mkfifo(p.c_str(), 0600);
             return p;
         },
         "\u201cpipe.varnelhistory\u201d is "},
        {"a newer format",
         [&] {
             auto p = files / "newer.varnelhistory";
             // Complete JSON with one job and one label name, but format version 2 where export
             // writes 1. If the version were ignored, the job would be added and the row count
             // below would become 2.
             std::ofstream(p)
                 << R"({"formatVersion":2,"exportedAt":"2024-01-01T00:00:00.000+0000","exportedBy":"X",)"
                 << R"("jobs":[{"createdAt":"2024-01-01T00:00:00.000+0000","sourceApp":"X","status":"done",)"
                 << R"("isFavorite":false,"colorLabel":0,"images":[]}],"colorLabelNames":{"6":"Late"}})";
             return p;
         },
         "Migration to schema v2 failed: this archive was written by a newer version of the app"},
    };
    size_t alertCount = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        panels->enqueueOpenResponse({c.make()});
        PrintHistoryWindowLauncher::importPrintHistory(std::nullopt);
        // Counts up by one for each case, so a refusal that showed two alerts, or none, fails
        // here.
        ASSERT_EQ(alerts->alerts().size(), ++alertCount);
        EXPECT_EQ(alerts->alerts().back().messageText, "Import failed");
        // With 0 as the position, rfind can match only at the very start, which makes this a
        // prefix test. The rest of the text is left open.
        EXPECT_EQ(alerts->alerts().back().informativeText.rfind(c.infoStart, 0), 0u)
            << alerts->alerts().back().informativeText;
        EXPECT_FALSE(alerts->alerts().back().informativeText.empty());
        // Still just "Alpha": a refused archive leaves no rows behind.
        EXPECT_EQ(sqliteCLI(storeFile, "SELECT count(*) FROM jobs;"), "1\n");
    }
    EXPECT_EQ(ColorLabelStore::customName(6), "Late");  // merged before the refusal, and kept

    // A folder that does not exist; the old archive elsewhere is untouched.
    panels->enqueueSaveResponse(files / "missing" / "h.varnelhistory");
    PrintHistoryWindowLauncher::exportPrintHistory(std::nullopt);
    EXPECT_EQ(alerts->alerts().back().messageText, "Export failed");
    EXPECT_EQ(alerts->alerts().back().style, AlertStyle::warning);
    EXPECT_FALSE(alerts->alerts().back().informativeText.empty());

    // With a window the results are sheets on it.
    ScreenWindow* window = WindowOpener::shared().makeWindow("PrintHistoryScene", "PrintHistoryViewController");
    ASSERT_NE(window, nullptr);
    // No import got through, so "Alpha" is the one job this export reports.
    panels->enqueueSaveResponse(files / "ok.varnelhistory");
    PrintHistoryWindowLauncher::exportPrintHistory(alertParentFor(window));
    ASSERT_EQ(alerts->sheets().size(), 1u);
    // The same conversion is applied on both sides, so this shows that the launcher passed the
    // parent on unchanged.
    EXPECT_EQ(alerts->sheets()[0].parent, alertParentFor(window));
    EXPECT_EQ(alerts->sheets()[0].alert.messageText, "Exported 1 job(s)");
    // Answers the sheet so that it isn't left waiting when the test ends.
    alerts->answerSheets();
}

TEST_F(PrintHistoryTest, WithoutAStoreBothCommandsSayTheHistoryIsUnavailable) {
    // A damaged store file: the store stays closed and the file is left as it was.
    testing::TempDir files;
    const auto damaged = files / "Varnel.sqlite";
    // SQLite files begin with a fixed header text, so a block of 4096 "x" characters cannot be
    // opened as a database.
    std::ofstream(damaged, std::ios::binary) << std::string(4096, 'x');
    auto broken = VarnelStore::makeForTesting();
    // Configuring throws and leaves the store object without a database, the state in which both
    // commands have to stop early.
    EXPECT_ANY_THROW(broken->configure("Palomir-Pro", damaged));
    history::setHistoryStoreForTesting(broken.get());
    oks(2);
    PrintHistoryWindowLauncher::exportPrintHistory(std::nullopt);
    PrintHistoryWindowLauncher::importPrintHistory(std::nullopt);
    ASSERT_EQ(alerts->alerts().size(), 2u);
    for (const Alert& alert : alerts->alerts()) {
        EXPECT_EQ(alert.messageText, "Print history unavailable");
        EXPECT_EQ(alert.informativeText, "The shared store could not be opened.");
    }
    // No panel was asked for: the missing database is noticed before the user has to choose a
    // file.
    EXPECT_TRUE(panels->saveRequests().empty());
    EXPECT_TRUE(panels->openRequests().empty());
    // The window itself does not depend on the store and still opens.
    EXPECT_NE(PrintHistoryWindowLauncher::showWindow(), nullptr);
    // The size is the same as written, so the failed opening neither emptied nor extended the
    // file.
    EXPECT_EQ(std::filesystem::file_size(damaged), 4096u);
}

// Opens, closes and reopens the window, then installs with the feature off and on, and finally
// destroys the window to see its size restored. The menu and the launcher are shared by the whole
// process, so the test puts both back through a guard object.
TEST_F(PrintHistoryTest, LauncherOpensOneWindowAndInstallsOnce) {
    auto* first = PrintHistoryWindowLauncher::showWindow();
    ASSERT_NE(first, nullptr);
    first->window()->close();
    auto* second = PrintHistoryWindowLauncher::showWindow();
    // The same pointer comes back, so closing only hid the window; a new one is made only after
    // the delete further down.
    EXPECT_EQ(second, first);
    EXPECT_EQ(windowsOf("PrintHistoryViewController"), 1);
    EXPECT_EQ(first->window()->windowTitle(), "Print History");

    // The shared Window menu without the launcher's item (an earlier test or round may have
    // installed it), and the shared menu and launcher as they were when the test ends, passed
    // or not.
    auto removeLauncherItems = [] {
        // Loops because there may be more than one such item; it ends when the lookup by title
        // finds none.
        if (Menu* menu = MainMenuModel::shared().menu({"Window"}))
            while (MenuItem* item = menu->item("Print History\u2026")) menu->removeItem(item);
    };
    removeLauncherItems();
    // Stays null when a Window menu already exists, and the guard then leaves that menu in place.
    std::shared_ptr<MenuItem> ownWindowMenu;
    if (!MainMenuModel::shared().menu({"Window"})) {
        ownWindowMenu = MenuItem::make("Window");
        ownWindowMenu->setSubmenu(std::make_shared<Menu>("Window"));
        MainMenuModel::shared().root().addItem(ownWindowMenu);
    }
    auto& launcher = PrintHistoryWindowLauncher::shared();
    // Atomic because the backfill raises it on a queue thread while the test reads it on its own.
    std::atomic<int> backfills{0};
    // Its destructor also runs when an ASSERT leaves the test early. The items are removed before
    // the menu, since removeItems finds that menu through the main menu.
    struct Restore {
        PrintHistoryWindowLauncher& launcher;
        decltype(PrintHistoryWindowLauncher::backfill) backfill;
        std::function<void()> removeItems;
        std::shared_ptr<MenuItem> windowMenu;
        ~Restore() {
            launcher.backfill = std::move(backfill);
            removeItems();
            if (windowMenu) MainMenuModel::shared().root().removeItem(windowMenu.get());
        }
    } restore{launcher, launcher.backfill, removeLauncherItems, ownWindowMenu};
    // Comes after the guard has copied the real backfill; the other way round, the guard would put
    // this counter back, with its reference to a local that is gone.
    launcher.backfill = [&](std::shared_ptr<VarnelDatabase>) { ++backfills; };
    // With the feature off, install must do nothing at all: no item now, and no run in the total
    // of 2 checked below.
    VarnelFeatureSet::current().jobHistory = false;
    launcher.install(true);
    // Relies on a Window menu being there, which the block above ensures. It also checks the
    // shortcut of each item it counts.
    auto count = [] {
        int n = 0;
        for (const auto& item : MainMenuModel::shared().menu({"Window"})->items())
            if (item->title() == "Print History\u2026") {
                ++n;
                EXPECT_EQ(item->keyEquivalent(), "Ctrl+Shift+Y");
            }
        return n;
    };
    EXPECT_EQ(count(), 0);
    VarnelFeatureSet::current().jobHistory = true;
    launcher.install(true);
    launcher.install(true);
    EXPECT_EQ(count(), 1);
    // Two runs for the two calls with the feature on. Waiting for both also means no queued run
    // still refers to the counter when the test ends.
    EXPECT_TRUE(testing::processEventsUntil([&] { return backfills == 2; }));

    // The frame saved when the window closed comes back with a new window.
    first->window()->resize(760, 480);
    first->window()->close();
    // Destroying the window forces a new one to be built, so the width of 760 can only come from
    // the saved frame. The close has to come first, since that is when the frame is saved.
    delete first->window();
    auto* third = PrintHistoryWindowLauncher::showWindow();
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->window()->width(), 760);
    EXPECT_NEAR(third->window()->height(), 480, 20);  // the offscreen menu bar settles its own height
}

// Uses the launcher's real backfill, which the constructor sets, and waits for the stored row to
// change.
TEST_F(PrintHistoryTest, TheLaunchBackfillFillsAMissingSheetThumbnail) {
    testing::TempDir files;
    const auto photo = files / "photo.png";
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(120, 110, 100));
    ASSERT_TRUE(image.save(QString::fromStdString(photo.string())));
    PrintJobRecord job;
    job.createdAt = 1000;
    job.sourceApp = "Palomir-Pro";
    job.jobName = "Backfilled";
    PrintTicket ticket;
    // The sheet is 72 by 72 with bounds that cover all of it, so the 64 by 48 picture fits.
    ticket.paperSize = {72, 72};
    ticket.imageableBounds = {0, 0, 72, 72};
    job.vendorBlob = ticket.encode();
    PrintJobImage placed;
    placed.filePath = photo.string();
    placed.w = 64;
    placed.h = 48;
    const auto id = jobs().recordJob(job, {placed});
    // Proves the thumbnail is missing at the start; without this the wait below could succeed with
    // no backfill at all.
    ASSERT_EQ(sqliteCLI(storeFile, "SELECT sheet_thumbnail IS NULL FROM jobs;"), "1\n");
    VarnelFeatureSet::current().jobHistory = true;
    // False leaves the menu alone, and only the backfill is started.
    PrintHistoryWindowLauncher::shared().install(false);
    EXPECT_TRUE(testing::processEventsUntil([&] {
        // Asks the store file itself, so what counts is what has been written there.
        return sqliteCLI(storeFile, "SELECT sheet_thumbnail IS NOT NULL FROM jobs WHERE id = " + std::to_string(id) +
                                        ";") == "1\n";
    }));
}

// libvips reads a trailing "[...]" of a name as load options and opens the name without it:
// an archive naming "n.png[1]", a real PNG, beside a crafted "n.png" must still give the PNG's
// picture, never the other file's.
TEST_F(PrintHistoryTest, AnImportedPathEndingInBracketsThumbnailsTheFileThatWasChecked) {
    testing::TempDir files;
    const auto checked = files / "n.png[1]";
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 40));
    // The format is named because Qt otherwise picks it from the file suffix, and "png[1]" is not
    // one it knows.
    ASSERT_TRUE(picture.save(QString::fromStdString(checked.string()), "PNG"));
    // A readable picture of its own, 4 by 4 and black, so opening the wrong file would show up in
    // both the size and the colour below.
    std::ofstream(files / "n.png") << "/* XPM */\nstatic char *x[] = {\n\"4 4 1 1\",\n\"a c #000000\",\n"
                                   << "\"aaaa\",\n\"aaaa\",\n\"aaaa\",\n\"aaaa\"};\n";
    record(1000, "Brackets", "Ann", {checked.string()});
    const auto archive = files / "history.varnelhistory";
    oks(2);
    panels->enqueueSaveResponse(archive);
    PrintHistoryWindowLauncher::exportPrintHistory(std::nullopt);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    ASSERT_EQ(alerts->alerts()[0].messageText, "Exported 1 job(s)");

    testing::TempDir other;
    const auto freshFile = other / "Varnel.sqlite";
    auto fresh = VarnelStore::makeForTesting();
    fresh->configure("Palomir-Pro", freshFile);
    history::setHistoryStoreForTesting(fresh.get());
    panels->enqueueOpenResponse({archive});
    PrintHistoryWindowLauncher::importPrintHistory(std::nullopt);
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[1].messageText, "Imported 1 job(s)");
    // The two columns are joined by "|": the path arrived with its brackets intact and there is no
    // thumbnail yet, so the one found later has to come from the backfill.
    ASSERT_EQ(sqliteCLI(freshFile, "SELECT file_path, thumbnail IS NULL FROM job_images;"), checked.string() + "|1\n");

    // The next launch's backfill.
    VarnelFeatureSet::current().jobHistory = true;
    PrintHistoryWindowLauncher::shared().install(false);
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return sqliteCLI(freshFile, "SELECT thumbnail IS NOT NULL FROM job_images;") == "1\n"; }));
    // The picture is read as hex digits because the tool's output is text.
    std::string hex = sqliteCLI(freshFile, "SELECT hex(thumbnail) FROM job_images;");
    // Cuts the line end: for "FFD8\n" the last other character is at 3, so erasing starts at 4.
    // With nothing but line ends, npos + 1 wraps to 0 and the string becomes empty.
    hex.erase(hex.find_last_not_of('\n') + 1);
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(QByteArray::fromHex(QByteArray::fromStdString(hex)), "JPEG"));
    EXPECT_EQ(stored.size(), QSize(64, 48));
    // JPEG is lossy, so each channel may be off by 8: red may lie between 192 and 208, while the
    // black neighbour would give about 0.
    const QColor middle = stored.pixelColor(32, 24);
    EXPECT_NEAR(middle.red(), 200, 8);
    EXPECT_NEAR(middle.green(), 40, 8);
    EXPECT_NEAR(middle.blue(), 40, 8);
    // The history store was set from a raw pointer, so it is pointed back at the fixture's store
    // before "fresh" is released.
    history::setHistoryStoreForTesting(store.get());
}

}  // namespace
}  // namespace palomir
