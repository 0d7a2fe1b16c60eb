/*
 * Converts between SQLite values and the record structs that PrintJobStore hands out. The decode
 * functions look columns up by name and fill in defaults, so one function serves both joined and
 * plain selects. The sqlbind functions go the other way and settle when a field is written as
 * NULL. The client rules for a display name and for emptiness sit here too, and saveClient and the
 * archive code depend on them.
 */
#include "store/print_job_record.h"

#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

// Absent and whitespace-only text count alike. Line breaks are not trimmed, so a text of one
// newline is not blank.
bool blank(const std::optional<std::string>& text) { return !text || trimSpacesAndTabs(*text).empty(); }

}  // namespace

std::string ClientRecord::displayName() const {
    // Copied into a string of its own within the statement, because the temporary made by value_or
    // ends with it.
    std::string b(trimSpacesAndTabs(business.value_or("")));
    if (!b.empty()) return b;
    // Trimming the joined text removes the separator when one part is missing: no first name and
    // "Lee" give " Lee", then "Lee".
    std::string joined(trimSpacesAndTabs(firstName.value_or("") + " " + lastName.value_or("")));
    if (!joined.empty()) return joined;
    // May be empty, for instance when just a phone number is known; saveClient then substitutes a
    // name.
    return name;
}

// contact and notes are left out of the test, so a client holding nothing else counts as empty.
bool ClientRecord::isEmpty() const {
    return trimSpacesAndTabs(name).empty() && blank(firstName) && blank(lastName) && blank(business) && blank(email) &&
           blank(phone) && blank(address);
}

// A plain jobs.* row has no client columns and no image_count, so those fields come out absent and
// 0 even if the job has a client and images.
PrintJobRecord decodeJobRow(const SQLRow& row) {
    PrintJobRecord r;
    r.id = row.int64("id");
    r.createdAt = row.doubleValue("created_at").value_or(0);
    r.sourceApp = row.string("source_app").value_or("");
    r.jobName = row.string("job_name");
    r.clientName = row.string("client_name");
    r.notes = row.string("notes");
    r.status = row.string("status").value_or("done");
    // Stays absent when NULL, since the queue then sorts the job by its id; a default of 0 would
    // look like a real position.
    r.queueOrder = row.int64("queue_order");
    r.failedReason = row.string("failed_reason");
    r.paperSize = row.string("paper_size");
    r.mediaName = row.string("media_name");
    r.quality = row.string("quality");
    r.qtrCurve = row.string("qtr_curve");
    r.profile = row.string("profile");
    r.intent = row.string("intent");
    r.vendorBlob = row.data("vendor_blob");
    r.blobVerifiedAt = row.doubleValue("blob_verified_at");
    r.sheetThumbnail = row.data("sheet_thumbnail");
    // Any nonzero integer is true, so 2 counts as set, while a REAL 1.0 is of the wrong kind and
    // gives false.
    r.isFavorite = row.int64("is_favorite").value_or(0) != 0;
    r.colorLabel = row.int64("color_label").value_or(0);
    r.imageCount = row.int64("image_count").value_or(0);
    r.clientEmail = row.string("client_email");
    r.clientFirstName = row.string("client_first_name");
    r.clientLastName = row.string("client_last_name");
    return r;
}

PrintJobImage decodeImageRow(const SQLRow& row) {
    PrintJobImage i;
    i.id = row.int64("id");
    i.jobID = row.int64("job_id");
    i.filePath = row.string("file_path").value_or("");
    i.contentHash = row.string("content_hash");
    i.x = row.doubleValue("x").value_or(0);
    i.y = row.doubleValue("y").value_or(0);
    i.w = row.doubleValue("w").value_or(0);
    i.h = row.doubleValue("h").value_or(0);
    i.marginTop = row.doubleValue("margin_top").value_or(0);
    i.marginRight = row.doubleValue("margin_right").value_or(0);
    i.marginBottom = row.doubleValue("margin_bottom").value_or(0);
    i.marginLeft = row.doubleValue("margin_left").value_or(0);
    // Kept optional, unlike the position and margins, so a missing scale is distinct from 0.
    i.scale = row.doubleValue("scale");
    i.markStyle = row.string("mark_style").value_or("none");
    i.placement = row.data("placement");
    i.thumbnail = row.data("thumbnail");
    return i;
}

ClientRecord decodeClientRow(const SQLRow& row) {
    ClientRecord c;
    c.id = row.int64("id");
    c.name = row.string("name").value_or("");
    c.firstName = row.string("first_name");
    c.lastName = row.string("last_name");
    c.business = row.string("business");
    c.email = row.string("email");
    c.phone = row.string("phone");
    c.address = row.string("address");
    // contact and notes are read here, but the store's client insert and update do not write them.
    c.contact = row.string("contact");
    c.notes = row.string("notes");
    return c;
}

namespace sqlbind {

// Writing an empty string therefore clears the column, and it reads back as absent.
SQLValue optionalText(const std::optional<std::string>& text) {
    return text && !text->empty() ? SQLValue::text(*text) : SQLValue::null();
}
// Keeps an empty string as '' instead of NULL, for fields that are plain strings in the records.
SQLValue requiredText(const std::string& text) { return SQLValue::text(text); }
SQLValue optionalInteger(const std::optional<std::int64_t>& value) {
    return value ? SQLValue::integer(*value) : SQLValue::null();
}
SQLValue optionalBlob(const std::optional<Blob>& bytes) { return bytes ? SQLValue::blob(*bytes) : SQLValue::null(); }
SQLValue optionalReal(const std::optional<double>& value) { return value ? SQLValue::real(*value) : SQLValue::null(); }
SQLValue flag(bool value) { return SQLValue::integer(value ? 1 : 0); }

}  // namespace sqlbind

}  // namespace palomir
