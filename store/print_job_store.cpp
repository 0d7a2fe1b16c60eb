/*
 * Stores print jobs, their images and their clients in SQLite, runs the batch queue on the jobs'
 * status and queue_order columns, and copies the history to and from an archive. A job is claimed
 * from queued to printing and ends as done or failed; a failed one can be requeued or returned to
 * draft. recordJob, saveClient, enqueue, claimNextQueuedJobID and duplicateIntoQueue run several
 * statements without opening a transaction, so callers can group them, while the InTransaction
 * variants, claimNextQueuedJob and requeueCopy open their own.
 */
#include "store/print_job_store.h"

#include <chrono>

#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

using namespace sqlbind;

// Seconds since the Unix epoch with a fraction, the form in which the date columns hold their
// values.
double now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// The joined job select shared by job(id), the history list and the queue list.
const std::string joinedJobSelect = R"sql(SELECT jobs.*, clients.name AS client_name,
       clients.email AS client_email,
       clients.first_name AS client_first_name,
       clients.last_name AS client_last_name,
       (SELECT COUNT(*) FROM job_images WHERE job_images.job_id = jobs.id) AS image_count
FROM jobs
LEFT JOIN clients ON clients.id = jobs.client_id)sql";

// The 18 placeholders are filled by position in recordJob, so columns and bindings must change
// together. failed_reason is not in the list, so a reason set on the record is not stored.
const char* const insertJobSQL = R"sql(INSERT INTO jobs (created_at, source_app, job_name, client_id, notes,
                  status, queue_order, paper_size, media_name, quality,
                  qtr_curve, profile, intent, vendor_blob, blob_verified_at,
                  sheet_thumbnail, is_favorite, color_label)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql";

// Width and height come before x and y here, the reverse of PrintJobImage, and recordJob binds
// them in this order.
const char* const insertImageSQL = R"sql(INSERT INTO job_images (job_id, file_path, content_hash, w, h, x, y,
                        margin_top, margin_right, margin_bottom, margin_left,
                        scale, mark_style, placement, thumbnail)
VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?))sql";

// Ten placeholders, all bound to the same pattern by searchJobs. For a job without a client the
// clients columns are NULL, which makes those comparisons NULL but lets the other alternatives
// still match. EXISTS keeps a job to one result row, where a join on job_images would repeat it
// for each matching image.
const char* const searchFilter = R"sql(
WHERE jobs.job_name LIKE ? OR clients.name LIKE ? OR jobs.notes LIKE ?
   OR jobs.paper_size LIKE ? OR jobs.media_name LIKE ?
   OR clients.first_name LIKE ? OR clients.last_name LIKE ?
   OR clients.business LIKE ? OR clients.email LIKE ?
   OR EXISTS (SELECT 1 FROM job_images
              WHERE job_images.job_id = jobs.id
                AND job_images.file_path LIKE ?))sql";

// contact and notes are not set, so an update leaves their stored values alone. The first seven
// placeholders take clientFields in order and the eighth the client id.
const char* const updateClientSQL = R"sql(UPDATE clients
SET name = ?, first_name = ?, last_name = ?, business = ?,
    email = ?, phone = ?, address = ?
WHERE id = ?)sql";

const char* const insertClientSQL =
    R"sql(INSERT INTO clients (name, first_name, last_name, business, email, phone, address)
VALUES (?, ?, ?, ?, ?, ?, ?))sql";

// Copying inside SQL inserts no row when the source is gone, which duplicateIntoQueue detects. The
// copy gets a new date and no queue order, and failed_reason is not carried over. client_id is
// copied as it is, so both jobs share one client row and an edit to that client shows on both.
const char* const duplicateJobSQL = R"sql(INSERT INTO jobs (created_at, source_app, job_name, client_id, notes,
                  status, queue_order, paper_size, media_name, quality,
                  qtr_curve, profile, intent, vendor_blob, blob_verified_at,
                  sheet_thumbnail, is_favorite, color_label)
SELECT ?, source_app, job_name, client_id, notes,
       'queued', NULL, paper_size, media_name, quality,
       qtr_curve, profile, intent, vendor_blob, blob_verified_at,
       sheet_thumbnail, is_favorite, color_label
FROM jobs WHERE id = ?)sql";

// The first placeholder is the new job's id, the second the source's. Row ids are left out, so the
// copies get their own.
const char* const duplicateImagesSQL = R"sql(INSERT INTO job_images (job_id, file_path, content_hash, w, h, x, y,
                        margin_top, margin_right, margin_bottom, margin_left,
                        scale, mark_style, placement, thumbnail)
SELECT ?, file_path, content_hash, w, h, x, y,
       margin_top, margin_right, margin_bottom, margin_left,
       scale, mark_style, placement, thumbnail
FROM job_images WHERE job_id = ?)sql";

std::vector<PrintJobRecord> decodeJobs(const std::vector<SQLRow>& rows) {
    std::vector<PrintJobRecord> jobs;
    jobs.reserve(rows.size());
    for (const SQLRow& row : rows) jobs.push_back(decodeJobRow(row));
    return jobs;
}

std::vector<PrintJobImage> decodeImages(const std::vector<SQLRow>& rows) {
    std::vector<PrintJobImage> images;
    images.reserve(rows.size());
    for (const SQLRow& row : rows) images.push_back(decodeImageRow(row));
    return images;
}

// The order must match both client statements. The name is passed separately because saveClient
// stores a derived name instead of the record's own.
std::vector<SQLValue> clientFields(const std::string& name, const ClientRecord& c) {
    return {requiredText(name),    optionalText(c.firstName), optionalText(c.lastName), optionalText(c.business),
            optionalText(c.email), optionalText(c.phone),     optionalText(c.address)};
}

}  // namespace

// The import's duplicate test. The range on created_at lets SQLite search jobs_by_created;
// it is wider than the exact half-millisecond test beside it, so the rows found are the same.
const char* const PrintJobStore::duplicateQuery = R"sql(SELECT id FROM jobs
WHERE created_at BETWEEN ? AND ?
  AND ABS(created_at - ?) < 0.0005 AND source_app = ?
  AND COALESCE(job_name, '') = ?)sql";

// ---- recording and browsing ----

std::int64_t PrintJobStore::recordJob(const PrintJobRecord& job, const std::vector<PrintJobImage>& images) {
    // Resolved before the job is inserted, because the row needs the client id and because
    // clientID may itself insert a row, which would change the last insert id read below. Of the
    // record's client fields just clientName is used.
    SQLValue client = SQLValue::null();
    if (job.clientName && !job.clientName->empty()) client = SQLValue::integer(clientID(*job.clientName));
    database_->run(insertJobSQL,
                   {SQLValue::real(job.createdAt), requiredText(job.sourceApp), optionalText(job.jobName), client,
                    optionalText(job.notes), requiredText(job.status), optionalInteger(job.queueOrder),
                    optionalText(job.paperSize), optionalText(job.mediaName), optionalText(job.quality),
                    optionalText(job.qtrCurve), optionalText(job.profile), optionalText(job.intent),
                    optionalBlob(job.vendorBlob), optionalReal(job.blobVerifiedAt), optionalBlob(job.sheetThumbnail),
                    flag(job.isFavorite), SQLValue::integer(job.colorLabel)});
    // Must be read before the image inserts, since those replace the last insert id.
    const std::int64_t jobID = database_->lastInsertRowID();
    for (const PrintJobImage& image : images) {
        database_->run(insertImageSQL,
                       {SQLValue::integer(jobID), requiredText(image.filePath), optionalText(image.contentHash),
                        SQLValue::real(image.w), SQLValue::real(image.h), SQLValue::real(image.x),
                        SQLValue::real(image.y), SQLValue::real(image.marginTop), SQLValue::real(image.marginRight),
                        SQLValue::real(image.marginBottom), SQLValue::real(image.marginLeft), optionalReal(image.scale),
                        requiredText(image.markStyle), optionalBlob(image.placement), optionalBlob(image.thumbnail)});
    }
    return jobID;
}

std::int64_t PrintJobStore::recordJobInTransaction(const PrintJobRecord& job,
                                                   const std::vector<PrintJobImage>& images) {
    // Job, images and a newly created client are committed together or not at all.
    return database_->transaction([&] { return recordJob(job, images); });
}

// Finds a client by name or creates one holding nothing but the name. NOCASE folds ASCII letters,
// so "Ann Lee" and "ann lee" give the same client, while surrounding spaces make a different one.
std::int64_t PrintJobStore::clientID(const std::string& name) {
    auto rows = database_->query("SELECT id FROM clients WHERE name = ? COLLATE NOCASE", {SQLValue::text(name)});
    if (!rows.empty())
        if (auto id = rows.front().int64("id")) return *id;
    database_->run("INSERT INTO clients (name) VALUES (?)", {SQLValue::text(name)});
    return database_->lastInsertRowID();
}

// The left join keeps a job that has no client, so an empty result means the job does not exist.
std::optional<PrintJobRecord> PrintJobStore::job(std::int64_t id) {
    auto rows = database_->query(joinedJobSelect + "\nWHERE jobs.id = ?", {SQLValue::integer(id)});
    if (rows.empty()) return std::nullopt;
    return decodeJobRow(rows.front());
}

std::vector<PrintJobImage> PrintJobStore::images(std::int64_t jobID) {
    return decodeImages(
        database_->query("SELECT * FROM job_images WHERE job_id = ? ORDER BY id", {SQLValue::integer(jobID)}));
}

std::vector<PrintJobRecord> PrintJobStore::searchJobs(const std::optional<std::string>& text) {
    std::string sql = joinedJobSelect;
    std::vector<SQLValue> bindings;
    // Text of nothing but spaces and tabs counts as no filter and lists the whole history.
    if (text && !trimSpacesAndTabs(*text).empty()) {
        // Untrimmed and unescaped: "%" and "_" in the text act as wildcards.
        const std::string pattern = "%" + *text + "%";
        sql += searchFilter;
        // The count must equal the number of placeholders in searchFilter.
        bindings.assign(10, SQLValue::text(pattern));
    }
    // Favourites come first, and within each group the newest job leads.
    sql += "\nORDER BY jobs.is_favorite DESC, jobs.created_at DESC";
    return decodeJobs(database_->query(sql, bindings));
}

// The inner join gives nullopt both for an unknown job and for a job without a client.
std::optional<ClientRecord> PrintJobStore::client(std::int64_t jobID) {
    auto rows =
        database_->query("SELECT clients.* FROM clients\nJOIN jobs ON jobs.client_id = clients.id\nWHERE jobs.id = ?",
                         {SQLValue::integer(jobID)});
    if (rows.empty()) return std::nullopt;
    return decodeClientRow(rows.front());
}

void PrintJobStore::updateNameAndNotes(std::int64_t jobID, const std::optional<std::string>& name,
                                       const std::optional<std::string>& notes) {
    // Both columns are overwritten, so passing an absent or empty value clears that one; callers
    // must pass the current value of a field they want to keep.
    database_->run("UPDATE jobs SET job_name = ?, notes = ? WHERE id = ?",
                   {optionalText(name), optionalText(notes), SQLValue::integer(jobID)});
}

// Updates the client already linked to the job or, if there is none, inserts a new one and links
// it. The update changes the shared row, so other jobs with the same client see it as well.
void PrintJobStore::saveClient(const ClientRecord& client, std::int64_t jobID) {
    std::string name = client.displayName();
    // Covers clients with details but no usable name, such as one with just a phone number.
    if (name.empty()) name = "Client";
    auto rows = database_->query("SELECT client_id FROM jobs WHERE id = ?", {SQLValue::integer(jobID)});
    if (!rows.empty()) {
        // This comes before the emptiness test, so saving an empty client over a linked one clears
        // its fields and leaves the name "Client".
        if (auto existing = rows.front().int64("client_id")) {
            auto bindings = clientFields(name, client);
            bindings.push_back(SQLValue::integer(*existing));
            database_->run(updateClientSQL, bindings);
            return;
        }
    }
    // Without this, saving a blank form on a job that has no client would create a client called
    // "Client".
    if (client.isEmpty()) return;
    // Inserts without looking for an existing client of that name, unlike clientID.
    database_->run(insertClientSQL, clientFields(name, client));
    const std::int64_t newClient = database_->lastInsertRowID();
    database_->run("UPDATE jobs SET client_id = ? WHERE id = ?",
                   {SQLValue::integer(newClient), SQLValue::integer(jobID)});
}

void PrintJobStore::saveClientInTransaction(const ClientRecord& client, std::int64_t jobID) {
    // Keeps the insert of a client and its link to the job together, so a failure between them
    // leaves no unlinked client behind.
    database_->transaction([&] { saveClient(client, jobID); });
}

void PrintJobStore::deleteJob(std::int64_t id) {
    database_->run("DELETE FROM jobs WHERE id = ?", {SQLValue::integer(id)});
}

void PrintJobStore::setFavorite(bool favorite, std::int64_t jobID) {
    database_->run("UPDATE jobs SET is_favorite = ? WHERE id = ?", {flag(favorite), SQLValue::integer(jobID)});
}

void PrintJobStore::setColorLabel(std::int64_t label, std::int64_t jobID) {
    database_->run("UPDATE jobs SET color_label = ? WHERE id = ?",
                   {SQLValue::integer(label), SQLValue::integer(jobID)});
}

std::vector<PrintJobRecord> PrintJobStore::jobsMissingSheetThumbnail() {
    // Selects from jobs alone, so client fields and imageCount in these records are defaults, not
    // the job's real values.
    return decodeJobs(database_->query("SELECT jobs.* FROM jobs WHERE sheet_thumbnail IS NULL"));
}

// Any blob, even an empty one, is not NULL, so the job then drops out of
// jobsMissingSheetThumbnail.
void PrintJobStore::setSheetThumbnail(const Blob& jpeg, std::int64_t jobID) {
    database_->run("UPDATE jobs SET sheet_thumbnail = ? WHERE id = ?",
                   {SQLValue::blob(jpeg), SQLValue::integer(jobID)});
}

std::vector<PrintJobImage> PrintJobStore::imagesMissingThumbnail() {
    return decodeImages(database_->query("SELECT * FROM job_images WHERE thumbnail IS NULL"));
}

void PrintJobStore::setImageThumbnail(const Blob& jpeg, std::int64_t imageID) {
    database_->run("UPDATE job_images SET thumbnail = ? WHERE id = ?",
                   {SQLValue::blob(jpeg), SQLValue::integer(imageID)});
}

// ---- batch queue ----

std::vector<PrintJobRecord> PrintJobStore::queuedJobs() {
    // Includes printing and failed jobs so they keep their place in the list. A job without a
    // queue order sorts by its id, and equal keys are settled by id.
    return decodeJobs(database_->query(joinedJobSelect + "\nWHERE jobs.status IN ('queued', 'printing', 'failed')"
                                                         "\nORDER BY COALESCE(jobs.queue_order, jobs.id), jobs.id"));
}

// Counts just the waiting jobs, so it can be smaller than the size of queuedJobs.
std::int64_t PrintJobStore::queuedCount() {
    return database_->scalarInt64("SELECT COUNT(*) FROM jobs WHERE status = 'queued'").value_or(0);
}

// Puts a job at either end of the queue, whatever its status was. Reading the extreme and writing
// the new order belong in one transaction, because two callers reading the same maximum would
// otherwise hand out the same order.
void PrintJobStore::enqueue(std::int64_t jobID, bool atFront) {
    std::int64_t order;
    if (atFront) {
        // MIN skips NULL orders and gives NULL when nothing is left, which arrives here as
        // nullopt. Orders may go negative: with a lowest order of -3 the new front is -4, and with
        // none it is 0.
        auto m = database_->scalarInt64("SELECT MIN(queue_order) FROM jobs WHERE status IN ('queued', 'printing')");
        order = m ? *m - 1 : 0;
    } else {
        // Failed jobs are still listed but do not count here: with orders 4 (printing) and 8
        // (failed) the new job gets 5. With no ordered job it gets 1.
        auto m = database_->scalarInt64("SELECT MAX(queue_order) FROM jobs WHERE status IN ('queued', 'printing')");
        order = m ? *m + 1 : 1;
    }
    database_->run("UPDATE jobs SET status = 'queued', queue_order = ?, failed_reason = NULL\nWHERE id = ?",
                   {SQLValue::integer(order), SQLValue::integer(jobID)});
}

void PrintJobStore::enqueueInTransaction(std::int64_t jobID, bool atFront) {
    database_->transaction([&] { enqueue(jobID, atFront); });
}

// Picks the next job and marks it in two statements, so the caller must hold a transaction around
// both; otherwise two processes could select the same row. queue_order is kept, which leaves the
// job in its place while it prints.
std::optional<std::int64_t> PrintJobStore::claimNextQueuedJobID() {
    auto rows =
        database_->query("SELECT id FROM jobs WHERE status = 'queued'\nORDER BY COALESCE(queue_order, id), id LIMIT 1");
    if (rows.empty()) return std::nullopt;
    auto id = rows.front().int64("id");
    if (!id) return std::nullopt;
    database_->run("UPDATE jobs SET status = 'printing' WHERE id = ?", {SQLValue::integer(*id)});
    return id;
}

std::optional<PrintJobRecord> PrintJobStore::claimNextQueuedJob() {
    auto id = database_->transaction([&] { return claimNextQueuedJobID(); });
    if (!id) return std::nullopt;
    // Read after the claim has been committed, so the record shows the status printing. It is
    // nullopt if the job was deleted in between.
    return job(*id);
}

// Unlike enqueue, this keeps queue_order and failed_reason, so the job returns to its former place
// with the last reason still readable.
void PrintJobStore::requeue(std::int64_t jobID) {
    database_->run("UPDATE jobs SET status = 'queued' WHERE id = ?", {SQLValue::integer(jobID)});
}

// Takes the job out of the queue ordering, drops any earlier failure reason and stamps
// blob_verified_at with the current time.
void PrintJobStore::markDone(std::int64_t jobID) {
    database_->run(R"sql(UPDATE jobs SET status = 'done', queue_order = NULL,
                failed_reason = NULL, blob_verified_at = ?
WHERE id = ?)sql",
                   {SQLValue::real(now()), SQLValue::integer(jobID)});
}

// queue_order stays, so the failed job keeps its position in the list and requeue can resume from
// there.
void PrintJobStore::markFailed(std::int64_t jobID, const std::string& reason) {
    database_->run("UPDATE jobs SET status = 'failed', failed_reason = ? WHERE id = ?",
                   {SQLValue::text(reason), SQLValue::integer(jobID)});
}

// The status condition makes this a silent no-op for a job that is printing or done, so a job
// cannot be pulled back while it is being printed.
void PrintJobStore::returnToDraft(std::int64_t jobID) {
    database_->run(
        "UPDATE jobs SET status = 'draft', queue_order = NULL, failed_reason = NULL\nWHERE id = ? AND status IN "
        "('queued', 'failed')",
        {SQLValue::integer(jobID)});
}

// Marks every printing row, with no regard to which process claimed it. It therefore belongs
// before claiming starts; run later, it would fail jobs that are still being printed. The queue
// order is kept, so requeue puts such a job back in place.
void PrintJobStore::markInterruptedJobs() {
    database_->run(R"sql(UPDATE jobs SET status = 'failed',
                failed_reason = 'interrupted — the app quit while this job was printing'
WHERE status = 'printing')sql");
}

std::optional<std::int64_t> PrintJobStore::duplicateIntoQueue(std::int64_t jobID) {
    // Needs a surrounding transaction, so that the job row and its images appear together.
    database_->run(duplicateJobSQL, {SQLValue::real(now()), SQLValue::integer(jobID)});
    // A source deleted meanwhile inserts nothing; lastInsertRowID would then name some
    // earlier insert, and queueing that would print an unrelated job.
    if (database_->changes() == 0) return std::nullopt;
    // Taken before the images are copied, as their inserts change the last insert id.
    const std::int64_t newID = database_->lastInsertRowID();
    database_->run(duplicateImagesSQL, {SQLValue::integer(newID), SQLValue::integer(jobID)});
    return newID;
}

// Queues a copy at the back and leaves the source as it was. If the source no longer exists,
// nothing is queued and the result is nullopt.
std::optional<std::int64_t> PrintJobStore::requeueCopy(std::int64_t jobID) {
    auto newID = database_->transaction([&] { return duplicateIntoQueue(jobID); });
    if (!newID) return std::nullopt;
    database_->transaction([&] { enqueue(*newID, false); });
    return newID;
}

// ---- archive ----

PrintJobArchive PrintJobStore::exportArchive(const std::string& exportedBy) {
    PrintJobArchive archive;
    // Must not exceed the version importArchive accepts, or the app could not read its own
    // archives.
    archive.formatVersion = 1;
    archive.exportedAt = now();
    archive.exportedBy = exportedBy;
    // Without a search text this walks all jobs, favourites first. Ids, queue order, failure
    // reason and blob_verified_at are not copied to the archive.
    for (const PrintJobRecord& job : searchJobs(std::nullopt)) {
        const std::int64_t id = job.id.value_or(0);
        PrintJobArchive::ArchivedJob a;
        a.createdAt = job.createdAt;
        a.sourceApp = job.sourceApp;
        a.jobName = job.jobName;
        a.notes = job.notes;
        a.status = job.status;
        a.paperSize = job.paperSize;
        a.mediaName = job.mediaName;
        a.quality = job.quality;
        a.qtrCurve = job.qtrCurve;
        a.profile = job.profile;
        a.intent = job.intent;
        a.vendorBlob = job.vendorBlob;
        a.sheetThumbnail = job.sheetThumbnail;
        a.isFavorite = job.isFavorite;
        a.colorLabel = job.colorLabel;
        if (auto c = client(id)) {
            // Archives the derived name instead of the stored one: a client stored as "ann" with
            // business "Studio North" is written as "Studio North", and import looks the client up
            // by that.
            a.clientName = c->displayName();
            a.clientFirstName = c->firstName;
            a.clientLastName = c->lastName;
            a.clientBusiness = c->business;
            a.clientEmail = c->email;
            a.clientPhone = c->phone;
            a.clientAddress = c->address;
        } else {
            a.clientName = job.clientName;
        }
        for (const PrintJobImage& image : images(id)) {
            // Filled by position with x and y before w and h, so this list has to follow the field
            // order of the archived image type.
            a.images.push_back({image.filePath, image.contentHash, image.x, image.y, image.w, image.h, image.marginTop,
                                image.marginRight, image.marginBottom, image.marginLeft, image.scale, image.markStyle,
                                image.placement, image.thumbnail});
        }
        archive.jobs.push_back(std::move(a));
    }
    return archive;
}

PrintJobStore::ImportCounts PrintJobStore::importArchive(const PrintJobArchive& archive) {
    // Checked before the loop, so an archive that is too new is refused with nothing written.
    if (archive.formatVersion > 1)
        throw VarnelDatabaseError::migrationFailed(archive.formatVersion,
                                                   "this archive was written by a newer version of the app");
    ImportCounts counts;
    for (const PrintJobArchive::ArchivedJob& a : archive.jobs) {
        // A job is a duplicate if source app and job name match and the dates differ by less than
        // half a millisecond. Against a stored 100.0, 100.0004 is a duplicate, while 100.0007
        // passes the range but fails the exact test. An absent name equals an empty one. Jobs
        // imported earlier in this loop are found as well, so a repeated entry is skipped.
        const auto duplicates =
            database_->query(duplicateQuery, {SQLValue::real(a.createdAt - 0.001), SQLValue::real(a.createdAt + 0.001),
                                              SQLValue::real(a.createdAt), SQLValue::text(a.sourceApp),
                                              SQLValue::text(a.jobName.value_or(""))});
        if (!duplicates.empty()) {
            ++counts.skipped;
            continue;
        }
        PrintJobRecord job;
        job.createdAt = a.createdAt;
        job.sourceApp = a.sourceApp;
        job.jobName = a.jobName;
        job.clientName = a.clientName;
        job.notes = a.notes;
        // The status is taken over but no queue order is, so a job archived as queued is queued
        // again and sorts by its new id.
        job.status = a.status;
        job.paperSize = a.paperSize;
        job.mediaName = a.mediaName;
        job.quality = a.quality;
        job.qtrCurve = a.qtrCurve;
        job.profile = a.profile;
        job.intent = a.intent;
        job.vendorBlob = a.vendorBlob;
        job.sheetThumbnail = a.sheetThumbnail;
        job.isFavorite = a.isFavorite.value_or(false);
        job.colorLabel = a.colorLabel.value_or(0);
        std::vector<PrintJobImage> rows;
        for (const auto& i : a.images)
            rows.push_back({std::nullopt, std::nullopt, i.filePath, i.contentHash, i.x, i.y, i.w, i.h, i.marginTop,
                            i.marginRight, i.marginBottom, i.marginLeft, i.scale, i.markStyle, i.placement,
                            i.thumbnail});
        // Jobs are committed one by one. If a later one throws, the earlier ones remain, and a
        // second run counts them as skipped.
        const std::int64_t jobID = recordJobInTransaction(job, rows);

        // recordJob has linked a client by name if there was one; this adds the remaining details.
        // The update sets all seven fields, so an existing client of the same name takes the
        // archive's values, and fields absent there become NULL. Without a client name in the
        // archive, saveClient creates and links a new client.
        ClientRecord c;
        c.name = a.clientName.value_or("");
        c.firstName = a.clientFirstName;
        c.lastName = a.clientLastName;
        c.business = a.clientBusiness;
        c.email = a.clientEmail;
        c.phone = a.clientPhone;
        c.address = a.clientAddress;
        if (!c.isEmpty()) {
            c.name = c.displayName();
            saveClientInTransaction(c, jobID);
        }
        ++counts.imported;
    }
    return counts;
}

}  // namespace palomir
