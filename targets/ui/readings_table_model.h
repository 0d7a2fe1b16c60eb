#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "core/colour/cielab.h"

class QTableView;

namespace palomir {

// The readings as table rows: index, L*, a*, b*. Only the window's own readings table
// (by its object name) gets values; any other table shows empty rows.
class ReadingsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr const char* tableName = "ogMeasurementTableView";
    static const char* columnIdentifier(int column);

    ReadingsTableModel(const std::vector<CIELab>& readings, const QTableView*& table, QObject* parent)
        : QAbstractTableModel(parent), readings_(readings), table_(table) {}
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reload();
    // Shows the readings added since the last sync as inserted rows.
    void sync();

private:
    const std::vector<CIELab>& readings_;
    const QTableView*& table_;
    int shown_ = 0;
};

}  // namespace palomir
