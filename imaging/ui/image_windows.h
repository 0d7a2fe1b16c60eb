#pragma once

// palomir_imaging_ui: the image tonal editor and the image preview; its headers that bring libvips
// have their moc output compiled in their own source, after GLib.

namespace palomir {

class ScreenFactory;

// The image editor (imageEditorScreen), titled "Edit Image", 720 × 640, and the image preview
// (imagePreviewScreen), titled "Image Preview".
void registerImageWindows(ScreenFactory& factory);

}  // namespace palomir
