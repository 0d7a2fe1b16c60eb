#include "platform/ui/print_panel.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>

#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "platform/printing/test_support/private_cupsd_printing_test.h"
#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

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

class CountingView : public PrintView {
public:
    Rect bounds() const override { return {0, 0, 612, 792}; }
    void drawRect(Rect) override { ++draws; }
    int draws = 0;
};

class PrintPanelTest : public PrivateCupsdPrintingTest {
protected:
    static PrintTicket rasterTicket() {
        PrintTicket t;
        t.printerName = "Capture_Raster";
        t.settings = {{"MediaType", "Satin"}, {"PMCustomProfileDictionaryStr", "kept"}};
        return t;
    }
};

TEST_F(PrintPanelTest, ListsTheQueuesAndTheirFeaturesAndWritesTheChoicesIntoTheTicket) {
    FixedAccessory accessory;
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
    EXPECT_FALSE(panel.optionControl("PageSize"));
    bool curveLabel = false;
    for (auto* label : panel.findChildren<QLabel*>()) curveLabel |= label->text() == QStringLiteral("Curve 1:");
    EXPECT_TRUE(curveLabel);

    media->setCurrentIndex(1);
    const PrintTicket chosen = panel.chosenTicket();
    EXPECT_EQ(chosen.printerName, "Capture_Raster");
    EXPECT_EQ(chosen.printerType, "Capture Raster Driver");
    EXPECT_EQ(chosen.settings.at("MediaType"), "Glossy");
    EXPECT_EQ(chosen.settings.at("ColorModel"), "Gray16");
    EXPECT_EQ(chosen.settings.at("PageSize"), "Letter");
    EXPECT_EQ(chosen.settings.at("copies"), "1");
    EXPECT_EQ(chosen.settings.at("PMCustomProfileDictionaryStr"), "kept");
    EXPECT_EQ(chosen.imageableBounds, (PrintTicket::Rect{18, 18, 576, 756}));

    const auto summary = panel.summaryLines();
    ASSERT_GE(summary.size(), 5u);
    EXPECT_EQ(summary.front(), (std::pair<std::string, std::string>{"Printer", "Capture Raster"}));
    EXPECT_EQ(summary.back(), (std::pair<std::string, std::string>{"Curve", "Selenium"}));
    EXPECT_NE(
        std::find(summary.begin(), summary.end(), std::pair<std::string, std::string>{"Media Type", "Premium Glossy"}),
        summary.end());

    // Another printer: its own papers and options.
    panel.printerBox()->setCurrentText(QStringLiteral("Capture PDF"));
    EXPECT_FALSE(panel.optionControl("ripCurve1"));
    EXPECT_TRUE(panel.optionControl("MediaType"));
}

TEST_F(PrintPanelTest, PreviewDrawsTheViewOnlyWhenAskedAndCancelKeepsTheTicket) {
    CountingView view;
    { PrintPanel quiet(rasterTicket(), {}, {}, &view, nullptr); }
    EXPECT_EQ(view.draws, 0);
    PrintPanel previewing(rasterTicket(), {true, true, true}, {}, &view, nullptr);
    EXPECT_EQ(view.draws, 1);
    EXPECT_TRUE(previewing.preview());

    PrintTicket ticket = rasterTicket();
    QTimer::singleShot(0, [] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->reject();
    });
    EXPECT_FALSE(QtPrintPanelService().runPrintPanel(ticket, {}, {}, &view, nullptr));
    EXPECT_EQ(ticket, rasterTicket());
}

}  // namespace
}  // namespace palomir
