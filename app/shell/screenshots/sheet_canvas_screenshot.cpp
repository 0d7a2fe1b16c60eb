// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt
// header defines it as a keyword.
#include "imaging/source_image_cache.h"
#include "platform/graphics/image.h"

#include "app/shell/screenshots/sheet_canvas_screenshot.h"

#include <QEvent>
#include <QScrollArea>
#include <QWidget>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/shell/screenshots/screenshot_host.h"
#include "sheet/sheet_geometry.h"
#include "views/sheet/sheet_view.h"

namespace palomir {

namespace {

// sheetCanvasHost() also lays out its tiles with these dimensions, so they must match the JPEGs
// already in the temporary folder.
constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// A landscape of sky, sun, hills and grain; `seed` varies the light and the land.
vips::VImage landscape(int seed) {
    using vips::VImage;
    // xyz gives each pixel its own coordinates as two bands; dividing makes x and y run from 0 to
    // just under 1, with y growing downwards.
    const VImage xy = VImage::xyz(kWidth, kHeight);
    const VImage x = xy[0] / double(kWidth);
    const VImage y = xy[1] / double(kHeight);
    const double phase = seed * 97.0;
    // libvips takes the sine of degrees, so a factor of 360 * n gives n full waves across the
    // picture.
    auto wave = [](const VImage& angle) { return angle.math(VIPS_OPERATION_MATH_SIN); };
    // The two waves move the horizon by at most 0.09 around 0.55, so it stays between 0.46 and
    // 0.64 of the height.
    const VImage horizon =
        wave(x * (360.0 * (1 + seed % 3)) + phase) * 0.07 + wave(x * (360.0 * 7) + phase * 2) * 0.02 + 0.55;
    // Seed 0 puts the sun at (0.15, 0.22) and seed 6 at (0.75, 0.22); sunY never passes 0.28, so
    // the sun stays above the horizon.
    const double sunX = 0.15 + 0.1 * (seed % 7), sunY = 0.22 + 0.03 * (seed % 3);
    const VImage distance = ((x - sunX) * 1.5).pow(2) + (y - sunY).pow(2);
    // The first term is a wide halo, the second a small bright disc: the larger factor makes it
    // fall off much faster.
    const VImage glow = (distance * -90.0).exp() * 0.45 + (distance * -4000.0).exp() * 0.5;
    const VImage sky = y * -0.45 + 0.78 + glow;
    const VImage isLand = y > horizon;
    const VImage ridges = wave(x * (360.0 * 13) + y * (360.0 * 5) + phase) * 0.04;
    const VImage land = (y - horizon) * 0.5 + 0.12 + ridges + 0.05 * (seed % 4);
    const VImage level = isLand.ifthenelse(land, sky);
    const VImage grain = VImage::gaussnoise(kWidth, kHeight, VImage::option()->set("sigma", 0.018)->set("mean", 0.0));
    // Levels of 0 to 1 become 0 to 255; values that grain or glow push outside are clipped by the
    // cast to UCHAR below.
    const VImage grey = (level + grain).linear(255.0, 0.0);
    // Runs from -0.06 (seed 0) to 0.10 (seed 4), then repeats; a higher value raises red and
    // lowers blue.
    const double warmth = 0.04 * (seed % 5) - 0.06;
    const VImage red = isLand.ifthenelse(grey * (0.95 + warmth), grey * (1.0 + warmth));
    const VImage green = isLand.ifthenelse(grey * 1.02, grey * 0.98);
    const VImage blue = isLand.ifthenelse(grey * (0.8 - warmth), grey * (1.12 - warmth));
    return red.bandjoin({green, blue})
        .cast(VIPS_FORMAT_UCHAR)
        .copy(VImage::option()
                  ->set("interpretation", VIPS_INTERPRETATION_sRGB)
                  // 300 pixels per inch, as a camera file prepared for print states it (libvips: per mm).
                  ->set("xres", 300 / 25.4)
                  ->set("yres", 300 / 25.4));
}

}  // namespace

// Seed 0 gives "Coast 1.jpg". An existing file is reused as it is, so a change to landscape() or
// the save options shows only once the old files are removed.
std::filesystem::path screenshotPhotograph(int seed) {
    ensureImagingStarted();
    const auto folder = std::filesystem::temp_directory_path() / "palomir-screenshot-photographs-300ppi";
    std::filesystem::create_directories(folder);
    const auto path = folder / ("Coast " + std::to_string(seed + 1) + ".jpg");
    if (!std::filesystem::exists(path)) {
        landscape(seed).jpegsave(path.c_str(), vips::VImage::option()->set("Q", 85));
    }
    return path;
}

namespace {

// Keeps the canvas sized to its scroll view, as its window does after each layout.
class FitOnResize : public QObject {
public:
    // The view is the filter's parent, so the filter is deleted with the view it points to.
    explicit FitOnResize(SheetView* view) : QObject(view), view_(view) {}
    bool eventFilter(QObject*, QEvent* event) override {
        // The event is passed on, so the scroll area still handles its own resize.
        if (event->type() == QEvent::Resize) view_->updateFrameForZoom();
        return false;
    }

private:
    SheetView* view_;
};

// Samples a power curve at 21 points from 0 to 100. A lift of 0 is a straight line; 0.25 lowers
// the midpoint from 50 to about 42.
TileProfile profile(const std::string& name, double lift) {
    TileProfile p;
    p.name = name;
    for (int i = 0; i <= 20; ++i) p.curve.push_back(100 * std::pow(i / 20.0, 1.0 + lift));
    return p;
}

}  // namespace

std::unique_ptr<QObject> sheetCanvasHost() {
    auto scroll = std::make_unique<QScrollArea>();
    // The scroll area must not stretch the canvas, whose size is set through updateFrameForZoom().
    scroll->setWidgetResizable(false);
    auto* view = new SheetView;
    scroll->setWidget(view);
    scroll->viewport()->installEventFilter(new FitOnResize(view));

    SheetDocument document;
    document.layout.showProfileLabels = true;
    document.defaultProfile = profile("Pt/Pd on Arches Platine", 0.25);
    std::vector<SizeD> sizes;
    std::vector<MarginInsets> clearances;
    for (int i = 0; i < 8; ++i) {
        PlacedImage image;
        image.id = Uuid::random();
        image.sourceURL = URL::fileURL(screenshotPhotograph(i));
        // The throw makes the run report this entry as failed instead of saving a picture with a
        // photograph missing.
        if (!view->cache()->entry(image.sourceURL.path())) throw std::runtime_error("a photograph did not decode");
        image.rotationQuarterTurns = (i == 2 || i == 5) ? 1 : 0;
        if (i == 6) {
            TileProfile proofed = profile("Cyanotype, proofed", 0.6);
            proofed.ramps =
                SoftProofRamps{{{18, 4, -22}, {62, -2, -18}, {94, 0, 3}}, {{18, 0, 0}, {62, 0, 0}, {94, 0, 0}}};
            image.profile = proofed;
        }
        // A quarter turn swaps the sides, so images 2 and 5 are arranged as 4000 by 6000. sizes,
        // clearances and document.images grow together and share one index.
        sizes.push_back(image.rotationQuarterTurns % 2 ? SizeD{kHeight, kWidth} : SizeD{kWidth, kHeight});
        clearances.push_back(image.clearanceInsets(document.layout, 0));
        document.images.push_back(image);
    }
    // The grid needs the size and clearance of every image, so frames are assigned only after the
    // loop, and before the view receives the document.
    const std::vector<RectD> frames = gridArrange(sizes, &clearances, document.layout.imageableBounds, 12);
    for (std::size_t i = 0; i < frames.size(); ++i) document.images[i].frame = frames[i];
    view->setDocument(document);
    view->setPreviewMode(SheetPreviewMode::correctedNegative);
    view->setPrintConditionsLabel("Epson P900 \u00b7 2880 dpi");
    view->setShowRulerGuides(true);
    // The id comes from the document set above, so the selection has to follow setDocument().
    view->selectImage(document.images[3].id);
    return hostView(std::move(scroll), QStringLiteral("Sheet canvas"));
}

}  // namespace palomir
