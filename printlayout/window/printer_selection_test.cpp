// The layout's printer popup, paper popup and orientation through the controller.

#include "printlayout/window/test_support/print_layout_fixture.h"

#include <QComboBox>

#include "platform/foundation/settings.h"
#include "platform/printing/test_support/fake_printers.h"
#include "platform/printing/test_support/private_cupsd_printing_test.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/testing/scripted_print_panel.h"
#include "platform/ui/undo_manager.h"
#include "printlayout/ticket/paper_memory.h"
#include "printlayout/ticket/paper_panel.h"
#include "rip/printer_status_cache.h"
#include "rip/test_support/ipp_test_server.h"

namespace palomir {
namespace {

using testing::PrintLayoutTest;
using testing::processEventsUntil;

// Drives the printer popup, the paper popup and the orientation control of an open layout and
// checks what reaches the print ticket, the alerts and the sheet. A test writes to the ticket
// through printInfo(), then has the controls catch up. A user's choice is imitated by setting an
// index and emitting the control's signal. Answers to alerts and to the page setup dialog are
// queued before the choice that raises them, because they are used within that signal.
std::vector<std::string> titles(const QComboBox& box) {
    std::vector<std::string> out;
    for (int i = 0; i < box.count(); ++i) {
        // Qt marks a separator row by the accessible description "separator" and gives it no text,
        // so without this check it would be listed as an empty title.
        const bool separator = box.itemData(i, Qt::AccessibleDescriptionRole).toString() == "separator";
        std::string title = separator ? "---" : box.itemText(i).toStdString();
        const QString note = box.itemData(i, PrinterPopUp::noteRole).toString();
        if (!note.isEmpty()) title += " (" + note.toStdString() + ")";
        out.push_back(title);
    }
    return out;
}

// setCurrentIndex does not emit activated, which Qt sends for a user's choice, so the signal is
// sent by hand. The search compares the whole item text, without the note that titles() appends.
void choose(QComboBox& box, const std::string& title) {
    const int row = box.findText(QString::fromStdString(title));
    ASSERT_GE(row, 0) << title;
    box.setCurrentIndex(row);
    emit box.activated(row);
}

class PrinterSelectionTest : public PrintLayoutTest {
protected:
    void SetUp() override {
        PrintLayoutTest::SetUp();
        PrintPanelService::setCurrent(panel);
        // A paper remembered by an earlier test would raise the last paper question and add an
        // alert that the test does not expect, so both keys start out removed.
        Settings::shared().remove(PaperMemory::lastUsedKey);
        Settings::shared().remove(PaperMemory::byPrinterKey);
    }
    void TearDown() override {
        PrintPanelService::setCurrent(nullptr);
        PrintLayoutTest::TearDown();
    }

    // A status cache whose every refresh reports these printers offline.
    static void reportOffline(const std::vector<std::string>& names) {
        PrinterStatusCache::setShared(rip_test::offlineStatus(names));
    }

    static PrintTicket letterOn(const std::string& queue) {
        PrintTicket t;
        t.printerName = queue;
        t.paperName = "US Letter";
        t.settings["PageSize"] = "Letter";
        return t;
    }

    // The strings are the queue name, the title shown in the menu and the driver text, which turns
    // up as the row's tooltip and the ticket's printerType. Three of the four titles differ from
    // their queue names, so mixing up the two shows.
    print_test::InstalledPrinters printers{
        {{"QuadP900", "QuadP900", "QuadToneRIP P900"},
         {"Varnel_P900", "Varnel P900", "VarnelRIP 2.1.3 P900"},
         {"Varnel_3880", "Varnel 3880", "VarnelRIP 2.1.3 3880"},
         {"Office", "Office Laser", "Generic PCL Laser, driverless, cups-filters 2.0"}}};
    std::shared_ptr<testing::ScriptedPrintPanel> panel = std::make_shared<testing::ScriptedPrintPanel>();
};

// Office is not a RIP queue and is listed because the ticket names it: first, under its queue name
// and with a note, not as "Office Laser". The RIP groups follow, ordered by title, which puts
// Varnel 3880 ahead of Varnel P900 although the fake list has them the other way round.
TEST_F(PrinterSelectionTest, ThePopupListsTheRIPQueuesAndTheTicketsOtherPrinter) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    layout->printInfo().printerName = "Office";
    layout->paper().rebuildPrinterMenu();
    EXPECT_EQ(titles(*layout->paper().printerPopUp()),
              (std::vector<std::string>{"Office (not a quad printer)", "---", "QuadP900", "---", "Varnel 3880",
                                        "Varnel P900"}));
    EXPECT_EQ(layout->paper().printerPopUp()->currentIndex(), 0);
    EXPECT_EQ(layout->paper().printerPopUp()->itemData(2, Qt::ToolTipRole).toString(), "QuadToneRIP P900");

    // Choosing a RIP queue puts it into the ticket and selects it.
    choose(*layout->paper().printerPopUp(), "Varnel P900");
    EXPECT_EQ(layout->printInfo().printerName, "Varnel_P900");
    EXPECT_EQ(layout->printInfo().printerType, "VarnelRIP 2.1.3 P900");

    // A queue removed since the menu was built changes nothing and leaves the menu current.
    printers->list.erase(printers->list.begin());
    const PrintTicket before = layout->printInfo();
    // The menu was built before the queue went, so the row is still there to choose. The handler
    // has to look at the print system again, keep the ticket and rebuild the list, which then
    // returns to the ticket's printer.
    choose(*layout->paper().printerPopUp(), "QuadP900");
    EXPECT_EQ(layout->printInfo(), before);
    EXPECT_EQ(layout->paper().printerPopUp()->findText("QuadP900"), -1);
    EXPECT_EQ(layout->paper().printerPopUp()->selectedQueue(), "Varnel_P900");
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST_F(PrinterSelectionTest, AStatusChangeWhileTheMenuIsShownRebuildsItOnceWhenItCloses) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    layout->printInfo().printerName = "QuadP900";
    PrinterPopUp& popup = *layout->paper().printerPopUp();
    popup.showPopup();
    // The printer goes offline while the list is shown.
    reportOffline({"Varnel 3880"});
    layout->paper().rebuildPrinterMenu();
    processEventsUntil([&] { return popup.printerMenuNeedsRebuild(); });
    // The offline printer keeps its place in its group: rows must not move while the list is
    // shown.
    EXPECT_EQ(titles(popup), (std::vector<std::string>{"QuadP900", "---", "Varnel 3880", "Varnel P900"}));

    int rebuilds = 0;
    QObject::connect(&popup, &PrinterPopUp::rebuildRequested, [&] { ++rebuilds; });
    popup.hidePopup();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_FALSE(popup.printerMenuNeedsRebuild());
    // Checked right after hidePopup returns, so the rebuild has to happen within that call. Varnel
    // 3880 has left its group for the one under the Offline header, and the ticket's printer is
    // still selected.
    EXPECT_EQ(titles(popup),
              (std::vector<std::string>{"QuadP900", "---", "Varnel P900", "---", "Offline", "Varnel 3880"}));
    EXPECT_EQ(popup.selectedQueue(), "QuadP900");
}

TEST_F(PrinterSelectionTest, TheListFollowsThePrintSystemWhenItOpens) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    layout->printInfo().printerName = "QuadP900";
    layout->paper().rebuildPrinterMenu();
    PrinterPopUp& popup = *layout->paper().printerPopUp();

    // A queue added while the window is open is offered when the list opens.
    printers->list.push_back({"QuadP700", "QuadP700", "QuadToneRIP P700"});
    // No rebuild is asked for here: opening has to read the printers itself. The new queue was
    // appended last but comes first in its group, by title.
    popup.showPopup();
    popup.hidePopup();
    EXPECT_EQ(titles(popup), (std::vector<std::string>{"QuadP700", "QuadP900", "---", "Varnel 3880", "Varnel P900"}));
    EXPECT_EQ(popup.selectedQueue(), "QuadP900");

    // A server that does not answer is named as such.
    printers->list.clear();
    printers->printSystemDown = true;
    popup.showPopup();
    popup.hidePopup();
    // QuadP900 stays on offer because the ticket names it, with the note Office had above, as it
    // is no longer found among the RIP queues.
    EXPECT_EQ(titles(popup),
              (std::vector<std::string>{"QuadP900 (not a quad printer)", "---", "The print system is not running."}));
}

TEST_F(PrinterSelectionTest, ChoosingAPrinterOffersItsLastPaper) {
    PaperMemory::remember(letterOn("QuadP900"));
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    PrintTicket& ticket = layout->printInfo();
    ticket.printerName = "Varnel_P900";
    ticket.paperName = "A4";
    ticket.paperSize = {595, 842};
    ticket.settings["PageSize"] = "A4";
    layout->paper().rebuildPrinterMenu();

    // Queued ahead because the alert is answered within the choice that raises it.
    alerts->enqueueButton("Keep A4");
    choose(*layout->paper().printerPopUp(), "QuadP900");
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const Alert& asked = alerts->alerts()[0];
    EXPECT_EQ(asked.messageText, "Use the last paper for this printer?");
    EXPECT_EQ(asked.informativeText,
              "The last sheet printed on \u201cQuadP900\u201d was US Letter. The current sheet is A4.");
    EXPECT_EQ(asked.buttons, (std::vector<std::string>{"Use US Letter", "Keep A4"}));
    EXPECT_EQ(ticket.printerName, "QuadP900");
    EXPECT_EQ(ticket.paperName, "A4");

    // Keeping A4 made it the printer's last paper; with Letter remembered again, Use puts it
    // into the ticket.
    choose(*layout->paper().printerPopUp(), "Varnel P900");
    EXPECT_EQ(alerts->alerts().size(), 1u);
    // Without this the printer would remember A4, the ticket's own paper, and the next choice
    // would ask nothing.
    PaperMemory::remember(letterOn("QuadP900"));
    alerts->enqueueButton("Use US Letter");
    choose(*layout->paper().printerPopUp(), "QuadP900");
    EXPECT_EQ(ticket.paperName, "US Letter");
    EXPECT_EQ(ticket.settings["PageSize"], "Letter");
    // A paper already in the ticket asks nothing.
    choose(*layout->paper().printerPopUp(), "QuadP900");
    EXPECT_EQ(alerts->alerts().size(), 2u);
}

TEST_F(PrinterSelectionTest, PaperPopupPageSetupAndOrientation) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    PrintTicket& ticket = layout->printInfo();
    ticket = letterOn("QuadP900");
    layout->paper().refreshPaperControls();
    QComboBox& paper = *layout->paper().paperSizePopUp();
    EXPECT_EQ(titles(paper),
              (std::vector<std::string>{"US Letter \u00b7 8.5 \u00d7 11 in", "---", "Page Setup\u2026"}));
    EXPECT_EQ(layout->paper().printerPopUp()->selectedQueue(), "QuadP900");

    // A cancelled page setup leaves the ticket and puts the popup back on the paper.
    const PrintTicket before = ticket;
    panel->cancel();
    // Row 2 is Page Setup, after the paper and a separator. The popup is left on it as a click
    // would leave it, so finding it at 0 later proves that the handler put it back.
    paper.setCurrentIndex(2);
    emit paper.activated(2);
    ASSERT_EQ(panel->requests().size(), 1u);
    EXPECT_EQ(panel->requests()[0].defaultButtonTitle, "Page Setup");
    EXPECT_EQ(ticket, before);
    EXPECT_EQ(paper.currentIndex(), 0);

    // OK takes the dialog's paper.
    panel->confirm([](PrintTicket& t) {
        t.paperName.reset();
        t.paperSize = {595, 842};
        t.settings["PageSize"] = "Custom.595x842";
    });
    paper.setCurrentIndex(2);
    emit paper.activated(2);
    EXPECT_EQ(ticket.paperSize, (PrintTicket::Size{595, 842}));
    layout->paper().refreshPaperControls();
    // Points become inches with four significant digits: 595 / 72 = 8.2639 gives 8.264 and 842 /
    // 72 = 11.694 gives 11.69.
    EXPECT_EQ(paper.itemText(0).toStdString(), "Custom \u00b7 8.264 \u00d7 11.69 in");

    // Landscape turns the paper.
    emit layout->paper().orientationControl()->selectionChanged(1);
    EXPECT_EQ(ticket.orientation, PrintTicket::Orientation::landscape);
    EXPECT_EQ(ticket.paperSize, (PrintTicket::Size{842, 595}));
    layout->paper().refreshPaperControls();
    EXPECT_EQ(layout->paper().orientationControl()->selectedSegment(), 1);
}

// Six images in two columns down a Letter page: turned to landscape, the ones that would
// stand above the shorter paper come back on it, each as far from the printable area's top
// and left as before, one that no longer fits made to fit; one undo step puts them back.
TEST_F(PrinterSelectionTest, TurningThePaperKeepsEveryImageOnIt) {
    std::vector<std::filesystem::path> files;
    for (int i = 0; i < 6; ++i) files.push_back(image("i" + std::to_string(i) + ".tif"));
    SheetLayoutViewController* layout = openLayout(files);
    ASSERT_TRUE(layout);
    PrintTicket& ticket = layout->printInfo();
    ticket = letterOn("QuadP900");
    // Letter with an 18 pt border: 18 + 576 leaves 18 of 612 across, and 18 + 756 leaves 18 of 792
    // upwards. The printable top is at 774 and comes down to 594 when the paper turns.
    ticket.paperSize = {612, 792};
    ticket.imageableBounds = {18, 18, 576, 756};
    layout->applyPrintInfoToControls();
    // Rows 216 pt apart from the top (774); the last image is taller than landscape's area.
    const std::vector<RectD> frames = {{36, 630, 200, 120},  {300, 630, 200, 120}, {36, 414, 200, 120},
                                       {300, 414, 200, 120}, {36, 198, 200, 120},  {300, 30, 250, 700}};
    // A frame's y is its lower edge, counted from the bottom of the paper: the top row spans 630
    // to 750, 24 pt under 774.
    layout->sheetView().modifyDocument([&](SheetDocument& d) {
        for (std::size_t i = 0; i < d.images.size(); ++i) d.images[i].frame = frames[i];
    });
    const auto before = layout->sheetView().document().images;
    UndoManager& undo = *testing::windowOf(*layout)->undoManager();

    emit layout->paper().orientationControl()->selectionChanged(1);
    const SheetDocument& sheet = layout->sheetView().document();
    ASSERT_EQ(sheet.layout.paperSize, (SizeD{792, 612}));
    const RectD area = sheet.layout.imageableBounds;
    ASSERT_EQ(area, (RectD{18, 18, 756, 576}));
    for (const PlacedImage& placed : sheet.images) {
        EXPECT_GE(placed.frame.x, area.x);
        EXPECT_GE(placed.frame.y, area.y);
        EXPECT_LE(placed.frame.x + placed.frame.width, area.x + area.width);
        EXPECT_LE(placed.frame.y + placed.frame.height, area.y + area.height);
    }
    // Top row: still 24 pt below the area's top (774, now 594), left distances kept.
    EXPECT_EQ(sheet.images[0].frame, (RectD{36, 594 - 24 - 120, 200, 120}));
    EXPECT_EQ(sheet.images[1].frame, (RectD{300, 594 - 24 - 120, 200, 120}));
    EXPECT_EQ(sheet.images[2].frame, frames[2]);  // on the paper already: not moved
    EXPECT_EQ(sheet.images[4].frame, frames[4]);
    // 700 pt tall in a 576 pt area: fitted, at the area's top.
    EXPECT_NEAR(sheet.images[5].frame.height, 576, 1e-9);
    // The width shrinks with the height: 250 * 576 / 700 is about 205.7, so from x = 300 the image
    // ends near 505.7, inside the area. It fills the area's whole height, which is why y is 18.
    EXPECT_NEAR(sheet.images[5].frame.width, 250 * 576 / 700.0, 1e-9);
    EXPECT_NEAR(sheet.images[5].frame.y, 18, 1e-9);
    EXPECT_EQ(sheet.images[5].frame.x, 300);
    EXPECT_EQ(undo.undoActionName(), "Move Images");
    // Three, because images 0, 1 and 5 reached above 594 and the others did not.
    EXPECT_NE(layout->statusLabel()->text().toStdString().find("3 images moved onto the turned paper"),
              std::string::npos)
        << layout->statusLabel()->text().toStdString();

    undo.undo();
    EXPECT_EQ(layout->sheetView().document().images, before);

    // Nothing off the paper: nothing moves and no step is added.
    emit layout->paper().orientationControl()->selectionChanged(0);
    // Read after the turn back to portrait, where the restored frames fit below 774, and before
    // modifyDocument, so the comparison at the end also relies on that call adding no named step.
    const std::string step = undo.undoActionName();
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        for (PlacedImage& placed : d.images) placed.frame = {36, 36, 100, 100};
    });
    emit layout->paper().orientationControl()->selectionChanged(1);
    EXPECT_EQ(undo.undoActionName(), step);
}

TEST_F(PrinterSelectionTest, ADriverlessQueueIsWarnedAboutOnlyWithTheColourPath) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    VarnelFeatureSet::current().quadPrintersOnly = false;
    layout->paper().rebuildPrinterMenu();
    choose(*layout->paper().printerPopUp(), "Office Laser");
    EXPECT_EQ(layout->printInfo().printerName, "Office");
    EXPECT_TRUE(alerts->alerts().empty());

    VarnelFeatureSet::current().pixelPathColor = true;
    alerts->enqueueButton("OK");
    // Choosing the printer already in the ticket still runs the check, now with the colour path
    // on.
    choose(*layout->paper().printerPopUp(), "Office Laser");
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "This queue uses the generic driverless (IPP Everywhere) driver");
    // rfind from position 0 can match at the very beginning alone, so this compares the start of
    // the text and leaves the rest of the wording open.
    EXPECT_EQ(alerts->alerts()[0].informativeText.rfind(
                  "\u201cOffice Laser\u201d (Generic PCL Laser, driverless, cups-filters 2.0) exposes", 0),
              0u);
    choose(*layout->paper().printerPopUp(), "QuadP900");
    EXPECT_EQ(alerts->alerts().size(), 1u);
}

// Against the private cupsd: its fixture queues by display name in their RIP groups.
class PrinterSelectionCupsTest : public PrintLayoutTest {
protected:
    // attach gives no printers and a reason when the private cupsd cannot be used, and the skip
    // keeps the test body from running. TearDown still runs; its reset() of an empty pointer does
    // nothing.
    void SetUp() override {
        PrintLayoutTest::SetUp();
        std::string why;
        printers_ = PrivateCupsdPrinters::attach(&why);
        if (!printers_) GTEST_SKIP() << why;
    }
    void TearDown() override {
        printers_.reset();
        PrintLayoutTest::TearDown();
    }
    std::unique_ptr<PrivateCupsdPrinters> printers_;
};

TEST_F(PrinterSelectionCupsTest, TheFixtureQueuesAppearGroupedAndAChoiceFillsTheTicket) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    layout->printInfo().printerName = "QTR_Fixture";
    VarnelFeatureSet::current().quadPrintersOnly = false;
    layout->paper().rebuildPrinterMenu();
    PrinterPopUp& popup = *layout->paper().printerPopUp();
    std::vector<std::string> shown;
    for (int i = 0; i < popup.count(); ++i) shown.push_back(popup.itemText(i).toStdString());
    // A missing title gets the position shown.size(), behind the last row. The final check shows
    // that Plain is a real row, and since the other two stand ahead of it, all three are present.
    auto at = [&](const std::string& title) { return std::find(shown.begin(), shown.end(), title) - shown.begin(); };
    // QuadToneRIP, then VarnelRIP, then the other queues.
    EXPECT_LT(at("QTR Fixture Printer"), at("Varnel Fixture Printer"));
    EXPECT_LT(at("Varnel Fixture Printer"), at("Plain Fixture Printer"));
    EXPECT_LT(at("Plain Fixture Printer"), static_cast<long>(shown.size()));
    EXPECT_EQ(popup.selectedQueue(), "QTR_Fixture");

    choose(popup, "Varnel Fixture Printer");
    EXPECT_EQ(layout->printInfo().printerName, "Varnel_Fixture");
    EXPECT_EQ(layout->printInfo().printerType, "Varnel Fixture VarnelRIP 2.1.3");
}

}  // namespace
}  // namespace palomir
