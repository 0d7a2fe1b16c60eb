#include "imaging/image_file_loader.h"

#include "core/quad/file_loaders.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/recent_documents.h"

namespace palomir {

OpenedImageFile openImageFileWithPanel() {
    auto* panels = FilePanelService::current();
    if (!panels) return {};
    // Unlike the shared panel, this one may make folders. It still picks a file: the
    // windows want an image, and a folder is never one.
    OpenPanelRequest request;
    request.title = "Open an image file";
    request.allowedExtensions = {"jpg", "jpeg", "tif", "tiff"};
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    request.allowsMultipleSelection = false;
    request.canCreateDirectories = true;
    auto chosen = panels->runOpenPanel(request);
    if (chosen.empty() || chosen.front().empty()) return {};

    OpenedImageFile opened;
    opened.url = chosen.front();
    // A FIFO or device would keep the decoder waiting on the main thread.
    if (isRegularFile(*opened.url)) opened.image = openImage(*opened.url);
    noteLoadedFile(*opened.url);
    return opened;
}

}  // namespace palomir
