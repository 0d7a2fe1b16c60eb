#pragma once

#include <optional>
#include <string_view>

#include "platform/graphics/double_geometry.h"

namespace palomir {

enum class NewImagePlacementMode { fitToPage = 0, actualSize = 1, fixedResolution = 2 };

inline constexpr NewImagePlacementMode allNewImagePlacementModes[] = {
    NewImagePlacementMode::fitToPage, NewImagePlacementMode::actualSize, NewImagePlacementMode::fixedResolution};

std::string_view title(NewImagePlacementMode mode);

// How newly placed images are sized; process-wide, in the user settings.
struct NewImagePlacementPreference {
    static constexpr const char* modeKey = "NewImagePlacementMode";
    static constexpr const char* fixedPPIKey = "NewImagePlacementFixedPPI";
    static constexpr double defaultFixedPPI = 360;

    // Only a stored integer 0, 1 or 2 counts; anything else reads as actualSize.
    static NewImagePlacementMode mode();
    static void setMode(NewImagePlacementMode mode);
    // The stored number when above 0, else 360.
    static double fixedPPI();
    // Stores max(1, value).
    static void setFixedPPI(double value);

    // Points for an image of `pixelSize` at its own or the fixed resolution; none for
    // fit-to-page or a non-positive pixel size.
    static std::optional<SizeD> placementSize(const SizeD& pixelSize, const std::optional<SizeD>& sourceDPI);
};

}  // namespace palomir
