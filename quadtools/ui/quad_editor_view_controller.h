/*
 * Declares the window that ties a quad curve model to its graph, its channel editor and a panel of
 * Qt controls. Files come in through the open button, a drop or an external request, and makeModel
 * takes the resulting QuadDataFile. User actions then arrive at the private change handlers, while
 * curves come back through the two QuadEditorDelegate callbacks. Two pieces of state decide what
 * is allowed: whether a model exists, and whether one ink channel is being edited by hand. A
 * loaded component adds a third, since saving has one path for curve sets and another for
 * components.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/plm_external_file_opening.h"
#include "platform/ui/screen.h"
#include "profiles/documents/plm_profile.h"
#include "quadtools/quad_editor_model.h"
#include "views/controls/qor_drop_view.h"

// Qt's classes live in the global namespace, so they are declared before palomir opens. Inside it,
// QLabel would name a new type, palomir::QLabel.
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QToolButton;
class QVBoxLayout;

namespace palomir {

// Pointers to these types are all this class needs, so declarations are enough here. Code that
// calls into the views must include their full definitions.
class QuadCurveEditorView;
class QuadCurveGraph;
class RangeSlider;

// The "Quad Curve Editor" window: a .quad curve set or a .plmc component reworked with
// global controls (levels limits, total and black ink boost, smoothing, gamma, zero white
// point) or one channel by hand, saved as a .quad (installed into QuadToneRIP on request)
// or a new .plmc.
class QuadEditorViewController : public Screen,
                                 public QuadEditorDelegate,
                                 public PLMExternalFileOpening,
                                 public QorDropViewDelegate {
    Q_OBJECT
public:
    explicit QuadEditorViewController(QWidget* parent = nullptr);
    // Destroying the controller also destroys model_, so a pointer obtained from model() must not
    // outlive the window.
    ~QuadEditorViewController() override;

    // Components only; refused while a channel is edited.
    const std::set<std::string>& acceptedFileExtensions() const override;
    bool openExternalFile(const std::filesystem::path& path) override;
    void dropView(QorDropView& view, const std::filesystem::path& file) override;
    void dropView(QorDropView& view, const std::vector<std::filesystem::path>& files) override;

    // The curves and ink names arrive by const reference. Copy whatever has to last beyond the
    // callback.
    void didLoadQuad(const Curves& curves, const std::vector<std::string>& inkList) override;
    void didUpdateOutputQuad(const Curves& curves) override;

    void didPressOpenQuadFile();
    // Both check the file before anything changes; false after an alert.
    bool loadQuadFile(const std::filesystem::path& path);
    bool loadComponent(const std::filesystem::path& path);
    // QComboBox reports -1 when nothing is selected, so an index taken from the menu needs a range
    // check before it picks a curve.
    void didSelectInkChannel(int index);
    void didPressSmoothInkChannel();
    void didPressZeroInkChannel();
    void didAcceptInkChannelEdit();
    void didCancelInkChannelEdit();
    void didPressSaveQuad();

    // Null while no model exists. The controller keeps ownership, and a caller that holds on to
    // the pointer is left with a dangling one once model_ is replaced.
    QuadEditorModel* model() const { return model_.get(); }
    bool isEditingInkChannel() const { return isEditingInkChannel_; }
    // Read this together with isEditingInkChannel(): the index starts at 0, which is also a usable
    // channel position, so the number alone can't tell that no edit is running.
    int currentlyEditingCurveIndex() const { return currentlyEditingCurveIndex_; }
    // Test the optional before reading it. The reference is to the member itself, so a later load
    // or reset changes what the caller sees.
    const std::optional<PLM_InkComponent>& loadedComponent() const { return loadedComponent_; }
    // The black ink level as shown, a fraction of full ink.
    double blackInkLevel() const { return blackInkLevel_; }

    // The widget getters hand out the stored pointers without giving up ownership. Their const
    // covers the controller, not the widget, so callers can still change the control they receive.
    QuadCurveGraph* quadGraph() const { return quadGraph_; }
    QuadCurveEditorView* quadCurveEditor() const { return quadCurveEditor_; }
    QorDropView* dropArea() const { return dropView_; }
    QLabel* quadFileNameLabel() const { return quadFileNameLabel_; }
    QComboBox* inkChannelSelectionMenu() const { return inkChannelSelectionMenu_; }
    QWidget* inkChannelSelectionStackView() const { return inkChannelSelectionStackView_; }
    QWidget* editInkChannelButtonsStackView() const { return editInkChannelButtonsStackView_; }
    QWidget* globalCurveControlsStackView() const { return globalCurveControlsStackView_; }
    QWidget* levelsStackView() const { return levelsStackView_; }
    QToolButton* levelsDisclosureButton() const { return levelsDisclosureButton_; }
    RangeSlider* levelsSlider() const { return levelsSlider_; }
    QLineEdit* lowLimitTextField() const { return lowLimitTextField_; }
    QLineEdit* highLimitTextField() const { return highLimitTextField_; }
    QCheckBox* displayAsPigment() const { return displayAsPigment_; }
    QCheckBox* zeroWhitePointCheckbox() const { return zeroWhitePointCheckbox_; }
    QSlider* totalInkBoostSlider() const { return totalInkBoostSlider_; }
    QLineEdit* totalInkBoostTextField() const { return totalInkBoostTextField_; }
    QSlider* blackInkBoostSlider() const { return blackInkBoostSlider_; }
    QLineEdit* blackInkBoostTextField() const { return blackInkBoostTextField_; }
    QCheckBox* boostAllCheckbox() const { return boostAllCheckbox_; }
    QSlider* curveSmoothingSlider() const { return curveSmoothingSlider_; }
    QLineEdit* curveSmoothingTextField() const { return curveSmoothingTextField_; }
    // Hundredths: 50…150 stands for a gamma control of 0.5…1.5.
    QSlider* gammaSlider() const { return gammaSlider_; }
    QLineEdit* gammaTextField() const { return gammaTextField_; }
    QLabel* blackInkLimitLabel() const { return blackInkLimitLabel_; }
    QLabel* blockingDensityLabel() const { return blockingDensityLabel_; }
    QWidget* saveOptionsVStackView() const { return saveOptionsVStackView_; }
    QCheckBox* autoInstallQuadCurve() const { return autoInstallQuadCurve_; }
    QCheckBox* saveInkLimitTestCheckbox() const { return saveInkLimitTestCheckbox_; }
    QPushButton* saveQuadButton() const { return saveQuadButton_; }
    QPushButton* openButton() const { return openButton_; }
    QPushButton* smoothButton() const { return smoothButton_; }
    QPushButton* zeroButton() const { return zeroButton_; }
    QPushButton* acceptButton() const { return acceptButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    // The left column (file row, the curves, the black readout) beside the right one (ink
    // channel, edit buttons, the global curve controls, save options).
    void buildLayout();
    // Each builder adds to the layout it is handed, so the order of calls sets the order of rows
    // in that column.
    void buildFileRow(QVBoxLayout* left);
    void buildCurves(QVBoxLayout* left);
    void buildBlackRow(QVBoxLayout* left);
    void buildInkChannelSelection(QVBoxLayout* right);
    void buildEditButtons(QVBoxLayout* right);
    // Ink limits, zero white point and the boost, smoothing and gamma sliders.
    void buildGlobalCurveControls(QVBoxLayout* right);
    // This and buildTuning fill the nested layout of the global controls rather than a column
    // directly, so they need that layout to exist first.
    void buildLevels(QVBoxLayout* global);
    void buildTuning(QVBoxLayout* global);
    void buildSaveOptions(QVBoxLayout* right);
    // The file is passed as a shared pointer by value, so the caller can keep its own share.
    // Assigning a new model to model_ destroys the previous one.
    void makeModel(std::shared_ptr<QuadDataFile> file);
    void leaveComponentMode();
    void enterComponentMode();
    void saveCurveSet();
    void saveComponent();
    void endEdit();
    void setEditingControls(bool editing);
    void updateBlackInkLevel(const Curves& curves);

    // The levels slider's fraction of a knob position.
    double levelFraction(double position) const;
    void writeLimitFields();
    void levelsChanged();
    // One handler covers both limit fields: true means the low one, false the high one.
    void limitFieldEdited(bool low);

    void zeroWhitePointChanged();
    // The slider and its text field share one handler. The flag tells which of them supplied the
    // value, so the other can be brought into step.
    void totalInkBoostChanged(double value, bool fromSlider);
    void blackInkBoostChanged(double value, bool fromSlider);
    void boostAllChanged();
    void smoothingChanged(int value, bool fromSlider);
    void gammaChanged(double value, bool fromSlider);
    // Both conditions matter: without a model there is nothing to adjust, and during a channel
    // edit a global change would compete with the hand-made curve. With a model loaded and no edit
    // running it is true; starting an edit makes it false.
    bool globalControlsLive() const { return model_ && !isEditingInkChannel_; }

    std::unique_ptr<QuadEditorModel> model_;
    bool isEditingInkChannel_ = false;
    int currentlyEditingCurveIndex_ = 0;
    // An empty optional means no snapshot is held, which differs from a snapshot with no points.
    // Check it before restoring a channel.
    std::optional<std::vector<double>> preEditChannelData_;
    std::optional<PLM_InkComponent> loadedComponent_;
    // Kept apart from loadedComponent_, so code that sets or clears one has to consider the other.
    std::optional<std::filesystem::path> loadedComponentURL_;
    // Empty until a title has been stored, so a blank title and a missing one stay distinct.
    std::optional<QString> defaultSaveButtonTitle_;
    // A fraction, not a percentage: 0.5 is half of full ink.
    double blackInkLevel_ = 0;

    // These plain pointers start null and do not delete their widgets; Qt frees a widget through
    // its parent. Children of the window go in the base class destructor, after model_ is already
    // gone, so their teardown must not reach for the model.
    QuadCurveGraph* quadGraph_ = nullptr;
    QuadCurveEditorView* quadCurveEditor_ = nullptr;
    QorDropView* dropView_ = nullptr;
    QLabel* quadFileNameLabel_ = nullptr;
    QComboBox* inkChannelSelectionMenu_ = nullptr;
    QWidget* inkChannelSelectionStackView_ = nullptr;
    QWidget* editInkChannelButtonsStackView_ = nullptr;
    QWidget* globalCurveControlsStackView_ = nullptr;
    QWidget* levelsStackView_ = nullptr;
    QToolButton* levelsDisclosureButton_ = nullptr;
    RangeSlider* levelsSlider_ = nullptr;
    QLineEdit* lowLimitTextField_ = nullptr;
    QLineEdit* highLimitTextField_ = nullptr;
    QCheckBox* displayAsPigment_ = nullptr;
    QCheckBox* zeroWhitePointCheckbox_ = nullptr;
    QSlider* totalInkBoostSlider_ = nullptr;
    QLineEdit* totalInkBoostTextField_ = nullptr;
    QSlider* blackInkBoostSlider_ = nullptr;
    QLineEdit* blackInkBoostTextField_ = nullptr;
    QCheckBox* boostAllCheckbox_ = nullptr;
    QSlider* curveSmoothingSlider_ = nullptr;
    QLineEdit* curveSmoothingTextField_ = nullptr;
    // QSlider holds whole numbers, hence the scaling: position 85 stands for 0.85, 100 for 1.0 and
    // 125 for 1.25.
    QSlider* gammaSlider_ = nullptr;
    QLineEdit* gammaTextField_ = nullptr;
    QLabel* blackInkLimitLabel_ = nullptr;
    QLabel* blockingDensityLabel_ = nullptr;
    QWidget* saveOptionsVStackView_ = nullptr;
    QCheckBox* autoInstallQuadCurve_ = nullptr;
    QCheckBox* saveInkLimitTestCheckbox_ = nullptr;
    QPushButton* saveQuadButton_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* smoothButton_ = nullptr;
    QPushButton* zeroButton_ = nullptr;
    QPushButton* acceptButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace palomir
