#pragma once

#include <memory>

class QObject;

namespace palomir {

// The print history opened from Tools ▸ Print History over a store of 40 recorded jobs with
// sheet and image thumbnails, clients, favourites and colour labels, one job selected.
std::unique_ptr<QObject> printHistoryWindow();
// The print queue with the batch queue switched on: a job printing, three queued and a failed
// one selected.
std::unique_ptr<QObject> printQueueWindow();

}  // namespace palomir
