#pragma once

#include <QAbstractTableModel>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// The measurement table: one row per raw reading with its step position (not editable)
// and its L*, a* and b*. Each column's identifier is its header's Qt::UserRole data. An
// edited cell reaches `commit` with its row, its column (1-3) and the value typed.
class MeasurementTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The readings shown; null or empty shows no rows.
    std::function<const std::vector<CIELab>*()> source;
    std::function<void(int row, int column, double value)> commit;
    // The measurement condition of the readings ("M2"), named in the Lab columns' titles.
    std::function<std::optional<std::string>()> condition;

    static const std::vector<std::string>& columnIdentifiers();
    // Text as typed into a cell or field: one "," read as ".", in the C locale; nothing
    // when it is not a finite number.
    static std::optional<double> parseTypedNumber(const QString& text);
    // At most 3 fraction digits, trailing zeros dropped.
    static QString displayText(double value);
    // A table cell: exactly `decimals` fraction digits; a value rounding to zero has no sign.
    static QString cellText(double value, int decimals);
    // The step column's decimals: none when every step of `readings` (one included) lands on a whole percent.
    static int stepDecimals(int readings);

    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    const std::vector<CIELab>* rows() const;
};

}  // namespace palomir
