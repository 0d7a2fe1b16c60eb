// The colour-path controls of the layout window over a catalogue of profiles written for the
// test, and the print ticket of a printer whose PPD offers Advanced B&W.

#include "printlayout/window/test_support/print_layout_fixture.h"

#include <QCheckBox>
#include <QComboBox>

#include "platform/foundation/atomic_file.h"
#include "platform/printing/ppd_source.h"
#include "platform/printing/test_support/fake_printers.h"
#include "platform/ui/segmented_control.h"
#include "printlayout/color/color_mode_menu_model.h"
#include "printlayout/color/color_path_panel.h"
#include "printlayout/ticket/icc_profile_picker_controller.h"
#include "printlayout/ticket/paper_memory.h"
#include "printlayout/ticket/paper_panel.h"
#include "printlayout/ticket/test_support/icc_fixtures.h"
#include "store/media_preset_capture.h"

namespace palomir {
namespace {

// Registered during static initialisation, before the tests run. GoogleTest takes ownership of the
// environment, so nothing deletes it here; the variable exists for its initialiser alone.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

using testing::windowOf;

// Offers two installed printers and a folder of PPDs. The profile catalogue, the capture caches
// and the PPD source outlive a single test, so each test resets them before and after.
class ColorPathTest : public testing::PrintLayoutTest {
protected:
    void SetUp() override {
        PrintLayoutTest::SetUp();
        resetPrinterProfileCatalogueForTesting();
        MediaPresetCapture::resetCachesForTesting();
        writeFileAtomically(ppds / "Studio_ABW.ppd", readFile(std::string(PALOMIR_TESTDATA_DIR) + "/studio_abw.ppd"));
        PpdSource::setCurrent(std::make_shared<FolderPpdSource>(ppds.path()));
    }
    // The base class goes first, while the folder source is still installed; then the shared state
    // is cleared for the next test.
    void TearDown() override {
        PrintLayoutTest::TearDown();
        PpdSource::setCurrent(nullptr);
        MediaPresetCapture::resetCachesForTesting();
        resetPrinterProfileCatalogueForTesting();
    }

    // Profiles so that the catalogue holds `total` (whatever the system folders add), the first
    // `matching` of them made for the SC-P900.
    void writeProfiles(std::size_t total, int matching) {
        // Profiles already in the system folders count towards the total. With 4 there, a total of
        // 21 writes 17 files, the first `matching` of them named for the SC-P900.
        const std::size_t system = ICCProfileCatalog::printerProfiles().size();
        // Keeps the unsigned subtraction below from wrapping. A failed ASSERT leaves this helper,
        // not the calling test.
        ASSERT_LE(system + std::size_t(matching), total);
        for (std::size_t i = 0; i < total - system; ++i) {
            const std::string name = (int(i) < matching ? "SC-P900 Baryta " : "PRO-1000 Matte ") + std::to_string(i);
            icc_fixtures::writeProfile(home.dataHome() / "icc" / (name + ".icc"));
        }
    }

    static std::vector<std::string> texts(const QComboBox& popup) {
        std::vector<std::string> out;
        for (int i = 0; i < popup.count(); ++i) out.push_back(popup.itemText(i).toStdString());
        return out;
    }

    // The first string is the name the ticket carries, the second the one shown to users.
    print_test::InstalledPrinters printers{{{"EPSON_SC_P900", "Epson SC-P900", "EPSON SC-P900 Series"},
                                            {"Studio_ABW", "Studio ABW", "Studio Inkjet ABW"}}};
    testing::TempDir ppds;
};

TEST_F(ColorPathTest, TheSearchEntryOpensThePickerAndAPickedProfileJoinsTheMenu) {
    // 21 is the smallest catalogue that is narrowed to the printer's own profiles and gets the
    // search entry.
    writeProfiles(21, 3);
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    // The menu's header and its choice of profiles follow the ticket's printer, so the name is set
    // before the rebuild.
    layout->printInfo().printerName = "EPSON_SC_P900";
    layout->colorPath().rebuildColorModeMenu();
    QComboBox* popup = layout->colorPath().colorModePopUp();
    const std::vector<std::string> items = texts(*popup);
    // The printer's header shows the name its users know; its three profiles sit below it.
    const auto header = std::find(items.begin(), items.end(), "   Epson SC-P900");
    // Stops the test before header + 1 is read if the header is missing. One level is three
    // spaces, two levels are six.
    ASSERT_NE(header, items.end());
    EXPECT_EQ(*(header + 1), "      SC-P900 Baryta 0");
    EXPECT_EQ(*(header + 3), "      SC-P900 Baryta 2");
    EXPECT_EQ(items.back(), "Search All Profiles\u2026 (21)");
    const int search = popup->count() - 1;

    // Cancelling the picker leaves the path as it was.
    layout->colorPath().colorModeChanged(search);
    // The popup is already back on grayscale, row 0, while the picker is still open.
    EXPECT_EQ(popup->currentIndex(), 0);
    ICCProfilePickerController* picker = ICCProfilePickerController::shown();
    ASSERT_TRUE(picker);
    // The picker offers the whole catalogue, not just the three profiles under the printer's
    // header.
    EXPECT_EQ(picker->all().size(), 21u);
    picker->finish(std::nullopt);
    EXPECT_EQ(layout->sheetView().document().layout.pixelColorMode, PixelColorMode::grayGamma22);
    EXPECT_EQ(popup->currentIndex(), 0);

    // A profile of another printer, picked from the whole catalogue, becomes the sheet's and
    // gets its own entry.
    layout->colorPath().colorModeChanged(search);
    picker = ICCProfilePickerController::shown();
    ASSERT_TRUE(picker);
    // A copy, because the picker is finished before the values are compared.
    const ICCProfileInfo chosen = picker->all().back();
    picker->finish(chosen);
    const SheetLayout& sheet = layout->sheetView().document().layout;
    EXPECT_EQ(sheet.pixelColorMode, PixelColorMode::appManagedRGB);
    EXPECT_EQ(sheet.colorProfilePath, chosen.path);
    EXPECT_EQ(popup->currentText().trimmed().toStdString(), chosen.name);
    EXPECT_TRUE(layout->colorPath().colorIntentPopUp()->isEnabled());

    // A picker still open when its window goes changes nothing and leaves nothing behind.
    layout->colorPath().colorModeChanged(search);
    ASSERT_TRUE(ICCProfilePickerController::shown());
    // The layout and its controls go with the window, so neither `layout` nor `popup` may be used
    // after this.
    delete windowOf(*layout);
    EXPECT_FALSE(ICCProfilePickerController::shown());
}

TEST_F(ColorPathTest, UnmanagedOutputAndTheIntentDecideTheOtherControls) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    layout->printInfo().printerName = "Studio_ABW";
    // Both flags are on and this printer has an Advanced B&W mode, so boxes that end up off and
    // disabled owe it to the unmanaged path, row 2.
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.layout.use16BitOutput = true;
        d.layout.advancedBlackAndWhite = true;
    });
    layout->colorPath().colorModeChanged(2);
    EXPECT_EQ(layout->sheetView().document().layout.pixelColorMode, PixelColorMode::unmanagedDeviceRGB);
    for (QWidget* control : std::initializer_list<QWidget*>{
             layout->colorPath().colorIntentPopUp(), layout->colorPath().colorBPCCheckbox(),
             layout->colorPath().gamutWarningCheckbox(), layout->colorPath().bitDepthCheckbox(),
             layout->colorPath().advancedBWCheckbox()})
        EXPECT_FALSE(control->isEnabled()) << control->metaObject()->className();
    EXPECT_FALSE(layout->colorPath().bitDepthCheckbox()->isChecked());
    EXPECT_FALSE(layout->colorPath().advancedBWCheckbox()->isChecked());

    // The document is edited past the panel, so the controls are synced by hand afterwards. Black
    // point compensation is off, so the tick seen later under perceptual comes from the intent.
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.layout.pixelColorMode = PixelColorMode::appManagedRGB;
        d.layout.colorProfilePath = "/profiles/Baryta.icc";
        d.layout.blackPointCompensation = false;
    });
    layout->updateColorControlsEnabling();
    QComboBox* intents = layout->colorPath().colorIntentPopUp();
    ASSERT_EQ(intents->count(), 4);
    EXPECT_EQ(intents->itemData(3, Qt::ToolTipRole).toString().toStdString(),
              "Reproduces exact measured color, including the white point, to simulate another paper.");
    QCheckBox* bpc = layout->colorPath().colorBPCCheckbox();
    EXPECT_TRUE(bpc->isEnabled());
    EXPECT_FALSE(bpc->isChecked());
    layout->colorPath().colorIntentChanged(1);
    EXPECT_EQ(layout->sheetView().document().layout.colorIntent, VarnelRenderingIntent::perceptual);
    EXPECT_EQ(intents->currentIndex(), 1);
    EXPECT_TRUE(bpc->isChecked());
    EXPECT_FALSE(bpc->isEnabled());
    EXPECT_NE(bpc->toolTip().toStdString().find("Built into this intent: Perceptual already"), std::string::npos);
    layout->colorPath().colorIntentChanged(3);
    EXPECT_FALSE(bpc->isChecked() || bpc->isEnabled());
    // One past the last of four entries: the call returns before editing, and the intent set from
    // position 3 remains.
    layout->colorPath().colorIntentChanged(4);  // no such entry
    EXPECT_EQ(layout->sheetView().document().layout.colorIntent, VarnelRenderingIntent::absoluteColorimetric);

    // click() runs the connected handler but does nothing on a disabled box; application managed
    // colour has enabled this one.
    layout->colorPath().gamutWarningCheckbox()->click();
    EXPECT_TRUE(layout->sheetView().softProofGamutCheck());
}

TEST_F(ColorPathTest, AdvancedBlackAndWhiteRewritesTheTicketAndSixteenBitLeavesIt) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    // A reference to the layout's own ticket, so the panel reads what is set here.
    PrintTicket& ticket = layout->printInfo();
    ticket.printerName = "Studio_ABW";
    ticket.settings["ColorModel"] = "RGB";
    // The ticket was changed directly, so the controls need a sync before they show what this
    // printer offers.
    layout->updateColorControlsEnabling();
    QCheckBox* abw = layout->colorPath().advancedBWCheckbox();
    EXPECT_TRUE(abw->isEnabled());
    // rfind limited to position 0 returns 0 when the text starts with this prefix.
    EXPECT_EQ(abw->toolTip().toStdString().rfind("Print through the driver's Advanced B&W Photo mode", 0), 0u);

    // A copy by value, to show that the 16-bit click edits the sheet and leaves the ticket alone.
    const PrintTicket before = ticket;
    ASSERT_TRUE(layout->colorPath().bitDepthCheckbox()->isChecked());
    layout->colorPath().bitDepthCheckbox()->click();
    EXPECT_FALSE(layout->sheetView().document().layout.use16BitOutput);
    EXPECT_EQ(ticket, before);

    // Ticking the box rewrites the ticket in two steps: the colour model goes from RGB to ABW,
    // then the 16-bit option follows the sheet's flag, which the click above turned off, so
    // StudioHighBit becomes Off.
    abw->click();
    EXPECT_TRUE(layout->sheetView().document().layout.advancedBlackAndWhite);
    EXPECT_EQ(ticket.settings["ColorModel"], "ABW");
    EXPECT_EQ(ticket.settings["StudioHighBit"], "Off");
    EXPECT_TRUE(abw->isChecked());

    // The next sync reads the flag back from the ticket's colour model.
    ticket.settings["ColorModel"] = "RGB";
    layout->applyPrintInfoToControls();
    EXPECT_FALSE(layout->sheetView().document().layout.advancedBlackAndWhite);
    EXPECT_FALSE(abw->isChecked());
    // Puts the flag back on, so the printer change below has something to keep.
    ticket.settings["ColorModel"] = "ABW";
    layout->applyPrintInfoToControls();
    EXPECT_TRUE(layout->sheetView().document().layout.advancedBlackAndWhite);

    // A printer without the choice says so and keeps the flag.
    ticket.printerName = "EPSON_SC_P900";
    layout->applyPrintInfoToControls();
    EXPECT_TRUE(layout->sheetView().document().layout.advancedBlackAndWhite);
    EXPECT_FALSE(abw->isEnabled());
    EXPECT_EQ(abw->toolTip().toStdString(), "This printer's driver has no Advanced B&W mode.");
}

TEST_F(ColorPathTest, TheTicketsPaperReachesTheSheetAndThePaperControls) {
    SheetLayoutViewController* layout = openLayout();
    ASSERT_TRUE(layout);
    QComboBox* printerPopUp = layout->paper().printerPopUp();
    // Filled by hand so that the ticket's printer has a known position, 1. The second argument is
    // the name the ticket uses.
    printerPopUp->clear();
    printerPopUp->addItem("Epson SC-P900", "EPSON_SC_P900");
    printerPopUp->addItem("Studio ABW", "Studio_ABW");
    PrintTicket& ticket = layout->printInfo();
    ticket.printerName = "Studio_ABW";
    ticket.paperName = "US Letter";
    // Points, 72 to the inch: 612 by 792 is 8.5 by 11 inches. In landscape the sheet gets 792 by
    // 612 and the label reads 11 × 8.5.
    ticket.paperSize = {612, 792};
    ticket.imageableBounds = {18, 36, 576, 720};
    ticket.setOrientation(PrintTicket::Orientation::landscape);
    layout->applyPrintInfoToControls();

    const SheetLayout& sheet = layout->sheetView().document().layout;
    EXPECT_EQ(sheet.orientation, PaperOrientation::landscape);
    EXPECT_EQ(sheet.paperSize, (SizeD{792, 612}));
    // Compared with the ticket's bounds as they stand after the sync, not with the numbers set
    // above.
    EXPECT_EQ(sheet.imageableBounds, (RectD{ticket.imageableBounds.x, ticket.imageableBounds.y,
                                            ticket.imageableBounds.width, ticket.imageableBounds.height}));
    // The empty text in the middle is the separator's row.
    EXPECT_EQ(texts(*layout->paper().paperSizePopUp()),
              (std::vector<std::string>{"US Letter \u00b7 11 \u00d7 8.5 in", "", "Page Setup\u2026"}));
    EXPECT_EQ(layout->paper().paperSizePopUp()->currentIndex(), 0);
    EXPECT_EQ(layout->paper().orientationControl()->selectedSegment(), 1);
    EXPECT_EQ(printerPopUp->currentIndex(), 1);
    // The paper is remembered for the printer.
    const auto remembered = PaperMemory::entry("Studio_ABW");
    // The entry is found under the ticket's printer name, not the displayed one.
    ASSERT_TRUE(remembered);
    EXPECT_TRUE(remembered->isLandscape);
}

}  // namespace
}  // namespace palomir
