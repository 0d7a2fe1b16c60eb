/*
 * Keeps the user's choice of size for new images in the shared settings and turns it into a size
 * in points. placementSize reads the stored mode again on every call, so a change made through
 * setMode counts from the next call on. Stored values are checked as they are read, and one that
 * is missing or out of range gives way to a default.
 */
#include "sheet/new_image_placement_preference.h"

#include <algorithm>

#include "platform/foundation/json_writer.h"
#include "platform/foundation/settings.h"

namespace palomir {

std::string_view title(NewImagePlacementMode mode) {
    switch (mode) {
    case NewImagePlacementMode::fitToPage: return "Fit to page";
    case NewImagePlacementMode::actualSize: return "Actual size (100%)";
    case NewImagePlacementMode::fixedResolution: return "Fixed resolution\u2026";
    }
    return {};
}

NewImagePlacementMode NewImagePlacementPreference::mode() {
    auto value = Settings::shared().getJson(modeKey);
    if (value && (value->is_number_integer() || value->is_number_unsigned())) {
        // The cap keeps the cast to signed in range; 99 then fails the 0 to 2 test like any other
        // unknown mode.
        auto v = value->is_number_unsigned()
                     ? static_cast<std::int64_t>(std::min<std::uint64_t>(value->get<std::uint64_t>(), 99))
                     : value->get<std::int64_t>();
        if (v >= 0 && v <= 2) return static_cast<NewImagePlacementMode>(v);
    }
    return NewImagePlacementMode::actualSize;
}

void NewImagePlacementPreference::setMode(NewImagePlacementMode mode) {
    Settings::shared().setInt(modeKey, static_cast<int>(mode));
}

double NewImagePlacementPreference::fixedPPI() {
    double v = Settings::shared().getDouble(fixedPPIKey).value_or(0);
    return v > 0 ? v : defaultFixedPPI;
}

void NewImagePlacementPreference::setFixedPPI(double value) {
    // NaN is stored as 1 too, because std::max returns its first argument when the comparison is
    // false.
    Settings::shared().setDouble(fixedPPIKey, std::max(1.0, value));
}

std::optional<SizeD> NewImagePlacementPreference::placementSize(const SizeD& pixelSize,
                                                                const std::optional<SizeD>& sourceDPI) {
    // Written as negated comparisons so that NaN is turned away as well.
    if (!(pixelSize.width > 0) || !(pixelSize.height > 0)) return std::nullopt;
    double rx = defaultFixedPPI, ry = defaultFixedPPI;
    switch (mode()) {
    case NewImagePlacementMode::fitToPage: return std::nullopt;
    case NewImagePlacementMode::actualSize:
        if (sourceDPI) {
            rx = sourceDPI->width;
            ry = sourceDPI->height;
        }
        break;
    case NewImagePlacementMode::fixedResolution: rx = ry = Settings::shared().getDouble(fixedPPIKey).value_or(0); break;
    }
    if (!(rx > 0)) rx = defaultFixedPPI;
    if (!(ry > 0)) ry = defaultFixedPPI;
    // The axes are scaled apart: 3600 pixels at 360 per inch are 10 inches, or 720 points.
    return SizeD{pixelSize.width / rx * 72.0, pixelSize.height / ry * 72.0};
}

}  // namespace palomir
