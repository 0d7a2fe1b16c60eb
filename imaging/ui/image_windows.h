#pragma once

namespace palomir {

class ScreenFactory;

// ("ImageEditorScene", "ImageEditorViewController"), title "Edit Image", 720 × 640.
void registerImageWindows(ScreenFactory& factory);

}  // namespace palomir
