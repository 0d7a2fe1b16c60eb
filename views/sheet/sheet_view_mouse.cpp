/*
 * Carries out mouse work on the sheet: selecting, marquee, moving and resizing images, and the
 * eyedropper badge while no button is held. A press picks the drag mode and stores the starting
 * point, the original frames and a copy of the image list. Each move then derives the new state
 * from those stored values, not from the previous move, and finishDrag turns the whole drag into
 * at most one undo step and clears the state. Positions are converted to sheet coordinates, where
 * y grows upwards; only the resize handles are tested in view coordinates.
 */
#include "views/sheet/sheet_view.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/undo_manager.h"
#include "sheet/sheet_geometry.h"
#include "views/eyedropper_badge_view.h"
#include "views/sheet/sheet_view_rects.h"

namespace palomir {

using namespace sheet_rects;

namespace {

// Grid steps in sheet units, one for each setting of units_. With a step of 9, 13.5 snaps to 18
// and -13.5 to -18.
constexpr double imperialSnapStep = 9;
constexpr double metricSnapStep = 7.086614173228346;

// std::round takes halves away from zero.
double snapped(double value, double step) { return std::round(value / step) * step; }

}  // namespace

// Decides what the drag will be, in this order: a resize handle, a marquee on empty sheet, then a
// change of selection followed by a move. Moves and the release rely on the state set here.
void SheetView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const auto inverse = sheetToViewTransform().inverted();
    if (!inverse) return;
    const AffineD transform = sheetToViewTransform();
    const PointD p = viewPoint(event->position());
    const PointD q = (*inverse)(p);
    const bool command = event->modifiers() & Qt::ControlModifier;
    // Ctrl wins when both keys are held.
    const bool shift = !command && (event->modifiers() & Qt::ShiftModifier);
    pendingCollapseID_.reset();

    // Handles count only for a single selection without modifiers. They are tried before imageAt,
    // so a handle wins over an image lying at the same point.
    if (selectedIDs_.size() == 1 && !command && !(event->modifiers() & Qt::ShiftModifier) && anchorID_) {
        for (const auto& image : document_.images) {
            if (image.id != *anchorID_) continue;
            for (const auto& [corner, handle] : handleRects(apply(transform, image.frame))) {
                if (!contains(handle, p)) continue;
                dragMode_ = {DragMode::resize, corner};
                dragStartSheet_ = q;
                dragOriginalFrame_ = image.frame;
                dragOriginalFrames_ = {{image.id, image.frame}};
                // The whole list is kept, as the undo step restores all images and finishDrag
                // compares against it to see whether anything changed.
                dragUndoImages_ = document_.images;
                return;
            }
        }
    }

    const auto hit = imageAt(q);
    if (!hit) {
        dragMode_ = {DragMode::marquee};
        dragOriginalFrames_.clear();
        dragUndoImages_.reset();
        marqueeMode_ = command ? MarqueeMode::toggle : shift ? MarqueeMode::add : MarqueeMode::replace;
        marqueeRectSheet_.reset();
        const bool keeps = marqueeMode_ != MarqueeMode::replace;
        // Add and toggle work from the selection as it was at the press, so it is kept apart from
        // the live one.
        marqueeBaseSelection_ = keeps ? selectedIDs_ : std::set<Uuid>{};
        marqueeBaseAnchor_ = keeps ? anchorID_ : std::nullopt;
        dragStartSheet_ = q;
        if (!command && !shift && !selectedIDs_.empty()) setSelection({}, std::nullopt);
        return;
    }

    if (command) {
        toggleSelection(hit->id);
    } else if (shift) {
        extendSelection(hit->id);
    } else if (selectedIDs_.count(hit->id)) {
        // The group has to survive the press in case it is about to be dragged. finishDrag reduces
        // it to this image if nothing moved.
        if (selectedIDs_.size() >= 2) pendingCollapseID_ = hit->id;
    } else {
        selectImage(hit->id);
    }

    // A Ctrl press may just have deselected the image, and then there is nothing to drag.
    if (selectedIDs_.count(hit->id)) {
        dragMode_ = {DragMode::move};
        dragStartSheet_ = q;
        dragOriginalFrame_ = hit->frame;
        dragOriginalFrames_.clear();
        for (const auto& image : document_.images) {
            if (selectedIDs_.count(image.id)) dragOriginalFrames_[image.id] = image.frame;
        }
        dragUndoImages_ = document_.images;
    } else {
        dragMode_ = {DragMode::none};
        dragOriginalFrames_.clear();
    }
}

void SheetView::mouseMoveEvent(QMouseEvent* event) {
    // Without the left button, a move serves only the eyedropper.
    if (!(event->buttons() & Qt::LeftButton)) {
        if (!eyedropperEnabled_) {
            event->ignore();
            return;
        }
        const PointD p = viewPoint(event->position());
        if (const auto text = eyedropperReading(QPointF(p.x, p.y))) {
            eyedropperBadge()->show(QString::fromStdString(*text), event->position());
        } else {
            eyedropperBadge()->hide();
        }
        return;
    }
    const auto inverse = sheetToViewTransform().inverted();
    if (!inverse) return;
    const PointD q = (*inverse)(viewPoint(event->position()));

    if (dragMode_.kind == DragMode::marquee) {
        if (auto* area = qobject_cast<QScrollArea*>(enclosingScrollView())) {
            const QPoint inViewport = mapTo(area->viewport(), event->position().toPoint());
            // Scrolls only once the pointer has left the visible part, so a marquee inside it
            // doesn't shift the sheet.
            if (!area->viewport()->rect().contains(inViewport)) {
                area->ensureVisible(int(event->position().x()), int(event->position().y()), 0, 0);
            }
        }
        // Works for a drag in any direction: from (200, 300) to (150, 340) gives x 150, y 300,
        // width 50 and height 40.
        const RectD marquee{std::min(dragStartSheet_.x, q.x), std::min(dragStartSheet_.y, q.y),
                            std::abs(q.x - dragStartSheet_.x), std::abs(q.y - dragStartSheet_.y)};
        marqueeRectSheet_ = marquee;
        updateMarqueeSelection(marquee);
        setNeedsDisplay();
        return;
    }
    if (dragOriginalFrames_.empty() || dragMode_.kind == DragMode::none) return;
    // Measured from the press, not from the last event, so snapping and clamping can't add up to a
    // drift.
    double dx = q.x - dragStartSheet_.x;
    double dy = q.y - dragStartSheet_.y;

    if (dragMode_.kind == DragMode::move) {
        // Only the grabbed image is snapped, and the others take the same delta. From x 100, a
        // drag of 5 with step 9 aims at 105, snaps to 108 and so becomes a delta of 8.
        PointD target{dragOriginalFrame_.x + dx, dragOriginalFrame_.y + dy};
        if (snapToGrid_) {
            const double step = units_ == SheetUnits::imperial ? imperialSnapStep : metricSnapStep;
            target = {snapped(target.x, step), snapped(target.y, step)};
        }
        dx = target.x - dragOriginalFrame_.x;
        dy = target.y - dragOriginalFrame_.y;
        // The clamp comes after the snap, so at the edge of the paper the limit counts for more
        // than the grid.
        const PointD limited = clampedMoveDelta(dragOriginalFrames_, dx, dy);
        std::set<Uuid> ids;
        for (const auto& item : dragOriginalFrames_) ids.insert(item.first);
        moveImages(ids, limited.x, limited.y);
        reportImagesMoved();
        return;
    }

    if (dragMode_.kind == DragMode::resize) {
        if (!anchorID_) return;
        std::optional<std::size_t> index;
        for (std::size_t i = 0; i < document_.images.size(); ++i) {
            if (document_.images[i].id == *anchorID_) index = i;
        }
        if (!index) return;
        // A copy, because modifyDocument replaces the list before the old bounds have done their
        // work.
        const PlacedImage before = document_.images[*index];
        // Stays empty while the picture isn't decoded, and the resize is then free of any aspect
        // ratio.
        std::optional<SizeD> aspect;
        if (auto entry = decodedEntry(before)) {
            aspect = turnedSize(entry->pixelSize.width, entry->pixelSize.height, before.quarterTurns());
        }
        const AffineD transform = sheetToViewTransform();
        const RectD oldBounds = redrawBounds(before, transform);
        isCoalescingRedraw_ = true;
        modifyDocument(
            [&](SheetDocument& d) { d.images = resizedImages(d.images, *index, dragMode_.corner, aspect, dx, dy); });
        isCoalescingRedraw_ = false;
        // The area covers the old and the new place; with the new one alone, a shrinking image
        // would leave its former edge behind.
        const RectD dirty = unite(oldBounds, redrawBounds(document_.images[*index], sheetToViewTransform()));
        if (isEmpty(dirty)) {
            setNeedsDisplay();
        } else {
            setNeedsDisplay(QRectF(dirty.x, dirty.y, dirty.width, dirty.height));
        }
        reportImagesMoved();
    }
}

void SheetView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    finishDrag();
}

void SheetView::leaveEvent(QEvent* event) {
    if (eyedropperEnabled_) eyedropperBadge()->hide();
    QWidget::leaveEvent(event);
}

// Limits a move so that at least minTileSide of each frame stays on the paper. If that is 24 and
// the paper is 612 wide, a frame at x 100 with width 100 may go from -176 to 488. The tightest
// limits of all frames apply to the one shared delta.
PointD SheetView::clampedMoveDelta(const std::map<Uuid, RectD>& frames, double dx, double dy) const {
    const SizeD paper = document_.layout.paperSize;
    // Starting from infinity, an empty map leaves the delta unchanged.
    double loX = -std::numeric_limits<double>::infinity(), hiX = std::numeric_limits<double>::infinity();
    double loY = loX, hiY = hiX;
    for (const auto& [id, f] : frames) {
        loX = std::max(loX, minTileSide - f.width - f.minX());
        hiX = std::min(hiX, paper.width - minTileSide - f.minX());
        loY = std::max(loY, minTileSide - f.height - f.minY());
        hiY = std::min(hiY, paper.height - minTileSide - f.minY());
    }
    // Frames whose limits contradict each other move freely on that axis.
    if (loX <= hiX) dx = std::clamp(dx, loX, hiX);
    // std::clamp requires a lower bound that isn't above the upper one, so the comparison has to
    // come first.
    if (loY <= hiY) dy = std::clamp(dy, loY, hiY);
    return {dx, dy};
}

// Places the dragged images at their original frames plus the delta. Calling it again with a
// larger delta therefore replaces the earlier move instead of adding to it; images outside the
// drag are left alone.
std::vector<PlacedImage> SheetView::movedImages(const std::vector<PlacedImage>& images, PointD delta) const {
    std::vector<PlacedImage> result = images;
    for (auto& image : result) {
        auto it = dragOriginalFrames_.find(image.id);
        if (it == dragOriginalFrames_.end()) continue;
        image.frame = it->second;
        image.frame.x += delta.x;
        image.frame.y += delta.y;
    }
    return result;
}

// Depends on dragOriginalFrames_ through movedImages, so it works only during a drag. The bounds
// are gathered before and after the change, and only their union is repainted.
void SheetView::moveImages(const std::set<Uuid>& ids, double dx, double dy) {
    const AffineD transform = sheetToViewTransform();
    RectD dirty;
    for (const auto& image : document_.images) {
        if (ids.count(image.id)) dirty = unite(dirty, redrawBounds(image, transform));
    }
    isCoalescingRedraw_ = true;
    modifyDocument([&](SheetDocument& d) { d.images = movedImages(d.images, {dx, dy}); });
    isCoalescingRedraw_ = false;
    for (const auto& image : document_.images) {
        if (ids.count(image.id)) dirty = unite(dirty, redrawBounds(image, transform));
    }
    if (isEmpty(dirty)) {
        setNeedsDisplay();
    } else {
        setNeedsDisplay(QRectF(dirty.x, dirty.y, dirty.width, dirty.height));
    }
}

// Builds the new frame from dragOriginalFrame_ and the total drag distance: move the two dragged
// edges, keep the minimum size, then fit the aspect ratio. The corner opposite the dragged one
// stays fixed throughout.
std::vector<PlacedImage> SheetView::resizedImages(const std::vector<PlacedImage>& images, std::size_t index,
                                                  Corner corner, const std::optional<SizeD>& aspect, double dx,
                                                  double dy) const {
    std::vector<PlacedImage> result = images;
    // An index past the end gives back the list unchanged.
    if (index >= result.size()) return result;
    const RectD o = dragOriginalFrame_;
    double minX = o.minX(), minY = o.minY(), maxX = o.maxX(), maxY = o.maxY();
    const bool movesLeft = corner == Corner::bottomLeft || corner == Corner::topLeft;
    // With y growing upwards, the top corners move maxY and the bottom ones minY.
    const bool movesTop = corner == Corner::topLeft || corner == Corner::topRight;
    const double step = units_ == SheetUnits::imperial ? imperialSnapStep : metricSnapStep;
    auto snap = [&](double v) { return snapToGrid_ ? snapped(v, step) : v; };
    if (movesLeft) {
        minX = snap(minX + dx);
    } else {
        maxX = snap(maxX + dx);
    }
    if (movesTop) {
        maxY = snap(maxY + dy);
    } else {
        minY = snap(minY + dy);
    }
    // The dragged edge gives way, not the fixed one. With minX at 100 and a minimum of 24, a right
    // edge dragged to 90 ends at 124, so the frame can't turn inside out.
    if (maxX - minX < minTileSide) {
        if (movesLeft) {
            minX = maxX - minTileSide;
        } else {
            maxX = minX + minTileSide;
        }
    }
    if (maxY - minY < minTileSide) {
        if (movesTop) {
            maxY = minY + minTileSide;
        } else {
            minY = maxY - minTileSide;
        }
    }
    RectD frame{minX, minY, maxX - minX, maxY - minY};
    if (aspect && aspect->width > 0 && aspect->height > 0) {
        // Only the size of the fit is used, since its position is centred. A 3:2 picture in a 300
        // by 300 box becomes 300 by 200 and is then set against the fixed corner.
        const RectD fitted = aspectFit(*aspect, frame);
        const double w = fitted.width, h = fitted.height;
        // Anchored at the corner opposite the dragged one.
        switch (corner) {
        case Corner::bottomLeft: frame = {maxX - w, maxY - h, w, h}; break;
        case Corner::bottomRight: frame = {minX, maxY - h, w, h}; break;
        case Corner::topLeft: frame = {maxX - w, minY, w, h}; break;
        case Corner::topRight: frame = {minX, minY, w, h}; break;
        }
    }
    result[index].frame = frame;
    return result;
}

// Starts again from the base selection on every move, so images are released when the marquee
// shrinks away from them. Working on the live selection would make toggle flip the same images at
// each move.
void SheetView::updateMarqueeSelection(const RectD& rect) {
    std::vector<Uuid> hits;
    for (const auto& image : document_.images) {
        if (intersects(image.frame, rect)) hits.push_back(image.id);
    }
    std::set<Uuid> selection;
    switch (marqueeMode_) {
    case MarqueeMode::replace: selection.insert(hits.begin(), hits.end()); break;
    case MarqueeMode::add:
        selection = marqueeBaseSelection_;
        selection.insert(hits.begin(), hits.end());
        break;
    case MarqueeMode::toggle:
        selection = marqueeBaseSelection_;
        for (const auto& id : hits) {
            // erase returns 0 for an image that wasn't selected, which is then added: base {A, B}
            // with hits {B, C} gives {A, C}.
            if (!selection.erase(id)) selection.insert(id);
        }
        break;
    }
    std::optional<Uuid> anchor;
    // The anchor from before the marquee is kept as long as it is still selected; otherwise the
    // last selected image in the list takes over.
    if (marqueeBaseAnchor_ && selection.count(*marqueeBaseAnchor_)) {
        anchor = marqueeBaseAnchor_;
    } else {
        anchor = lastImage(document_.images, selection);
    }
    setSelection(selection, anchor);
}

// The marquee has already set the selection while moving, so only its state is cleared. A move or
// resize is compared with the list from the press to decide between an undo step and a plain
// click.
void SheetView::finishDrag() {
    if (dragMode_.kind == DragMode::marquee) {
        marqueeRectSheet_.reset();
        marqueeBaseSelection_.clear();
        marqueeBaseAnchor_.reset();
        dragMode_ = {DragMode::none};
        setNeedsDisplay();
        return;
    }
    if (dragMode_.kind == DragMode::move || dragMode_.kind == DragMode::resize) {
        reportDocumentChanged();
        if (dragUndoImages_) {
            const bool unchanged = document_.images == *dragUndoImages_;
            // Nothing moved, so the press on a selected group was a click and picks out this one
            // image.
            if (pendingCollapseID_ && unchanged) selectImage(pendingCollapseID_);
            std::string name = "Resize Image";
            if (dragMode_.kind == DragMode::move) name = selectedIDs_.size() >= 2 ? "Move Images" : "Move Image";
            // Registers the list from the press, so a single undo takes back the whole drag
            // however many moves it had.
            if (!unchanged) registerSnapshot(name, *dragUndoImages_, selectedIDs_, anchorID_);
        }
    }
    // Cleared after every drag; a leftover frame map or mode would let the next move event
    // continue the finished one.
    dragUndoImages_.reset();
    dragOriginalFrames_.clear();
    pendingCollapseID_.reset();
    dragMode_ = {DragMode::none};
}

}  // namespace palomir
