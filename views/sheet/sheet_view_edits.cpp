/*
 * Carries out edits on the sheet's images and records them for undo. An edit typically copies the
 * image list, selection and anchor, changes the document through modifyDocument, and registers the
 * copies through registerSnapshot if the list really differs. Undo and redo both run
 * applyUndoSnapshot, which saves the current state before it puts the stored one back. Adding
 * images has two stages: frames come first from cached or header sizes, and finishAddingImages
 * follows when the cache has loaded the files. handleKeyDown maps a few keys to the same edits.
 */
#include "views/sheet/sheet_view.h"

#include <QKeyEvent>
#include <algorithm>

#include "platform/ui/undo_manager.h"
#include "sheet/new_image_placement_preference.h"
#include "sheet/sheet_geometry.h"
#include "views/sheet/sheet_view_rects.h"

namespace palomir {

namespace {

// Zero would give the plural, but the callers return early when there is nothing to name.
std::string counted(std::size_t count, const std::string& singular, const std::string& plural) {
    return count == 1 ? singular : plural;
}

}  // namespace

// The closure owns copies of the whole list, selection and anchor, so later edits cannot alter
// what undo brings back. The QPointer turns null when the view is destroyed, which makes a
// leftover step do nothing. Without an undo manager the edit stands with no step.
void SheetView::registerSnapshot(const std::string& name, const std::vector<PlacedImage>& images,
                                 const std::set<Uuid>& selection, const std::optional<Uuid>& anchor) {
    UndoManager* manager = UndoManager::of(this);
    if (!manager) return;
    manager->registerUndo(this, [self = QPointer<SheetView>(this), name, images, selection, anchor] {
        if (self) self->applyUndoSnapshot(name, images, selection, anchor);
    });
    manager->setActionName(name);
}

void SheetView::addImages(const std::vector<URL>& urls, bool noteRecent) {
    if (urls.empty()) return;
    const bool sheetWasEmpty = document_.images.empty();
    const std::vector<PlacedImage> previousImages = document_.images;
    const std::optional<Uuid> previousAnchor = anchorID_;
    std::set<Uuid> newIDs;
    for (std::size_t i = 0; i < urls.size(); ++i) {
        const URL& url = urls[i];
        SizeD pixelSize;
        std::optional<SizeD> sourceDPI;
        // A cached entry is preferred, and the file header is the fallback. If neither is
        // available, pixelSize keeps its default and the image is still added.
        if (auto entry = cache_->lookup(url.path())) {
            pixelSize = {entry->pixelSize.width, entry->pixelSize.height};
            if (entry->sourceDPI) sourceDPI = SizeD{entry->sourceDPI->first, entry->sourceDPI->second};
        } else if (auto header = SourceImageCache::headerInfo(url.path())) {
            pixelSize = {header->pixelSize.width, header->pixelSize.height};
            if (header->sourceDPI) sourceDPI = SizeD{header->sourceDPI->first, header->sourceDPI->second};
        }
        PlacedImage image;
        image.id = Uuid::random();
        image.sourceURL = url;
        // The index within this call is the cascade step, so files added together are offset from
        // each other; the next call starts at 0 again.
        image.frame = newImageFrame(pixelSize, sourceDPI, int(i));
        image.profile = document_.defaultProfile;
        image.margins = document_.layout.defaultMargins;
        image.markStyle = document_.layout.defaultMarkStyle;
        newIDs.insert(image.id);
        modifyDocument([&](SheetDocument& d) { d.images.push_back(image); });
    }
    std::optional<std::string> note;
    // In fit mode the cascaded frames stay as they are; otherwise placeNewImages positions the new
    // images and may return a note about those without room.
    if (NewImagePlacementPreference::mode() != NewImagePlacementMode::fitToPage) note = placeNewImages(newIDs);
    setNeedsDisplay();
    reportDocumentChanged();
    if (note) reportPlacement(*note);
    // Registered before decoding ends, so undo is available at once. The saved list predates the
    // add, so undoing this step also discards what the finishing stage does to the new images.
    registerImagesUndo(counted(urls.size(), "Add Image", "Add Images"), previousImages, previousAnchor);

    std::vector<std::filesystem::path> paths;
    for (const auto& url : urls) paths.push_back(url.path());
    // The view may be gone when loading ends, hence the QPointer. The new ids go along because
    // positions in the list may have changed by then.
    cache_->preload(paths, [self = QPointer<SheetView>(this), newIDs, urls, noteRecent,
                            sheetWasEmpty](SourceImageCache::Entries loaded) {
        if (self) self->finishAddingImages(loaded, newIDs, urls, noteRecent, sheetWasEmpty);
    });
}

// Just the anchor is saved as the selection, so undo leaves at most one image selected even if
// several were selected before.
void SheetView::registerImagesUndo(const std::string& name, const std::vector<PlacedImage>& previousImages,
                                   const std::optional<Uuid>& previousAnchor) {
    std::set<Uuid> selection;
    if (previousAnchor) selection.insert(*previousAnchor);
    if (document_.images == previousImages) return;
    registerSnapshot(name, previousImages, selection, previousAnchor);
}

void SheetView::deleteSelection() {
    if (selectedIDs_.empty()) return;
    const std::string name = counted(selectedIDs_.size(), "Delete Image", "Delete Images");
    // These must be copies: the removal and setSelection below change all three members, and undo
    // needs the state before that.
    const auto images = document_.images;
    const auto selection = selectedIDs_;
    const auto anchor = anchorID_;
    modifyDocument([&](SheetDocument& d) {
        std::erase_if(d.images, [&](const PlacedImage& image) { return selection.count(image.id) > 0; });
    });
    setSelection({}, std::nullopt);
    if (document_.images != images) registerSnapshot(name, images, selection, anchor);
    reportDocumentChanged();
}

// Copies go to the end of the list under fresh ids, 12 points right and 12 down, since y grows
// upward: a frame at (50, 500) gives one at (62, 488). They become the selection with the last one
// as anchor, while undo restores the old selection.
void SheetView::duplicateSelected() {
    const std::vector<PlacedImage> source = selectedImages();
    if (source.empty()) return;
    const std::string name = counted(source.size(), "Duplicate Image", "Duplicate Images");
    const auto images = document_.images;
    const auto selection = selectedIDs_;
    const auto anchor = anchorID_;
    std::set<Uuid> copies;
    std::optional<Uuid> lastCopy;
    modifyDocument([&](SheetDocument& d) {
        for (const auto& image : source) {
            PlacedImage copy = image;
            copy.id = Uuid::random();
            copy.frame.x += 12;
            copy.frame.y -= 12;
            copies.insert(copy.id);
            lastCopy = copy.id;
            d.images.push_back(copy);
        }
    });
    setSelection(copies, lastCopy);
    if (document_.images != images) registerSnapshot(name, images, selection, anchor);
    reportDocumentChanged();
}

void SheetView::rotateSelected() {
    const std::vector<std::size_t> indices = selectedIndices();
    if (indices.empty()) return;
    const std::string name = counted(indices.size(), "Rotate Image", "Rotate Images");
    const auto images = document_.images;
    const auto selection = selectedIDs_;
    const auto anchor = anchorID_;
    const SizeD paper = document_.layout.paperSize;
    for (std::size_t index : indices) {
        modifyDocument([&](SheetDocument& d) {
            PlacedImage& image = d.images[index];
            // Adding 4 before the second remainder keeps the result in 0 to 3 even for a negative
            // count: -3 + 1 = -2, which becomes 2.
            image.rotationQuarterTurns = (((image.rotationQuarterTurns + 1) % 4) + 4) % 4;
        });
        modifyDocument([&](SheetDocument& d) {
            // The sides swap about the centre: {10, 10, 100, 50} has its centre at (60, 35) and
            // becomes {35, -15, 50, 100}.
            RectD& f = d.images[index].frame;
            const double midX = f.x + f.width / 2, midY = f.y + f.height / 2;
            RectD turned{midX - f.height / 2, midY - f.width / 2, f.height, f.width};
            // A tile may hang over an edge as long as minTileSide of it stays on the paper.
            // std::clamp needs a lower bound that is not above the upper one, which holds while
            // the paper side plus the tile side is at least twice minTileSide.
            turned.x = std::clamp(turned.x, minTileSide - turned.width, paper.width - minTileSide);
            turned.y = std::clamp(turned.y, minTileSide - turned.height, paper.height - minTileSide);
            f = turned;
        });
    }
    if (document_.images != images) registerSnapshot(name, images, selection, anchor);
    setNeedsDisplay();
    reportImagesMoved();
    reportDocumentChanged();
}

// Each image is centred by itself, so several selected images end up on the same centre line. The
// axes are independent, and the move is reported even if no frame changed.
void SheetView::centerSelected(bool horizontally, bool vertically) {
    const std::vector<std::size_t> indices = selectedIndices();
    if (indices.empty()) return;
    const std::string name = counted(indices.size(), "Center Image", "Center Images");
    const auto images = document_.images;
    const auto selection = selectedIDs_;
    const auto anchor = anchorID_;
    const RectD printable = document_.layout.imageableBounds;
    for (std::size_t index : indices) {
        modifyDocument([&](SheetDocument& d) {
            RectD& f = d.images[index].frame;
            if (horizontally) f.x = printable.x + printable.width / 2 - f.width / 2;
            if (vertically) f.y = printable.y + printable.height / 2 - f.height / 2;
        });
    }
    if (document_.images != images) registerSnapshot(name, images, selection, anchor);
    setNeedsDisplay();
    reportImagesMoved();
}

// With registerUndo false the arrangement gets no step of its own. Fit mode puts the images into
// the cells of a grid and may resize them; otherwise the whole list is packed.
void SheetView::autoArrange(bool registerUndo, double spacing) {
    std::optional<std::vector<PlacedImage>> before;
    if (registerUndo) before = document_.images;
    std::optional<std::string> note;
    const SheetLayout& layout = document_.layout;
    if (NewImagePlacementPreference::mode() != NewImagePlacementMode::fitToPage) {
        std::vector<std::size_t> all(document_.images.size());
        for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
        note = packImages(all, layout.imageableBounds, spacing);
    } else {
        // Inches become points, so a border of 0.25 gives 18; zero and negative borders count as
        // none.
        const double border = layout.borderInches > 0 ? 72 * layout.borderInches : 0;
        std::vector<SizeD> sizes;
        std::vector<MarginInsets> clearances;
        for (const auto& image : document_.images) {
            // An image that is not decoded still adds an entry with the default size, since sizes
            // and clearances must line up with the image list by index.
            SizeD size;
            if (auto entry = decodedEntry(image)) {
                size = sheet_rects::turnedSize(entry->pixelSize.width, entry->pixelSize.height, image.quarterTurns());
            }
            sizes.push_back(size);
            clearances.push_back(image.clearanceInsets(layout, border));
        }
        const std::vector<RectD> frames = gridArrange(sizes, &clearances, layout.imageableBounds, spacing);
        for (std::size_t i = 0; i < frames.size() && i < document_.images.size(); ++i) {
            modifyDocument([&](SheetDocument& d) { d.images[i].frame = frames[i]; });
        }
    }
    setNeedsDisplay();
    reportDocumentChanged();
    if (note) reportPlacement(*note);
    if (before && document_.images != *before) registerSnapshot("Auto-Arrange", *before, selectedIDs_, anchorID_);
}

// Resizes the decoded images to their placement size, then packs the whole list in the same undo
// step. Images without a usable size keep their frame size but are packed too. Fit mode returns at
// once.
void SheetView::applyPlacementSize() {
    if (NewImagePlacementPreference::mode() == NewImagePlacementMode::fitToPage || document_.images.empty()) return;
    const auto before = document_.images;
    for (std::size_t i = 0; i < document_.images.size(); ++i) {
        const PlacedImage& image = document_.images[i];
        const auto entry = decodedEntry(image);
        if (!entry || !(entry->pixelSize.width > 0) || !(entry->pixelSize.height > 0)) continue;
        std::optional<SizeD> dpi;
        if (entry->sourceDPI) dpi = SizeD{entry->sourceDPI->first, entry->sourceDPI->second};
        const auto size =
            NewImagePlacementPreference::placementSize({entry->pixelSize.width, entry->pixelSize.height}, dpi);
        if (!size) continue;
        // The placement size is worked out from unturned pixels, so it is turned to match the
        // image before it becomes the frame size. The minimum applies to each side separately.
        SizeD turned = sheet_rects::turnedSize(size->width, size->height, image.quarterTurns());
        modifyDocument([&](SheetDocument& d) {
            d.images[i].frame.width = std::max(minTileSide, turned.width);
            d.images[i].frame.height = std::max(minTileSide, turned.height);
        });
    }
    std::vector<std::size_t> all(document_.images.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    const auto note = packImages(all, document_.layout.imageableBounds, 12);
    setNeedsDisplay();
    reportDocumentChanged();
    if (note) reportPlacement(*note);
    if (document_.images != before) registerSnapshot("Apply Placement Size", before, selectedIDs_, anchorID_);
}

// The edit must do its work before it returns, because the comparison follows at once. No redraw
// or report is made here.
void SheetView::performUndoableEdit(const std::string& name, const std::function<void()>& edit) {
    const auto images = document_.images;
    const auto selection = selectedIDs_;
    const auto anchor = anchorID_;
    edit();
    if (document_.images != images) registerSnapshot(name, images, selection, anchor);
}

void SheetView::replaceImages(std::vector<PlacedImage> images, const std::string& name) {
    const auto before = document_.images;
    const auto selection = selectedIDs_;
    const auto anchor = anchorID_;
    modifyDocument([&](SheetDocument& d) { d.images = std::move(images); });
    if (document_.images != before) registerSnapshot(name, before, selection, anchor);
}

void SheetView::applyUndoSnapshot(const std::string& name, const std::vector<PlacedImage>& images,
                                  const std::set<Uuid>& selection, const std::optional<Uuid>& anchor) {
    // The inverse goes in first: while undoing it becomes the redo step, while redoing the
    // next undo step, so both alternate under the edit's name.
    registerSnapshot(name, document_.images, selectedIDs_, anchorID_);
    modifyDocument([&](SheetDocument& d) { d.images = images; });
    // Ids that the restored list does not contain are dropped, so the selection and anchor cannot
    // name an image that is gone.
    std::set<Uuid> existing;
    for (const auto& image : document_.images) existing.insert(image.id);
    std::set<Uuid> restored;
    for (const auto& id : selection) {
        if (existing.count(id)) restored.insert(id);
    }
    const std::optional<Uuid> restoredAnchor = (anchor && existing.count(*anchor)) ? anchor : std::nullopt;
    setSelection(restored, restoredAnchor);
    setNeedsDisplay();
    reportDocumentChanged();
}

// Returns true when the key was used. With nothing selected, even Escape is left to the caller.
bool SheetView::handleKeyDown(const QKeyEvent& event) {
    if (selectedIDs_.empty()) return false;
    if (event.key() == 0 || event.key() == Qt::Key_unknown) return false;
    // Shift is masked out, so Shift+Delete still deletes and Ctrl+Shift+R still rotates, while the
    // exact comparisons below refuse Ctrl+Alt+R.
    const Qt::KeyboardModifiers mods = event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (mods == Qt::NoModifier) {
        switch (event.key()) {
        case Qt::Key_Escape: setSelection({}, std::nullopt); return true;
        case Qt::Key_Backspace:
        case Qt::Key_Delete: deleteSelection(); return true;
        default: return false;
        }
    }
    if (mods == Qt::ControlModifier && event.key() == Qt::Key_R) {
        rotateSelected();
        return true;
    }
    return false;
}

}  // namespace palomir
