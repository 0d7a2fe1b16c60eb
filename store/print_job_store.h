#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/print_job_archive.h"
#include "store/print_job_record.h"
#include "store/varnel_database.h"

namespace palomir {

// Print jobs, their images and clients in the shared store: recording, the history list,
// edits, the batch-queue states and the history archive. A light object made per piece of
// work around the open connection.
class PrintJobStore {
public:
    explicit PrintJobStore(std::shared_ptr<VarnelDatabase> database) : database_(std::move(database)) {}
    const std::shared_ptr<VarnelDatabase>& database() const { return database_; }

    static PrintJobRecord decodeJob(const SQLRow& row) { return decodeJobRow(row); }
    static PrintJobImage decodeImage(const SQLRow& row) { return decodeImageRow(row); }

    // ---- recording and browsing ----
    std::int64_t recordJob(const PrintJobRecord& job, const std::vector<PrintJobImage>& images);
    std::int64_t recordJobInTransaction(const PrintJobRecord& job, const std::vector<PrintJobImage>& images);
    std::int64_t clientID(const std::string& name);
    std::optional<PrintJobRecord> job(std::int64_t id);
    std::vector<PrintJobImage> images(std::int64_t jobID);
    std::vector<PrintJobRecord> searchJobs(const std::optional<std::string>& text);
    std::optional<ClientRecord> client(std::int64_t jobID);
    void updateNameAndNotes(std::int64_t jobID, const std::optional<std::string>& name,
                            const std::optional<std::string>& notes);
    void saveClient(const ClientRecord& client, std::int64_t jobID);
    void saveClientInTransaction(const ClientRecord& client, std::int64_t jobID);
    void deleteJob(std::int64_t id);
    void setFavorite(bool favorite, std::int64_t jobID);
    void setColorLabel(std::int64_t label, std::int64_t jobID);
    std::vector<PrintJobRecord> jobsMissingSheetThumbnail();
    void setSheetThumbnail(const Blob& jpeg, std::int64_t jobID);
    std::vector<PrintJobImage> imagesMissingThumbnail();
    void setImageThumbnail(const Blob& jpeg, std::int64_t imageID);

    // ---- batch queue ----
    std::vector<PrintJobRecord> queuedJobs();
    std::int64_t queuedCount();
    void enqueue(std::int64_t jobID, bool atFront);
    void enqueueInTransaction(std::int64_t jobID, bool atFront);
    std::optional<std::int64_t> claimNextQueuedJobID();  // run it inside a transaction
    std::optional<PrintJobRecord> claimNextQueuedJob();
    void requeue(std::int64_t jobID);
    void markDone(std::int64_t jobID);
    void markFailed(std::int64_t jobID, const std::string& reason);
    void returnToDraft(std::int64_t jobID);
    void markInterruptedJobs();
    // None when the source job no longer exists: nothing is copied or queued then.
    std::optional<std::int64_t> duplicateIntoQueue(std::int64_t jobID);
    std::optional<std::int64_t> requeueCopy(std::int64_t jobID);

    // ---- archive ----
    PrintJobArchive exportArchive(const std::string& exportedBy);
    struct ImportCounts {
        std::int64_t imported = 0;
        std::int64_t skipped = 0;
        bool operator==(const ImportCounts&) const = default;
    };
    ImportCounts importArchive(const PrintJobArchive& archive);

    // The SQL of the import's duplicate test (exposed for its query-plan check).
    static const char* const duplicateQuery;

private:
    std::shared_ptr<VarnelDatabase> database_;
};

}  // namespace palomir
