/*
 * Reports a left-button hold as one true on press and one false on release; reportedDown_ pairs
 * the two, so a release with no reported press stays silent.
 */
#include "imaging/ui/hold_to_preview_button.h"

#include <QMouseEvent>

namespace palomir {

void HoldToPreviewButton::mousePressEvent(QMouseEvent* event) {
    if (isEnabled() && event->button() == Qt::LeftButton && onPressedChange) {
        reportedDown_ = true;
        onPressedChange(true);
    }
    QPushButton::mousePressEvent(event);
}

void HoldToPreviewButton::mouseReleaseEvent(QMouseEvent* event) {
    QPushButton::mouseReleaseEvent(event);
    if (reportedDown_ && event->button() == Qt::LeftButton) {
        reportedDown_ = false;
        if (onPressedChange) onPressedChange(false);
    }
}

}  // namespace palomir
