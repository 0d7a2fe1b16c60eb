/*
 * Checks the chart in stages: names and caption text as plain values, then the drawn pixels, then
 * the saved file. Sizes and positions are mostly written out as numbers and not taken from the
 * layout constants, so a changed constant fails here instead of being followed silently. The tests
 * that save a chart hold a TempHome from before their first folder lookup until they end.
 */
#include "predictor/ui/chart_image.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QProcess>
#include <filesystem>

#include "diagnostics/application_support_folders.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

// Registered while globals are initialised, so it is set up before the first test runs. GoogleTest
// takes ownership of the environment, which is why nothing deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

const std::vector<std::string> threeLines = {"Warm Carbon", "WarmCarbon-P1.quad  |  Page 1  |  2026-01-02 03:04",
                                             std::string(chartAttribution)};

TEST(ChartImage, PatchNamesRunDownTheColumns) {
    const std::pair<int, const char*> cases[] = {{0, "A1"}, {1, "B1"}, {15, "P1"}, {16, "A2"}, {255, "P16"}};
    for (const auto& [index, name] : cases) EXPECT_EQ(chartPatchName(index), name) << index;

    const std::vector<CIELab> labs(256, CIELab{50, 1, 2});
    const auto patches = expectedChartPatches(labs);
    ASSERT_EQ(patches.size(), 256u);
    // 17 is one full column of 16 and one more, so the second row of the second column; the read
    // index stays zero-based.
    EXPECT_EQ(patches[17].sampleName, "B2");
    EXPECT_EQ(patches[17].readIndex, 17);
    EXPECT_EQ(patches[17].lab.b, 2);
}

TEST(ChartImage, CaptionLinesNameProfileCurvePageAndTime) {
    // One-digit month, day, hour and minute, so the expected text also proves the zero padding.
    const QDateTime when(QDate(2026, 1, 2), QTime(3, 4));
    const auto lines = chartCaptionLines("", "WarmCarbon-P2", 2, when);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Untitled Profile");
    EXPECT_EQ(lines[1], "WarmCarbon-P2.quad  |  Page 2  |  2026-01-02 03:04");
    EXPECT_EQ(lines[2], "Created in Palomir-Pro with VarnelChrome Color Matching System");
    EXPECT_EQ(chartCaptionLines("Warm", "X", 1, when)[0], "Warm");

    const ChartPageCaption caption = chartPageCaption("", "WarmCarbon-P2", 2);
    EXPECT_EQ(caption.title, "Untitled Profile");
    EXPECT_EQ(caption.quadFileName, "WarmCarbon-P2");
    EXPECT_EQ(caption.page, 2);
    EXPECT_EQ(caption.attribution, lines[2]);
    EXPECT_EQ(chartPageCaption("Warm", "X", 1).title, "Warm");
}

TEST(ChartImage, PatchesAndCaptionBandsStayInTheirPlaces) {
    const QImage image = makeChartImage(threeLines);
    ASSERT_EQ(image.format(), QImage::Format_Grayscale8);
    ASSERT_EQ(image.width(), 1536);
    ASSERT_EQ(image.height(), 1712);
    // Both ends of the first column, the step into the second, a patch halfway and the last one:
    // swapped rows and columns would show at 1 or 16.
    for (int i : {0, 1, 15, 16, 128, 255}) {
        const int cx = (i / 16) * 96 + 48, cy = (i % 16) * 96 + 48;
        EXPECT_EQ(qGray(image.pixel(cx, cy)), 255 - i) << i;
    }
    // The outermost pixels already belong to the first and last patch, so the grid has no border.
    EXPECT_EQ(qGray(image.pixel(0, 0)), 255);
    EXPECT_EQ(qGray(image.pixel(1535, 1535)), 0);

    // Text rows from the bottom: each line box starts at its origin and is under 48 px tall.
    auto darkRows = [&](int fromBottom, int toBottom) {
        int dark = 0;
        for (int up = fromBottom; up < toBottom; ++up) {
            const uchar* row = image.constScanLine(image.height() - 1 - up);
            for (int x = 0; x < image.width(); ++x) dark += row[x] < 128;
        }
        return dark;
    };
    // The origins follow from the 176-pixel band: 176 - 16 - 48 = 112 for the first line, then 48
    // less for each next one.
    for (int origin : {112, 64, 16}) EXPECT_GT(darkRows(origin, origin + 46), 0) << origin;
    EXPECT_EQ(darkRows(0, 16), 0);
    // From the top of the first line's strip, 112 + 46 = 158, up to the grid at 176 the band must
    // stay white, so no caption touches the patches.
    EXPECT_EQ(darkRows(158, 176), 0);

    const QImage bare = makeChartImage({});
    EXPECT_EQ(bare.height(), 1536);
}

TEST(ChartImage, WrittenPNGIsGreyWithItsProfileInTheEditionFolder) {
    testing::TempHome home;
    const auto path = writeChartImage("Warm Carbon", 1, threeLines);
    ASSERT_TRUE(path);
    EXPECT_EQ(path->filename(), "Warm Carbon-chart-P1.png");
    EXPECT_EQ(path->parent_path(), *editionSupportFolder({"TestCharts"}));
    EXPECT_EQ(path->parent_path().parent_path().filename(), "Pro");

    QProcess check;
    // Needs the pngcheck tool on the path; if it cannot be started, waitForFinished returns false
    // and the test stops there. The -v option lists the chunks, which the iCCP check for an
    // embedded colour profile relies on.
    check.start(QStringLiteral("pngcheck"), {QStringLiteral("-v"), QString::fromStdString(path->string())});
    ASSERT_TRUE(check.waitForFinished());
    const QString report = QString::fromUtf8(check.readAllStandardOutput());
    EXPECT_EQ(check.exitCode(), 0) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("1536 x 1712 image, 8-bit grayscale"))) << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("iCCP"))) << report.toStdString();

    // The fallback name gets the usual ending as well, hence "chart" twice.
    EXPECT_EQ(writeChartImage("", 2, {})->filename(), "TestChart-chart-P2.png");
}

TEST(ChartImage, ProfileNamesCannotLeaveTheChartFolder) {
    testing::TempHome home;
    const auto folder = *editionSupportFolder({"TestCharts"});
    // With the slashes replaced these become "..-..-escape", "a-b" and "..", each followed by
    // "-chart-P1.png".
    for (const char* name : {"../../escape", "a/b", ".."}) {
        const auto path = writeChartImage(name, 1, {});
        ASSERT_TRUE(path) << name;
        EXPECT_EQ(path->parent_path(), folder) << name;
        EXPECT_TRUE(std::filesystem::exists(*path)) << name;
    }
}

}  // namespace
}  // namespace palomir
