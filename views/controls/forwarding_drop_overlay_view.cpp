/*
 * Takes the drag events of a top-level window before its widgets see them and turns them into
 * calls on a delegate. Showing the overlay installs it as an event filter on the window; from then
 * on eventFilter maps each Qt drag event to one of the dragging steps and writes the result back
 * into the event. Enter and move only ask which operation applies, while a drop runs prepare,
 * perform and conclude in one go. Leaving and dropping both end in hideOverlay.
 */
#include "views/controls/forwarding_drop_overlay_view.h"

#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QWindow>
#include <string>

#include "platform/foundation/system_log.h"
#include "platform/ui/qt_text.h"

namespace palomir {

namespace {

void log(const std::string& message) { SystemLog::write(LogLevel::defaultLevel, "DND", "[DND Overlay] " + message); }

// IgnoreAction is 0 and CopyAction 1, the numbers the log has always shown for none and copy.
std::string operationNumber(Qt::DropAction action) { return std::to_string(int(action)); }

// Gives the formats in the form ["text/plain", "text/uri-list"], or [] when there are none.
std::string quotedFormats(const QMimeData& data) {
    QStringList quoted;
    for (const QString& format : data.formats()) quoted << QLatin1Char('"') + format + QLatin1Char('"');
    return "[" + fromQString(quoted.join(QStringLiteral(", "))) + "]";
}

// The answer of a drag event: accepted with the operation, or refused.
void answer(QDropEvent& event, Qt::DropAction action) {
    event.setDropAction(action);
    event.setAccepted(action != Qt::IgnoreAction);
}

}  // namespace

ForwardingDropOverlayView::ForwardingDropOverlayView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    setAttribute(Qt::WA_NoSystemBackground, true);
    log("commonInit - registered for dragged types");
}

ForwardingDropOverlayView::~ForwardingDropOverlayView() {
    // The pointer is a QPointer, so it is already null if the window was destroyed first.
    if (watched_) watched_->removeEventFilter(this);
}

Qt::DropAction ForwardingDropOverlayView::draggingEntered(const QMimeData& data) {
    // Without a delegate the drag is refused.
    const Qt::DropAction op = delegate ? delegate->dropOperation(data) : Qt::IgnoreAction;
    log("draggingEntered -> op: " + operationNumber(op));
    return op;
}

Qt::DropAction ForwardingDropOverlayView::draggingUpdated(const QMimeData& data) {
    const Qt::DropAction op = delegate ? delegate->dropOperation(data) : Qt::IgnoreAction;
    log("draggingUpdated -> op: " + operationNumber(op));
    return op;
}

void ForwardingDropOverlayView::hideOverlay() {
    if (!delegate) return;
    // The delegate may have no overlay to offer, so the flag is cleared only when there is one;
    // the request to hide goes out either way.
    if (ForwardingDropOverlayView* shown = delegate->overlay()) shown->dragActive = false;
    DropAnimationContext context;
    delegate->setOverlayVisible(false, context);
}

void ForwardingDropOverlayView::draggingExited() {
    log("draggingExited");
    hideOverlay();
}

bool ForwardingDropOverlayView::prepareForDragOperation() {
    log("prepareForDragOperation -> true");
    return true;
}

bool ForwardingDropOverlayView::performDragOperation(const QMimeData& data) {
    log("performDragOperation - pasteboard types: " + quotedFormats(data));
    if (!delegate) return false;
    const bool processed = delegate->performDrop(data);
    log(std::string("performDragOperation - processedAny: ") + (processed ? "true" : "false"));
    // A drop asks for the overlay to be hidden here and again in concludeDragOperation, so the
    // delegate must put up with a repeated setOverlayVisible(false).
    hideOverlay();
    return processed;
}

void ForwardingDropOverlayView::concludeDragOperation() {
    log("concludeDragOperation");
    hideOverlay();
}

void ForwardingDropOverlayView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt delivers drags only to a window that accepts drops, so the top-level widget has to be
    // switched on as well.
    window()->setAcceptDrops(true);
    QWindow* handle = window()->windowHandle();
    // The overlay can be shown many times; the filter moves only when the native window is a
    // different one, as after the overlay is placed in another window.
    if (handle == watched_) return;
    if (watched_) watched_->removeEventFilter(this);
    watched_ = handle;
    if (watched_) watched_->installEventFilter(this);
}

bool ForwardingDropOverlayView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != watched_) return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* drag = static_cast<QDragEnterEvent*>(event);
        answer(*drag, draggingEntered(*drag->mimeData()));
        // Returning true ends the handling here, so no widget in the window receives the drag
        // event, even one that accepts drops itself.
        return true;
    }
    case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        answer(*drag, draggingUpdated(*drag->mimeData()));
        return true;
    }
    case QEvent::DragLeave: draggingExited(); return true;
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        prepareForDragOperation();
        const bool processed = performDragOperation(*drop->mimeData());
        // Qt has no separate conclusion of a drop: it follows the perform at once.
        concludeDragOperation();
        // The answer waits until the files have been handled, since only then is it known whether
        // any was taken; success is reported as a copy whatever action the source proposed.
        answer(*drop, processed ? Qt::CopyAction : Qt::IgnoreAction);
        return true;
    }
    default: return false;
    }
}

}  // namespace palomir
