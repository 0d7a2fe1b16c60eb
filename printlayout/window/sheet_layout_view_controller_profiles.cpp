// The window's correction profiles: files handed to its RIP side, and profiles given to
// placed images.

// The canvas brings libvips, whose GLib headers must come before any Qt header.
#include "views/sheet/sheet_view.h"

#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "printlayout/window/sheet_layout_view_controller.h"

namespace palomir {

void SheetLayoutViewController::openCorrectionProfile(const std::filesystem::path& file,
                                                      const std::optional<Uuid>& imageID) {
    if (auto* plm = dynamic_cast<SheetLayoutPLMDomain*>(domain())) plm->openCorrectionProfile(file, imageID);
}

void SheetLayoutViewController::openCorrectionProfile(const std::filesystem::path& file) {
    loadViewIfNeeded();
    openCorrectionProfile(file, std::nullopt);
}

void SheetLayoutViewController::assignProfile(const std::optional<TileProfile>& profile,
                                              const std::optional<Uuid>& imageID) {
    if (!imageID || !viewLoaded_) return;
    std::set<Uuid> targets{*imageID};
    if (sheetView_->selectedIDs().count(*imageID)) targets = sheetView_->selectedIDs();
    sheetView_->performUndoableEdit(targets.size() == 1 ? "Assign Profile" : "Assign Profiles", [&] {
        sheetView_->modifyDocument([&](SheetDocument& d) {
            for (auto& image : d.images)
                if (targets.count(image.id)) image.profile = profile;
        });
    });
    // The rows show each image's profile, the status line the sheet's.
    reloadImageQueue();
    refreshStatusLine();
}

}  // namespace palomir
