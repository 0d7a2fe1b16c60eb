#pragma once

namespace palomir {

class ScreenFactory;

// The image editor (imageEditorScreen), titled "Edit Image", 720 × 640, and the image preview
// (imagePreviewScreen), titled "Image Preview".
void registerImageWindows(ScreenFactory& factory);

}  // namespace palomir
