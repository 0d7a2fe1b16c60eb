/*
 * Builds the texts of the queue window and the media key by which the worker decides whether to
 * ask for paper again. The functions work on the record alone and supply a fallback where an
 * optional field is unset.
 */
#include "printqueue/print_queue_texts.h"

#include <vector>

namespace palomir::queue {

std::string displayName(const PrintJobRecord& job) {
    if (job.jobName) return *job.jobName;
    return "Job " + (job.id ? std::to_string(*job.id) : std::string());
}

// Letter paper with media 12 and no quality gives "Letter|12|?". Two jobs with nothing recorded
// have equal keys.
std::string mediaKey(const PrintJobRecord& job) {
    return job.paperSize.value_or("?") + "|" + job.mediaName.value_or("?") + "|" + job.quality.value_or("?");
}

std::string mediaCheckpointMessage(const PrintJobRecord& job, const std::string& name) {
    std::string message = "\"" + name + "\" prints on: " + job.paperSize.value_or("unrecorded paper");
    if (job.mediaName) message += " \u00b7 media " + *job.mediaName;
    if (job.quality) message += " \u00b7 " + *job.quality;
    return message + "\n\nLoad that paper and confirm to continue the queue.";
}

std::string joinedIDs(const std::set<std::string>& ids) {
    std::string text;
    for (const auto& id : ids) text += (text.empty() ? "" : ", ") + id;
    return text;
}

// A negative position counts as 0. The thumbnail column is found only by its identifier, because
// positions stop at 5.
std::string queueColumnKey(const std::string& identifier, int position) {
    static const std::vector<std::string> keys{"pos", "job", "client", "media", "paper", "status", "thumbnail"};
    for (const auto& key : keys)
        if (key == identifier) return key;
    const int at = position < 0 ? 0 : position;
    return at < 6 ? keys[size_t(at)] : std::string();
}

// The row counts from 0 and is shown from 1. An unknown status is shown as stored.
std::string queueCellText(const PrintJobRecord& job, const std::string& key, int row) {
    if (key == "pos") return std::to_string(row + 1);
    if (key == "job") return displayName(job);
    if (key == "client") return job.clientName.value_or("");
    if (key == "media") {
        std::string text = job.mediaName.value_or("");
        if (job.quality) text += (text.empty() ? "" : " \u00b7 ") + *job.quality;
        return text;
    }
    if (key == "paper") return job.paperSize.value_or("");
    if (key == "status") {
        if (job.status == "queued") return "Queued";
        if (job.status == "printing") return "Printing\u2026";
        if (job.status == "failed") return "Failed \u2014 " + job.failedReason.value_or("unknown");
        return job.status;
    }
    return {};
}

}  // namespace palomir::queue
