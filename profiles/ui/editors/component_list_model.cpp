/*
 * Presents the component names of a profile as a flat, one-column table model. Nothing is cached:
 * the row count and the cell text both go through the callback given at construction, so a view
 * sees whatever profile its window holds at that moment. Since the model can't notice a change by
 * itself, reload() has to be called after the components change.
 */
#include "profiles/ui/editors/component_list_model.h"

#include <QHeaderView>
#include <QTableView>

#include "profiles/documents/plm_profile.h"

namespace palomir {

ComponentListModel::ComponentListModel(std::function<const PLM_Profile*()> profile, QObject* parent)
    : QAbstractTableModel(parent), profile_(std::move(profile)) {}

int ComponentListModel::rowCount(const QModelIndex& parent) const {
    const PLM_Profile* profile = profile_();
    // Rows have no children, so a valid parent counts zero, as does a missing profile.
    return parent.isValid() || !profile ? 0 : static_cast<int>(profile->inkComponents.size());
}

int ComponentListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant ComponentListModel::data(const QModelIndex& index, int role) const {
    // The row check also guards the dereference below: without a profile rowCount() is 0 and every
    // index is turned away here.
    if (!index.isValid() || index.row() >= rowCount() || index.column() != 0) return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const auto& component = profile_()->inkComponents[static_cast<size_t>(index.row())];
    return component ? QString::fromStdString(component->name) : QString();
}

QVariant ComponentListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole) return QStringLiteral("Components");
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::UserRole)
        return QString::fromUtf8(kColumnIdentifier);
    return {};
}

QTableView* ComponentListModel::makeTableView(QWidget* parent) {
    auto* table = new QTableView(parent);
    table->setObjectName(QString::fromUtf8(kTableIdentifier));
    table->setModel(this);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->hide();
    table->setShowGrid(false);
    return table;
}

void ComponentListModel::reload() {
    // Nothing happens between the two calls because the data has already changed elsewhere; the
    // reset makes attached views read again, and drops their selection.
    beginResetModel();
    endResetModel();
}

}  // namespace palomir
