#pragma once

#include <QPushButton>
#include <functional>

namespace palomir {

// A push button that says when it is pressed and when it is released, for a comparison
// shown only while it is held. A disabled button says nothing.
class HoldToPreviewButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;

    std::function<void(bool pressed)> onPressedChange;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool reportedDown_ = false;
};

}  // namespace palomir
