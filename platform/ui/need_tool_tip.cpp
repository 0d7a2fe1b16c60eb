/*
 * Swaps a control's tooltip text at the moment Qt asks for it, through an event filter that the
 * control owns as its child and that runs before the control handles the event.
 */
#include "platform/ui/need_tool_tip.h"

#include <QEvent>
#include <QWidget>
#include <utility>

namespace palomir {

namespace {

class NeedToolTipFilter : public QObject {
public:
    // The control's own tooltip is captured once here, so it must be set before setNeedToolTip is
    // called.
    NeedToolTipFilter(QWidget* control, std::function<QString()> need)
        : QObject(control), control_(control), need_(std::move(need)), otherTip_(control->toolTip()) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_ && event->type() == QEvent::ToolTip) {
            const QString need = need_();
            control_->setToolTip(need.isEmpty() ? otherTip_ : need);
        }
        return false;  // the tooltip itself is shown as usual
    }

private:
    QWidget* control_;
    std::function<QString()> need_;
    QString otherTip_;
};

}  // namespace

void setNeedToolTip(QWidget* control, std::function<QString()> need) {
    if (!control || !need) return;
    control->installEventFilter(new NeedToolTipFilter(control, std::move(need)));
}

}  // namespace palomir
