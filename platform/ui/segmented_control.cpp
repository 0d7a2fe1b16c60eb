/*
 * Shows a row of adjoining checkable buttons of which at most one is selected. The buttons are
 * added and removed at the end only, so a button's id in the group is always its index in
 * buttons_, and the group's ids can be used as segment numbers. Methods that take a segment look
 * it up through button(), which answers null out of range.
 */
#include "platform/ui/segmented_control.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>

#include "platform/ui/qt_text.h"

namespace palomir {

SegmentedControl::SegmentedControl(const std::vector<std::string>& labels, QWidget* parent)
    : QWidget(parent), layout_(new QHBoxLayout(this)), group_(new QButtonGroup(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    group_->setExclusive(true);
    // idClicked follows clicks, not setChecked, so a selection made in code sends no
    // selectionChanged.
    connect(group_, &QButtonGroup::idClicked, this, [this](int id) { emit selectionChanged(id); });
    // The segments must exist before they are labelled, since setLabel ignores a missing one.
    setSegmentCount(static_cast<int>(labels.size()));
    for (std::size_t i = 0; i < labels.size(); ++i) setLabel(labels[i], static_cast<int>(i));
}

int SegmentedControl::segmentCount() const { return static_cast<int>(buttons_.size()); }

void SegmentedControl::setSegmentCount(int count) {
    count = std::max(0, count);
    while (segmentCount() > count) {
        QPushButton* last = buttons_.back();
        buttons_.pop_back();
        group_->removeButton(last);
        // Deleting the button also takes it out of the layout.
        delete last;
    }
    while (segmentCount() < count) {
        auto* button = new QPushButton(this);
        button->setCheckable(true);
        // Reached with the Tab key, while a click leaves the keyboard focus where it was.
        button->setFocusPolicy(Qt::TabFocus);
        // The count before push_back is the index the new button is about to get.
        group_->addButton(button, segmentCount());
        layout_->addWidget(button);
        buttons_.push_back(button);
    }
}

std::string SegmentedControl::label(int segment) const {
    QPushButton* b = button(segment);
    return b ? fromQString(b->text()) : std::string();
}

void SegmentedControl::setLabel(const std::string& label, int segment) {
    QPushButton* b = button(segment);
    if (!b) return;
    b->setText(toQString(label));
    // A segment may be narrower than the style's 80-pixel button, never than its own text.
    const QStyle* style = b->style();
    // A text 30 wide with a button margin of 6 and a frame of 2 gives 30 + 6 + 4 = 40.
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) +
                       style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b) +
                       2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, b));
}

// The group answers -1 when nothing is selected.
int SegmentedControl::selectedSegment() const { return group_->checkedId(); }

// An index outside the segments, such as -1, clears the selection.
void SegmentedControl::setSelectedSegment(int segment) {
    if (QPushButton* b = button(segment)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; none is chosen with it off for a moment.
    group_->setExclusive(false);
    for (QPushButton* b : buttons_) b->setChecked(false);
    group_->setExclusive(true);
}

bool SegmentedControl::isSegmentEnabled(int segment) const {
    QPushButton* b = button(segment);
    // A missing segment counts as disabled.
    return b && b->isEnabled();
}

void SegmentedControl::setSegmentEnabled(bool enabled, int segment) {
    if (QPushButton* b = button(segment)) b->setEnabled(enabled);
}

QPushButton* SegmentedControl::button(int segment) const {
    if (segment < 0 || segment >= segmentCount()) return nullptr;
    return buttons_[static_cast<std::size_t>(segment)];
}

}  // namespace palomir
