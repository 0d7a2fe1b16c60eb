#pragma once

#include <QAbstractTableModel>
#include <functional>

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

    static constexpr const char* kTableIdentifier = "idComponentList";
    static constexpr const char* kColumnIdentifier = "idComponentColumn";

private:
    std::function<const PLM_Profile*()> profile_;
};

}  // namespace palomir
