#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <memory>
#include <optional>

#include "curves/ui/multi_curve_control_view.h"
#include "curves/v2_curve_blending_model.h"
#include "platform/ui/screen.h"
#include "profiles/documents/ink_component_save_manager.h"

class QCheckBox;

namespace palomir {

class ColorSampleView;
class QuadCurveGraph;
class SegmentedControl;

// Mixes up to three ink components under the percentage curves drawn in the multi-curve
// control and saves the blend as a .quad or a component file.
class v2QuadCurveBlendingViewController : public Screen, public MultiCurveControlDelegate {
    Q_OBJECT
public:
    explicit v2QuadCurveBlendingViewController(QWidget* parent = nullptr);
    ~v2QuadCurveBlendingViewController() override;

    v2CurveBlendingModel blendModel;
    QPointer<QuadCurveGraph> quadGraph;
    QPointer<MultiCurveControlView> blendControlView;
    QPointer<ColorSampleView> colorSampleView;
    QPointer<QLineEdit> inputValueTextField;
    QPointer<QLineEdit> outputValueTextField;
    QPointer<QPushButton> saveButton;
    QPointer<QPushButton> saveComponentButton;
    QPointer<QComboBox> componentSelectionPopupButton;
    std::optional<InkComponentSaveManager> _activeComponentSave;

    QPushButton* loadQuadButton() const { return loadQuadButton_; }
    SegmentedControl* blendModeControl() const { return blendModeControl_; }
    QCheckBox* scaleAllCheckBox() const { return scaleAllCheckBox_; }
    QPushButton* resetCurveButton() const { return resetCurveButton_; }
    QPushButton* clearComponentButton(int tag) const;

    void didPressLoadQuadButton();
    void didChangeComponentSelection(int index);
    void didChangeInputTextFieldValue();
    void didChangeOutputTextFieldValue();
    void didChangeBlendMode(int segment);
    void scaleAllModeChanged(bool on);
    void resetCurrentCurve();
    void clearComponent(int tag);
    void didPressSaveButton();
    void didPressSaveComponentButton();

    // Puts an already chosen component into a slot as a load would, refusing it when the
    // blend then fails; the load action calls it after the panel and the slot question.
    bool loadComponent(std::shared_ptr<PLM_InkComponent> component, int slot);

    void blendCurvesDidChange(const std::vector<double>& c1, const std::vector<double>& c2,
                              const std::vector<double>& c3) override;
    void setInputValueText(double percent) override;
    void setOutputValueText(double percent) override;

private:
    std::shared_ptr<PLM_InkComponent>& slot(int index);
    void setSlotItemEnabled(int index, bool enabled);

    QPushButton* loadQuadButton_ = nullptr;
    SegmentedControl* blendModeControl_ = nullptr;
    QCheckBox* scaleAllCheckBox_ = nullptr;
    QPushButton* resetCurveButton_ = nullptr;
    std::vector<QPushButton*> clearButtons_;
};

}  // namespace palomir
