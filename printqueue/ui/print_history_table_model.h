#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QPixmap>
#include <string>
#include <vector>

#include "printqueue/print_history_texts.h"
#include "store/print_job_record.h"

namespace palomir {

// A table model over rows held by the window; each column's identifier is its header's
// Qt::UserRole data. Thumbnails are decoded when a row is painted and kept until the next reset.
class PrintHistoryTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum class Kind { jobs, images };
    PrintHistoryTableModel(Kind kind, const std::vector<PrintJobRecord>& jobs, const std::vector<PrintJobImage>& images,
                           QObject* parent = nullptr);
    static const std::vector<std::string>& identifiers(Kind kind);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void reset();

    std::string key(int column) const;
    // JPEG decodes of thumbnails since the process started.
    static long long thumbnailDecodes();

private:
    QPixmap thumbnail(int row) const;

    Kind kind_;
    const std::vector<PrintJobRecord>& jobs_;
    const std::vector<PrintJobImage>& images_;
    mutable QHash<qint64, QPixmap> thumbnails_;
};

}  // namespace palomir
