/*
 * Presents a list of Lab readings that it does not own as a four-column table and passes typed
 * edits back to the owner. Row counts and cells go through rows(), which asks source afresh, so no
 * copy can go stale here. After a change from outside, reload makes the views ask again. An edit
 * runs the other way: setData parses the text, hands the number to commit and has the row redrawn
 * from source.
 */
#include "linearization/ui/measurement_table_model.h"

#include <cmath>

#include "platform/foundation/numbers.h"

namespace palomir {

// The position in this list is the column number; headerData indexes it by section.
const std::vector<std::string>& MeasurementTableModel::columnIdentifiers() {
    static const std::vector<std::string> ids{"idStepColumn", "idLabLColumn", "idLabAColumn", "idLabBColumn"};
    return ids;
}

std::optional<double> MeasurementTableModel::parseTypedNumber(const QString& text) {
    std::string typed = text.trimmed().toStdString();
    // A decimal comma is accepted: "12,5" is parsed as "12.5".
    if (auto comma = typed.find(','); comma != std::string::npos) typed[comma] = '.';
    auto value = parseDouble(typed);
    if (!value || !std::isfinite(*value)) return std::nullopt;
    return value;
}

QString MeasurementTableModel::displayText(double value) {
    std::string text = formatFixed(value, 3);
    // Zeros are dropped only behind a point: "95.500" becomes "95.5" and "95.000" becomes "95".
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // A small negative such as -0.0001 is down to "-0" by now.
    if (text == "-0") text = "0";
    return QString::fromStdString(text);
}

QString MeasurementTableModel::cellText(double value, int decimals) {
    std::string text = formatFixed(value, decimals);
    // A value that rounds to zero reads as zero, without a sign.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return QString::fromStdString(text);
}

// 21 readings step by 5 %, so no decimals; 22 leave a remainder (100 % 21 = 16) and take 3.
// Testing for one reading first avoids a division by zero.
int MeasurementTableModel::stepDecimals(int readings) { return readings <= 1 || 100 % (readings - 1) == 0 ? 0 : 3; }

void MeasurementTableModel::reload() {
    beginResetModel();
    endResetModel();
}

const std::vector<CIELab>* MeasurementTableModel::rows() const { return source ? source() : nullptr; }

int MeasurementTableModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    const auto* values = rows();
    return values ? static_cast<int>(values->size()) : 0;
}

int MeasurementTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant MeasurementTableModel::data(const QModelIndex& index, int role) const {
    const auto* values = rows();
    // The row is checked against the current list, which may have shrunk since the index was made.
    if (!values || !index.isValid() || index.row() >= static_cast<int>(values->size())) return {};
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::TextAlignmentRole) return {};
    if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    const int n = static_cast<int>(values->size());
    const CIELab& lab = (*values)[static_cast<std::size_t>(index.row())];
    // Every cell of a column has the same decimals, so the numbers line up at their points.
    switch (index.column()) {
    case 0: return cellText(n > 1 ? index.row() * 100.0 / (n - 1) : 0.0, stepDecimals(n));
    case 1: return cellText(lab.L, 3);
    case 2: return cellText(lab.a, 3);
    case 3: return cellText(lab.b, 3);
    default: return {};
    }
}

QVariant MeasurementTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section > 3)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const char* titles[] = {"Step", "L*", "a*", "b*"};
    if (role == Qt::DisplayRole) {
        QString title = QString::fromUtf8(titles[section]);
        if (section >= 1 && condition)
            if (auto named = condition()) title += QString(" (%1)").arg(QString::fromStdString(*named));
        return title;
    }
    if (role == Qt::UserRole) return QString::fromStdString(columnIdentifiers()[static_cast<std::size_t>(section)]);
    return {};
}

Qt::ItemFlags MeasurementTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() >= 1) f |= Qt::ItemIsEditable;
    return f;
}

bool MeasurementTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !index.isValid() || index.column() < 1 || index.column() > 3) return false;
    if (index.row() >= rowCount()) return false;
    const QString typed = value.toString();
    // Compared with the rounded text shown: leaving a cell that reads 95.123 untouched must not
    // overwrite a stored 95.12345.
    if (typed.trimmed() == data(index, Qt::DisplayRole).toString()) return false;  // nothing changed
    auto number = parseTypedNumber(typed);
    if (!number) return false;  // the old value stays
    if (commit) commit(index.row(), index.column(), *number);
    // Sent after commit, so views that read the row again get what source holds by then.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), 3));
    return true;
}

}  // namespace palomir
