#pragma once

#include <QWidget>
#include <string>
#include <vector>

class QButtonGroup;
class QHBoxLayout;
class QPushButton;

namespace palomir {

// A row of segments of which at most one is selected (-1: none). Labels and the enabled
// state of each segment may change at run time. selectionChanged is emitted only when the
// user picks a segment.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    explicit SegmentedControl(const std::vector<std::string>& labels = {}, QWidget* parent = nullptr);

    int segmentCount() const;
    void setSegmentCount(int count);
    std::string label(int segment) const;
    void setLabel(const std::string& label, int segment);

    int selectedSegment() const;
    // -1, or an index outside the segments, selects none.
    void setSelectedSegment(int segment);

    bool isSegmentEnabled(int segment) const;
    void setSegmentEnabled(bool enabled, int segment);

    // The segment's button, for tests that click it.
    QPushButton* button(int segment) const;

signals:
    void selectionChanged(int segment);

private:
    QHBoxLayout* layout_;
    QButtonGroup* group_;
    std::vector<QPushButton*> buttons_;
};

}  // namespace palomir
