// The print history's Reopen the whole way, with the shell's registrations: a job recorded in a
// store on disk, picked in the real history window, reopens in the real print layout window.

// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "platform/graphics/bitmap_files.h"
#include "views/sheet/sheet_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <fstream>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/file_open_router.h"
#include "platform/printing/ppd_source.h"
#include "platform/printing/test_support/fake_printers.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/window_registry.h"
#include "printlayout/window/image_list_panel.h"
#include "printlayout/window/print_layout_windows.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "printqueue/print_history_texts.h"
#include "printqueue/ui/print_history_view_controller.h"
#include "rip/printer_status_cache.h"
#include "sheet/print_job_capture.h"
#include "store/media_preset_capture.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

// Runs during static initialisation, so the environment is in place before the first test starts.
// GoogleTest takes ownership of the object; the variable exists only to make the call happen.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// Sets up both ends of a reopen: a store file holding recorded jobs, and a fake computer whose one
// printer and PPD agree with the recorded ticket. A test records a job with record(), selects it
// through the menu with historyWith(), clicks Reopen and reads the result from layouts(). The
// store, PPD source and status cache are installed process-wide, so TearDown has to undo each of
// them.
class PrintHistoryReopenTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The studio printer is this computer's, with a PPD naming its media; nothing asks the
        // machine's CUPS server.
        std::filesystem::create_directories(folder / "ppd");
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the PPD is complete before anything reads it. It offers Plain and Matte;
        // recordedTicket() asks for Matte, which is what lets the ticket fit this computer.
        std::ofstream(folder / "ppd" / "Studio_Printer.ppd")
            << "*PPD-Adobe: \"4.3\"\n*OpenUI *MediaType/Media Type: PickOne\n*DefaultMediaType: Plain\n"
               "*MediaType Plain/Plain Paper: \"\"\n*MediaType Matte/Premium Matte: \"\"\n*CloseUI: *MediaType\n";
        PpdSource::setCurrent(std::make_shared<FolderPpdSource>(folder / "ppd"));
        // Drops media answers cached under an earlier PPD source or printer list, which would
        // otherwise hide the one just installed.
        MediaPresetCapture::resetCachesForTesting();
        // The fetch function returns no status for any printer, so status lookups in these tests
        // get an empty answer without running anything.
        PrinterStatusCache::setShared(
            PrinterStatusCache::make([](std::string_view, double) { return std::optional<std::string>(); }));

        store->configure("Palomir-Pro", folder / "Varnel.sqlite");
        // Only a raw pointer is handed over. The fixture keeps ownership, so TearDown must clear
        // it before the store member is destroyed.
        history::setHistoryStoreForTesting(store.get());

        registerWindows();
        ShellPorts ports;
        // The history port is the only one taken from the real set. The others stay empty, so the
        // layout windows get no domain factory from this launch.
        ports.showPrintHistory = makeShellPorts().showPrintHistory;
        delegate = std::make_unique<AppDelegate>(ports, &menu, &router);
        // Connects the menu to the port; historyWith() needs the Tools item that results.
        delegate->applicationWillFinishLaunching();
    }
    // Windows go first, while the store, PPD source and status cache their screens may use are
    // still installed. Only then are the process-wide hooks put back.
    void TearDown() override {
        for (ScreenWindow* window : WindowRegistry::shared().windows()) delete window;
        history::setHistoryStoreForTesting(nullptr);
        SheetLayoutViewController::domainFactory = {};
        PpdSource::setCurrent(nullptr);
        PrinterStatusCache::setShared(nullptr);
        MediaPresetCapture::resetCachesForTesting();
    }

    // One byte per pixel and no row padding: bytes per row equal the width, so a 200 by 300 image
    // needs 60,000 bytes, each set to the same grey of 90.
    std::filesystem::path tiff(const std::string& name, int width, int height) {
        Bitmap b{width, height, std::size_t(width), BitmapFormat::Gray8,
                 std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height), 90)};
        const auto path = folder / name;
        writeBitmapFile(b, path, BitmapFileType::tiff);
        return path;
    }

    // The sheet as it was printed: the files in a row, each with its own frame, and the second
    // turned a quarter with margins and trim marks. Recorded from an A4 ticket on the studio
    // printer, as the layout records a printed sheet.
    std::vector<PlacedImage> printed(const std::vector<std::filesystem::path>& files) const {
        std::vector<PlacedImage> images;
        for (std::size_t i = 0; i < files.size(); ++i) {
            PlacedImage placed;
            placed.id = Uuid::random();
            placed.sourceURL = URL::fileURL(files[i]);
            // Steps 130 across and 10 up for each file: index 0 is at (40, 200), index 2 at (300,
            // 220). With a width of 120 that leaves a gap of 10 between neighbours.
            placed.frame = {40 + 130.0 * double(i), 200 + 10.0 * double(i), 120, 80};
            images.push_back(placed);
        }
        if (images.size() > 1) {
            images[1].rotationQuarterTurns = 1;
            // Keeps the origin the loop computed for index 1, 40 + 130 and 200 + 10, and swaps
            // width and height to 80 by 120 to go with the quarter turn.
            images[1].frame = {170, 210, 80, 120};
            images[1].margins = {6, 4, 6, 4};
            images[1].markStyle = TrimMarkStyle::crosshair;
        }
        return images;
    }
    // Has to agree with the fixture: the printer name and type are those of the installed fake
    // printer, and Matte is a media choice in its PPD. If one of them drifts apart, the first test
    // gets a settings alert it does not expect.
    static PrintTicket recordedTicket() {
        PrintTicket ticket;
        ticket.printerName = "Studio_Printer";
        ticket.printerType = "Studio Inkjet";
        ticket.paperName = "A4";
        ticket.paperSize = {595, 842};
        // An even border of 12 on A4: 595 - 24 = 571 wide and 842 - 24 = 818 high.
        ticket.imageableBounds = {12, 12, 571, 818};
        ticket.settings = {{"MediaType", "Matte"}, {"cupsPrintQuality", "High"}};
        return ticket;
    }
    // Takes the same steps as a finished print: makeJob turns the sheet and ticket into a job
    // record with its images, and the store writes both in one transaction. The returned row id is
    // what historyWith() looks for.
    std::int64_t record(const std::vector<PlacedImage>& images) {
        SheetDocument document;
        document.images = images;
        PrintJobCapture::Job job = PrintJobCapture::makeJob(document, recordedTicket(), "Palomir-Pro", "done", {}, {});
        return PrintJobStore(store->database()).recordJobInTransaction(job.record, job.images);
    }

    // The history window as Tools ▸ Print History opens it, with the job selected.
    PrintHistoryViewController& historyWith(std::int64_t job) {
        menu.item({"Tools", "Print History"})->perform();
        PrintHistoryViewController* found = nullptr;
        for (ScreenWindow* window : WindowRegistry::shared().windows())
            if (auto* history = dynamic_cast<PrintHistoryViewController*>(window->screen())) found = history;
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns a reference. The loop below tests found itself for the same
        // reason.
        EXPECT_TRUE(found);
        // Searches by job id instead of assuming a row, so the order in which the history lists
        // its jobs does not matter.
        for (std::size_t row = 0; found && row < found->jobs().size(); ++row)
            if (found->jobs()[row].id == job) found->selectRow(int(row));
        EXPECT_TRUE(found && found->selectedJob() && found->selectedJob()->id == job);
        return *found;
    }

    // Reads the registry anew on each call. The pointers belong to their windows and are invalid
    // once a window is deleted.
    static std::vector<SheetLayoutViewController*> layouts() {
        std::vector<SheetLayoutViewController*> found;
        for (ScreenWindow* window : WindowRegistry::shared().windows())
            if (auto* layout = dynamic_cast<SheetLayoutViewController*>(window->screen())) found.push_back(layout);
        return found;
    }
    // True once the cache holds an image for the file of every placement. An empty sheet also
    // gives true, so callers check the placements as well.
    static bool decoded(SheetLayoutViewController& layout) {
        for (const PlacedImage& image : layout.sheetView().document().images)
            if (!layout.cache()->lookup(image.sourceURL.path())) return false;
        return true;
    }
    // The placements as recorded, leaving out the ids a reopened sheet gives them anew.
    static void expectSamePlacements(const std::vector<PlacedImage>& shown, const std::vector<PlacedImage>& recorded) {
        // A failed ASSERT returns from this helper only, not from the test; here it keeps the loop
        // from indexing past the end of recorded.
        ASSERT_EQ(shown.size(), recorded.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            PlacedImage expected = recorded[i];
            // With the id made equal, operator== can compare whole placements, so a difference in
            // frame, turn, margins or marks fails here too.
            expected.id = shown[i].id;
            EXPECT_EQ(shown[i], expected) << "placement " << i << ": " << shown[i].sourceURL.path();
        }
    }

    // Members are destroyed in reverse order: the delegate goes before the menu and router it
    // points to, and the store before the folder that holds its database file.
    testing::TempHome home;
    testing::TempDir folder;
    testing::InstalledAlertService alerts;
    print_test::InstalledPrinters printers{{{"Studio_Printer", "Studio Printer", "Studio Inkjet"}}};
    std::unique_ptr<VarnelStore> store = VarnelStore::makeForTesting();
    MainMenuModel menu;
    FileOpenRouter router;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(PrintHistoryReopenTest, ReopenShowsTheJobInOneLayoutWindowAndAgainInTheSameOne) {
    const auto sheet =
        printed({tiff("portrait.tif", 200, 300), tiff("landscape.tif", 300, 200), tiff("square.tif", 240, 240)});
    const std::int64_t job = record(sheet);
    PrintHistoryViewController& history = historyWith(job);
    history.reopenButton->click();

    ASSERT_EQ(layouts().size(), 1u);
    SheetLayoutViewController& layout = *layouts()[0];
    EXPECT_TRUE(layout.window()->isVisible());
    EXPECT_EQ(layout.window()->windowTitle().toStdString(), "Print Layout");
    expectSamePlacements(layout.sheetView().document().images, sheet);
    EXPECT_TRUE(layout.sheetView().selectedIDs().empty());
    // The ticket fits this computer: the window prints on the recorded printer and paper.
    EXPECT_EQ(layout.printInfo().printerName, "Studio_Printer");
    EXPECT_EQ(layout.printInfo().paperName, "A4");
    EXPECT_EQ(layout.printInfo().paperSize, (PrintTicket::Size{595, 842}));
    EXPECT_EQ(layout.printInfo().settings.at("MediaType"), "Matte");
    EXPECT_EQ(layout.printInfo().settings.at("cupsPrintQuality"), "High");
    EXPECT_EQ(layout.sheetView().document().layout.paperSize, (SizeD{595, 842}));
    // The images and the panel rows arrive through the event loop after the click, so both are
    // waited for before the alerts are judged.
    ASSERT_TRUE(testing::processEventsUntil(
        [&] { return decoded(layout) && layout.imageList().rowControllers().size() == 3; }));
    // One more pass delivers events still queued, so a late alert would be seen by the next check.
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts->alerts().empty());
    UndoManager& undo = *UndoManager::of(&layout.sheetView());
    EXPECT_EQ(undo.undoActionName(), "Reopen Job");

    // Again from the history: the same window comes forward with the sheet it already shows.
    const auto ids = layout.sheetView().document().images;
    // Renames the action on top of the undo stack. Had the second Reopen restored the sheet again,
    // the name would be back to "Reopen Job".
    undo.setActionName("Marker");
    // Hidden first, so that being visible afterwards can only come from the second Reopen.
    layout.window()->hide();
    history.reopenButton->click();
    ASSERT_EQ(layouts().size(), 1u);
    EXPECT_EQ(layouts()[0], &layout);
    EXPECT_TRUE(layout.window()->isVisible());
    // Compares whole placements, ids included. A restore would hand out new ids, so equality shows
    // that the sheet was left alone.
    EXPECT_EQ(layout.sheetView().document().images, ids);
    EXPECT_EQ(undo.undoActionName(), "Marker");
    QCoreApplication::processEvents();
    EXPECT_TRUE(alerts->alerts().empty());

    // Once closed, the next Reopen opens a new window holding the job.
    alerts->enqueueButton("Close");
    layout.window()->close();
    // Carries out deferred deletions now, since a plain processEvents() may leave them queued. The
    // closed window is then gone from the registry, and the layout reference must not be used from
    // here on.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Close this layout?");
    history.reopenButton->click();
    ASSERT_EQ(layouts().size(), 1u);
    SheetLayoutViewController& reopened = *layouts()[0];
    expectSamePlacements(reopened.sheetView().document().images, sheet);
    EXPECT_TRUE(testing::processEventsUntil([&] { return decoded(reopened); }));
    QCoreApplication::processEvents();
    // Still the one alert from closing; reopening into a new window asked nothing.
    EXPECT_EQ(alerts->alerts().size(), 1u);
}

TEST_F(PrintHistoryReopenTest, AJobWhosePrinterIsGoneAsksAndKeepsTheWindowsTicket) {
    const auto sheet = printed({tiff("one.tif", 200, 300), tiff("two.tif", 300, 200)});
    const std::int64_t job = record(sheet);
    // Opened before the history is used, so that Reopen finds a window with a ticket of its own to
    // keep.
    SheetLayoutViewController* open = SheetLayoutWindowLauncher::showWindow();
    ASSERT_TRUE(open);
    const PrintTicket before = open->printInfo();
    // The printer disappears only after the job was recorded. The reset matters as well: a cached
    // answer could still describe the printer that has just been removed.
    printers->list.clear();
    MediaPresetCapture::resetCachesForTesting();

    // The question comes up during the click, so its answer has to be queued beforehand.
    alerts->enqueueButton("Restore Without Settings");
    historyWith(job).reopenButton->click();
    ASSERT_EQ(layouts().size(), 1u);
    EXPECT_EQ(layouts()[0], open);
    ASSERT_FALSE(alerts->alerts().empty());
    EXPECT_EQ(alerts->alerts()[0].messageText, "Job settings no longer match this computer");
    // Looks for this one bullet instead of comparing the whole text, so other mismatches listed
    // beside it do not fail the test.
    EXPECT_NE(alerts->alerts()[0].informativeText.find("\u2022 Printer \"Studio_Printer\" is not available"),
              std::string::npos)
        << alerts->alerts()[0].informativeText;
    // Declining the settings affects the ticket only: printer and paper stay as they were before,
    // while the placements still come from the job.
    EXPECT_EQ(open->printInfo().printerName, before.printerName);
    EXPECT_EQ(open->printInfo().paperSize, before.paperSize);
    expectSamePlacements(open->sheetView().document().images, sheet);
}

TEST_F(PrintHistoryReopenTest, FilesThatAreGoneAreNamedOnceInPlacementOrder) {
    const std::vector<std::filesystem::path> files = {tiff("kept.tif", 200, 300), tiff("gone-b.tif", 300, 200),
                                                      tiff("kept-too.tif", 240, 240), tiff("gone-a.tif", 200, 300)};
    // The last placement is a second print of a file that is gone.
    std::vector<PlacedImage> sheet = printed(files);
    // Copies the placement of gone-b.tif with its turn, margins and marks. The new id keeps the
    // two apart as placements, though both point to the same file.
    PlacedImage again = sheet[1];
    again.id = Uuid::random();
    again.frame = {40, 500, 120, 80};
    sheet.push_back(again);
    const std::int64_t job = record(sheet);
    // Removed only after recording, so the job still names them. Of the five placements, those at
    // index 1, 3 and 4 now have no file.
    std::filesystem::remove(files[1]);
    std::filesystem::remove(files[3]);

    alerts->enqueueButton("OK");
    historyWith(job).reopenButton->click();
    ASSERT_EQ(layouts().size(), 1u);
    SheetLayoutViewController& layout = *layouts()[0];
    expectSamePlacements(layout.sheetView().document().images, sheet);
    // This alert arrives by way of the event loop, not during the click. The extra pass after the
    // wait would bring out a second one.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !alerts->alerts().empty(); }));
    QCoreApplication::processEvents();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Some source files were not found");
    // Missing placements run b, a, b. The text lists b first, which alphabetical order would not,
    // and names it once despite its two placements.
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "These placements were restored as placeholders \u2014 relink or replace them before printing:\n\n"
              "\u2022 gone-b.tif\n\u2022 gone-a.tif");
    // A missing file does not shorten the sheet: all five placements are there, three of them as
    // placeholders.
    EXPECT_EQ(layout.sheetView().document().images.size(), 5u);
}

}  // namespace
}  // namespace palomir
