#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/quad/encoded_quad.h"
#include "platform/ui/screen.h"
#include "profiles/documents/component_curve_editor_intake.h"
#include "profiles/documents/component_curve_edits.h"
#include "profiles/documents/plm_profile.h"
#include "quadtools/quad_editor_model.h"

class QCheckBox;
class QComboBox;
class QMenu;
class QPushButton;
class QShowEvent;
class QSlider;

namespace palomir {

class QuadCurveEditorView;
class QuadCurveGraph;
class SegmentedControl;

// The "Component Curve Editor": looks over and reshapes, channel by channel, the curves of
// every component of one profile, which it edits in place, and saves them as .quad, .plmc
// or a .plm with its encoded .quad. Curves reach the profile capped to 0…65535.
class ComponentCurveEditorViewController : public Screen, public ComponentCurveEditorIntake, public QuadEditorDelegate {
    Q_OBJECT
public:
    explicit ComponentCurveEditorViewController(QWidget* parent = nullptr);

    // The registered screen with the profile set, as any other window gets it; nullptr
    // when the screen is not registered.
    static std::unique_ptr<ComponentCurveEditorViewController> make(std::shared_ptr<PLM_Profile> profile);

    // Fills the menus from the profile; call once, before the window first shows.
    void setProfile(std::shared_ptr<PLM_Profile> profile) override;

    std::shared_ptr<PLM_Profile> profile;
    QComboBox* componentMenu = nullptr;
    QComboBox* channelMenu = nullptr;
    QuadCurveGraph* quadGraph = nullptr;
    QuadCurveEditorView* curveEditor = nullptr;
    QWidget* editChannelButtonsStackView = nullptr;
    QWidget* editGlobalButtonsStackView = nullptr;
    QCheckBox* showOriginalCheckbox = nullptr;
    QCheckBox* showInkSumCheckbox = nullptr;
    QCheckBox* graphAllCheckbox = nullptr;
    QSlider* blackBoostSlider = nullptr;  // 0…100, 50 is no boost
    QCheckBox* boostAllInksCheckbox = nullptr;
    QSlider* smoothingSlider = nullptr;  // 0…40
    QComboBox* saveAsPopup = nullptr;
    SegmentedControl* stepControl = nullptr;
    QWidget* stepSizeStackView = nullptr;
    QPushButton* smoothButton = nullptr;
    QPushButton* zeroButton = nullptr;
    QPushButton* acceptButton = nullptr;
    QPushButton* resetButton = nullptr;
    QPushButton* saveButton = nullptr;
    std::unique_ptr<QuadEditorModel> model;
    int componentIndex = 0;
    int channelIndex = 0;
    bool didLoadFirstComponent = false;
    std::vector<QuadCurveSet> originalCurves;
    std::map<int, std::vector<CappedChannel>> cappedChannels;

    // Actions.
    void didSelectComponent(int index) { selectComponent(index); }
    void didSelectChannel(int index);
    void didChangeSmoothing(int value);
    void applyBlackBoost();
    void didToggleShowOriginal();
    void didToggleShowInkSum();
    void didToggleGraphAll();
    void didAcceptChannelEdit();
    void didResetChannel();
    void didPressSmooth();
    void didPressZero();
    void didChangeSaveAs();
    void didPressSave();
    void renameSelectedComponent();
    void resetSelectedComponent();
    // The component menu's context menu: "Rename…" and "Reset", both on its selected item.
    std::unique_ptr<QMenu> makeComponentContextMenu();

    int selectedSaveFormat() const;
    void selectComponent(int index);
    void commitComponentEdits();
    void showGraph();
    void showChannelEditor(int index, const std::string& channelName);
    void refreshCurrentView();

    // Saving.
    void capAllComponents();
    bool saveComponentQuads();
    bool saveComponentFiles();
    bool saveCombinedProfile();
    std::optional<std::filesystem::path> chooseSaveFolder();
    void reportCappedChannels();

    void didLoadQuad(const Curves& curves, const std::vector<std::string>& inkList) override;
    void didUpdateOutputQuad(const Curves& curves) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The controls, made in their tab order: the menus, graphs and graph switches; the
    // global and per-channel edit controls; the save controls. The constructor lays them out.
    void buildMenusAndGraphs();
    void buildEditControls();
    void buildSaveControls();
    void componentRightClicked(const QPoint& position);
    nSteps selectedSteps() const;
    // The warning about two components of one name, which a save would write as one; false
    // when the names are all different.
    bool warnAboutDuplicateNames() const;
    void reportFailures(const std::vector<std::string>& failures, bool anySaved) const;
};

}  // namespace palomir
