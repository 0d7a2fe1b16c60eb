/*
 * Presents a list of Lab readings that lives elsewhere as a four-column Qt table. The model keeps
 * a reference to the list and its own count of rows already announced to the view; sync and reload
 * bring that count up to date, so one of them has to run after each change to the list.
 */
#include "targets/ui/readings_table_model.h"

#include <QTableView>

#include "platform/foundation/numbers.h"

namespace palomir {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

const char* const readingsColumns[] = {"idStepColumn", "idLabLColumn", "idLabAColumn", "idLabBColumn"};
const char* const readingsTitles[] = {"Step", "L*", "a*", "b*"};

}  // namespace

const char* ReadingsTableModel::columnIdentifier(int column) {
    return column >= 0 && column < 4 ? readingsColumns[column] : "";
}

// Cells have no children, so a valid parent has no rows.
int ReadingsTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int ReadingsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ReadingsTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= shown_) return {};
    // The table is held by reference to the pointer, so one assigned after construction is noticed
    // here.
    if (!table_ || table_->objectName() != QLatin1String(tableName)) return {};
    const CIELab& lab = readings_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case 0: return index.row();
    case 1: return q(cFormat("%.3f", lab.L));
    case 2: return q(cFormat("%.3f", lab.a));
    case 3: return q(cFormat("%.3f", lab.b));
    default: return {};
    }
}

QVariant ReadingsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= 4) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(readingsTitles[section]);
    if (role == Qt::UserRole) return QString::fromLatin1(readingsColumns[section]);
    return {};
}

void ReadingsTableModel::sync() {
    const int count = static_cast<int>(readings_.size());
    // Fewer readings than rows can't be announced as an insertion, so the whole model is reset.
    if (count < shown_) {
        reload();
        return;
    }
    if (count == shown_) return;
    // The last row is inclusive: going from 3 rows to 5 announces rows 3 to 4.
    beginInsertRows({}, shown_, count - 1);
    shown_ = count;
    endInsertRows();
}

void ReadingsTableModel::reload() {
    beginResetModel();
    shown_ = static_cast<int>(readings_.size());
    endResetModel();
}

}  // namespace palomir
