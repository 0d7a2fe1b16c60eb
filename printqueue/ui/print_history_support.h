#pragma once

// What the print history's sources share: the store, thumbnails and label colours.

#include <QColor>
#include <QPixmap>
#include <memory>
#include <optional>

#include "store/color_label_store.h"
#include "store/print_job_record.h"

namespace palomir {

class VarnelDatabase;

namespace history {

// The height of a row that shows a thumbnail.
constexpr int kThumbnailRowHeight = 44;

// The shared store's database, or nothing when it cannot be opened.
std::shared_ptr<VarnelDatabase> openDatabase();
QColor qColor(const LabelColor& c);
// A stored JPEG thumbnail, empty when there is none; each decode is counted.
QPixmap decodeJPEG(const std::optional<Blob>& data);

}  // namespace history
}  // namespace palomir
