// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt
// header defines it as a keyword.
#include "sheet/tone_edits.h"

#include "views/sheet/sheet_view.h"

#include <charconv>

#include "sheet/sheet_geometry.h"
#include "views/sheet/sheet_view_rects.h"

namespace palomir {

namespace {

// Fixed-point text that ignores the locale.
std::string fixed(double value, int digits) {
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, digits);
    return std::string(buffer, result.ptr);
}

}  // namespace

// Walks back from the pointer to the source pixel: view point to sheet point, to a fraction of the
// shown picture, to a fraction of the unturned source, which is what the samplers take. The result
// is nullopt off the images, in the letterbox and while the picture has no decoded entry.
std::optional<std::string> SheetView::eyedropperReading(QPointF viewPoint) {
    const auto inverse = sheetToViewTransform().inverted();
    if (!inverse) return std::nullopt;
    const PointD q = (*inverse)({viewPoint.x(), viewPoint.y()});
    const auto image = imageAt(q);
    if (!image) return std::nullopt;
    const auto entry = decodedEntry(*image);
    if (!entry) return std::nullopt;
    const int turns = image->quarterTurns();
    // pixelSize belongs to the unturned source, so the fit needs the turned size: 3000 by 2000
    // turned once is fitted as 2000 by 3000.
    const RectD picture =
        aspectFit(sheet_rects::turnedSize(entry->pixelSize.width, entry->pixelSize.height, turns), image->frame);
    if (sheet_rects::isEmpty(picture) || !sheet_rects::contains(picture, q)) return std::nullopt;
    // Sheet y grows upwards, so v is 0 at the picture's bottom edge and 1 at its top.
    double u = (q.x - picture.minX()) / picture.width;
    const double v = (q.y - picture.minY()) / picture.height;

    // The mirror comes off first, then the turns.
    const SheetLayout& layout = document_.layout;
    // The flip is undone only for these previews; in finalSoftProof, for one, u stays as it is.
    if (layout.shouldMirror(*image) &&
        (previewMode_ == SheetPreviewMode::negative || previewMode_ == SheetPreviewMode::correctedNegative ||
         (previewMode_ == SheetPreviewMode::original && layout.isPositiveOutput()))) {
        u = 1 - u;
    }
    PointD source;
    switch (turns) {
    case 0: source = {u, v}; break;
    // At the shown top-left corner u is 0 and v is 1, which gives {0, 0}, the source's
    // bottom-left.
    case 1: source = {1 - v, u}; break;
    case 2: source = {1 - u, 1 - v}; break;
    default: source = {v, 1 - u}; break;
    }

    const std::string path = image->sourceURL.path().native();
    if (layout.rendersInColor()) {
        auto it = rgbSamplers_.find(path);
        if (it == rgbSamplers_.end()) {
            // A failed make stores nothing, so this reading falls through to grey and the next one
            // tries again.
            if (auto made = RGBSampler::make(entry->preview)) it = rgbSamplers_.emplace(path, std::move(*made)).first;
        }
        if (it != rgbSamplers_.end()) {
            if (const auto rgb = it->second.value(source.x, source.y)) {
                return "RGB: " + std::to_string((*rgb)[0]) + ", " + std::to_string((*rgb)[1]) + ", " +
                       std::to_string((*rgb)[2]);
            }
        }
    }
    auto it = graySamplers_.find(path);
    if (it == graySamplers_.end()) {
        auto made = GraySampler::make(entry->preview);
        if (!made) return std::nullopt;
        it = graySamplers_.emplace(path, std::move(*made)).first;
    }
    const auto grey = it->second.value(source.x, source.y);
    if (!grey) return std::nullopt;
    // Ink is the complement of grey: a grey of 0.25 reads as 75.0%.
    std::string text = "K: " + fixed((1 - *grey) * 100, 1) + "%";
    // The edits reach only the Lab lines; K stays the ink of the unedited picture.
    const double edited = applyToGray(image->edits, *grey);
    if (const auto profile = document_.effectiveProfile(*image); profile && profile->ramps) {
        if (const auto lab = profile->ramps->proofLab(edited)) {
            text += "\nL: " + fixed(lab->L, 2) + "\na: " + fixed(lab->a, 2) + "\nb: " + fixed(lab->b, 2);
        }
    }
    return text;
}

}  // namespace palomir
