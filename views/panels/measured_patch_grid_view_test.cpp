/*
 * Tests the patch grid from name parsing through layout and painting to the hover readout, then
 * the shared window that hosts it. The layout cases set samples, call rebuildLayout() and compare
 * rows, columns, summary and chosen cells, with no painting involved. The painting and hover tests
 * also render into an image, because the rectangles and hit tests exist only after a paint. The
 * colour check needs Argyll's reference file and the transicc tool on the machine and fails with a
 * message when either gives nothing.
 */
#include "views/panels/measured_patch_grid_view.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <algorithm>
#include <random>
#include <sstream>

#include "measurements/measurement_chart_layout.h"
#include "measurements/test_support/argyll_reference_samples.h"
#include "platform/testing/tool_output.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"
#include "views/panels/measured_patch_grid_window_controller.h"

namespace palomir {
namespace {

// Read indices follow the order of the names, and L falls by 0.5 per sample from 90.
std::vector<LocatedLabSample> named(const std::vector<std::string>& names) {
    std::vector<LocatedLabSample> samples;
    for (std::size_t i = 0; i < names.size(); ++i)
        samples.push_back({names[i], int64_t(i), CIELab(90 - double(i) * 0.5, 0, 0)});
    return samples;
}

std::vector<LocatedLabSample> unnamed(const std::vector<double>& lightness) {
    std::vector<LocatedLabSample> samples;
    for (std::size_t i = 0; i < lightness.size(); ++i) samples.push_back({"", int64_t(i), CIELab(lightness[i], 0, 0)});
    return samples;
}

// Falls evenly from 95 to 5, so 21 values step down by 4.5. The max() keeps a single value from
// dividing by zero and yields 95.
std::vector<double> fallingRamp(int n) {
    std::vector<double> values;
    for (int i = 0; i < n; ++i) values.push_back(95 - 90.0 * i / std::max(n - 1, 1));
    return values;
}

TEST(MeasuredPatchGridView, ParsesPatchNames) {
    const struct {
        std::string name;
        std::optional<SampleGridName> parsed;
    } cases[] = {
        {"A1", SampleGridName{"A", 1}},
        {"b12", SampleGridName{"B", 12}},
        {"AA3x", SampleGridName{"AA", 3}},
        {"A01", SampleGridName{"A", 1}},
        {"12", std::nullopt},
        {"A", std::nullopt},
        {"A-1", std::nullopt},
        {" A1", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parsePatchName(c.name), c.parsed) << c.name;
    EXPECT_TRUE(rowLabelOrder("Z", "AA"));
    EXPECT_TRUE(rowLabelOrder("AA", "AB"));
    EXPECT_FALSE(rowLabelOrder("B", "B"));
}

struct LayoutCase {
    std::string name;
    std::vector<LocatedLabSample> samples;
    int rows;
    int columns;
    std::string summary;
    std::vector<std::pair<int, MeasuredPatchGridView::Cell>> cells;  // sample index, expected cell
};

TEST(MeasuredPatchGridView, LaysOutByNameStrideOrSquare) {
    std::vector<std::string> grid;
    for (char row : {'A', 'B', 'C'})
        for (int c = 1; c <= 7; ++c) grid.push_back(std::string(1, row) + std::to_string(c));
    // The shuffle shows that cells follow the names and not the reading order. Its result may
    // differ between standard libraries even with a fixed seed, so the index of C5 is looked up
    // afterwards.
    std::shuffle(grid.begin(), grid.end(), std::mt19937(7));
    const auto shuffled = named(grid);
    const int c5 = int(std::find(grid.begin(), grid.end(), "C5") - grid.begin());

    std::vector<std::string> alphabet;
    // Together with AA1 and B2 this gives the column numbers 1, 2 and 10. Sorted as numbers, 10
    // takes column 2, so A10 sits at (0, 2) and B2 at (1, 1); AA comes after Z, in row 26.
    for (char row = 'A'; row <= 'Z'; ++row) alphabet.push_back(std::string(1, row) + "10");
    alphabet.push_back("AA1");
    alphabet.push_back("B2");

    std::vector<std::string> withPatch;
    for (int c = 1; c <= 20; ++c) withPatch.push_back("A" + std::to_string(c));
    // Has no digits, so it fails to parse and the other 20 names are ignored too: 21 readings fill
    // a 5 × 5 grid, and this last one lands at 20 / 5 = row 4, column 0.
    withPatch.push_back("Patch");

    auto twoPasses = fallingRamp(21);
    twoPasses.insert(twoPasses.end(), twoPasses.begin(), twoPasses.end());
    std::vector<CIELab> passLabs;
    for (double L : twoPasses) passLabs.emplace_back(L, 0, 0);
    // The 2 × 21 case below depends on this stride; asserting it here tells a detection failure
    // from a layout failure.
    ASSERT_EQ(detectMeasurementInterleave(passLabs), 2);

    const std::vector<LayoutCase> cases = {
        {"named 3 × 7", shuffled, 3, 7, "21 patches \u00B7 3 \u00D7 7 grid", {{c5, {2, 4}}}},
        {"a missing cell",
         named({"A1", "A2", "B1"}),
         2,
         2,
         "3 patches \u00B7 2 \u00D7 2 grid",
         {{2, {1, 0}}, {1, {0, 1}}}},
        {"rows by length, columns by number",
         named(alphabet),
         27,
         3,
         "28 patches \u00B7 27 \u00D7 3 grid",
         {{26, {26, 0}}, {27, {1, 1}}, {0, {0, 2}}}},
        {"one unparsable name", named(withPatch), 5, 5, "21 patches \u00B7 5 \u00D7 5 grid", {{20, {4, 0}}}},
        {"square fallback",
         unnamed(fallingRamp(10)),
         3,
         4,
         "10 patches \u00B7 3 \u00D7 4 grid",
         {{9, {2, 1}}, {4, {1, 0}}}},
        {"one pass per row",
         unnamed(twoPasses),
         2,
         21,
         "42 patches \u00B7 2 \u00D7 21 grid",
         {{20, {0, 20}}, {21, {1, 0}}}},
        {"one reading", named({"X9"}), 1, 1, "1 patch \u00B7 1 \u00D7 1 grid", {{0, {0, 0}}}},
        {"nothing", {}, 1, 1, "No measurements loaded", {}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        MeasuredPatchGridView view;
        view.samples = c.samples;
        view.rebuildLayout();
        EXPECT_EQ(view.rows, c.rows);
        EXPECT_EQ(view.columns, c.columns);
        EXPECT_EQ(view.summaryText(), c.summary);
        for (const auto& [index, cell] : c.cells) EXPECT_EQ(view.cellForSample[index], cell) << index;
    }
}

TEST(MeasuredPatchGridView, PaintsTheColorCheckerAsLittleCmsRendersIt) {
    MeasuredPatchGridView view;
    view.samples = testing::argyllReferenceSamples("/usr/share/color/argyll/ref/ColorChecker.cie");
    ASSERT_EQ(view.samples.size(), 24u) << "Argyll's reference files are missing";
    view.rebuildLayout();
    EXPECT_EQ(view.summaryText(), "24 patches \u00B7 4 \u00D7 6 grid");
    view.resize(620, 620);
    QImage image(620, 620, QImage::Format_ARGB32);
    view.render(&image);
    // An independent conversion of the first patch's Lab value to sRGB. The comparison below
    // allows a difference of 1 per channel for rounding.
    const auto rows = testing::transiccRows({"-i*Lab", "-o*sRGB", "-n", "-v0"}, "37.99 13.56 14.06\n");
    ASSERT_EQ(rows.size(), 1u) << "transicc (liblcms2-utils) gave nothing";
    // Filled by the render() call above; before it patchRects is empty.
    const QRectF a01 = view.patchRects[0];
    const QColor centre = image.pixel(a01.center().toPoint());
    EXPECT_NEAR(centre.red(), rows[0][0], 1);
    EXPECT_NEAR(centre.green(), rows[0][1], 1);
    EXPECT_NEAR(centre.blue(), rows[0][2], 1);
    // The 4 × 6 grid starts at (1, 104) here, so this pixel shows the background: 0.15 × 255 =
    // 38.25, stored as 38.
    EXPECT_EQ(image.pixel(2, 2), qRgb(38, 38, 38));
}

TEST(MeasuredPatchGridView, HoverReadoutFindsTheSquareAndStaysInside) {
    MeasuredPatchGridView view;
    view.samples = named({"A1", "A2", "B1", "B2"});
    view.samples[3].sampleName.clear();
    view.samples[3].lab = CIELab(52.31, 0.52, -1.2);
    view.samples[3].readIndex = 4;
    // Unnamed now, so the four fall back to a 2 × 2 grid filled row by row.
    view.rebuildLayout();
    view.resize(400, 400);
    QImage image(400, 400, QImage::Format_ARGB32);
    view.render(&image);

    // At 400 × 400 the squares are 200 wide and start at (0, 0), so (300, 300) falls in row 1,
    // column 1, which is sample 3.
    EXPECT_EQ(view.sampleAt({100, 100}), 0);
    EXPECT_EQ(view.sampleAt({300, 300}), 3);
    // 200.2 already belongs to column 1, but the inset square there begins at 200.5.
    EXPECT_EQ(view.sampleAt({200.2, 100}), std::nullopt);  // the half-point border
    EXPECT_EQ(view.sampleAt({-1, 100}), std::nullopt);

    // The view has to be on screen, because isVisible() on the readout stays false while its
    // parent is hidden.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseMove(&view, QPoint(300, 390));
    ASSERT_TRUE(view.readout->isVisible());
    // The number shown is readIndex + 1, here 4 + 1, and not the sample's place in the vector,
    // which is 3. The missing name appears as a dash.
    EXPECT_EQ(view.readout->text().toStdString(), " #5  \u2014   L 52.31  a +0.52  b -1.20 ");
    // Near the right and bottom edges the readout flips to the pointer's other side.
    EXPECT_EQ(view.readout->x() + view.readout->width() + 12, 300);
    EXPECT_EQ(view.readout->y() + view.readout->height() + 12, 390);
    QTest::mouseMove(&view, QPoint(20, 20));
    EXPECT_EQ(view.readout->text().left(4), QStringLiteral(" #1 "));
    // Away from the edges the label sits 12 to the right of the pointer and 12 below it: 20 + 12 =
    // 32.
    EXPECT_EQ(view.readout->pos(), QPoint(32, 32));
    QEvent leave(QEvent::Leave);
    // Sent directly, so the result does not depend on where the real pointer is.
    QApplication::sendEvent(&view, &leave);
    EXPECT_FALSE(view.readout->isVisible());
}

TEST(MeasuredPatchGridWindowController, OnePanelShowsEachCallersReadings) {
    auto& panel = MeasuredPatchGridWindowController::shared();
    EXPECT_EQ(&panel, &MeasuredPatchGridWindowController::shared());
    const auto windows = WindowRegistry::shared().windows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), panel.window()), windows.end());
    EXPECT_TRUE(panel.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(panel.window()->minimumSize(), QSize(240, 260));
    EXPECT_EQ(panel.infoLabel->text(), QStringLiteral("No measurements loaded"));

    panel.show(named({"A1", "A2", "B1"}), "Measured Patches", std::string("wedge.txt"));
    EXPECT_EQ(panel.window()->windowTitle().toStdString(), "Measured Patches \u2014 wedge.txt");
    EXPECT_EQ(panel.infoLabel->text().toStdString(), "3 patches \u00B7 2 \u00D7 2 grid   \u2014   wedge.txt");
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_EQ(panel.gridView->size(), QSize(620, 620));

    panel.window()->close();
    EXPECT_FALSE(panel.window()->isVisible());
    // An empty source name is treated like none: neither the title nor the info line gets a dash
    // and suffix. The same call also brings the closed window back.
    panel.show(named({"A1"}), "Measured Patches", std::string());
    EXPECT_TRUE(panel.window()->isVisible());
    EXPECT_EQ(panel.window()->windowTitle(), QStringLiteral("Measured Patches"));
    EXPECT_EQ(panel.infoLabel->text().toStdString(), "1 patch \u00B7 1 \u00D7 1 grid");
    // The new reading replaces the three shown before instead of joining them.
    EXPECT_EQ(panel.gridView->samples.size(), 1u);

    // Closing down every window takes the panel along; the next caller gets a new one.
    delete panel.window();
    // Fetched again because the earlier reference belongs to the panel whose window was just
    // deleted; from here on the test uses this one.
    auto& again = MeasuredPatchGridWindowController::shared();
    again.show(named({"A1", "A2"}), "Measured Patches", std::nullopt);
    EXPECT_TRUE(again.window()->isVisible());
    EXPECT_EQ(again.infoLabel->text().toStdString(), "2 patches \u00B7 1 \u00D7 2 grid");
    again.window()->close();
}

}  // namespace
}  // namespace palomir
