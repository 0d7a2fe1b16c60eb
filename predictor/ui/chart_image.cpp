/*
 * Draws the test-chart page with its caption and saves it as a PNG. A patch's number fixes both
 * its grey and its place, counted down the columns; the naming and the drawing each work out that
 * place with the same remainder and quotient, so they must change together or the names no longer
 * match the squares. The renderer takes finished caption lines and grows the page by their number,
 * and the writer passes its lines straight on to it.
 */
#include "predictor/ui/chart_image.h"

#include <exception>

#include <QDateTime>
#include <QFont>
#include <QFontDatabase>
#include <QPainter>

#include "diagnostics/application_support_folders.h"
#include "diagnostics/plm_log.h"
#include "platform/foundation/atomic_file.h"
#include "platform/graphics/gray_image_files.h"

namespace palomir {

namespace {

constexpr int lineAdvance = 48;
// Shared evenly: 16 pixels above the first line box and 16 below the last.
constexpr int captionMargin = 32;

// Three lines need 3 · 48 + 32 = 176 pixels; without lines the margin goes too, so the page is the
// bare grid.
int captionBandHeight(std::size_t lineCount) {
    return lineCount == 0 ? 0 : lineAdvance * static_cast<int>(lineCount) + captionMargin;
}

// Helvetica Neue Thin where it is installed, else the default sans family at that weight
// (DejaVu Sans ExtraLight with the extra DejaVu faces).
QFont captionFont(int pixelSize) {
    QFont font(QStringLiteral("Helvetica Neue"));
    if (!QFontDatabase::hasFamily(font.family())) font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setWeight(QFont::Thin);
    // Pixels and not points, so the text keeps its size within the 48-pixel line whatever
    // resolution the image reports.
    font.setPixelSize(pixelSize);
    return font;
}

}  // namespace

// The remainder picks the row letter and the quotient the column number: 17 gives 1 and 1, hence
// "B2". The index must not be negative, since it looks up the letter.
std::string chartPatchName(int index) {
    static constexpr std::string_view rows = "ABCDEFGHIJKLMNOP";
    return std::string(1, rows[static_cast<std::size_t>(index % chartGridSide)]) +
           std::to_string(index / chartGridSide + 1);
}

// The position in `expected` is taken as the patch number, so the colours must come in chart
// order; their count is not checked.
std::vector<LocatedLabSample> expectedChartPatches(const std::vector<CIELab>& expected) {
    std::vector<LocatedLabSample> samples;
    samples.reserve(expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        samples.push_back({chartPatchName(static_cast<int>(i)), static_cast<int64_t>(i), expected[i]});
    return samples;
}

// The curve name is expected without its extension, which is added here. The time is passed in, so
// the same arguments give the same text.
std::vector<std::string> chartCaptionLines(std::string_view profileName, std::string_view curveName, int page,
                                           const QDateTime& now) {
    const std::string stamp = now.toString(QStringLiteral("yyyy-MM-dd HH:mm")).toStdString();
    return {profileName.empty() ? std::string(untitledChartProfileName) : std::string(profileName),
            std::string(curveName) + ".quad  |  Page " + std::to_string(page) + "  |  " + stamp,
            std::string(chartAttribution)};
}

// Unlike the rendered lines, this keeps the curve name bare and the page as a number, and carries
// no time.
ChartPageCaption chartPageCaption(std::string_view profileName, std::string_view curveName, int page) {
    return {profileName.empty() ? std::string(untitledChartProfileName) : std::string(profileName),
            std::string(curveName), page, std::string(chartAttribution)};
}

QImage makeChartImage(const std::vector<std::string>& lines) {
    const int band = captionBandHeight(lines.size());
    const int height = chartWidthPixels + band;
    QImage image(chartWidthPixels, height, QImage::Format_Grayscale8);
    image.fill(255);
    for (int i = 0; i < chartPatchCount; ++i) {
        const int level = 255 - i;
        const int x = (i / chartGridSide) * chartPatchPixels;
        const int y = (i % chartGridSide) * chartPatchPixels;
        for (int row = y; row < y + chartPatchPixels; ++row) {
            // Each row is fetched by scanLine because QImage may pad rows; in this format one byte
            // is one pixel, so x serves directly as the offset.
            uchar* line = image.scanLine(row);
            std::fill(line + x, line + x + chartPatchPixels, static_cast<uchar>(level));
        }
    }
    if (band == 0) return image;

    QPainter painter(&image);
    painter.setPen(Qt::black);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const QFont font = captionFont(k == 0 ? 34 : 26);
        painter.setFont(font);
        // The line box's lower-left corner sits this far above the bottom edge; the text
        // sits on its baseline, one descent above that corner.
        const int boxBottomFromBottom = band - 16 - lineAdvance * static_cast<int>(k + 1);
        // With three lines the band is 176 and the height 1712: the first box ends 176 - 16 - 48 =
        // 112 above the bottom edge, at y 1600, and the last one 16 above it.
        const int baseline = height - boxBottomFromBottom - painter.fontMetrics().descent();
        painter.drawText(24, baseline, QString::fromStdString(lines[k]));
    }
    return image;
}

std::optional<std::filesystem::path> writeChartImage(std::string_view profileName, int page,
                                                     const std::vector<std::string>& lines) {
    const auto folder = editionSupportFolder({"TestCharts"});
    if (!folder) return std::nullopt;
    // The name comes from the profile file: a separator in it must not move the chart
    // out of its folder.
    std::string base = profileName.empty() ? std::string("TestChart") : std::string(profileName);
    for (char& c : base)
        if (c == '/' || c == '\0') c = '-';
    // The added ending makes even ".." an ordinary file name, "..-chart-P1.png", and not the
    // parent folder.
    const auto path = *folder / (base + "-chart-P" + std::to_string(page) + ".png");
    // Rendering, encoding and writing share one handler: a standard exception is logged and
    // becomes an empty result, so callers test the path and need not catch.
    try {
        const QImage image = makeChartImage(lines);
        const std::string png = encodeGrayPNG(image.constBits(), image.width(), image.height(),
                                              static_cast<std::size_t>(image.bytesPerLine()));
        writeFileAtomically(path, png);
    } catch (const std::exception& error) {
        plmLog(PLMLogLevel::error, PLMLogCategory::ui,
               std::string("[ProfileCreation] Chart image write failed: ") + error.what());
        return std::nullopt;
    }
    return path;
}

}  // namespace palomir
