/*
 * Registers the two imaging screens with the factory passed in. Each entry pairs a screen key with
 * a title, a content size and a lambda that builds a new controller per call, so registering
 * constructs no window by itself.
 */
#include "imaging/ui/image_windows.h"

#include "imaging/image_preview_segue_target.h"
#include "imaging/ui/image_editor_view_controller.h"
#include "imaging/ui/image_preview_view_controller.h"
#include "platform/ui/screen_factory.h"
#include "sheet/image_editor_intake.h"

namespace palomir {

void registerImageWindows(ScreenFactory& factory) {
    factory.add(imageEditorScreen, {.make = [] { return std::make_unique<ImageEditorViewController>(); },
                                    .windowTitle = "Edit Image",
                                    .contentSize = QSize(720, 640)});
    factory.add(imagePreviewScreen, {.make = [] { return std::make_unique<ImagePreviewViewController>(); },
                                     .windowTitle = "Image Preview",
                                     .contentSize = QSize(760, 600)});
}

}  // namespace palomir
