#pragma once

#include <QPointer>
#include <memory>
#include <optional>

#include "platform/ui/screen.h"
#include "profiles/documents/plm_profile.h"
#include "profiles/documents/v3_kcmy_profile.h"
#include "profiles/ui/editors/ink_component_editor_view_controller.h"

class QDialog;
class QLineEdit;
class QPushButton;
class QTableView;

namespace palomir {

class ColorSampleView;
class ComponentListModel;
class QuadCurveGraph;

// The "Profile Manager" window: assembles a .plm profile from ink components, each made or
// edited in the "Ink Component" sheet, and saves it.
class ProfileManagerViewController : public Screen, public InkComponentEditorDelegate {
    Q_OBJECT
public:
    explicit ProfileManagerViewController(QWidget* parent = nullptr);
    ~ProfileManagerViewController() override;

    std::shared_ptr<PLM_Profile> profile = std::make_shared<PLM_Profile>();
    std::optional<v3KCMYProfile> v3Profile;
    int selectedComponent = 0;
    std::shared_ptr<PLM_InkComponent> componentBeingEdited;

    QTableView* inkComponentTableView = nullptr;
    ColorSampleView* colorSampleView = nullptr;
    QuadCurveGraph* quadCurveGraph = nullptr;
    QLineEdit* currentProfileName = nullptr;
    QPushButton* addComponentButton = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* encodeV3Button = nullptr;

    void openProfile();
    void didEditCurrentProfileName(const std::string& text);
    void didPressSaveProfileButton();
    void didPressEncodeV3Profile();
    // The "Add Component" sheet, delegate set, with a new component.
    void presentAddComponentEditor();
    // The double-click on `row`: the sheet edits a copy of that component.
    void tableViewDoubleAction(int row);
    void selectionDidChange();
    void reloadTable();

    // The sheet open over this window, if any.
    InkComponentEditorViewController* presentedEditor() const;

    void didFinishEditingComponent(const std::shared_ptr<PLM_InkComponent>& component) override;
    void didAddComponent(const std::shared_ptr<PLM_InkComponent>& component) override;
    void removeDuplicateComponents(const std::string& name, const std::shared_ptr<PLM_InkComponent>& component,
                                   bool editing) override;
    std::vector<int> duplicateComponentIndices(const std::string& name,
                                               const std::shared_ptr<PLM_InkComponent>& component,
                                               bool editing) override;

    static std::shared_ptr<PLM_InkComponent> copyComponent(const PLM_InkComponent& component);

private:
    std::optional<int> indexOfComponentBeingEdited() const;
    void showComponent(const PLM_InkComponent& component);
    InkComponentEditorViewController* presentEditor();

    ComponentListModel* model_ = nullptr;
    QPointer<QDialog> sheet_;
    bool reloading_ = false;
};

}  // namespace palomir
