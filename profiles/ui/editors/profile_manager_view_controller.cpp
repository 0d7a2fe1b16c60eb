/*
 * Shows the components of one profile in a table, with the curves and colour samples of the
 * current one beside it, and opens, saves and encodes that profile. Components are added or edited
 * in a modal sheet, whose editor reports back through the delegate methods at the end. `profile`
 * is the shared state: code that changes its component list has to call reloadTable afterwards,
 * and `selectedComponent` must be kept in step with removed rows. An edit works on a copy, and
 * `componentBeingEdited` remembers by pointer which entry the copy will replace.
 */
#include "profiles/ui/editors/profile_manager_view_controller.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/ui/need_tool_tip.h"
#include "platform/ui/screen_factory.h"
#include "profiles/documents/ink_component_save_manager.h"
#include "profiles/documents/plm_file_loaders.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "profiles/documents/profile_files.h"
#include "profiles/ui/editors/component_list_model.h"
#include "profiles/ui/profile_windows.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/color_sample_view.h"

namespace palomir {

namespace {

// Shared by encoding failures and by the save panel's callback, so it is a free function that
// needs no window. Without an alert service nothing is shown.
void showSaveFailure(const std::string& informativeText) {
    if (auto* alerts = AlertService::current())
        alerts->runModal({AlertStyle::warning, "Could not save file", informativeText, {"OK"}});
}

}  // namespace

ProfileManagerViewController::ProfileManagerViewController(QWidget* parent) : Screen(parent) {
    setTitle("Profile Manager");
    // The model gets a callback and not a pointer, because openProfile replaces the `profile`
    // object and a stored pointer would go stale.
    model_ = new ComponentListModel([this] { return profile.get(); }, this);

    inkComponentTableView = model_->makeTableView(this);
    inkComponentTableView->setMinimumWidth(220);
    // Connected after makeTableView, since a Qt view gets a new selection model when its model is
    // set, and a connection to the earlier one would no longer follow the table.
    connect(inkComponentTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionDidChange(); });
    connect(inkComponentTableView, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { tableViewDoubleAction(index.isValid() ? index.row() : -1); });

    colorSampleView = new ColorSampleView(this);
    colorSampleView->setMinimumHeight(32);
    quadCurveGraph = new QuadCurveGraph(this);
    quadCurveGraph->setMinimumSize(420, 280);

    currentProfileName = new QLineEdit(this);
    currentProfileName->setPlaceholderText(QStringLiteral("Profile Name"));
    // textEdited reports typing only, so text set from code does not write back into the profile.
    connect(currentProfileName, &QLineEdit::textEdited, this,
            [this](const QString& text) { didEditCurrentProfileName(text.toStdString()); });

    addComponentButton = new QPushButton(QStringLiteral("Add Component"), this);
    openButton = new QPushButton(QStringLiteral("Open\u2026"), this);
    saveButton = new QPushButton(QStringLiteral("Save\u2026"), this);
    encodeV3Button = new QPushButton(QStringLiteral("Encode V3"), this);
    connect(addComponentButton, &QPushButton::clicked, this, [this] { presentAddComponentEditor(); });
    connect(openButton, &QPushButton::clicked, this, [this] { openProfile(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { didPressSaveProfileButton(); });
    connect(encodeV3Button, &QPushButton::clicked, this, [this] { didPressEncodeV3Profile(); });
    // Without ink roles it does nothing; its tooltip says what it waits for.
    setNeedToolTip(encodeV3Button, [this] {
        return profile && !profile->inkTypeDict.empty()
                   ? QString()
                   : QStringLiteral("Open a profile whose file names the ink role of each channel to encode it");
    });

    auto* left = new QVBoxLayout;
    left->addWidget(inkComponentTableView, 1);
    left->addWidget(addComponentButton);
    auto* right = new QVBoxLayout;
    right->addWidget(quadCurveGraph, 1);
    right->addWidget(colorSampleView);
    auto* content = new QHBoxLayout;
    content->addLayout(left);
    content->addLayout(right, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(new QLabel(QStringLiteral("Profile name:"), this));
    bottom->addWidget(currentProfileName, 1);
    bottom->addWidget(openButton);
    bottom->addWidget(saveButton);
    bottom->addWidget(encodeV3Button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(content, 1);
    layout->addLayout(bottom);
}

// The sheet is a child of window(), which can be a widget other than this one, so Qt's deletion of
// children is not enough to remove it here.
ProfileManagerViewController::~ProfileManagerViewController() {
    // The sheet's editor points at this window as its delegate.
    if (sheet_) delete sheet_.data();
}

void ProfileManagerViewController::reloadTable() {
    // A reload keeps the selected row, as the table's selection outlives its data.
    const auto rows = inkComponentTableView->selectionModel()->selectedRows();
    const int selected = rows.isEmpty() ? -1 : rows.front().row();
    // Reselecting the row below emits selectionChanged. The flag makes selectionDidChange ignore
    // it, so a reload neither moves `selectedComponent` nor redraws the graph.
    reloading_ = true;
    model_->reload();
    // The list may have become shorter. With three rows left, a remembered row 3 is not selected
    // again.
    if (selected >= 0 && selected < model_->rowCount()) inkComponentTableView->selectRow(selected);
    reloading_ = false;
}

// The current profile is replaced only when one was opened, so a cancelled panel leaves the window
// as it was.
void ProfileManagerViewController::openProfile() {
    auto opened = openPLMProfileWithPanel();
    if (!opened) return;
    profile = std::make_shared<PLM_Profile>(opened->document);
    reloadTable();
}

void ProfileManagerViewController::didEditCurrentProfileName(const std::string& text) { profile->profileName = text; }

// Encoding comes before the panel, so the user is not asked for a file name when the profile holds
// a number that JSON can't represent, such as NaN.
void ProfileManagerViewController::didPressSaveProfileButton() {
    // The whole profile, so that its name, blend presets and ink roles survive a save; the
    // encoded quad is left out because this window never rebuilds it from the curves.
    auto document = PLMInkProfileStruct::fromProfile(*profile);
    document.encodedQuad.reset();
    auto text = encode(document, JsonLayout::compact);
    if (!text) {
        showSaveFailure(InkComponentSaveManager::unwritableNumberText);
        return;
    }
    auto* panels = FilePanelService::current();
    if (!panels) return;
    SavePanelRequest request;
    request.canCreateDirectories = true;
    request.allowedExtensions = {"plm"};
    // The encoded text is moved into the callback, which may run after this method has returned.
    // It captures nothing of the window, and the file gets the profile as it was when Save was
    // pressed, whatever is edited while the panel is open.
    panels->beginSavePanel(request, [text = std::move(*text)](std::optional<std::filesystem::path> url) {
        if (!url) return;
        try {
            writeFileAtomically(*url, text);
        } catch (const std::exception& error) {
            showSaveFailure(error.what());
        }
    });
}

void ProfileManagerViewController::didPressEncodeV3Profile() {
    if (profile->inkTypeDict.empty()) return;
    // If no model can be built, the previous `v3Profile` is kept.
    if (auto built = v3KCMYProfile::make(*profile)) v3Profile = std::move(*built);
}

// An empty selection changes nothing, so `selectedComponent` and the graph keep the last component
// after the table loses its selection. The range check covers a row the profile doesn't have.
void ProfileManagerViewController::selectionDidChange() {
    if (reloading_) return;
    const auto rows = inkComponentTableView->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const int row = rows.front().row();
    if (row < 0 || row >= static_cast<int>(profile->inkComponents.size())) return;
    selectedComponent = row;
    showComponent(*profile->inkComponents[static_cast<size_t>(row)]);
}

// Parts the component lacks become empty lists, so nothing of the previously shown component stays
// on screen.
void ProfileManagerViewController::showComponent(const PLM_InkComponent& component) {
    colorSampleView->colorSamples = component.labArray.value_or(std::vector<CIELab>{});
    quadCurveGraph->inkList = component.inkList.value_or(std::vector<std::string>{});
    quadCurveGraph->quadCurve = component.curveArray.value_or(QuadCurveSet{});
    quadCurveGraph->updateChartData();
    colorSampleView->update();
}

// Builds the sheet without opening it. Callers first set the component and the editing flag,
// because opening it shows the editor, which reads them at that moment.
InkComponentEditorViewController* ProfileManagerViewController::presentEditor() {
    auto screen = ScreenFactory::shared().instantiate(inkComponentEditorScreen);
    // The cast is checked while `screen` still owns the object, so a screen of another type is
    // destroyed on return. After release(), adding the editor to the sheet's layout makes the
    // sheet its parent and owner.
    auto* editor = dynamic_cast<InkComponentEditorViewController*>(screen.get());
    if (!editor) return nullptr;
    (void)screen.release();
    // Only one sheet exists at a time. The previous one may be closed but still waiting for its
    // deferred deletion, and presentedEditor should find the new editor.
    if (sheet_) delete sheet_.data();
    auto* sheet = new QDialog(window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(QString::fromStdString(editor->title()));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor);
    sheet->resize(560, 460);
    sheet_ = sheet;
    editor->delegate = this;
    return editor;
}

// Null once the sheet is gone. A closed sheet can still be found until the event loop has deleted
// it.
InkComponentEditorViewController* ProfileManagerViewController::presentedEditor() const {
    return sheet_ ? sheet_->findChild<InkComponentEditorViewController*>() : nullptr;
}

void ProfileManagerViewController::presentAddComponentEditor() {
    if (auto* editor = presentEditor()) {
        (void)editor;
        // open() returns at once and does not wait for the user; the outcome arrives later through
        // the delegate methods.
        sheet_->open();
    }
}

// Row -1 stands for a double click outside the rows. The editing state is set only once an editor
// exists, so a failed presentation leaves no entry marked as being edited.
void ProfileManagerViewController::tableViewDoubleAction(int row) {
    if (row < 0 || row >= static_cast<int>(profile->inkComponents.size())) return;
    auto* editor = presentEditor();
    if (!editor) return;
    selectedComponent = row;
    componentBeingEdited = profile->inkComponents[static_cast<size_t>(row)];
    // The editor gets a separate object, so cancelling needs no undo: the entry in the profile was
    // never touched.
    editor->inkComponent = copyComponent(*componentBeingEdited);
    editor->isEditing = true;
    sheet_->open();
}

std::shared_ptr<PLM_InkComponent> ProfileManagerViewController::copyComponent(const PLM_InkComponent& component) {
    auto copy = std::make_shared<PLM_InkComponent>(component.name);
    copy->inkList = component.inkList;
    copy->labArray = component.labArray;
    copy->curveArray = component.curveArray;
    copy->notes = component.notes;
    return copy;
}

// Looks for the same object, not the same name, so an entry is found even if another one shares
// its name. The position is searched anew each time because removing duplicates shifts rows.
std::optional<int> ProfileManagerViewController::indexOfComponentBeingEdited() const {
    if (!componentBeingEdited) return std::nullopt;
    const auto& list = profile->inkComponents;
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == componentBeingEdited) return static_cast<int>(i);
    return std::nullopt;
}

// The edited copy takes the place of the original entry. If that entry has left the profile, or
// the copy lacks a part, the list stays unchanged; the editing mark is cleared in either case.
void ProfileManagerViewController::didFinishEditingComponent(const std::shared_ptr<PLM_InkComponent>& component) {
    const auto index = indexOfComponentBeingEdited();
    if (index && component && component->labArray && component->curveArray && component->inkList) {
        selectedComponent = *index;
        profile->inkComponents[static_cast<size_t>(*index)] = component;
        reloadTable();
        showComponent(*component);
    }
    componentBeingEdited.reset();
}

// Appends at the end and displays the new component, while `selectedComponent` and the table's
// selection stay on the row they had.
void ProfileManagerViewController::didAddComponent(const std::shared_ptr<PLM_InkComponent>& component) {
    if (!component || !component->curveArray || !component->labArray || !component->inkList) return;
    profile->inkComponents.push_back(component);
    reloadTable();
    showComponent(*component);
}

std::vector<int> ProfileManagerViewController::duplicateComponentIndices(
    const std::string& name, const std::shared_ptr<PLM_InkComponent>& component, bool editing) {
    // If the edited entry is no longer in the profile, didFinishEditingComponent will not store
    // the edit, so no other component should be removed to make room for it.
    if (editing && !indexOfComponentBeingEdited()) return {};
    std::vector<int> indices;
    const auto& list = profile->inkComponents;
    for (size_t i = 0; i < list.size(); ++i) {
        // Names must match exactly, including case. Editing row 2 of Cool, A, Warm, B and naming
        // it "Cool" gives {0}; leaving it "Warm" gives an empty list, as the entry being edited is
        // skipped.
        if (list[i]->name != name || list[i] == component) continue;
        if (editing && list[i] == componentBeingEdited) continue;
        indices.push_back(static_cast<int>(i));
    }
    return indices;
}

void ProfileManagerViewController::removeDuplicateComponents(const std::string& name,
                                                             const std::shared_ptr<PLM_InkComponent>& component,
                                                             bool editing) {
    const auto indices = duplicateComponentIndices(name, component, editing);
    if (indices.empty()) return;
    // Each removed row above the selection moves it up by one. With indices {1} and selection 2 it
    // becomes 1; a removed row below it has no effect.
    selectedComponent -= static_cast<int>(
        std::count_if(indices.begin(), indices.end(), [this](int i) { return i < selectedComponent; }));
    auto& list = profile->inkComponents;
    // The indices are ascending and erased from the back, so each erase leaves the positions still
    // to be erased valid. Going forward with {1, 3}, erasing 1 would move the second target to 2.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) list.erase(list.begin() + *it);
    // If the selected last row was itself removed, the selection falls back to the new last row.
    // An empty list gives min(n, -1) = -1, which max raises to 0.
    selectedComponent = std::max(0, std::min(selectedComponent, static_cast<int>(list.size()) - 1));
    reloadTable();
    // reloadTable reselects the old row number, which belongs to another component once a row
    // above it is gone. The edited entry is looked up again and selected at its new row.
    if (editing) {
        if (const auto index = indexOfComponentBeingEdited()) {
            selectedComponent = *index;
            inkComponentTableView->selectRow(*index);
        }
    }
}

}  // namespace palomir
