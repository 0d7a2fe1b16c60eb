/*
 * Drives the print panel, the page-setup dialog and the Qt panel service through their real
 * widgets and checks the ticket that comes out. Most cases follow one path: a ticket naming a
 * queue goes into the constructor, a control is changed, and chosenTicket or summaryLines is
 * compared with what the choice should yield. The queues come from a shared fixture or from a
 * small PPD written into a temporary folder. The PPD source is process-wide state, so a test that
 * needs another one installs it before it builds a panel. Modal runs are ended by a zero timer
 * queued beforehand.
 */
#include "platform/ui/print_panel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>

#include "platform/printing/ppd_source.h"
#include "platform/printing/test_support/fake_printers.h"
#include "platform/printing/test_support/private_cupsd_printing_test.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

// An accessory with a fixed title and one summary line. It keeps ownership of its view, so it must
// outlive the panel showing it, and the panel has to give the view back: a label still parented to
// the dying panel would be deleted twice.
class FixedAccessory : public PrintPanelAccessory {
public:
    QWidget* accessoryView() override {
        if (!view_) view_ = std::make_unique<QLabel>(QStringLiteral("guidance"));
        return view_.get();
    }
    std::string title() const override { return "Guide"; }
    std::vector<std::pair<std::string, std::string>> localizedSummaryItems() const override {
        return {{"Curve", "Selenium"}};
    }

private:
    std::unique_ptr<QLabel> view_;
};

// Counts draw calls, which tells whether and how often a panel renders its preview. The bounds are
// a Letter page in points.
class CountingView : public PrintView {
public:
    Rect bounds() const override { return {0, 0, 612, 792}; }
    void drawRect(Rect) override { ++draws; }
    int draws = 0;
};

class PrintPanelTest : public PrivateCupsdPrintingTest {
protected:
    // "Satin" is not offered by the queue and the profile entry is not a printer option, so one
    // ticket shows both a replaced value and an untouched one.
    static PrintTicket rasterTicket() {
        PrintTicket t;
        t.printerName = "Capture_Raster";
        t.settings = {{"MediaType", "Satin"}, {"PMCustomProfileDictionaryStr", "kept"}};
        return t;
    }
};

TEST_F(PrintPanelTest, ListsTheQueuesAndTheirFeaturesAndWritesTheChoicesIntoTheTicket) {
    FixedAccessory accessory;
    // The flags are paper size, orientation and preview, in that order. The accessory is declared
    // before the panel and so is destroyed after it.
    PrintPanel panel(rasterTicket(), {true, true, false}, {&accessory}, nullptr, nullptr);
    QStringList printers;
    for (int i = 0; i < panel.printerBox()->count(); ++i) printers << panel.printerBox()->itemText(i);
    EXPECT_TRUE(printers.contains(QStringLiteral("Capture Raster")));
    EXPECT_TRUE(printers.contains(QStringLiteral("Capture PDF")));
    EXPECT_EQ(panel.printerBox()->currentText(), QStringLiteral("Capture Raster"));
    EXPECT_EQ(panel.tabs()->tabText(1), QStringLiteral("Printer Features"));
    EXPECT_EQ(panel.tabs()->tabText(2), QStringLiteral("Guide"));
    EXPECT_EQ(panel.tabs()->tabText(3), QStringLiteral("Summary"));

    auto* media = qobject_cast<QComboBox*>(panel.optionControl("MediaType"));
    ASSERT_TRUE(media);
    EXPECT_EQ(media->count(), 2);
    EXPECT_EQ(media->itemText(0), QStringLiteral("Plain Paper"));
    EXPECT_EQ(media->itemText(1), QStringLiteral("Premium Glossy"));
    EXPECT_EQ(media->currentText(), QStringLiteral("Plain Paper"));  // "Satin" is no choice: the default
    EXPECT_TRUE(panel.optionControl("ripCurve1"));
    // The paper is chosen in the General tab's paper chooser. A second control for the same
    // keyword here could contradict it.
    EXPECT_FALSE(panel.optionControl("PageSize"));
    // Media type and the curve sit in different groups, their labels one width: the controls line up.
    auto labelOf = [](QWidget* control) {
        // The label belongs to the form layout, not to the control, so it is reached through the
        // layout of the control's parent. The result is null when that layout is not a form.
        auto* form = qobject_cast<QFormLayout*>(control->parentWidget()->layout());
        return form ? form->labelForField(control) : nullptr;
    };
    QWidget* mediaLabel = labelOf(media);
    QWidget* curve1Label = labelOf(panel.optionControl("ripCurve1"));
    ASSERT_TRUE(mediaLabel && curve1Label);
    EXPECT_NE(media->parentWidget(), panel.optionControl("ripCurve1")->parentWidget());
    EXPECT_EQ(mediaLabel->minimumWidth(), curve1Label->minimumWidth());
    // Equal widths alone would also hold if both were zero. The shared minimum must also leave
    // room for the media label's text.
    EXPECT_GE(curve1Label->minimumWidth(), mediaLabel->sizeHint().width());
    bool curveLabel = false;
    for (auto* label : panel.findChildren<QLabel*>()) curveLabel |= label->text() == QStringLiteral("Curve 1:");
    EXPECT_TRUE(curveLabel);

    // Index 1 is shown as "Premium Glossy" but goes into the ticket as the PPD keyword "Glossy";
    // the summary further down uses the shown text.
    media->setCurrentIndex(1);
    const PrintTicket chosen = panel.chosenTicket();
    EXPECT_EQ(chosen.printerName, "Capture_Raster");
    EXPECT_EQ(chosen.printerType, "Capture Raster Driver");
    EXPECT_EQ(chosen.settings.at("MediaType"), "Glossy");
    // Neither the colour model nor the copies were in the ticket or touched in the panel: the
    // values in effect are written out, not just the changes.
    EXPECT_EQ(chosen.settings.at("ColorModel"), "Gray16");
    EXPECT_EQ(chosen.settings.at("PageSize"), "Letter");
    EXPECT_EQ(chosen.settings.at("copies"), "1");
    EXPECT_EQ(chosen.settings.at("PMCustomProfileDictionaryStr"), "kept");
    // Origin and size in points: 18 + 576 = 594 and 18 + 756 = 774, which leaves a margin of 18 on
    // each side of a 612 by 792 sheet.
    EXPECT_EQ(chosen.imageableBounds, (PrintTicket::Rect{18, 18, 576, 756}));

    const auto summary = panel.summaryLines();
    // An assertion, since front() and back() below need a list that is not empty.
    ASSERT_GE(summary.size(), 5u);
    EXPECT_EQ(summary.front(), (std::pair<std::string, std::string>{"Printer", "Capture Raster"}));
    EXPECT_EQ(summary.back(), (std::pair<std::string, std::string>{"Curve", "Selenium"}));
    EXPECT_NE(
        std::find(summary.begin(), summary.end(), std::pair<std::string, std::string>{"Media Type", "Premium Glossy"}),
        summary.end());

    // Another printer: its own papers and options.
    panel.printerBox()->setCurrentText(QStringLiteral("Capture PDF"));
    // The controls are looked up afresh after the switch; the media pointer from above belongs to
    // the former queue's options and is not used again.
    EXPECT_FALSE(panel.optionControl("ripCurve1"));
    EXPECT_TRUE(panel.optionControl("MediaType"));
}

TEST_F(PrintPanelTest, ADownPrintSystemIsNamedAndNothingCanBePrinted) {
    print_test::InstalledPrinters printers;
    // Set before the panel is built, because the constructor already fills the printer list.
    printers->printSystemDown = true;
    PrintPanel panel(rasterTicket(), {true, true, false}, {}, nullptr, nullptr);
    EXPECT_EQ(panel.printerBox()->count(), 0);
    EXPECT_EQ(panel.printerBox()->placeholderText(), QStringLiteral("The print system is not running."));
    ASSERT_TRUE(panel.printButton());
    EXPECT_FALSE(panel.printButton()->isEnabled());
    EXPECT_EQ(panel.printButton()->toolTip(), QStringLiteral("The print system is not running."));

    // With the server up and no queue, the panel is as it was.
    printers->printSystemDown = false;
    // The ticket still names a queue that is not installed, and the print button stays enabled all
    // the same: only a stopped print system disables it.
    PrintPanel empty(rasterTicket(), {true, true, false}, {}, nullptr, nullptr);
    EXPECT_TRUE(empty.printButton()->isEnabled());
}

TEST_F(PrintPanelTest, PreviewDrawsTheViewOnlyWhenAskedAndCancelKeepsTheTicket) {
    CountingView view;
    { PrintPanel quiet(rasterTicket(), {}, {}, &view, nullptr); }
    // The panel above had a view but showsPreview was false, so building and destroying it must
    // not draw.
    EXPECT_EQ(view.draws, 0);
    PrintPanel previewing(rasterTicket(), {true, true, true}, {}, &view, nullptr);
    // Exactly one draw: the controls being filled during construction must not each cause another
    // rendering.
    EXPECT_EQ(view.draws, 1);
    EXPECT_TRUE(previewing.preview());

    PrintTicket ticket = rasterTicket();
    // Queued before the modal call, because that call blocks in its own event loop. The timer
    // fires inside that loop, finds the open dialog and rejects it; without it the test would
    // hang.
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    EXPECT_FALSE(QtPrintPanelService().runPrintPanel(ticket, {}, {}, &view, nullptr));
    // The panel would have replaced "Satin" and added entries such as the copies, so equality
    // shows that none of its choices were written on Cancel.
    EXPECT_EQ(ticket, rasterTicket());
}

// A Letter sheet at 720 ppi drawn in the print view's 2,048-row bands.
class BandedSheetView : public PrintView {
public:
    Rect bounds() const override { return {0, 0, 612, 792}; }
    void drawRect(Rect) override {
        PrintGraphicsContext* context = PrintGraphicsContext::current();
        // High interpolation blends neighbouring pixels, and at a band's edge it could take in
        // what lies outside the band. That makes the joins the critical spot.
        context->setImageInterpolation(ImageInterpolation::high);
        // The 7,920 rows give bands starting at 0, 2048, 4096 and 6144; std::min cuts the last one
        // to 1,776 rows.
        for (int r = 0; r < sheet.rowCount; r += 2048) {
            const int n = std::min(2048, sheet.rowCount - r);
            // Rows count from the top while y counts from the bottom, at 0.1 point a row. The
            // first band lies at y = 792 - 204.8 = 587.2 with height 204.8; the last at y = 0 with
            // height 177.6.
            context->drawImage(*sheet.crop(r, n), {0, 792 - (r + n) * 0.1, 612, n * 0.1});
        }
    }
    BandedSheetView() {
        // The member initializers have run by now, so the buffer is filled. The image shares its
        // ownership, and the raw pointer stays valid because the vector is never resized.
        sheet.owner = pixels;
        sheet.pixels = pixels->data();
        sheet.width = 612;
        sheet.height = sheet.rowCount = 7920;
        sheet.bytesPerRow = 612;
    }
    // One byte a pixel, all of the same grey 80, so any other value in the preview comes from the
    // drawing and not from the picture.
    std::shared_ptr<std::vector<std::uint8_t>> pixels = std::make_shared<std::vector<std::uint8_t>>(612 * 7920, 80);
    PrintImage sheet;
};

TEST_F(PrintPanelTest, ThePreviewShowsASheetDrawnInBandsWithoutLinesAtTheJoins) {
    BandedSheetView view;
    PrintTicket ticket = rasterTicket();
    // The same size as the view's bounds, so that the sheet covers the whole previewed page.
    ticket.paperSize = {612, 792};
    PrintPanel panel(ticket, {true, true, true}, {}, &view, nullptr);
    ASSERT_TRUE(panel.preview());
    const QImage shown = panel.preview()->pixmap().toImage();
    // Keeps the count below from being zero merely because the pixmap is empty or tiny.
    ASSERT_GT(shown.height(), 200);
    int light = 0;
    // The outermost pixel on each side is skipped, so only the interior counts. Darker pixels
    // count as well as lighter ones.
    for (int y = 1; y + 1 < shown.height(); ++y)
        for (int x = 1; x + 1 < shown.width(); ++x) light += qGray(shown.pixel(x, y)) != 80;
    EXPECT_EQ(light, 0);
}

TEST_F(PrintPanelTest, PageSetupOffersTheQueuesPapersAndOKAloneChangesTheTicket) {
    PrintTicket ticket;
    ticket.printerName = "QTR_Fixture";
    ticket.paperName = "US Letter";
    PageSetupDialog dialog(ticket, nullptr);
    QComboBox* papers = dialog.paperChooser()->paperBox();
    ASSERT_EQ(papers->count(), 2);
    EXPECT_EQ(papers->currentIndex(), 0);
    papers->setCurrentIndex(1);
    dialog.paperChooser()->orientationBox()->setCurrentIndex(1);
    const PrintTicket chosen = dialog.chosenTicket();
    EXPECT_EQ(chosen.paperName, "A4");
    EXPECT_EQ(chosen.settings.at("PageSize"), "A4");
    EXPECT_EQ(chosen.orientation, PrintTicket::Orientation::landscape);
    // The size is stored as turned: A4 is 595 by 842 points upright, so landscape swaps the two.
    EXPECT_EQ(chosen.paperSize, (PrintTicket::Size{842, 595}));

    PrintTicket cancelled = ticket;
    QTimer::singleShot(0, [] {
        if (auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget())) shown->reject();
    });
    EXPECT_FALSE(QtPrintPanelService().runPageSetup(cancelled, nullptr));
    EXPECT_EQ(cancelled, ticket);
}

// A queue whose PPD cannot be had: its papers from libcups' media database, sent as "media".
TEST_F(PrintPanelTest, WithoutAPPDThePapersComeFromTheMediaDatabase) {
    testing::TempDir noPPDs;
    // An empty folder yields no PPD for the queue, though the queue itself is still installed.
    PpdSource::setCurrent(std::make_shared<FolderPpdSource>(noPPDs.path()));
    PrintTicket ticket;
    ticket.printerName = "Capture_PDF";
    PrintPanel panel(ticket, {true, true, false}, {}, nullptr, nullptr);
    EXPECT_EQ(panel.paperChooser()->paperBox()->count(), 2);
    const PrintTicket chosen = panel.chosenTicket();
    EXPECT_EQ(chosen.settings.count("PageSize"), 0u);
    ASSERT_EQ(chosen.settings.count("media"), 1u);
    EXPECT_EQ(chosen.settings.at("media"), "na_letter_8.5x11in");  // the ticket's Letter
    bool noOptions = false;
    for (auto* label : panel.findChildren<QLabel*>())
        noOptions |= label->text() == QStringLiteral("This printer has no options of its own.");
    EXPECT_TRUE(noOptions);
}

// Only Capture Raster has a PPD; Capture PDF takes its papers from the media database.
class RasterOnlyPpdSource : public PpdSource {
public:
    explicit RasterOnlyPpdSource(std::shared_ptr<PpdSource> cups) : cups_(std::move(cups)) {}
    std::vector<std::string> queueNames() const override { return {"Capture_Raster"}; }
    // Passes the one queue's request on to the wrapped source. The nullopt for other queues is
    // what sends the panel to the media database.
    std::optional<std::string> ppdBytes(const std::string& queueName) const override {
        return queueName == "Capture_Raster" ? cups_->ppdBytes(queueName) : std::nullopt;
    }

private:
    std::shared_ptr<PpdSource> cups_;
};

// The paper goes out under one key: a size the ticket kept from the other kind of
// printer is dropped, whichever way the user switches.
TEST_F(PrintPanelTest, SwitchingPrintersKeepsOnlyThePaperKeyOfTheChosenOne) {
    // The argument is evaluated before setCurrent runs, so the wrapper holds the former source and
    // not itself.
    PpdSource::setCurrent(std::make_shared<RasterOnlyPpdSource>(PpdSource::current()));
    struct Case {
        const char* staleKey;
        const char* staleValue;
        QString printer;
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"PageSize", "Letter", QStringLiteral("Capture PDF"), "media", "na_letter_8.5x11in"},
        {"media", "na_letter_8.5x11in", QStringLiteral("Capture Raster"), "PageSize", "Letter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.staleKey);
        PrintTicket ticket = rasterTicket();
        // Starts on the queue that is not the target, since choosing the current entry again would
        // change nothing. In the first case the ticket goes from Capture_Raster with "PageSize" to
        // Capture PDF and must end with "media" alone.
        ticket.printerName = c.printer == QStringLiteral("Capture PDF") ? "Capture_Raster" : "Capture_PDF";
        ticket.settings[c.staleKey] = c.staleValue;
        PrintPanel panel(ticket, {true, true, false}, {}, nullptr, nullptr);
        panel.printerBox()->setCurrentText(c.printer);
        const PrintTicket chosen = panel.chosenTicket();
        EXPECT_EQ(chosen.settings.count(c.staleKey), 0u);
        ASSERT_EQ(chosen.settings.count(c.key), 1u);
        EXPECT_EQ(chosen.settings.at(c.key), c.value);
        // Only the other paper key is dropped; entries the panel does not know pass through a
        // switch.
        EXPECT_EQ(chosen.settings.at("PMCustomProfileDictionaryStr"), "kept");
    }
}

}  // namespace
}  // namespace palomir

namespace palomir {
namespace {

// A queue whose PPD has a Boolean and a PickMany option, from a folder of PPDs.
class PrintPanelFeaturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The raw string needs its own delimiter because the Product line contains a parenthesis
        // followed by a quote, which would end a plain one. The temporary stream closes at the end
        // of the statement, so the file is complete before the source is installed.
        std::ofstream(dir / "Features_Fixture.ppd") << R"PPD(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "FEATURES.PPD"
*Manufacturer: "Palomir"
*Product: "(Features Fixture)"
*ModelName: "Features Fixture"
*ShortNickName: "Features Fixture"
*NickName: "Features Fixture Driver"
*OpenUI *PageSize/Media Size: PickOne
*DefaultPageSize: Letter
*PageSize Letter/US Letter: "<</PageSize[612 792]>>setpagedevice"
*CloseUI: *PageSize
*DefaultImageableArea: Letter
*ImageableArea Letter/US Letter: "18 18 594 774"
*DefaultPaperDimension: Letter
*PaperDimension Letter/US Letter: "612 792"
*OpenGroup: Finishing/Finishing
*OpenUI *Mirror/Mirror Image: Boolean
*DefaultMirror: False
*Mirror True/On: ""
*Mirror False/Off: ""
*CloseUI: *Mirror
*OpenUI *Coating/Coatings: PickMany
*DefaultCoating: Gloss
*Coating Gloss/Gloss Coat: ""
*Coating Matte/Matte Coat: ""
*Coating UV/UV Varnish: ""
*CloseUI: *Coating
*CloseGroup: Finishing
)PPD";
        PpdSource::setCurrent(std::make_shared<FolderPpdSource>(dir.path()));
    }
    // The source is shared by the whole process; left in place, it would serve this fixture's PPD
    // to later tests.
    void TearDown() override { PpdSource::setCurrent(nullptr); }
    // Goes by row and not by the order of clicking, so the result can be compared directly with
    // the expected lists.
    static std::vector<std::string> selected(QListWidget* list) {
        std::vector<std::string> texts;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->isSelected()) texts.push_back(list->item(i)->text().toStdString());
        return texts;
    }
    // A missing line gives "?", which matches none of the expected texts and shows up as a plain
    // mismatch.
    static std::string summaryOf(const PrintPanel& panel, const std::string& name) {
        for (const auto& [n, value] : panel.summaryLines())
            if (n == name) return value;
        return "?";
    }
    testing::TempDir dir;
    // The queue name here, the PPD's file name and the ticket's printerName must agree, or the
    // panel would find no options.
    print_test::InstalledPrinters printers{{{"Features_Fixture", "Features Fixture", "Features Fixture Driver"}}};
};

TEST_F(PrintPanelFeaturesTest, BooleanAndPickManyOptionsShowAndKeepTheTicketsChoices) {
    // Each case runs from the settings put in to the state of the controls, the keywords written
    // to the ticket and the texts in the summary. Several choices are joined by spaces as keywords
    // and by commas as texts.
    struct Case {
        std::map<std::string, std::string> settings;
        bool mirrored;
        std::vector<std::string> coatings;
        std::string mirrorKeyword, coatingKeyword, mirrorText, coatingText;
    };
    const std::vector<Case> cases{
        {{}, false, {"Gloss Coat"}, "False", "Gloss", "Off", "Gloss Coat"},
        {{{"Mirror", "True"}, {"Coating", "Matte UV"}},
         true,
         {"Matte Coat", "UV Varnish"},
         "True",
         "Matte UV",
         "On",
         "Matte Coat, UV Varnish"},
        // Values that are no choices of the options: the PPD's defaults.
        {{{"Mirror", "Maybe"}, {"Coating", "Matte Chrome"}},
         false,
         {"Gloss Coat"},
         "False",
         "Gloss",
         "Off",
         "Gloss Coat"},
    };
    for (const Case& c : cases) {
        PrintTicket ticket;
        ticket.printerName = "Features_Fixture";
        ticket.settings = c.settings;
        PrintPanel panel(ticket, {true, true, false}, {}, nullptr, nullptr);
        auto* mirror = qobject_cast<QCheckBox*>(panel.optionControl("Mirror"));
        auto* coating = qobject_cast<QListWidget*>(panel.optionControl("Coating"));
        ASSERT_TRUE(mirror && coating);
        EXPECT_EQ(mirror->text().toStdString(), "Mirror Image");
        EXPECT_EQ(mirror->isChecked(), c.mirrored);
        // One unknown keyword discards the whole value: "Matte Chrome" does not keep Matte but
        // falls back to Gloss.
        EXPECT_EQ(selected(coating), c.coatings);
        const PrintTicket chosen = panel.chosenTicket();
        EXPECT_EQ(chosen.settings.at("Mirror"), c.mirrorKeyword);
        EXPECT_EQ(chosen.settings.at("Coating"), c.coatingKeyword);
        EXPECT_EQ(summaryOf(panel, "Mirror Image"), c.mirrorText);
        EXPECT_EQ(summaryOf(panel, "Coatings"), c.coatingText);
    }

    // Changes reach the ticket and the summary; no choice at all is "None".
    PrintTicket ticket;
    ticket.printerName = "Features_Fixture";
    PrintPanel panel(ticket, {true, true, false}, {}, nullptr, nullptr);
    auto* mirror = qobject_cast<QCheckBox*>(panel.optionControl("Mirror"));
    auto* coating = qobject_cast<QListWidget*>(panel.optionControl("Coating"));
    mirror->setChecked(true);
    // Adds UV to the default Gloss, which stays selected, hence "Gloss UV" and not "UV" alone.
    coating->item(2)->setSelected(true);
    EXPECT_EQ(panel.chosenTicket().settings.at("Mirror"), "True");
    EXPECT_EQ(panel.chosenTicket().settings.at("Coating"), "Gloss UV");
    // Summary is the last tab whatever the number of accessories. Its label is read directly here
    // to show that it follows changes to the controls, not just that summaryLines does.
    auto* summaryTab = qobject_cast<QScrollArea*>(panel.tabs()->widget(panel.tabs()->count() - 1));
    auto* summary = qobject_cast<QLabel*>(summaryTab->widget());
    ASSERT_TRUE(summary);
    EXPECT_TRUE(summary->text().contains(QStringLiteral("Mirror Image: On")));
    EXPECT_TRUE(summary->text().contains(QStringLiteral("Coatings: Gloss Coat, UV Varnish")));
    coating->clearSelection();
    // An empty selection is written as the keyword "None"; the entry is neither left out nor put
    // back to the PPD's default.
    EXPECT_EQ(panel.chosenTicket().settings.at("Coating"), "None");
}

}  // namespace
}  // namespace palomir
