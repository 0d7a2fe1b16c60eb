// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt
// header defines it as a keyword.
#include "imaging/ordering.h"
#include "sheet/sheet_renderer.h"
#include "sheet/tone_edits.h"

#include "views/sheet/sheet_view.h"

#include "core/curves/correction_domain.h"
#include "views/qimage_conversion.h"
#include "views/sheet/sheet_view_rects.h"

namespace palomir {

namespace {

// Uses the source's pixel size, not that of the smaller preview, and swaps the sides for odd
// turns: 3000 by 2000 turned once is 2000 by 3000.
QSizeF pictureSize(const SourceImageCache::Entry& entry, int quarterTurns) {
    const SizeD size = sheet_rects::turnedSize(entry.pixelSize.width, entry.pixelSize.height, quarterTurns);
    return {size.width, size.height};
}

// Runs one stage of the picture; a stage that throws leaves the picture of the stage before.
template <class Stage>
Image tryStage(const Image& input, Stage&& stage) {
    try {
        return stage(input);
    } catch (const std::exception&) {
        return input;
    }
}

}  // namespace

// Serves as one part of the comparison in previewImage. It is empty unless an app-managed colour
// soft proof with a profile is showing, so changing a colour setting in other modes does not
// discard a cached preview.
std::optional<std::string> SheetView::previewColorKey() const {
    const SheetLayout& layout = document_.layout;
    if (previewMode_ != SheetPreviewMode::finalSoftProof || !layout.rendersInColor() ||
        layout.pixelColorMode != PixelColorMode::appManagedRGB || !layout.colorProfilePath) {
        return std::nullopt;
    }
    return *layout.colorProfilePath + "|" + std::string(rawValue(layout.colorIntent)) + "|" +
           (layout.blackPointCompensation ? "true" : "false") + "|" + (softProofGamutCheck_ ? "true" : "false");
}

// Keeps one converted picture per path and reuses it while the entry still holds the same vips
// image; a different image pointer triggers a new conversion. The returned reference points into
// displayPictures_, so it must not outlive that entry.
const QImage& SheetView::displayPicture(const std::string& path, const SourceImageCache::Entry& entry) {
    const void* source = entry.preview.vips().get_image();
    auto it = displayPictures_.find(path);
    if (it != displayPictures_.end() && it->second.source == source) return it->second.pixels;
    QImage pixels;
    try {
        pixels = toQImage(entry.preview);
    } catch (const std::exception&) {
    }
    // A failed conversion is counted and stored as a null picture too, so it is not retried for
    // the same source.
    ++displayPictureRenderCount_;
    auto& stored = displayPictures_[path];
    stored = {source, std::move(pixels)};
    return stored.pixels;
}

// Entries are kept by path, so a picture placed several times stays until the last image using it
// is gone.
void SheetView::dropUnusedDisplayPictures() {
    std::set<std::string> used;
    for (const auto& image : document_.images) used.insert(image.sourceURL.path().native());
    std::erase_if(displayPictures_, [&](const auto& item) { return !used.count(item.first); });
}

// Has to agree with the flips previewImage makes: negatives follow the layout, the original is
// flipped only for positive output, and the soft proof is never flipped.
bool SheetView::showsMirrored(const PlacedImage& image) const {
    const SheetLayout& layout = document_.layout;
    if (!layout.shouldMirror(image)) return false;
    switch (previewMode_) {
    case SheetPreviewMode::negative:
    case SheetPreviewMode::correctedNegative: return true;
    case SheetPreviewMode::original: return layout.isPositiveOutput();
    case SheetPreviewMode::finalSoftProof: return false;
    }
    return false;
}

// Builds the picture in stages: edits, then rotation, then the work of the current mode. Two
// shortcuts come first, the shared display picture and the preview cached for this image.
PreviewPicture SheetView::previewImage(const PlacedImage& image, const SourceImageCache::Entry& entry) {
    const SheetLayout& layout = document_.layout;
    const int turns = image.quarterTurns();
    const std::string path = image.sourceURL.path().native();
    const QSizeF size = pictureSize(entry, turns);
    const bool mirrorOriginal = layout.shouldMirror(image) && layout.isPositiveOutput();
    // With nothing to change, images of the same source share one display picture, and neither a
    // build nor a cache entry is needed.
    if (previewMode_ == SheetPreviewMode::original && image.edits.isIdentity() && turns == 0 && !mirrorOriginal) {
        return {displayPicture(path, entry), size};
    }

    const std::optional<TileProfile> profile = document_.effectiveProfile(image);
    const ProcessKind kind = document_.isPositiveProcess(image) ? ProcessKind::positive : ProcessKind::negative;
    const std::optional<std::string> colorKey = previewColorKey();
    if (auto it = editedPreviewCache_.find(image.id); it != editedPreviewCache_.end()) {
        const PreviewCacheEntry& cached = it->second;
        // There is one entry per image, valid only if each of these inputs is unchanged. A new
        // setting that affects the pixels must be added both here and where the entry is stored.
        // Proof override images are not compared, so replacing one calls for invalidatePreviews().
        if (cached.edits == image.edits && cached.mode == previewMode_ && cached.profile == profile &&
            cached.rotation == image.rotationQuarterTurns && cached.kind == kind && cached.colorKey == colorKey) {
            return cached.image;
        }
    }

    const Image edited = tryStage(entry.preview, [&](const Image& x) { return applyEdits(image.edits, x); });
    const Image oriented = tryStage(edited, [&](const Image& x) { return rotateQuarterTurns(x, turns); });
    Image picture = oriented;
    switch (previewMode_) {
    case SheetPreviewMode::original:
        // Flipped after the rotation, so left and right are those of the turned picture.
        if (mirrorOriginal) picture = tryStage(oriented, [](const Image& x) { return flipHorizontal(x); });
        break;
    case SheetPreviewMode::negative:
    case SheetPreviewMode::correctedNegative: {
        const bool mirrored = layout.shouldMirror(image);
        std::optional<std::vector<double>> curve;
        if (previewMode_ == SheetPreviewMode::correctedNegative && profile) {
            // A profile without a curve domain counts as negative. The curve is flipped when its
            // domain and the process differ: a positive process flips a curve with no domain, a
            // negative process uses it as stored. Without a profile no curve is passed, which
            // gives the plain negative.
            const bool storedPositive = profile->curveDomain == CorrectionDomain::positive;
            const bool flip = kind == ProcessKind::positive ? !storedPositive : storedPositive;
            curve = flip ? CorrectionCurveOrientation::flip(profile->curve) : profile->curve;
        }
        picture = tryStage(oriented, [&](const Image& x) {
            return kind == ProcessKind::positive ? negativeRenderer_.renderPositive(x, mirrored, curve)
                                                 : negativeRenderer_.renderNegative(x, mirrored, curve);
        });
        break;
    }
    case SheetPreviewMode::finalSoftProof: {
        if (auto it = proofOverrideImages_.find(path); it != proofOverrideImages_.end()) {
            // The override replaces the edited picture, so the image's edits do not apply to it;
            // only the rotation does.
            picture = tryStage(it->second, [&](const Image& x) { return rotateQuarterTurns(x, turns); });
            break;
        }
        // Without a usable ramp the edited and turned picture serves as the proof.
        if (!profile || !profile->ramps) break;
        const std::vector<CIELab> ramp = profile->ramps->proofRamp();
        if (ramp.empty()) break;
        picture = tryStage(oriented, [&](const Image& x) {
            // The filter is reused between pictures. Clearing its output first keeps an earlier
            // result from being taken for this one if apply() produces nothing.
            proofFilter_.outputImage.reset();
            proofFilter_.inputImage = x;
            std::vector<ARGB_f> colors = sortByLuminance(labRampToARGB(resampleLabRamp(ramp, 256)));
            proofFilter_.apply(colors, x);
            return proofFilter_.outputImage ? *proofFilter_.outputImage : x;
        });
        break;
    }
    }

    ++previewBuildCount_;
    QImage pixels;
    try {
        pixels = toQImage(picture);
    } catch (const std::exception&) {
    }
    // This fallback is not cached, so the next call tries the build again.
    if (pixels.isNull()) return {displayPicture(path, entry), size};
    PreviewPicture result{std::move(pixels), size};
    // Replaces the image's former entry, so switching modes back and forth builds again each time.
    editedPreviewCache_[image.id] =
        PreviewCacheEntry{image.edits, previewMode_, profile, image.rotationQuarterTurns, kind, colorKey, result};
    return result;
}

}  // namespace palomir
