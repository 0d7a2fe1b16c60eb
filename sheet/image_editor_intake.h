#pragma once

#include <functional>
#include <optional>

#include "platform/foundation/screen_name.h"
#include "platform/graphics/image.h"
#include "sheet/sheet_document.h"

namespace palomir {

// What the image tonal editor takes from the window that opens it for a placed image.
inline constexpr ScreenName imageEditorScreen = ScreenName::byType("ImageEditorScene", "ImageEditorViewController");

class ImageEditorIntake {
public:
    virtual ~ImageEditorIntake() = default;
    // The image to preview, the edits to start from, the soft-proof ramps (none: no soft
    // proof) and the callback told of every change, live ones included. On a screen that is
    // already shown this replaces what it shows.
    virtual void prepareForOpening(Image sourcePreview, ImageEdits initialEdits, std::optional<SoftProofRamps> ramps,
                                   std::function<void(const ImageEdits&)> onChange) = 0;
    virtual void setRamps(std::optional<SoftProofRamps> ramps) = 0;
};

}  // namespace palomir
