/*
 * Turns a PrintJobArchive into JSON text and back. encode builds a Json tree from jobs and their
 * images and prints it with sorted keys; decode walks the parsed tree with small readers that
 * share one shape, a value plus its path, so that an error can name the exact key. Dates pass
 * through formatDate and parseDate, and blobs travel as Base64. The writer leaves out absent
 * optionals and the reader accepts them missing, so a key added to one side needs its counterpart
 * on the other.
 */
#include "store/print_job_archive.h"

#include <chrono>
#include <cmath>

#include "platform/foundation/dates.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/json_writer.h"
#include "store/base64.h"

namespace palomir {

// ---- dates ----

std::string PrintJobArchive::formatDate(double secondsSince1970) {
    // Rounded, not truncated: a stored 12.0009 s must come back within half a millisecond,
    // or re-importing an exported store would not recognise its own jobs.
    const double millis = std::round(secondsSince1970 * 1000.0);
    // Tested after scaling, since the multiplication itself can overflow to infinity. NaN needs
    // the isfinite test because it compares false with the limit, and the limit keeps the value
    // within int64 for the cast below.
    if (!std::isfinite(millis) || std::fabs(millis) > 1e17)
        throw JsonWriteError("A date in the document is out of range.");
    const TimePoint t{
        std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(static_cast<std::int64_t>(millis)))};
    // Qualified because the plain name would find this one-argument member instead of the function
    // in the namespace.
    return palomir::formatDate(t, DatePattern::isoMillisGMT, 0);
}

std::optional<double> PrintJobArchive::parseDate(std::string_view text) {
    // The text must carry milliseconds, and its offset is applied: 15:07:00.123+0100 is the same
    // instant as 14:07:00.123+0000.
    auto t = palomir::parseDate(text, DatePattern::isoMillisGMT);
    if (!t) return std::nullopt;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t->time_since_epoch()).count();
    // Dividing the whole count of milliseconds once gives the double nearest to the decimal value,
    // so 1709647620123 becomes exactly the literal 1709647620.123.
    return static_cast<double>(ms) / 1000.0;
}

// ---- writing ----

namespace {

// An absent value leaves its key out instead of writing null. An empty string is a value and is
// written.
void putText(Json& o, const char* key, const std::optional<std::string>& v) {
    if (v) o[key] = *v;
}
// An empty blob is written as an empty string and an absent one not at all, which keeps the two
// apart after a round trip.
void putBytes(Json& o, const char* key, const std::optional<Blob>& v) {
    if (v) o[key] = base64Encode(*v);
}

Json imageJson(const PrintJobArchive::ArchivedImage& i) {
    Json o = Json::object();
    o["filePath"] = i.filePath;
    putText(o, "contentHash", i.contentHash);
    o["x"] = i.x;
    o["y"] = i.y;
    o["w"] = i.w;
    o["h"] = i.h;
    o["marginTop"] = i.marginTop;
    o["marginRight"] = i.marginRight;
    o["marginBottom"] = i.marginBottom;
    o["marginLeft"] = i.marginLeft;
    if (i.scale) o["scale"] = *i.scale;
    o["markStyle"] = i.markStyle;
    putBytes(o, "placement", i.placement);
    putBytes(o, "thumbnail", i.thumbnail);
    return o;
}

Json jobJson(const PrintJobArchive::ArchivedJob& j) {
    Json o = Json::object();
    o["createdAt"] = PrintJobArchive::formatDate(j.createdAt);
    o["sourceApp"] = j.sourceApp;
    putText(o, "jobName", j.jobName);
    putText(o, "notes", j.notes);
    o["status"] = j.status;
    putText(o, "paperSize", j.paperSize);
    putText(o, "mediaName", j.mediaName);
    putText(o, "quality", j.quality);
    putText(o, "qtrCurve", j.qtrCurve);
    putText(o, "profile", j.profile);
    putText(o, "intent", j.intent);
    putBytes(o, "vendorBlob", j.vendorBlob);
    putBytes(o, "sheetThumbnail", j.sheetThumbnail);
    // An unset flag or label is written as false or 0, so after a round trip it comes back set,
    // and the job no longer compares equal to the one encoded.
    o["isFavorite"] = j.isFavorite.value_or(false);
    o["colorLabel"] = j.colorLabel.value_or(0);
    putText(o, "clientName", j.clientName);
    putText(o, "clientFirstName", j.clientFirstName);
    putText(o, "clientLastName", j.clientLastName);
    putText(o, "clientBusiness", j.clientBusiness);
    putText(o, "clientEmail", j.clientEmail);
    putText(o, "clientPhone", j.clientPhone);
    putText(o, "clientAddress", j.clientAddress);
    Json images = Json::array();
    for (const auto& i : j.images) images.push_back(imageJson(i));
    // Written even when empty, because readJob requires the key.
    o["images"] = std::move(images);
    return o;
}

}  // namespace

std::string PrintJobArchive::encode() const {
    Json doc = Json::object();
    doc["formatVersion"] = formatVersion;
    doc["exportedAt"] = formatDate(exportedAt);
    doc["exportedBy"] = exportedBy;
    Json list = Json::array();
    for (const auto& j : jobs) list.push_back(jobJson(j));
    doc["jobs"] = std::move(list);
    // An empty map is still written, as {}, and so stays distinct from no map.
    if (colorLabelNames) {
        Json names = Json::object();
        for (const auto& [k, v] : *colorLabelNames) names[k] = v;
        doc["colorLabelNames"] = std::move(names);
    }
    // Sorting makes the text independent of the order in which keys were assigned above, so equal
    // archives give equal text.
    return JsonWriter::pretty(doc, /*sortedKeys=*/true, /*escapeSlashes=*/true);
}

// ---- reading ----

namespace {

namespace jr = json_reader;
using In = jr::Value;

// Has the same parameters as jr::string, so it can be handed to requiredField and optionalField as
// a reader.
double date(const In& v, std::string_view path) {
    auto d = PrintJobArchive::parseDate(jr::string(v, path));
    if (!d)
        throw DecodingError::dataCorrupted(std::string(path),
                                           "Date string does not match format expected by formatter.");
    return *d;
}

// Base64 is taken strictly: "abc", which lacks its padding, and text with a line break inside are
// both refused.
Blob bytes(const In& v, std::string_view path) {
    auto b = base64Decode(jr::string(v, path));
    if (!b) throw DecodingError::dataCorrupted(std::string(path), "Encountered Data is not valid Base64.");
    return *b;
}

PrintJobArchive::ArchivedImage readImage(const In& v, std::string_view path) {
    // The result is dropped; the call is made for its check that the value is an object.
    jr::object(v, path);
    auto text = [&](const char* key) { return jr::requiredField(v, key, path, jr::string); };
    auto number = [&](const char* key) { return jr::requiredField(v, key, path, jr::number); };
    PrintJobArchive::ArchivedImage i;
    i.filePath = text("filePath");
    i.contentHash = jr::optionalField(v, "contentHash", path, jr::string);
    i.x = number("x");
    i.y = number("y");
    i.w = number("w");
    i.h = number("h");
    i.marginTop = number("marginTop");
    i.marginRight = number("marginRight");
    i.marginBottom = number("marginBottom");
    i.marginLeft = number("marginLeft");
    // A missing key and an explicit null both give an empty optional here, whereas a required
    // field refuses either.
    i.scale = jr::optionalField(v, "scale", path, jr::number);
    i.markStyle = text("markStyle");
    i.placement = jr::optionalField(v, "placement", path, bytes);
    i.thumbnail = jr::optionalField(v, "thumbnail", path, bytes);
    return i;
}

PrintJobArchive::ArchivedJob readJob(const In& v, std::string_view path) {
    jr::object(v, path);
    auto text = [&](const char* key) { return jr::requiredField(v, key, path, jr::string); };
    auto optionalText = [&](const char* key) { return jr::optionalField(v, key, path, jr::string); };
    PrintJobArchive::ArchivedJob j;
    j.createdAt = jr::requiredField(v, "createdAt", path, date);
    j.sourceApp = text("sourceApp");
    j.jobName = optionalText("jobName");
    j.notes = optionalText("notes");
    j.status = text("status");
    j.paperSize = optionalText("paperSize");
    j.mediaName = optionalText("mediaName");
    j.quality = optionalText("quality");
    j.qtrCurve = optionalText("qtrCurve");
    j.profile = optionalText("profile");
    j.intent = optionalText("intent");
    j.vendorBlob = jr::optionalField(v, "vendorBlob", path, bytes);
    j.sheetThumbnail = jr::optionalField(v, "sheetThumbnail", path, bytes);
    j.isFavorite = jr::optionalField(v, "isFavorite", path, jr::boolean);
    // A whole number written as 3.0 is accepted as 3, while 1.5 is refused.
    j.colorLabel = jr::optionalField(v, "colorLabel", path, jr::integer);
    j.clientName = optionalText("clientName");
    j.clientFirstName = optionalText("clientFirstName");
    j.clientLastName = optionalText("clientLastName");
    j.clientBusiness = optionalText("clientBusiness");
    j.clientEmail = optionalText("clientEmail");
    j.clientPhone = optionalText("clientPhone");
    j.clientAddress = optionalText("clientAddress");
    // The lambda fits the three-argument jr::list to the two-argument reader shape. The list hands
    // each element its own path, which is how an error comes to name jobs[0].images[0].x.
    j.images = jr::requiredField(v, "images", path, [](const In& images, std::string_view imagesPath) {
        return jr::list(images, imagesPath, readImage);
    });
    return j;
}

}  // namespace

// Keys that no reader asks for are ignored. formatVersion is read but not judged here;
// importArchive is what refuses a newer one.
PrintJobArchive PrintJobArchive::decode(std::string_view text) {
    const In doc = jr::parseObject(text);
    PrintJobArchive a;
    a.formatVersion = jr::requiredField(doc, "formatVersion", "", jr::integer);
    a.exportedAt = jr::requiredField(doc, "exportedAt", "", date);
    a.exportedBy = jr::requiredField(doc, "exportedBy", "", jr::string);
    a.jobs = jr::requiredField(doc, "jobs", "",
                               [](const In& jobs, std::string_view path) { return jr::list(jobs, path, readJob); });
    if (const In* names = jr::optionalMember(doc, "colorLabelNames")) {
        std::map<std::string, std::string> map;
        // begin and end must belong to the same object, so this relies on jr::object returning a
        // reference to *names and not a copy.
        for (auto it = jr::object(*names, "colorLabelNames").begin(); it != names->end(); ++it)
            map[it.key()] = jr::string(it.value(), jr::memberPath("colorLabelNames", it.key()));
        a.colorLabelNames = std::move(map);
    }
    return a;
}

}  // namespace palomir
