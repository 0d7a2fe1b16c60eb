#pragma once

namespace palomir {

class ScreenFactory;

// ("ImageEditorScene", "ImageEditorViewController"), title "Edit Image", 720 × 640, and
// ("ImagePreviewScene", "ImagePreviewViewController"), title "Image Preview".
void registerImageWindows(ScreenFactory& factory);

}  // namespace palomir
