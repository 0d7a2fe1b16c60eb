// Source files changed on disk decoded again, and the status line naming them.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <set>

#include "platform/foundation/unicode_text.h"
#include "platform/ui/qt_text.h"
#include "printlayout/window/sheet_layout_view_controller.h"

namespace palomir {

void SheetLayoutViewController::connectMirrorAndReloadControls() {
    // The box hands over its new state, while the button below forces a reload whether or not
    // files have changed.
    if (mirrorImagesCheckbox_)
        connect(mirrorImagesCheckbox_, &QCheckBox::clicked, this, [this](bool on) { toggleMirrorImages(on); });
    if (reloadImagesButton_)
        connect(reloadImagesButton_, &QPushButton::clicked, this, [this] { reloadSourceImages(true); });
}

// Decodes the sheet's source files again: all of them when forced, otherwise those the cache finds
// stale.
void SheetLayoutViewController::reloadSourceImages(bool force) {
    std::vector<std::filesystem::path> paths;
    std::set<std::string> seen;
    for (const PlacedImage& image : sheetView_->document().images) {
        std::filesystem::path path = image.sourceURL.path();
        // A file placed three times is decoded once; paths keep the order in which the sheet first
        // uses them.
        if (seen.insert(path.native()).second) paths.push_back(std::move(path));
    }
    if (!force) paths = cache_->staleURLs(paths);
    if (paths.empty()) return;
    // The reload may finish after the window is gone, so the callback holds a QPointer and gives
    // up when it is null.
    QPointer<SheetLayoutViewController> self(this);
    cache_->reload(paths, [self, paths](SourceImageCache::Entries entries) {
        if (!self) return;
        // Old previews are dropped before the redraw is asked for, or the canvas could paint them
        // again.
        self->sheetView_->invalidatePreviews();
        self->sheetView_->setNeedsDisplay();
        self->reloadImageQueue();
        std::vector<std::string> names;
        for (const auto& path : paths)
            if (entries.count(path.native())) names.push_back(path.filename().string());
        if (names.empty() || !self->statusLabel_) return;
        const std::string text = names.size() == 1 ? "Reloaded changed image: " + names[0]
                                                   : "Reloaded " + std::to_string(names.size()) +
                                                         " changed images: " + joinedText(names, ", ");
        self->statusLabel_->setText(toQString(text));
    });
}

}  // namespace palomir
