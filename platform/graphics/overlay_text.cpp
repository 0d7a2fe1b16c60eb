#include "platform/graphics/overlay_text.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <vips/vips8>

#include "platform/foundation/numbers.h"
#include "platform/foundation/unicode_text.h"
#include "platform/graphics/image.h"

namespace palomir {

namespace {

// Small text is drawn at up to four times its size (a 4 × 4 supersampling when it is put on
// the page); larger text at no less than this many pixels, and never below its own size.
constexpr double kFineSize = 256;
constexpr double kMaxOversampling = 4;

double renderScale(double fontSize) { return std::clamp(kFineSize / fontSize, 1.0, kMaxOversampling); }

// A Pango font description: the system's sans-serif family, the weight, the size in pixels
// (points at 72 dpi), written without the locale.
std::string fontDescription(double pixels, FontWeight weight) {
    return std::string(weight == FontWeight::thin ? "Sans Thin " : "Sans ") + formatFixed(pixels, 3);
}

struct GFree {
    void operator()(gchar* p) const { g_free(p); }
};
using GText = std::unique_ptr<gchar, GFree>;

// A font map of our own, with libvips' resolution (72 dpi), so a layout here matches the one
// its text operation draws. Pango objects are not thread-safe: the lock guards them.
struct Layouts {
    std::mutex lock;
    PangoFontMap* fontMap = nullptr;
    PangoContext* context = nullptr;

    Layouts() {
        fontMap = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 72);
        context = pango_font_map_create_context(fontMap);
    }
};

Layouts& layouts() {
    static Layouts* shared = new Layouts;  // never destroyed: text may be drawn during exit
    return *shared;
}

// The layout's logical rectangle in pixels, y down from the layout's top-left corner.
struct Logical {
    double x = 0, y = 0, width = 0, height = 0;
};

Logical logicalExtents(const gchar* text, double pixels, FontWeight weight) {
    Layouts& shared = layouts();
    std::lock_guard guard(shared.lock);
    PangoLayout* layout = pango_layout_new(shared.context);
    PangoFontDescription* font = pango_font_description_from_string(fontDescription(pixels, weight).c_str());
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, text, -1);
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    pango_font_description_free(font);
    g_object_unref(layout);
    constexpr double unit = PANGO_SCALE;
    return {logical.x / unit, logical.y / unit, logical.width / unit, logical.height / unit};
}

bool drawable(std::string_view text, double fontSize) {
    return !text.empty() && std::isfinite(fontSize) && fontSize > 0;
}

}  // namespace

SizeD measureOverlayText(std::string_view text, double fontSize, FontWeight weight) {
    if (!drawable(text, fontSize)) return {};
    const double scale = renderScale(fontSize);
    const Logical logical = logicalExtents(repairedUtf8(text).c_str(), fontSize * scale, weight);
    return {logical.width / scale, logical.height / scale};
}

std::optional<TextRaster> rasterizeText(std::string_view text, double fontSize, FontWeight weight) {
    if (!drawable(text, fontSize)) return std::nullopt;
    ensureImagingStarted();
    const double scale = renderScale(fontSize);
    const double size = fontSize * scale;
    // Pango wants valid UTF-8 (broken sequences become U+FFFD, as when measuring), and
    // libvips reads its text as markup.
    const std::string valid = repairedUtf8(text);
    const Logical logical = logicalExtents(valid.c_str(), size, weight);
    const GText markup(g_markup_escape_text(valid.c_str(), -1));
    VipsImage* drawn = nullptr;
    if (vips_text(&drawn, markup.get(), "font", fontDescription(size, weight).c_str(), "dpi", 72, nullptr) != 0) {
        vips_error_clear();  // blank text has no ink to draw
        return std::nullopt;
    }
    const vips::VImage image(drawn);
    if (image.bands() != 1 || image.format() != VIPS_FORMAT_UCHAR) return std::nullopt;
    std::size_t bytes = 0;
    std::unique_ptr<void, decltype(&g_free)> pixels(nullptr, g_free);
    try {
        pixels.reset(image.write_to_memory(&bytes));
    } catch (const vips::VError&) {
        return std::nullopt;
    }
    TextRaster raster;
    raster.width = image.width();
    raster.height = image.height();
    if (!pixels || bytes != static_cast<std::size_t>(raster.width) * raster.height) return std::nullopt;
    const auto* first = static_cast<const std::uint8_t*>(pixels.get());
    raster.coverage.assign(first, first + bytes);
    // The raster's top-left corner is the ink box's, at (xoffset, yoffset) in the layout.
    raster.toBox = {1 / scale,
                    0,
                    0,
                    -1 / scale,
                    (image.xoffset() - logical.x) / scale,
                    (logical.y + logical.height - image.yoffset()) / scale};
    return raster;
}

}  // namespace palomir
