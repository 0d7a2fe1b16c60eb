/*
 * Holds the sheet canvas's state: the document, the selection, the zoom, and the link to its
 * window and scroll area. Document changes pass through documentDidChange(), which trims caches
 * and selection to the images that still exist. User selection goes through setSelection(), which
 * also tells the delegate. View coordinates run upward from the bottom left, as sheet coordinates
 * do, so they are flipped wherever they meet Qt's. Moves between windows come in as events on the
 * canvas or an ancestor, and are handled in two steps, before and after the move.
 */
#include "views/sheet/sheet_view.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "platform/foundation/recent_documents.h"
#include "platform/ui/undo_manager.h"
#include "views/eyedropper_badge_view.h"
#include "views/sheet/sheet_view_rects.h"

namespace palomir {

using namespace sheet_rects;

SheetView::SheetView(QWidget* parent)
    : QWidget(parent), cache_(std::make_shared<SourceImageCache>(1600)), recentDocuments_(&RecentDocuments::shared()) {
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // Qt will not clear the background before painting, so the paint code has to cover the whole
    // area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    watchAncestors();
}

SheetView::~SheetView() {
    for (const auto& connection : clipBoundsObserver_) disconnect(connection);
}

// ---- Fields

void SheetView::setCache(std::shared_ptr<SourceImageCache> cache) {
    // Null is refused because decodedEntry() uses cache_ without a check.
    if (!cache) return;
    cache_ = std::move(cache);
    displayPictures_.clear();
    setNeedsDisplay();
}

void SheetView::setDocument(SheetDocument document) {
    document_ = std::move(document);
    documentDidChange();
}

// Runs the change on the document in place, then does the same upkeep as setDocument(). The
// reference is meant for the duration of the call.
void SheetView::modifyDocument(const std::function<void(SheetDocument&)>& change) {
    change(document_);
    documentDidChange();
}

void SheetView::setPreviewMode(SheetPreviewMode mode) {
    previewMode_ = mode;
    editedPreviewCache_.clear();
    setNeedsDisplay();
}

void SheetView::setPrintConditionsLabel(std::optional<std::string> label) {
    // An equal label, including unset again, costs no repaint.
    if (label == printConditionsLabel_) return;
    printConditionsLabel_ = std::move(label);
    setNeedsDisplay();
}

void SheetView::setEyedropperEnabled(bool enabled) {
    if (enabled == eyedropperEnabled_) return;
    eyedropperEnabled_ = enabled;
    if (!enabled) {
        // The samplers serve the eyedropper, so they are let go when it is switched off.
        graySamplers_.clear();
        rgbSamplers_.clear();
        eyedropperBadge()->hide();
    }
    // Qt's per-widget cursor covers the whole visible canvas, as the eyedropper's cursor
    // rectangle does; mouse tracking stands for the tracking area.
    setMouseTracking(enabled);
    if (enabled) {
        setCursor(eyedropperCursor());
    } else {
        unsetCursor();
    }
    eyedropperTracking_ = enabled;
}

EyedropperBadgeView* SheetView::eyedropperBadge() {
    if (!eyedropperBadge_) {
        eyedropperBadge_ = new EyedropperBadgeView(this);
        // Without an explicit hide, a child made before the canvas is first shown would appear
        // together with it.
        eyedropperBadge_->hide();
    }
    return eyedropperBadge_;
}

void SheetView::setShowRulerGuides(bool on) {
    showRulerGuides_ = on;
    setNeedsDisplay();
}

void SheetView::setShowClippingWarning(bool on) {
    showClippingWarning_ = on;
    setNeedsDisplay();
}

// Takes the ids as they are: no check against the document and no report to the delegate.
// setSelection() does both.
void SheetView::setSelectedIDs(std::set<Uuid> ids) {
    selectedIDs_ = std::move(ids);
    setNeedsDisplay();
}

void SheetView::setAnchorID(std::optional<Uuid> id) {
    anchorID_ = id;
    setNeedsDisplay();
}

void SheetView::setAlliedKeyView(QWidget* view) {
    // Detached from the old view first, otherwise its events would go on arriving here.
    if (alliedKeyView_) alliedKeyView_->removeEventFilter(this);
    alliedKeyView_ = view;
    if (view) view->installEventFilter(this);
}

// ---- Redisplay

void SheetView::setNeedsDisplay() {
    // Counts full repaints asked for through this method. The version for a rectangle, and plain
    // update() calls, leave the count alone.
    ++redisplayCount_;
    update();
}

void SheetView::setNeedsDisplay(const QRectF& viewRect) {
    // Flips from y upward to Qt's y downward. In a canvas 400 high, a rectangle at y 50 with
    // height 100 starts at 400 - 50 - 100 = 250 from the top. The extra pixel on each side covers
    // edges that fall between pixels.
    const QRectF widgetRect(viewRect.x(), height() - viewRect.y() - viewRect.height(), viewRect.width(),
                            viewRect.height());
    update(widgetRect.toAlignedRect().adjusted(-1, -1, 1, 1));
}

// ---- Window and scroll view

QAbstractScrollArea* SheetView::enclosingScrollView() const {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        auto* area = qobject_cast<QAbstractScrollArea*>(w);
        // Scroll bars are inside the area as well but not inside its viewport, so being a
        // descendant of the area is not enough.
        if (area && area->viewport()->isAncestorOf(this)) return area;
    }
    return nullptr;
}

// A change of top-level window can come from the canvas or any of its ancestors being
// re-parented, so each of them is watched.
void SheetView::watchAncestors() {
    // An ancestor may have been destroyed since; its weak pointer is then null and is skipped.
    for (const auto& object : watchedAncestors_) {
        if (object) object->removeEventFilter(this);
    }
    watchedAncestors_.clear();
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        w->installEventFilter(this);
        watchedAncestors_.emplace_back(w);
    }
}

// Qt tells the new parent only after the move; the window and undo manager being left are
// kept until then, and the canvas's steps leave that manager only when the window changed.
void SheetView::viewWillMoveToWindow() {
    // Noted while the old parent is still in place, since afterwards neither could be found from
    // the canvas.
    leavingWindow_ = window();
    leavingUndoManager_ = UndoManager::of(this);
}

void SheetView::parentDidChange() {
    // A move between parents in the same window keeps the undo steps.
    if (leavingUndoManager_ && window() != leavingWindow_) leavingUndoManager_->removeAllActions(this);
    leavingUndoManager_ = nullptr;
    leavingWindow_ = nullptr;
}

void SheetView::viewDidMoveToWindow() {
    // Show events come through here too, so an unchanged window has to end the call early.
    if (attachedWindow_ == window()) return;
    attachedWindow_ = window();
    for (const auto& connection : clipBoundsObserver_) disconnect(connection);
    clipBoundsObserver_.clear();
    if (auto* previous = scrollView_.data()) previous->viewport()->removeEventFilter(this);
    scrollView_ = enclosingScrollView();
    if (QAbstractScrollArea* area = scrollView_) {
        const QPointer<SheetView> self(this);
        auto redraw = [self] {
            if (self) self->update();
        };
        // Scrolling may just shift pixels that are already painted, so a change of either bar asks
        // for the whole canvas again.
        clipBoundsObserver_.push_back(connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, redraw));
        clipBoundsObserver_.push_back(connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, redraw));
        area->viewport()->installEventFilter(this);
    }
    updateFrameForZoom();
}

bool SheetView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt sends ShortcutOverride before the key press. The command already runs here, and
        // accepting the event makes Qt deliver the key as an ordinary press, which would act a
        // second time. The key is remembered so that the KeyPress case can swallow that press; 0
        // means none is pending.
        if (performKeyEquivalent(*key)) {
            consumedShortcutKey_ = key->key();
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (consumedShortcutKey_ != 0 && key->key() == consumedShortcutKey_) {
            consumedShortcutKey_ = 0;
            key->accept();
            return true;
        }
        break;
    }
    case QEvent::ParentAboutToChange: viewWillMoveToWindow(); break;
    case QEvent::ParentChange:
    case QEvent::Show: {
        // Finishes the move while the old window and undo manager are still noted. Then the
        // ancestor chain is read again, because it may be a new one.
        if (event->type() == QEvent::ParentChange) parentDidChange();
        const bool result = QWidget::event(event);
        watchAncestors();
        viewDidMoveToWindow();
        return result;
    }
    default: break;
    }
    return QWidget::event(event);
}

bool SheetView::eventFilter(QObject* watched, QEvent* event) {
    // Keys typed in the allied view count as the canvas's own: the same two steps as in event(),
    // with true returned to stop the event there.
    if (alliedKeyView_ && watched == alliedKeyView_.data()) {
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (performKeyEquivalent(*key)) {
                consumedShortcutKey_ = key->key();
                key->accept();
                return true;
            }
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (consumedShortcutKey_ != 0 && key->key() == consumedShortcutKey_) {
                consumedShortcutKey_ = 0;
                return true;
            }
        }
    }
    if (scrollView_ && watched == scrollView_->viewport() && event->type() == QEvent::Resize) update();
    const bool isAncestor = std::any_of(watchedAncestors_.begin(), watchedAncestors_.end(),
                                        [watched](const auto& object) { return object.data() == watched; });
    if (isAncestor) {
        if (event->type() == QEvent::ParentAboutToChange) viewWillMoveToWindow();
        if (event->type() == QEvent::ParentChange) {
            // Done at once, not in the queued call, so that the undo steps leave the old manager
            // before anything else can happen.
            parentDidChange();
            // The filter list changes here; the event itself goes on to the ancestor.
            QMetaObject::invokeMethod(
                this,
                [self = QPointer<SheetView>(this)] {
                    if (!self) return;
                    self->watchAncestors();
                    self->viewDidMoveToWindow();
                },
                Qt::QueuedConnection);
        }
    }
    // The ancestor events handled above are only observed; they still reach the ancestor.
    return QWidget::eventFilter(watched, event);
}

// ---- Zoom and coordinates

namespace {

double screenRatio(const std::optional<ScreenMetrics>& metrics, const QWidget& widget) {
    return metrics ? metrics->ratio : widget.devicePixelRatioF();
}

}  // namespace

// Gives view units per sheet unit, a sheet unit being 1/72 inch. For fit, the smaller of the two
// ratios wins so that the whole paper shows: with 306 by 792 left inside the insets, a 612 by 792
// sheet gets min(0.5, 1) = 0.5. The floor of 1 keeps the scale positive in a tiny window.
double SheetView::viewScale() const {
    const SizeD paper = document_.layout.paperSize;
    switch (zoomMode_) {
    case SheetZoomMode::fit:
        if (!(paper.width > 0) || !(paper.height > 0)) return 1;
        return std::min(std::max(1.0, width() - 2 * contentInset) / paper.width,
                        std::max(1.0, height() - 2 * contentInset) / paper.height);
    case SheetZoomMode::printSize: return printSizeScale();
    case SheetZoomMode::actualPixels: {
        const auto metrics = screenMetrics_ ? screenMetrics_(*this) : std::nullopt;
        // The value shrinks as the screen's ratio grows: 10 at ratio 1, 5 at ratio 2.
        // updateFrameForZoom() uses the same formula, and the two must agree or the canvas would
        // not match what is drawn.
        return 10 / std::max(1.0, screenRatio(metrics, *this));
    }
    }
    return 1;
}

// Pixels per inch divided by 72. A screen 2880 wide and 508 mm across has 2880 / 20 = 144 per
// inch, which gives a scale of 2. A screen that reports no physical width gives 1.
double SheetView::printSizeScale() const {
    std::optional<ScreenMetrics> metrics;
    if (screenMetrics_) {
        metrics = screenMetrics_(*this);
    } else {
        QScreen* screen = window() ? window()->screen() : nullptr;
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) metrics = ScreenMetrics{double(screen->geometry().width()), screen->physicalSize().width(), 1};
    }
    if (!metrics || !(metrics->physicalWidthMM > 0)) return 1;
    return metrics->width / (metrics->physicalWidthMM / 25.4) / 72;
}

AffineD SheetView::sheetToViewTransform() const {
    const SizeD paper = document_.layout.paperSize;
    if (!(paper.width > 0) || !(paper.height > 0) || width() <= 0 || height() <= 0) return {};
    const double s = viewScale();
    // Centres the paper. Where it is larger than the canvas the offset would turn negative, so it
    // is held at contentInset or more.
    double tx = (width() - paper.width * s) / 2;
    double ty = (height() - paper.height * s) / 2;
    if (tx <= contentInset) tx = contentInset;
    if (ty <= contentInset) ty = contentInset;
    return {s, 0, 0, s, tx, ty};
}

void SheetView::updateFrameForZoom() {
    QAbstractScrollArea* area = enclosingScrollView();
    if (!area) {
        setNeedsDisplay();
        return;
    }
    const QSize visible = area->viewport()->size();
    if (zoomMode_ == SheetZoomMode::fit) {
        // In fit mode the canvas is exactly as large as the viewport, so there is nothing to
        // scroll.
        if (size() != visible) resize(visible);
        setNeedsDisplay();
        return;
    }
    double s = 0;
    if (zoomMode_ == SheetZoomMode::printSize) {
        s = printSizeScale();
    } else {
        const auto metrics = screenMetrics_ ? screenMetrics_(*this) : std::nullopt;
        s = 10 / std::max(1.0, screenRatio(metrics, *this));
    }
    const SizeD paper = document_.layout.paperSize;
    // Rounded up so that a fraction of a pixel is not cut off, and never smaller than the
    // viewport, which leaves room to centre a small sheet.
    const int w = std::max(visible.width(), int(std::ceil(s * paper.width + 2 * contentInset)));
    const int h = std::max(visible.height(), int(std::ceil(s * paper.height + 2 * contentInset)));
    resize(w, h);
    setNeedsDisplay();
}

// The area to repaint for one image with all that may be drawn around it. At scale 1 with
// crosshair marks and profile labels, but no border or registration marks, the frame and its
// margins grow by 11 + 28 + 9 + 12 = 60 on each side.
RectD SheetView::redrawBounds(const PlacedImage& image, const AffineD& transform) const {
    const double s = viewScale();
    const SheetLayout& layout = document_.layout;
    const RectD r = apply(transform, image.frame);
    const MarginInsets& m = image.margins;
    const RectD margin{r.minX() - m.left * s, r.minY() - m.bottom * s, r.width + (m.left + m.right) * s,
                       r.height + (m.top + m.bottom) * s};
    // Joined with the frame itself, so that a negative margin cannot shrink the area below the
    // image.
    const RectD u = unite(r, margin);
    const double border = layout.borderInches > 0 ? 72 * layout.borderInches * s : 0;
    const double marks = (image.markStyle == TrimMarkStyle::crosshair ? 11 : 4) * s;
    double label = 0;
    // At small scales the allowance for labels is a fixed 20: at 0.5, 7 * 0.5 = 3.5 is under the
    // limit of 5.
    if (layout.showProfileLabels || image.chartCaption) label = 7 * s <= 5 ? 20 : 28 * s;
    const double registration = layout.showRegistrationMarks ? 27 * s : 0;
    const double g = border + marks + label + registration + 9 + 12;
    return inset(u, -g, -g);
}

RectD SheetView::visibleViewRect() const {
    QRect r = visibleRegion().boundingRect();
    // A canvas that is not on screen has an empty visible region; its whole rectangle stands in.
    if (r.isEmpty()) r = rect();
    return {double(r.x()), double(height() - r.y() - r.height()), double(r.width()), double(r.height())};
}

// ---- Document and selection

void SheetView::documentDidChange() {
    std::set<Uuid> existing;
    for (const auto& image : document_.images) existing.insert(image.id);
    // Only previews of images that are gone are dropped; the others stay.
    std::erase_if(editedPreviewCache_, [&](const auto& item) { return !existing.count(item.first); });
    dropUnusedDisplayPictures();

    std::set<Uuid> kept;
    // The merge needs both ranges sorted in the same order, which std::set guarantees.
    std::set_intersection(selectedIDs_.begin(), selectedIDs_.end(), existing.begin(), existing.end(),
                          std::inserter(kept, kept.end()));
    // Uses the plain setter, so losing a deleted image from the selection is not reported to the
    // delegate from here.
    if (kept != selectedIDs_) setSelectedIDs(kept);
    // The anchor has to be one of the selected images. Failing that, the last selected one in
    // document order takes over, or none.
    if (!(anchorID_ && kept.count(*anchorID_))) setAnchorID(lastImage(document_.images, kept));

    if (!isCoalescingRedraw_) setNeedsDisplay();
}

// Empties what was derived from the source images, but keeps the source cache itself.
void SheetView::invalidatePreviews() {
    editedPreviewCache_.clear();
    graySamplers_.clear();
    rgbSamplers_.clear();
    displayPictures_.clear();
    setNeedsDisplay();
}

// Copies, in document order whatever the order of selection; changing them does not change the
// document.
std::vector<PlacedImage> SheetView::selectedImages() const {
    std::vector<PlacedImage> result;
    for (const auto& image : document_.images) {
        if (selectedIDs_.count(image.id)) result.push_back(image);
    }
    return result;
}

// Positions hold only until images are added, removed or reordered.
std::vector<std::size_t> SheetView::selectedIndices() const {
    std::vector<std::size_t> result;
    for (std::size_t i = 0; i < document_.images.size(); ++i) {
        if (selectedIDs_.count(document_.images[i].id)) result.push_back(i);
    }
    return result;
}

// Drops ids that are not in the document and picks a valid anchor. Both are set before the single
// report, so the delegate sees them together, and nothing is reported when neither changed.
void SheetView::setSelection(const std::set<Uuid>& ids, const std::optional<Uuid>& anchor) {
    std::set<Uuid> selection;
    for (const auto& image : document_.images) {
        if (ids.count(image.id)) selection.insert(image.id);
    }
    std::optional<Uuid> newAnchor;
    if (anchor && selection.count(*anchor)) {
        newAnchor = anchor;
    } else {
        newAnchor = lastImage(document_.images, selection);
    }
    if (selection == selectedIDs_ && newAnchor == anchorID_) return;
    setSelectedIDs(std::move(selection));
    setAnchorID(newAnchor);
    reportSelectionChanged();
}

void SheetView::selectImage(const std::optional<Uuid>& id) {
    if (id) {
        setSelection({*id}, id);
    } else {
        setSelection({}, std::nullopt);
    }
}

void SheetView::toggleSelection(const Uuid& id) {
    std::set<Uuid> selection = selectedIDs_;
    std::optional<Uuid> anchor = anchorID_;
    if (selection.count(id)) {
        selection.erase(id);
        // With three images selected and the third as anchor, toggling the third clears the
        // anchor, and setSelection() then moves it to the second.
        if (anchor == id) anchor.reset();
    } else {
        selection.insert(id);
        anchor = id;
    }
    setSelection(selection, anchor);
}

// Replaces the selection with the run between anchor and id, and leaves the anchor in place. From
// an anchor at index 1, extending to 3 selects 1 to 3; extending to 0 next selects 0 and 1.
void SheetView::extendSelection(const Uuid& id) {
    const auto& images = document_.images;
    auto indexOf = [&](const Uuid& wanted) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (images[i].id == wanted) return i;
        }
        return std::nullopt;
    };
    const auto a = anchorID_ ? indexOf(*anchorID_) : std::nullopt;
    const auto b = indexOf(id);
    // Without a usable anchor there is no range, so it acts as a plain selection.
    if (!a || !b) {
        selectImage(id);
        return;
    }
    std::set<Uuid> selection;
    for (std::size_t i = std::min(*a, *b); i <= std::max(*a, *b); ++i) selection.insert(images[i].id);
    setSelection(selection, anchorID_);
}

void SheetView::selectAllImages() {
    std::set<Uuid> all;
    for (const auto& image : document_.images) all.insert(image.id);
    const std::optional<Uuid> anchor =
        document_.images.empty() ? std::nullopt : std::optional<Uuid>(document_.images.back().id);
    setSelection(all, anchor);
}

std::optional<Uuid> SheetView::lastImage(const std::vector<PlacedImage>& images, const std::set<Uuid>& ids) {
    for (auto it = images.rbegin(); it != images.rend(); ++it) {
        if (ids.count(it->id)) return it->id;
    }
    return std::nullopt;
}

bool SheetView::hasKeyFocus() const {
    // This is the widget that holds the focus within its window, so the answer can be true while
    // another window is active.
    QWidget* focus = window() ? window()->focusWidget() : nullptr;
    if (!focus) return false;
    return focus == this || (alliedKeyView_ && focus == alliedKeyView_.data());
}

std::optional<PlacedImage> SheetView::imageAt(PointD sheetPoint) const {
    // Searched from the end, so where frames overlap the image later in the list is found. Margins
    // do not count as a hit.
    for (auto it = document_.images.rbegin(); it != document_.images.rend(); ++it) {
        if (contains(it->frame, sheetPoint)) return *it;
    }
    return std::nullopt;
}

std::optional<SourceImageCache::Entry> SheetView::decodedEntry(const PlacedImage& image) const {
    // Looked up by file path, so two placements of one file share an entry.
    return cache_->lookup(image.sourceURL.path());
}

// ---- Reports

SheetViewDelegate* SheetView::delegateObject() const { return dynamic_cast<SheetViewDelegate*>(delegate_.data()); }

void SheetView::reportDocumentChanged() {
    // delegateObject() gives null when no delegate is set or it does not implement
    // SheetViewDelegate. This report and the ones below are then dropped silently.
    if (auto* d = delegateObject()) d->sheetViewDocumentDidChange(*this);
}

void SheetView::reportImagesMoved() {
    if (auto* d = delegateObject()) d->sheetViewImagesDidMove(*this);
}

void SheetView::reportSelectionChanged() {
    if (auto* d = delegateObject()) d->sheetViewSelectionDidChange(*this);
}

void SheetView::reportPlacement(const std::string& note) {
    if (auto* d = delegateObject()) d->sheetViewDidReportPlacement(*this, note);
}

void SheetView::reportAddedImages(const std::vector<URL>& urls) {
    if (auto* d = delegateObject()) d->sheetViewDidAddImagesFrom(*this, urls);
}

}  // namespace palomir
