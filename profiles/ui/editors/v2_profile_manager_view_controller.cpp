/*
 * Lets a user open a profile, give its inks roles and see the resulting encoding. openProfile()
 * replaces the shared profile, and the table model reads it through a getter. Each role menu
 * writes into that profile's ink map by way of inkTypeChanged() and setInkType().
 * encodeV3Profile() turns the map into v3Profile and hands the curves to the graph, so a changed
 * role reaches the graph at the next encode.
 */
#include "profiles/ui/editors/v2_profile_manager_view_controller.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "profiles/documents/plm_file_loaders.h"
#include "profiles/ui/editors/component_list_model.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {

// The position here is the menu's tag: index 4 is "LC". Reordering the list changes which grid row
// and menu belong to which ink.
const std::array<const char*, v2ProfileManagerViewController::kInkCount> v2ProfileManagerViewController::kInkLabels = {
    "K", "C", "M", "Y", "LC", "LM", "LK", "LLK", "V", "MK"};

v2ProfileManagerViewController::v2ProfileManagerViewController(QWidget* parent) : Screen(parent) {
    setTitle("KCMY Profile Manager");
    // The getter captures the window and not the profile, so it returns the new object after
    // openProfile() swaps the pointer, and null before the first open.
    model_ = new ComponentListModel([this] { return profile.get(); }, this);

    inkComponentTableView = model_->makeTableView(this);
    inkComponentTableView->setMinimumWidth(200);
    // Setting another model on the table would give it a new selection model, and this connection
    // would not follow.
    connect(inkComponentTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionDidChange(); });

    quadGraph = new QuadCurveGraph(this);
    quadGraph->setMinimumSize(420, 280);
    quadGraph->setNoDataText("Open a KCMY profile to see its encoded chart curves");
    // The graph draws the chart's encoding, one spike per patch, not printing curves: say so.
    graphCaption =
        new QLabel(QStringLiteral("Encoded chart curves: the ink each patch of the chart is printed with"), this);
    graphCaption->setWordWrap(true);

    auto* roles = new QGridLayout;
    // The tag is at once the index into the labels and menus and the grid row, so both lists must
    // be filled in this order.
    for (int tag = 0; tag < kInkCount; ++tag) {
        auto* label = new QLabel(QString::fromUtf8(kInkLabels[static_cast<size_t>(tag)]), this);
        auto* menu = new QComboBox(this);
        menu->setProperty("tag", tag);
        // The menus are filled here, once, before they report anything.
        for (const auto& title : inkTypes) menu->addItem(QString::fromStdString(title));
        // activated() comes from a user's choice, not from setting the index in code, so filling
        // or presetting a menu writes no role.
        connect(menu, &QComboBox::activated, this, [this, menu] { inkTypeChanged(menu); });
        inkChannelLabels.push_back(label);
        inkTypeMenus.push_back(menu);
        roles->addWidget(label, tag, 0, Qt::AlignRight);
        roles->addWidget(menu, tag, 1);
    }

    openButton = new QPushButton(QStringLiteral("Open\u2026"), this);
    encodeV3Button = new QPushButton(QStringLiteral("Encode V3"), this);
    encodeV3Button->setHidden(true);
    connect(openButton, &QPushButton::clicked, this, [this] { openProfile(); });
    connect(encodeV3Button, &QPushButton::clicked, this, [this] { encodeV3Profile(); });

    auto* side = new QVBoxLayout;
    side->addWidget(inkComponentTableView, 1);
    side->addLayout(roles);
    auto* content = new QHBoxLayout;
    content->addLayout(side);
    auto* graphColumn = new QVBoxLayout;
    graphColumn->addWidget(graphCaption);
    graphColumn->addWidget(quadGraph, 1);
    content->addLayout(graphColumn, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(openButton);
    buttons->addWidget(encodeV3Button);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(content, 1);
    layout->addLayout(buttons);
}

// A cancelled or failed open returns before anything changes, so the earlier profile stays in
// place.
void v2ProfileManagerViewController::openProfile() {
    auto opened = openPLMProfileWithPanel();
    if (!opened) return;
    profile = std::make_shared<PLM_Profile>(opened->document);
    // The reload must follow the swap, since the model reads whatever profile is current.
    reloadTable();
    encodeV3Button->setHidden(false);
}

// The titles must match the header's inkTypes exactly; "Not Used", an empty title and unknown text
// all give notUsed.
KCMYInkType v2ProfileManagerViewController::inkTypeForTitle(const std::string& title) {
    if (title == "Gray Curve") return KCMYInkType::gray;
    if (title == "Cyan Curve") return KCMYInkType::cyan;
    if (title == "Magenta Curve") return KCMYInkType::magenta;
    if (title == "Yellow Curve") return KCMYInkType::yellow;
    return KCMYInkType::notUsed;
}

void v2ProfileManagerViewController::inkTypeChanged(QComboBox* menu) {
    if (!menu) return;
    const KCMYInkType type = inkTypeForTitle(menu->currentIndex() < 0 ? "" : menu->currentText().toStdString());
    // toInt() returns 0 for a missing property, which would pass for tag 0, "K"; the flag tells
    // the two apart.
    bool ok = false;
    const int tag = menu->property("tag").toInt(&ok);
    if (!ok || tag < 0 || tag >= kInkCount) return;
    setInkType(type, inkChannelLabels[static_cast<size_t>(tag)]->text().toStdString());
}

void v2ProfileManagerViewController::setInkType(KCMYInkType type, const std::string& ink) {
    if (!profile) return;
    // Adds the ink or overwrites its earlier role, so each ink has one entry.
    profile->inkTypeDict[ink] = type;
}

void v2ProfileManagerViewController::encodeV3Profile() {
    if (!profile || profile->inkTypeDict.empty()) return;
    auto built = v3KCMYProfile::make(*profile);
    // When no profile can be built, the previous v3Profile and the graph stay as they were.
    if (!built) return;
    v3Profile = std::move(*built);
    // A profile without components has no ink list: the graph then draws nothing.
    quadGraph->inkList = profile->inkList.value_or(std::vector<std::string>{});
    quadGraph->quadCurve = v3Profile->endcoded.value_or(v3KCMYProfile::RampSet{{}});
    // The ink list and the curves are both in place before the chart is told to update.
    quadGraph->updateChartData();
}

void v2ProfileManagerViewController::reloadTable() { model_->reload(); }

// Clearing the selection keeps the last index, and a row outside the component list is ignored.
void v2ProfileManagerViewController::selectionDidChange() {
    if (!profile) return;
    const auto rows = inkComponentTableView->selectionModel()->selectedRows();
    if (rows.isEmpty()) return;
    const int row = rows.front().row();
    if (row >= 0 && row < static_cast<int>(profile->inkComponents.size())) selectedComponent = row;
}

}  // namespace palomir
