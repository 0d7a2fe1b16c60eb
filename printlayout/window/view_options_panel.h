#pragma once

// The print layout's view options around the canvas: above it the preview and output-mode
// segments; under it the film extras (black border, registration marks, profile labels), the
// clipping warning, guides, eyedropper, the Mirror box with its setting remembered per output
// mode, the negative-only controls (process kind, mirror default, Assign Profile, Invert
// preview), zoom and units. Each action takes its sender: a check box's state, or the selected
// index of a segmented control or a combo box (0 for any other sender).

#include <QObject>

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace palomir {

class PrintLayoutPanelHost;
class SegmentedControl;

class ViewOptionsPanel : public QObject {
public:
    // The preview and output-mode segments, children of `centre`, laid out in viewBar().
    ViewOptionsPanel(PrintLayoutPanelHost& window, QWidget* centre);
    QHBoxLayout* viewBar() const { return viewBar_; }
    // The options under the canvas, a child of `centre`; built after the canvas, so that the
    // focus goes from the canvas to them.
    QWidget* buildExtras(QWidget* centre);
    // Without the negative domain: the preview offers only its first and last segments.
    void keepTwoPreviewSegments();

    // ---- The controls brought in line with the sheet
    void refreshOutputModeControls();
    void refreshPreviewModeAvailability();
    // The border, registration-mark and profile-label boxes show the sheet's values (an output
    // mode changes them); showFilmExtrasFromSheet does it without running their handlers.
    void refreshSheetOptionBoxes();
    void showFilmExtrasFromSheet();
    void setFilmExtrasBoxesEnabled(bool enabled);
    // Calibration Mode leaves only the preview's first segment ("Original") to choose.
    void setPreviewModeLocked(bool locked);
    void selectOriginalPreviewSegment();

    // ---- Actions
    void outputModeChanged(QObject* sender);
    void previewModeChanged(QObject* sender);
    void zoomModeChanged(QObject* sender);
    void unitsChanged(QObject* sender);
    void toggleRulerGuides(QObject* sender);
    void toggleClippingWarning(QObject* sender);
    void toggleBlackBorders(QObject* sender);
    void toggleRegistrationMarks(QObject* sender);
    void toggleProfileLabels(QObject* sender);
    void toggleEyedropper(QObject* sender);
    void processKindChanged(QObject* sender);

    // ---- Mirroring: one box showing the setting of the current output mode; the settings
    // carry the negatives' and positives' choices to the next window.
    void loadMirrorDefaults();
    void toggleMirrorImages(bool on);
    void refreshMirrorCheckbox();

    SegmentedControl* previewModeSegmentedControl() const { return previewModeSegmentedControl_; }
    SegmentedControl* outputModeControl() const { return outputModeControl_; }
    SegmentedControl* zoomModeControl() const { return zoomModeControl_; }
    SegmentedControl* unitsControl() const { return unitsControl_; }
    SegmentedControl* processKindControl() const { return processKindControl_; }
    QCheckBox* blackBordersCheckbox() const { return blackBordersCheckbox_; }
    QCheckBox* registrationMarksCheckbox() const { return registrationMarksCheckbox_; }
    QCheckBox* perImageLabelsCheckbox() const { return perImageLabelsCheckbox_; }
    QCheckBox* mirrorImagesCheckbox() const { return mirrorImagesCheckbox_; }
    QPushButton* assignProfileToolbarButton() const { return assignProfileToolbarButton_; }

private:
    void buildZoomAndUnits(QWidget* extras);
    void connectControls();

    PrintLayoutPanelHost& window_;
    QHBoxLayout* viewBar_ = nullptr;
    SegmentedControl* previewModeSegmentedControl_ = nullptr;
    SegmentedControl* outputModeControl_ = nullptr;
    QWidget* extrasStackView_ = nullptr;
    QCheckBox* blackBordersCheckbox_ = nullptr;
    QCheckBox* registrationMarksCheckbox_ = nullptr;
    QCheckBox* perImageLabelsCheckbox_ = nullptr;
    QCheckBox* clippingWarningCheckbox_ = nullptr;
    QCheckBox* rulerGuidesCheckbox_ = nullptr;
    QCheckBox* eyedropperCheckbox_ = nullptr;
    QCheckBox* mirrorImagesCheckbox_ = nullptr;
    QCheckBox* negativeAuxiliaryControl_ = nullptr;
    SegmentedControl* processKindControl_ = nullptr;
    SegmentedControl* mirrorDefaultControl_ = nullptr;
    QPushButton* assignProfileToolbarButton_ = nullptr;
    SegmentedControl* zoomModeControl_ = nullptr;
    SegmentedControl* unitsControl_ = nullptr;
};

}  // namespace palomir
