/*
 * Takes image files dropped on the sheet and decides the size and place of newly added images. The
 * drag handlers share one filter for usable files, and a drop passes its list to addImages.
 * finishAddingImages works from the loaded entries: it drops images that failed, sizes the rest,
 * then packs, arranges or cascades them according to the placement preference. packImages reads
 * sizes from the frames, so sizing has to come before packing. Frames are in sheet points with y
 * upward, so moving down the page means subtracting.
 */
#include "views/sheet/sheet_view.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>
#include <algorithm>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/recent_documents.h"
#include "platform/ui/qt_text.h"
#include "sheet/images_not_added.h"
#include "sheet/new_image_placement_preference.h"
#include "sheet/sheet_geometry.h"
#include "sheet/sheet_image_extensions.h"

namespace palomir {

namespace {

double borderPoints(const SheetLayout& layout) { return layout.borderInches > 0 ? layout.borderInches * 72 : 0; }

// The plural text is joined directly to the number, so it has to begin with a space.
std::string countedNote(std::size_t count, const char* one, const char* many) {
    return count == 1 ? std::string(one) : std::to_string(count) + many;
}

}  // namespace

std::vector<URL> SheetView::droppedImageURLs(const QMimeData& mime) {
    std::vector<URL> result;
    for (const QUrl& url : mime.urls()) {
        if (!url.isLocalFile()) continue;
        const QString file = url.toLocalFile();
        // Only the part after the last dot counts, in lower case, so "Dunes.JPG" is looked up as
        // "jpg". Files with other suffixes are skipped without a message, and the rest keep their
        // order.
        const std::string suffix = fromQString(QFileInfo(file).suffix().toLower());
        if (!sheetImageExtensions().count(suffix)) continue;
        result.push_back(URL::fileURL(pathFromQString(file)));
    }
    return result;
}

void SheetView::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData() && !droppedImageURLs(*event->mimeData()).empty()) {
        // The action is forced to copy rather than taking the proposed one, since a move could
        // lead the source of the drag to remove its files.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

// Qt asks again as the pointer moves, so the answer has to match the one given on entry.
void SheetView::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData() && !droppedImageURLs(*event->mimeData()).empty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void SheetView::dropEvent(QDropEvent* event) {
    const std::vector<URL> urls = event->mimeData() ? droppedImageURLs(*event->mimeData()) : std::vector<URL>{};
    if (urls.empty()) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    addImages(urls, true);
}

// Shifts a frame, without resizing it, until at least minTileSide of it lies on the paper in each
// direction, so it can still be grabbed. On paper 612 wide, a frame 200 wide may have x from
// minTileSide - 200 to 612 - minTileSide.
RectD SheetView::keepOnPaper(RectD frame) const {
    const SizeD paper = document_.layout.paperSize;
    frame.x = std::min(std::max(frame.x, minTileSide - frame.width), paper.width - minTileSide);
    frame.y = std::min(std::max(frame.y, minTileSide - frame.height), paper.height - minTileSide);
    return frame;
}

RectD SheetView::newImageFrame(SizeD pixelSize, const std::optional<SizeD>& sourceDPI, int cascadeIndex) const {
    const RectD printable = document_.layout.imageableBounds;
    SizeD size;
    if (auto placement = NewImagePlacementPreference::placementSize(pixelSize, sourceDPI)) {
        size = {std::max(minTileSide, placement->width), std::max(minTileSide, placement->height)};
    } else {
        // Without a preferred size the image is fitted into a square of 45% of the shorter
        // printable side. A printable area of 576 by 756 gives 259.2, so a 1000 by 500 image
        // becomes 259.2 by 129.6.
        const double side = std::max(minTileSide, 0.45 * std::min(printable.width, printable.height));
        const RectD fitted = aspectFit(pixelSize, {0, 0, side, side});
        size = {fitted.width, fitted.height};
    }
    // Each cascade step moves 24 points right and 24 down from the printable area's top left, so
    // index 2 lands 48 in.
    const double step = 24.0 * cascadeIndex;
    return keepOnPaper({printable.minX() + step, printable.maxY() - size.height - step, size.width, size.height});
}

std::optional<std::string> SheetView::placeNewImages(const std::set<Uuid>& ids) {
    std::vector<std::size_t> newIndices;
    std::vector<std::size_t> others;
    for (std::size_t i = 0; i < document_.images.size(); ++i) {
        (ids.count(document_.images[i].id) ? newIndices : others).push_back(i);
    }
    if (newIndices.empty()) return std::nullopt;
    const SheetLayout& layout = document_.layout;
    const RectD printable = layout.imageableBounds;
    RectD target = printable;
    if (!others.empty()) {
        double lowest = std::numeric_limits<double>::infinity();
        for (std::size_t i : others) {
            const PlacedImage& image = document_.images[i];
            const MarginInsets insets = image.clearanceInsets(layout, borderPoints(layout));
            // Includes the clearance below the frame. A negative inset counts as zero, so it can't
            // bring new images closer.
            lowest = std::min(lowest, image.frame.minY() - std::max(0.0, insets.bottom));
        }
        // New images go into the full-width band under everything already placed, and free space
        // beside older images isn't used. With the lowest edge at 400 and the printable bottom at
        // 18, the band is 400 - 12 - 18 = 370 high. It shrinks to zero, never below.
        target = {printable.minX(), printable.minY(), printable.width, std::max(0.0, lowest - 12 - printable.minY())};
    }
    return packImages(newIndices, target, 12);
}

// Packs the images at these indices into target at their current size and returns a note on those
// that found no place, or nothing when all fitted. The indices refer to the document's order, so
// that order has to stay unchanged until the placing loop is done.
std::optional<std::string> SheetView::packImages(const std::vector<std::size_t>& indices, const RectD& target,
                                                 double spacing) {
    if (indices.empty()) return std::nullopt;
    const SheetLayout& layout = document_.layout;
    const RectD printable = layout.imageableBounds;
    std::vector<SizeD> sizes;
    std::vector<MarginInsets> clearances;
    for (std::size_t i : indices) {
        const PlacedImage& image = document_.images[i];
        sizes.push_back({image.frame.width, image.frame.height});
        clearances.push_back(image.clearanceInsets(layout, borderPoints(layout)));
    }
    ShelfPackResult packed = shelfPack(sizes, &clearances, target, spacing);
    // The packer leaves an empty target alone; every image is then too large for it, as the
    // note for a band squeezed to nothing under the other images says.
    if (!(target.width > 0) || !(target.height > 0)) {
        // j is a position in sizes, not in the document. An image without a positive size is not
        // counted.
        for (std::size_t j = 0; j < sizes.size(); ++j) {
            if (sizes[j].width > 0 && sizes[j].height > 0) packed.tooLarge.push_back(j);
        }
    }
    std::set<Uuid> stacked;
    for (std::size_t j = 0; j < indices.size(); ++j) {
        const std::size_t index = indices[j];
        modifyDocument([&](SheetDocument& d) {
            PlacedImage& image = d.images[index];
            if (j < packed.placements.size() && packed.placements[j]) {
                image.frame = *packed.placements[j];
                return;
            }
            // The count is taken before the image is added, so the first leftover sits right in
            // the corner and the next ones at 24, 48 and so on.
            const double step = 24.0 * double(stacked.size());
            image.frame = keepOnPaper({printable.minX() + step, printable.maxY() - image.frame.height - step,
                                       image.frame.width, image.frame.height});
            stacked.insert(image.id);
        });
    }
    // Leftovers go to the end of the list, which is painted last, so they lie on top of other
    // tiles and stay visible. Their order among themselves is kept.
    if (!stacked.empty()) {
        std::vector<PlacedImage> moved;
        modifyDocument([&](SheetDocument& d) {
            for (const auto& image : d.images) {
                if (stacked.count(image.id)) moved.push_back(image);
            }
            std::erase_if(d.images, [&](const PlacedImage& image) { return stacked.count(image.id) > 0; });
        });
        modifyDocument([&](SheetDocument& d) { d.images.insert(d.images.end(), moved.begin(), moved.end()); });
    }
    const std::size_t tooLarge = packed.tooLarge.size();
    // Stacked images include the ones that are too large, so those are taken off: 3 stacked with 1
    // too large leaves 2 that merely lacked room. The comparison keeps the unsigned difference
    // from wrapping.
    const std::size_t didNotFit = stacked.size() >= tooLarge ? stacked.size() - tooLarge : 0;
    std::vector<std::string> parts;
    if (tooLarge > 0) {
        parts.push_back(countedNote(tooLarge,
                                    "1 image is larger than the printable area at its size \u2014 left at that size, "
                                    "top left",
                                    " images are larger than the printable area at their size \u2014 left at that "
                                    "size, top left"));
    }
    if (didNotFit > 0) {
        parts.push_back(countedNote(didNotFit, "1 image did not fit at its size \u2014 stacked at the top left",
                                    " images did not fit at their size \u2014 stacked at the top left"));
    }
    if (parts.empty()) return std::nullopt;
    return parts.size() == 1 ? parts[0] : parts[0] + " \u00b7 " + parts[1];
}

void SheetView::finishAddingImages(const SourceImageCache::Entries& loaded, const std::set<Uuid>& newIDs,
                                   const std::vector<URL>& urls, bool noteRecent, bool sheetWasEmpty) {
    auto entryOf = [&](const URL& url) -> const SourceImageCache::Entry* {
        // Entries are keyed by the native path string, so a lookup has to use the same form.
        auto it = loaded.find(url.path().native());
        return it == loaded.end() ? nullptr : &it->second;
    };
    modifyDocument([&](SheetDocument& d) {
        // Failed images leave before anything is placed, so they take up no room and get no place
        // in the cascade.
        std::erase_if(d.images,
                      [&](const PlacedImage& image) { return newIDs.count(image.id) && !entryOf(image.sourceURL); });
    });
    if (noteRecent && recentDocuments_) {
        for (const auto& url : urls) {
            if (entryOf(url)) recentDocuments_->noteNewRecentDocument(url.path());
        }
    }
    // Gives each new image its starting size and position. Step 0 puts them all in one corner,
    // which is enough when packing follows, and step 1 staggers them by 24 points. k advances only
    // for images that get a frame, so the cascade has no gaps.
    auto refit = [&](int cascadeStep) {
        int k = 0;
        for (std::size_t i = 0; i < document_.images.size(); ++i) {
            const PlacedImage& image = document_.images[i];
            if (!newIDs.count(image.id)) continue;
            const SourceImageCache::Entry* entry = entryOf(image.sourceURL);
            if (!entry) continue;
            std::optional<SizeD> dpi;
            if (entry->sourceDPI) dpi = SizeD{entry->sourceDPI->first, entry->sourceDPI->second};
            const RectD frame =
                newImageFrame({entry->pixelSize.width, entry->pixelSize.height}, dpi, cascadeStep * k++);
            modifyDocument([&](SheetDocument& d) { d.images[i].frame = frame; });
        }
        setNeedsDisplay();
    };
    std::optional<std::string> note;
    // Three ways to place: with a size preference, size first and then pack under the existing
    // images; on an empty sheet, arrange everything; otherwise cascade and leave the older images
    // where they are. Only the first can produce a note.
    if (NewImagePlacementPreference::mode() != NewImagePlacementMode::fitToPage) {
        refit(0);
        note = placeNewImages(newIDs);
    } else if (sheetWasEmpty) {
        autoArrange(false, 12);
    } else {
        refit(1);
    }
    // Sent once the frames are final, and also when no file could be loaded.
    reportDocumentChanged();
    if (note) reportPlacement(*note);
    if (auto last = lastImage(document_.images, newIDs)) selectImage(last);
    std::vector<URL> decoded;
    for (const auto& url : urls) {
        if (entryOf(url)) decoded.push_back(url);
    }
    if (!decoded.empty()) reportAddedImages(decoded);
    std::vector<std::filesystem::path> refused;
    for (const auto& url : urls)
        if (!entryOf(url)) refused.push_back(url.path());
    // The alert comes last, when the sheet is already placed, reported and selected. Without an
    // alert service the refused files are not announced here.
    if (!refused.empty())
        if (AlertService* alerts = AlertService::current()) alerts->runModal(imagesNotAddedAlert(refused));
}

}  // namespace palomir
