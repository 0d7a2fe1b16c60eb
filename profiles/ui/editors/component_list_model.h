#pragma once

#include <QAbstractTableModel>
#include <functional>

class QTableView;

namespace palomir {

class PLM_Profile;

// The one-column list of a profile's component names that both profile managers show in
// their table "idComponentList"; it asks its window for the profile at every read.
class ComponentListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ComponentListModel(std::function<const PLM_Profile*()> profile, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // The table's reloadData.
    void reload();
    // A one-column table over this model, named kTableIdentifier, whose rows are selected
    // one at a time and not edited in place.
    QTableView* makeTableView(QWidget* parent);

    static constexpr const char* kTableIdentifier = "idComponentList";
    static constexpr const char* kColumnIdentifier = "idComponentColumn";

private:
    std::function<const PLM_Profile*()> profile_;
};

}  // namespace palomir
