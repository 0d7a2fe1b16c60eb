#pragma once

#include <QPointer>
#include <QWidget>
#include <QWindow>

class QMimeData;

namespace palomir {

class ForwardingDropOverlayView;

// How long the overlay's fade takes; the delegate sets it and animates.
struct DropAnimationContext {
    double duration = 0;
};

// The window that lays a drop overlay over itself decides what a drag means.
class DropOverlayDelegate {
public:
    virtual ~DropOverlayDelegate() = default;
    virtual Qt::DropAction dropOperation(const QMimeData& data) = 0;
    // True when at least one dropped file was taken.
    virtual bool performDrop(const QMimeData& data) = 0;
    virtual ForwardingDropOverlayView* overlay() = 0;
    virtual void setOverlayVisible(bool visible, DropAnimationContext& context) = 0;
};

// An invisible overlay over a whole window that hands every drag over the window to its
// delegate and logs each step. Clicks pass through it to the views beneath.
//
// Qt gives a drag to the widget under the pointer that accepts drops, and skips widgets
// that let the mouse through; so that the overlay sees every drag first, as a view lying
// over everything, it takes the drag events of its top-level window's QWindow.
class ForwardingDropOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit ForwardingDropOverlayView(QWidget* parent = nullptr);
    ~ForwardingDropOverlayView() override;

    DropOverlayDelegate* delegate = nullptr;  // not owned
    // Never set during a drag, so clicks always reach the views beneath.
    bool dragActive = false;

    // The steps of one drag, answered as the delegate says. A drop runs prepare, perform
    // and conclude.
    Qt::DropAction draggingEntered(const QMimeData& data);
    Qt::DropAction draggingUpdated(const QMimeData& data);
    void draggingExited();
    bool prepareForDragOperation();
    bool performDragOperation(const QMimeData& data);
    void concludeDragOperation();

    // The window whose drag events the overlay takes, once shown.
    QWindow* watchedWindow() const { return watched_; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void hideOverlay();
    QPointer<QWindow> watched_;
};

}  // namespace palomir
