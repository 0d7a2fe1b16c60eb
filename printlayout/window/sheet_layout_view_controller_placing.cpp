// Bringing images onto the sheet: the add-images panel.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include "platform/foundation/file_panel_service.h"
#include "printlayout/window/sheet_layout_view_controller.h"

namespace palomir {

void SheetLayoutViewController::runAddImagesPanel() {
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    OpenPanelRequest request;
    request.title = "Add images to the sheet";
    request.allowsMultipleSelection = true;
    request.canChooseDirectories = false;
    // The panel offers fewer types than a drop accepts: no gif or bmp.
    request.allowedExtensions = {"jpg", "jpeg", "tif", "tiff", "png", "psd"};
    const std::vector<std::filesystem::path> chosen = panels->runOpenPanel(request);
    if (chosen.empty()) return;
    std::vector<URL> urls;
    for (const auto& path : chosen) urls.push_back(URL::fileURL(path));
    sheetView_->addImages(urls, true);
}

}  // namespace palomir
