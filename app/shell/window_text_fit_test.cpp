// Every registered window at its default size shows its texts whole, and its graphs number
// their axes in one readable size.

// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "platform/graphics/bitmap_files.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <memory>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/screenshots/text_fit.h"
#include "app/shell/test_support/registered_windows_test.h"
#include "linearization/ui/v2_curve_editor_view.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/line_chart_view.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "predictor/ui/hybrid_lab_curves_view.h"
#include "views/editors/blend_curve_control_view.h"
#include "views/editors/quad_curve_editor_view.h"
#include "views/graphs/qor_lab_view.h"

namespace palomir {
namespace {

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

class WindowTextFitTest : public testing::RegisteredWindowsTest {};

// Every graph that numbers its axes, with the font it numbers them in.
std::vector<std::pair<std::string, QFont>> graphFonts(const QWidget& window) {
    // Each graph class is searched for at any depth in the window and adds its own entries; the
    // text only names the graph in a failure message. A new kind of graph needs its own loop here,
    // or its font goes unchecked.
    std::vector<std::pair<std::string, QFont>> fonts;
    for (const auto* chart : window.findChildren<LineChartView*>())
        fonts.emplace_back("line chart", chart->labelFont());
    for (const auto* lab : window.findChildren<QorLabView*>()) fonts.emplace_back("Lab graph", lab->labelFont());
    for (const auto* blend : window.findChildren<BlendCurveControlView*>())
        fonts.emplace_back("blend control", blend->labelFont());
    for (const auto* curves : window.findChildren<HybridLabCurvesView*>())
        fonts.emplace_back("Lab curves", curves->labelFont());
    for (const auto* editor : window.findChildren<QuadCurveEditorView*>())
        fonts.emplace_back("quad curve editor", editor->labelFont());
    for (const auto* manual : window.findChildren<v2CurveEditorView*>())
        fonts.emplace_back("manual curve editor", manual->labelFont());
    return fonts;
}

TEST_F(WindowTextFitTest, EveryRegisteredWindowShowsItsTextsWholeAndItsGraphsInTheLabGraphsSize) {
    // The font is copied from a temporary view, so the reference does not depend on any of the
    // windows tested.
    const QFont lab = QorLabView().labelFont();
    // Points of the screen, not pixels: 8 points are about 11 pixels at 96 dpi.
    EXPECT_EQ(lab.pointSizeF(), 8);
    // Qt answers -1 when a font's size was set in points and not in pixels.
    EXPECT_EQ(lab.pixelSize(), -1);
    const auto registrations = ScreenFactory::shared().registrations();
    ASSERT_GT(registrations.size(), 20u);
    // Counts the fonts compared over all windows. Without the check at the end, a search that
    // found no graphs would pass with nothing compared.
    int graphs = 0;
    for (const ScreenRegistration* r : registrations) {
        SCOPED_TRACE(r->resource + " / " + r->identifier);
        std::unique_ptr<ScreenWindow> window(WindowOpener::shared().makeWindow(r->resource, r->identifier));
        if (!window) continue;  // a pair whose factory answers nothing on its own
        // Shown, and its events processed, before measuring, so that the layouts have given the
        // widgets their real sizes.
        window->show();
        QCoreApplication::processEvents();
        const auto cut = cutTexts(*window);
        EXPECT_TRUE(cut.empty()) << describe(cut);
        for (const auto& [kind, font] : graphFonts(*window)) {
            ++graphs;
            // Compared with the Lab graph's font and not with a number, so the graphs have to
            // agree with each other in size and family.
            EXPECT_EQ(font.pointSizeF(), lab.pointSizeF()) << kind;
            EXPECT_EQ(font.family(), lab.family()) << kind;
        }
    }
    EXPECT_GT(graphs, 10);
}

// Tries the check itself on texts with a known outcome: for labels, buttons and table cells it
// places cut texts beside others that are whole or have a tooltip. Without it, a check that found
// nothing would let the test above pass for every window.
TEST_F(WindowTextFitTest, TheCheckFindsCutTextsAndTakesATooltipHoldingThem) {
    QWidget window;
    window.resize(400, 300);
    auto* cutLabel = new QLabel(QStringLiteral("No QuadToneRIP or VarnelRIP printers were found"), &window);
    // 120 pixels are far too few for this sentence, while the short label below has the same width
    // and is whole.
    cutLabel->setGeometry(0, 0, 120, 20);
    auto* wholeLabel = new QLabel(QStringLiteral("Fit"), &window);
    wholeLabel->setGeometry(0, 30, 120, 20);
    auto* tippedLabel = new QLabel(QStringLiteral("PLM-CalTarget-v1.tif"), &window);
    // The tooltip repeats the whole text, so the label is accepted although 40 pixels cut it.
    tippedLabel->setToolTip(tippedLabel->text());
    tippedLabel->setGeometry(0, 60, 40, 20);
    auto* cutButton = new QPushButton(QStringLiteral("Negative Film"), &window);
    cutButton->setGeometry(0, 90, 60, 30);
    auto* shortButton = new QPushButton(QStringLiteral("in"), &window);  // under the style's 80 pixels, yet whole
    shortButton->setGeometry(70, 90, 40, 30);
    auto* table = new QTableView(&window);
    auto* model = new QStandardItemModel(2, 1, table);
    model->setItem(0, 0, new QStandardItem(QStringLiteral("Failed \u2014 source file changed since it was queued")));
    auto* tipped = new QStandardItem(QStringLiteral("Failed \u2014 the printer went away while printing"));
    // Both rows are too long for the 80 pixel column; only this one has its text in a tooltip, so
    // only the other is reported.
    tipped->setToolTip(tipped->text());
    model->setItem(1, 0, tipped);
    table->setModel(model);
    table->setGeometry(0, 130, 200, 150);
    table->setColumnWidth(0, 80);
    // A table that wraps words: a date on two lines of its row is whole, a name that needs more
    // lines than the row has is cut.
    auto* wrapping = new QTableView(&window);
    auto* wrapped = new QStandardItemModel(2, 1, wrapping);
    wrapped->setItem(0, 0, new QStandardItem(QStringLiteral("2026-01-05 18:22")));
    wrapped->setItem(1, 0, new QStandardItem(QStringLiteral("A name far too long for the two lines of one row")));
    wrapping->setModel(wrapped);
    wrapping->setWordWrap(true);
    // Gives each row the height for two lines of text, which the date needs and the long name
    // exceeds.
    wrapping->verticalHeader()->setDefaultSectionSize(44);
    wrapping->setGeometry(210, 130, 180, 150);
    // Wide enough for the date's first part plus 16 pixels to spare, so the time wraps at the
    // space onto the second line. Measuring with the table's own font keeps this true for other
    // fonts.
    wrapping->setColumnWidth(0, wrapping->fontMetrics().horizontalAdvance(QStringLiteral("2026-01-05")) + 16);
    window.show();
    QCoreApplication::processEvents();
    const auto cut = cutTexts(window);
    std::vector<std::string> texts;
    for (const CutText& c : cut) texts.push_back(c.text);
    // The comparison is exact and in order: labels and buttons as they were created, then the
    // cells of the two tables. An extra entry, such as the button "in" or the wrapped date, fails
    // just as a missing one does.
    EXPECT_EQ(texts, (std::vector<std::string>{"No QuadToneRIP or VarnelRIP printers were found", "Negative Film",
                                               "Failed \u2014 source file changed since it was queued",
                                               "A name far too long for the two lines of one row"}))
        << describe(cut);
}

}  // namespace
}  // namespace palomir
