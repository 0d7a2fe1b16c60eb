#pragma once

#include <set>
#include <string>

#include "store/print_job_record.h"

namespace palomir::queue {

// The job's name, or "Job <id>".
std::string displayName(const PrintJobRecord& job);
// "paper|media|quality" with "?" for each part not recorded: jobs with equal keys print on
// the same paper.
std::string mediaKey(const PrintJobRecord& job);
// What the media checkpoint asks the user to load.
std::string mediaCheckpointMessage(const PrintJobRecord& job, const std::string& name);
// "Q-1, Q-2": the ids in ascending order.
std::string joinedIDs(const std::set<std::string>& ids);

// The queue table's column key by identifier, else by position; empty for none.
std::string queueColumnKey(const std::string& identifier, int position);
std::string queueCellText(const PrintJobRecord& job, const std::string& key, int row);

}  // namespace palomir::queue
