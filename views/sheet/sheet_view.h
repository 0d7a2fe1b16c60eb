#pragma once

// The interactive canvas of one print sheet: the paper, its printable area and the placed
// images (tiles), with selection, moves and resizes, edits that each make one undo step,
// file drops, tile previews, rulers and the eyedropper. Its geometry is the sheet's: view
// points with y upward. Qt's top-down coordinates are met only where events arrive and
// where painting starts.

// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt
// header defines it as a keyword.
#include "imaging/digital_negative_renderer.h"
#include "imaging/gradient_map.h"
#include "imaging/pixel_samplers.h"
#include "imaging/source_image_cache.h"

#include <QFont>
#include <QImage>
#include <QMetaObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/url.h"
#include "platform/foundation/uuid.h"
#include "platform/graphics/double_geometry.h"
#include "platform/ui/responder_chain.h"
#include "sheet/sheet_document.h"

class QKeyEvent;
class QMenu;
class QMimeData;
class QAbstractScrollArea;
class QPainter;

namespace palomir {

class EyedropperBadgeView;
class RecentDocuments;
class UndoManager;
class SheetView;

enum class SheetPreviewMode { original = 0, negative = 1, correctedNegative = 2, finalSoftProof = 3 };
enum class SheetZoomMode { fit = 0, printSize = 1, actualPixels = 2 };
enum class SheetUnits { imperial = 0, metric = 1 };

// What the canvas tells the window that shows it. The window returns nothing.
class SheetViewDelegate {
public:
    virtual ~SheetViewDelegate() = default;
    // The image list changed (adding, deleting, undo, the end of a drag …).
    virtual void sheetViewDocumentDidChange(SheetView& view) = 0;
    // Frames changed in place (nudges, centring, drag steps).
    virtual void sheetViewImagesDidMove(SheetView& view) = 0;
    virtual void sheetViewSelectionDidChange(SheetView& view) = 0;
    virtual void sheetViewDidReportPlacement(SheetView& view, const std::string& note) = 0;
    // Newly added files were decoded; their URLs in the order they were added.
    virtual void sheetViewDidAddImagesFrom(SheetView& view, const std::vector<URL>& urls) = 0;
};

// A screen's width in device-independent pixels, its physical width in millimetres and its
// pixel ratio.
struct ScreenMetrics {
    double width = 0;
    double physicalWidthMM = 0;
    double ratio = 1;
};

// A finished tile picture and the size it stands for (the source's pixel size, turned).
struct PreviewPicture {
    QImage pixels;
    QSizeF size;
};

// The guide grid in sheet points: lines one step in from the paper's left and bottom edges.
struct GuideGridLines {
    std::vector<LineSegment> minor;
    std::vector<LineSegment> major;
};
GuideGridLines guideGridLines(SizeD paperSize, SheetUnits units);

struct RulerTick {
    double position = 0;  // view x (top ruler) or view y (left ruler)
    double length = 0;
};
struct RulerLabel {
    std::string text;
    PointD origin;  // lower-left of the text, view points
};
struct RulerMarks {
    RectD leftStrip;
    RectD topStrip;
    std::vector<RulerTick> topTicks;
    std::vector<RulerTick> leftTicks;
    std::vector<RulerLabel> topLabels;
    std::vector<RulerLabel> leftLabels;
};
// The two rulers over a visible rectangle (view points, y up); none when it is 40 points
// or less either way. The top ruler counts from the paper's left edge, the left ruler from
// its top edge; ticks under the other ruler are left out.
std::optional<RulerMarks> rulerTicks(const RectD& visibleRect, const AffineD& transform, double paperHeight,
                                     SheetUnits units);

// No Q_OBJECT: moc's shared unit would meet the libvips headers after Qt's. Connections
// go to lambdas.
class SheetView final : public QWidget, public ResponderTarget {
public:
    enum class Corner { bottomLeft, bottomRight, topLeft, topRight };
    struct DragMode {
        enum Kind { none, move, resize, marquee };
        Kind kind = none;
        Corner corner = Corner::bottomLeft;  // of a resize
        friend bool operator==(const DragMode&, const DragMode&) = default;
    };
    enum class MarqueeMode { replace, add, toggle };
    struct PreviewCacheEntry {
        ImageEdits edits;
        SheetPreviewMode mode = SheetPreviewMode::original;
        std::optional<TileProfile> profile;
        int rotation = 0;
        ProcessKind kind = ProcessKind::negative;
        std::optional<std::string> colorKey;
        PreviewPicture image;
    };
    using ScreenMetricsProvider = std::function<std::optional<ScreenMetrics>(const SheetView&)>;

    static constexpr double handleSize = 9;
    static constexpr double minTileSide = 24;
    static constexpr double contentInset = 24;
    static constexpr double rulerThickness = 20;

    explicit SheetView(QWidget* parent = nullptr);
    ~SheetView() override;

    // ---- Fields
    QObject* delegate() const { return delegate_; }
    // An object that implements SheetViewDelegate; held weakly.
    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    const std::shared_ptr<SourceImageCache>& cache() const { return cache_; }
    void setCache(std::shared_ptr<SourceImageCache> cache);
    // Soft-proof pictures that replace a source's rendering, by source path; call
    // invalidatePreviews() after changing them.
    std::map<std::string, Image>& proofOverrideImages() { return proofOverrideImages_; }
    const std::map<Uuid, PreviewCacheEntry>& editedPreviewCache() const { return editedPreviewCache_; }
    bool isCoalescingRedraw() const { return isCoalescingRedraw_; }

    const SheetDocument& document() const { return document_; }
    void setDocument(SheetDocument document);
    void modifyDocument(const std::function<void(SheetDocument&)>& change);

    SheetPreviewMode previewMode() const { return previewMode_; }
    void setPreviewMode(SheetPreviewMode mode);
    bool softProofGamutCheck() const { return softProofGamutCheck_; }
    void setSoftProofGamutCheck(bool on) { softProofGamutCheck_ = on; }
    const std::optional<std::string>& printConditionsLabel() const { return printConditionsLabel_; }
    void setPrintConditionsLabel(std::optional<std::string> label);
    bool eyedropperEnabled() const { return eyedropperEnabled_; }
    void setEyedropperEnabled(bool enabled);
    const std::map<std::string, GraySampler>& graySamplers() const { return graySamplers_; }
    const std::map<std::string, RGBSampler>& rgbSamplers() const { return rgbSamplers_; }
    bool eyedropperTracking() const { return eyedropperTracking_; }
    // Made on first use and kept.
    EyedropperBadgeView* eyedropperBadge();
    SheetZoomMode zoomMode() const { return zoomMode_; }
    void setZoomMode(SheetZoomMode mode) { zoomMode_ = mode; }
    SheetUnits units() const { return units_; }
    void setUnits(SheetUnits units) { units_ = units; }
    bool showRulerGuides() const { return showRulerGuides_; }
    void setShowRulerGuides(bool on);
    bool snapToGrid() const { return snapToGrid_; }
    void setSnapToGrid(bool on) { snapToGrid_ = on; }
    bool showClippingWarning() const { return showClippingWarning_; }
    void setShowClippingWarning(bool on);
    const std::set<Uuid>& selectedIDs() const { return selectedIDs_; }
    // Stores and redraws only; setSelection reports.
    void setSelectedIDs(std::set<Uuid> ids);
    const std::optional<Uuid>& anchorID() const { return anchorID_; }
    void setAnchorID(std::optional<Uuid> id);
    DragMode dragMode() const { return dragMode_; }
    MarqueeMode marqueeMode() const { return marqueeMode_; }
    const std::optional<RectD>& marqueeRectSheet() const { return marqueeRectSheet_; }
    QWidget* alliedKeyView() const { return alliedKeyView_; }
    void setAlliedKeyView(QWidget* view);
    const std::optional<std::vector<PlacedImage>>& dragUndoImages() const { return dragUndoImages_; }
    const std::optional<Uuid>& pendingCollapseID() const { return pendingCollapseID_; }

    // Where recent files are noted; the shared list unless replaced.
    void setRecentDocuments(RecentDocuments* recent) { recentDocuments_ = recent; }
    void setScreenMetricsProvider(ScreenMetricsProvider provider) { screenMetrics_ = std::move(provider); }
    // Shows a context menu instead of running it modally (tests look at the menu).
    void setContextMenuPresenter(std::function<void(QMenu&)> presenter) {
        contextMenuPresenter_ = std::move(presenter);
    }

    // ---- Redisplay
    void setNeedsDisplay();
    // A y-up view rectangle.
    void setNeedsDisplay(const QRectF& viewRect);
    // Whole-view requests so far.
    int redisplayCount() const { return redisplayCount_; }
    // Tile pictures built (rasterised) and decoded previews turned into display pictures.
    int previewBuildCount() const { return previewBuildCount_; }
    int displayPictureRenderCount() const { return displayPictureRenderCount_; }

    // ---- Zoom and coordinates
    void updateFrameForZoom();
    double viewScale() const;
    double printSizeScale() const;
    AffineD sheetToViewTransform() const;
    RectD redrawBounds(const PlacedImage& image, const AffineD& transform) const;
    // The visible part of the canvas in y-up view points.
    RectD visibleViewRect() const;
    // y-up view point of a widget position, and back.
    PointD viewPoint(QPointF widgetPoint) const { return {widgetPoint.x(), height() - widgetPoint.y()}; }
    QPointF widgetPoint(PointD viewPoint) const { return {viewPoint.x, height() - viewPoint.y}; }
    QAbstractScrollArea* enclosingScrollView() const;

    // ---- Document and selection
    void documentDidChange();
    void invalidatePreviews();
    std::vector<PlacedImage> selectedImages() const;
    std::vector<std::size_t> selectedIndices() const;
    void setSelection(const std::set<Uuid>& ids, const std::optional<Uuid>& anchor);
    void selectImage(const std::optional<Uuid>& id);
    void toggleSelection(const Uuid& id);
    void extendSelection(const Uuid& id);
    void selectAllImages();
    static std::optional<Uuid> lastImage(const std::vector<PlacedImage>& images, const std::set<Uuid>& ids);
    bool hasKeyFocus() const;

    // ---- Edits, each one undo step
    void addImages(const std::vector<URL>& urls, bool noteRecent);
    void deleteSelection();
    void duplicateSelected();
    void rotateSelected();
    void centerSelected(bool horizontally, bool vertically);
    void autoArrange(bool registerUndo, double spacing);
    void applyPlacementSize();
    void performUndoableEdit(const std::string& name, const std::function<void()>& edit);
    void replaceImages(std::vector<PlacedImage> images, const std::string& name);
    void applyUndoSnapshot(const std::string& name, const std::vector<PlacedImage>& images,
                           const std::set<Uuid>& selection, const std::optional<Uuid>& anchor);
    void registerImagesUndo(const std::string& name, const std::vector<PlacedImage>& previousImages,
                            const std::optional<Uuid>& previousAnchor);
    // Keys forwarded from the window's image list.
    bool handleKeyDown(const QKeyEvent& event);

    // ---- Keys and menus
    bool performKeyEquivalent(const QKeyEvent& event);
    std::unique_ptr<QMenu> makeContextMenu();
    std::unique_ptr<QMenu> makeEmptyAreaMenu();
    bool respondsToAction(std::string_view action) const override;
    void performAction(std::string_view action, QObject* sender) override;
    bool validateAction(std::string_view action) const override;

    // ---- Drops and placement
    static std::vector<URL> droppedImageURLs(const QMimeData& mime);
    RectD newImageFrame(SizeD pixelSize, const std::optional<SizeD>& sourceDPI, int cascadeIndex) const;
    std::optional<std::string> placeNewImages(const std::set<Uuid>& ids);
    std::optional<std::string> packImages(const std::vector<std::size_t>& indices, const RectD& target, double spacing);
    void finishAddingImages(const SourceImageCache::Entries& loaded, const std::set<Uuid>& newIDs,
                            const std::vector<URL>& urls, bool noteRecent, bool sheetWasEmpty);

    // ---- Drawing
    void drawSheet(QPainter& painter, const RectD& dirtyRect);
    static std::map<Corner, RectD> handleRects(const RectD& rect);

    // ---- Mouse
    PointD clampedMoveDelta(const std::map<Uuid, RectD>& frames, double dx, double dy) const;
    void moveImages(const std::set<Uuid>& ids, double dx, double dy);
    std::vector<PlacedImage> movedImages(const std::vector<PlacedImage>& images, PointD delta) const;
    std::vector<PlacedImage> resizedImages(const std::vector<PlacedImage>& images, std::size_t index, Corner corner,
                                           const std::optional<SizeD>& aspect, double dx, double dy) const;
    void updateMarqueeSelection(const RectD& rect);
    void finishDrag();

    // ---- Tile previews
    PreviewPicture previewImage(const PlacedImage& image, const SourceImageCache::Entry& entry);
    std::optional<std::string> previewColorKey() const;

    // ---- Eyedropper; a y-up view point
    std::optional<std::string> eyedropperReading(QPointF viewPoint);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct DisplayPicture {
        const void* source = nullptr;  // the decoded preview it was made from
        QImage pixels;
    };

    // Attachment to a window and its scroll view.
    void watchAncestors();
    void viewWillMoveToWindow();
    void parentDidChange();
    void viewDidMoveToWindow();
    std::optional<SourceImageCache::Entry> decodedEntry(const PlacedImage& image) const;
    const QImage& displayPicture(const std::string& path, const SourceImageCache::Entry& entry);
    void dropUnusedDisplayPictures();
    void reportDocumentChanged();
    void reportImagesMoved();
    void reportSelectionChanged();
    void reportPlacement(const std::string& note);
    void reportAddedImages(const std::vector<URL>& urls);
    SheetViewDelegate* delegateObject() const;
    void registerSnapshot(const std::string& name, const std::vector<PlacedImage>& images,
                          const std::set<Uuid>& selection, const std::optional<Uuid>& anchor);
    void nudge(const QKeyEvent& event);
    RectD keepOnPaper(RectD frame) const;
    void drawTile(QPainter& painter, const PlacedImage& image, const AffineD& transform, const RectD& dirtyRect);
    void drawProfileLabel(QPainter& painter, const PlacedImage& image, const RectD& picture, double border,
                          double scale);
    void drawChartCaption(QPainter& painter, const PlacedImage& image, const RectD& picture, const RectD& margin,
                          double scale);
    void drawRegistrationMarks(QPainter& painter, const AffineD& transform);
    void drawMarquee(QPainter& painter, const RectD& rect);
    void drawGuideGrid(QPainter& painter, const AffineD& transform);
    void drawRulers(QPainter& painter, const AffineD& transform);
    void drawText(QPainter& painter, PointD origin, const QString& text);
    QFont viewFont(double size, QFont::Weight weight = QFont::Normal) const;
    bool showsMirrored(const PlacedImage& image) const;
    std::optional<PlacedImage> imageAt(PointD sheetPoint) const;

    // The fields, in the order the canvas's design gives them.
    QPointer<QObject> delegate_;
    std::shared_ptr<SourceImageCache> cache_;
    DigitalNegativeRenderer negativeRenderer_;
    QorGradientMapFilter proofFilter_;
    std::map<std::string, Image> proofOverrideImages_;
    std::map<Uuid, PreviewCacheEntry> editedPreviewCache_;
    bool isCoalescingRedraw_ = false;
    SheetDocument document_;
    SheetPreviewMode previewMode_ = SheetPreviewMode::original;
    bool softProofGamutCheck_ = false;
    std::optional<std::string> printConditionsLabel_;
    bool eyedropperEnabled_ = false;
    std::map<std::string, GraySampler> graySamplers_;
    std::map<std::string, RGBSampler> rgbSamplers_;
    bool eyedropperTracking_ = false;
    EyedropperBadgeView* eyedropperBadge_ = nullptr;
    SheetZoomMode zoomMode_ = SheetZoomMode::fit;
    SheetUnits units_ = SheetUnits::imperial;
    bool showRulerGuides_ = false;
    bool snapToGrid_ = true;
    bool showClippingWarning_ = true;
    std::vector<QMetaObject::Connection> clipBoundsObserver_;
    std::set<Uuid> selectedIDs_;
    std::optional<Uuid> anchorID_;
    DragMode dragMode_;
    PointD dragStartSheet_;
    RectD dragOriginalFrame_;
    MarqueeMode marqueeMode_ = MarqueeMode::replace;
    std::optional<RectD> marqueeRectSheet_;
    std::set<Uuid> marqueeBaseSelection_;
    std::optional<Uuid> marqueeBaseAnchor_;
    QPointer<QWidget> alliedKeyView_;
    std::optional<std::vector<PlacedImage>> dragUndoImages_;
    std::map<Uuid, RectD> dragOriginalFrames_;
    std::optional<Uuid> pendingCollapseID_;

    // Beyond the design's fields: the platform's pieces.
    std::map<std::string, DisplayPicture> displayPictures_;
    std::function<void(QMenu&)> contextMenuPresenter_;
    QPointer<QWidget> attachedWindow_;
    QPointer<QWidget> leavingWindow_;
    QPointer<UndoManager> leavingUndoManager_;
    std::vector<QPointer<QObject>> watchedAncestors_;
    QPointer<QAbstractScrollArea> scrollView_;
    int consumedShortcutKey_ = 0;
    RecentDocuments* recentDocuments_ = nullptr;
    ScreenMetricsProvider screenMetrics_;
    int redisplayCount_ = 0;
    int previewBuildCount_ = 0;
    int displayPictureRenderCount_ = 0;
};

}  // namespace palomir
