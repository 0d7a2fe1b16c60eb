#include "imaging/ui/image_windows.h"

#include "imaging/ui/image_editor_view_controller.h"
#include "imaging/ui/image_preview_view_controller.h"
#include "platform/ui/screen_factory.h"

namespace palomir {

void registerImageWindows(ScreenFactory& factory) {
    factory.add({"ImageEditorScene", "ImageEditorViewController", "ImageEditorViewController",
                 [] { return std::make_unique<ImageEditorViewController>(); }, "Edit Image", QSize(720, 640),
                 std::nullopt});
    factory.add({"ImagePreviewScene", "ImagePreviewViewController", "ImagePreviewViewController",
                 [] { return std::make_unique<ImagePreviewViewController>(); }, "Image Preview", QSize(760, 600),
                 std::nullopt});
}

}  // namespace palomir
