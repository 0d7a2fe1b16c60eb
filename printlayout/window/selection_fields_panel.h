#pragma once

// The print layout's selection fields: the size, scale, resolution and position of the
// selection, the correction domain of its profiles, and its margins and trim marks. A typed
// or chosen value is one undo step over the selection; with nothing selected, the sheet's
// defaults change instead, without a step.

#include <QObject>
#include <optional>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QWidget;

namespace palomir {

class PrintLayoutPanelHost;
class SegmentedControl;

class SelectionFieldsPanel : public QObject {
public:
    // A source without a resolution of its own is taken at this many pixels per inch.
    static constexpr double assumedSourcePPI = 360;

    // The "Selection" and "Margins and marks" boxes, children of `parent`.
    SelectionFieldsPanel(PrintLayoutPanelHost& window, QWidget* parent);
    QGroupBox* selectionBox() const { return selectionBox_; }
    QGroupBox* marginsBox() const { return marginsBox_; }

    void refreshSelectionFields();
    void refreshCorrectionDomainDisplay();
    // The margin fields and the mark control from the selection, or the sheet's defaults.
    void refreshMarginAndMarkFields();
    // One margin edge over the selection: one number with three significant digits, or empty
    // with the placeholder "Multiple".
    void showMarginValues(const std::vector<double>& values, QLineEdit* field);

    void positionFieldChanged(QLineEdit* field);
    void marginFieldChanged(QLineEdit* field);
    void equalMarginsChanged(bool on);
    void markStyleChanged(int segment);
    void didChangeCorrectionDomain(int segment);

    QLineEdit* widthField() const { return widthField_; }
    QLineEdit* heightField() const { return heightField_; }
    QLineEdit* scaleField() const { return scaleField_; }
    QLineEdit* ppiField() const { return ppiField_; }
    QLineEdit* topField() const { return topField_; }
    QLineEdit* rightField() const { return rightField_; }
    QLineEdit* leftField() const { return leftField_; }
    QLineEdit* bottomField() const { return bottomField_; }
    SegmentedControl* correctionDomainControl() const { return correctionDomainControl_; }
    QLabel* correctionDomainLabel() const { return correctionDomainLabel_; }
    QLineEdit* marginTopField() const { return marginTopField_; }
    QLineEdit* marginLeftField() const { return marginLeftField_; }
    QLineEdit* marginBottomField() const { return marginBottomField_; }
    QLineEdit* marginRightField() const { return marginRightField_; }
    QCheckBox* equalMarginsCheckbox() const { return equalMarginsCheckbox_; }
    SegmentedControl* markStyleControl() const { return markStyleControl_; }

private:
    void buildSelectionBox(QWidget* parent);
    void buildMarginsBox(QWidget* parent);
    // The typed fields act on Return or on leaving them, when their text changed.
    void connectControls();

    PrintLayoutPanelHost& window_;
    QGroupBox* selectionBox_ = nullptr;
    QLineEdit* widthField_ = nullptr;
    QLineEdit* heightField_ = nullptr;
    QLineEdit* scaleField_ = nullptr;
    QLineEdit* ppiField_ = nullptr;
    QLineEdit* topField_ = nullptr;
    QLineEdit* rightField_ = nullptr;
    QLineEdit* leftField_ = nullptr;
    QLineEdit* bottomField_ = nullptr;
    QLabel* correctionDomainLabel_ = nullptr;
    SegmentedControl* correctionDomainControl_ = nullptr;
    QGroupBox* marginsBox_ = nullptr;
    QLineEdit* marginTopField_ = nullptr;
    QLineEdit* marginLeftField_ = nullptr;
    QLineEdit* marginBottomField_ = nullptr;
    QLineEdit* marginRightField_ = nullptr;
    QCheckBox* equalMarginsCheckbox_ = nullptr;
    SegmentedControl* markStyleControl_ = nullptr;
    std::optional<double> lastEditedMarginPoints_;
};

}  // namespace palomir
