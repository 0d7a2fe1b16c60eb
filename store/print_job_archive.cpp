#include "store/print_job_archive.h"

#include <chrono>
#include <cmath>

#include "platform/foundation/dates.h"
#include "platform/foundation/decoding_error.h"
#include "platform/foundation/json_writer.h"
#include "store/base64.h"

namespace palomir {

// ---- dates ----

std::string PrintJobArchive::formatDate(double secondsSince1970) {
    // Rounded, not truncated: a stored 12.0009 s must come back within half a millisecond,
    // or re-importing an exported store would not recognise its own jobs.
    const double millis = std::round(secondsSince1970 * 1000.0);
    if (!std::isfinite(millis) || std::fabs(millis) > 1e17)
        throw JsonWriteError("A date in the document is out of range.");
    const TimePoint t{
        std::chrono::duration_cast<TimePoint::duration>(std::chrono::milliseconds(static_cast<std::int64_t>(millis)))};
    return palomir::formatDate(t, DatePattern::isoMillisGMT, 0);
}

std::optional<double> PrintJobArchive::parseDate(std::string_view text) {
    auto t = palomir::parseDate(text, DatePattern::isoMillisGMT);
    if (!t) return std::nullopt;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t->time_since_epoch()).count();
    return static_cast<double>(ms) / 1000.0;
}

// ---- writing ----

namespace {

void putText(Json& o, const char* key, const std::optional<std::string>& v) {
    if (v) o[key] = *v;
}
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
    if (colorLabelNames) {
        Json names = Json::object();
        for (const auto& [k, v] : *colorLabelNames) names[k] = v;
        doc["colorLabelNames"] = std::move(names);
    }
    return JsonWriter::pretty(doc, /*sortedKeys=*/true, /*escapeSlashes=*/true);
}

// ---- reading ----

namespace {

using In = nlohmann::json;

// Reads one object's keys, naming each key's path in the error it throws.
class Reader {
public:
    Reader(const In& object, std::string path) : object_(object), path_(std::move(path)) {}

    std::string where(const char* key) const { return path_.empty() ? key : path_ + "." + key; }

    const In* optional(const char* key) const {
        auto it = object_.find(key);
        if (it == object_.end() || it->is_null()) return nullptr;
        return &*it;
    }
    const In& required(const char* key) const {
        auto it = object_.find(key);
        if (it == object_.end()) throw DecodingError::keyNotFound(where(key));
        if (it->is_null()) throw DecodingError::valueNotFound(where(key));
        return *it;
    }

    std::string text(const In& v, const char* key) const {
        if (!v.is_string()) throw DecodingError::typeMismatch(where(key), "Expected a string.");
        return v.get<std::string>();
    }
    double number(const In& v, const char* key) const {
        if (!v.is_number()) throw DecodingError::typeMismatch(where(key), "Expected a number.");
        return v.get<double>();
    }
    std::int64_t integer(const In& v, const char* key) const {
        if (v.is_number_unsigned()) {
            if (v.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
                throw DecodingError::dataCorrupted(where(key), "The number does not fit.");
            return static_cast<std::int64_t>(v.get<std::uint64_t>());
        }
        if (v.is_number_integer()) return v.get<std::int64_t>();
        if (v.is_number_float()) {
            double d = v.get<double>();
            // An exact integral value within the 64-bit range.
            if (std::isfinite(d) && d == std::floor(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
                return static_cast<std::int64_t>(d);
            throw DecodingError::dataCorrupted(where(key), "The number is not an integer.");
        }
        throw DecodingError::typeMismatch(where(key), "Expected an integer.");
    }
    double date(const In& v, const char* key) const {
        auto d = PrintJobArchive::parseDate(text(v, key));
        if (!d)
            throw DecodingError::dataCorrupted(where(key), "Date string does not match format expected by formatter.");
        return *d;
    }
    Blob bytes(const In& v, const char* key) const {
        auto b = base64Decode(text(v, key));
        if (!b) throw DecodingError::dataCorrupted(where(key), "Encountered Data is not valid Base64.");
        return *b;
    }

    std::string requiredText(const char* key) const { return text(required(key), key); }
    double requiredNumber(const char* key) const { return number(required(key), key); }
    std::optional<std::string> optionalText(const char* key) const {
        const In* v = optional(key);
        return v ? std::optional(text(*v, key)) : std::nullopt;
    }
    std::optional<double> optionalNumber(const char* key) const {
        const In* v = optional(key);
        return v ? std::optional(number(*v, key)) : std::nullopt;
    }
    std::optional<Blob> optionalBytes(const char* key) const {
        const In* v = optional(key);
        return v ? std::optional(bytes(*v, key)) : std::nullopt;
    }
    const In& requiredArray(const char* key) const {
        const In& v = required(key);
        if (!v.is_array()) throw DecodingError::typeMismatch(where(key), "Expected an array.");
        return v;
    }

private:
    const In& object_;
    std::string path_;
};

void requireObject(const In& v, const std::string& path) {
    if (!v.is_object()) throw DecodingError::typeMismatch(path, "Expected a dictionary.");
}

PrintJobArchive::ArchivedImage readImage(const In& v, const std::string& path) {
    requireObject(v, path);
    Reader r(v, path);
    PrintJobArchive::ArchivedImage i;
    i.filePath = r.requiredText("filePath");
    i.contentHash = r.optionalText("contentHash");
    i.x = r.requiredNumber("x");
    i.y = r.requiredNumber("y");
    i.w = r.requiredNumber("w");
    i.h = r.requiredNumber("h");
    i.marginTop = r.requiredNumber("marginTop");
    i.marginRight = r.requiredNumber("marginRight");
    i.marginBottom = r.requiredNumber("marginBottom");
    i.marginLeft = r.requiredNumber("marginLeft");
    i.scale = r.optionalNumber("scale");
    i.markStyle = r.requiredText("markStyle");
    i.placement = r.optionalBytes("placement");
    i.thumbnail = r.optionalBytes("thumbnail");
    return i;
}

PrintJobArchive::ArchivedJob readJob(const In& v, const std::string& path) {
    requireObject(v, path);
    Reader r(v, path);
    PrintJobArchive::ArchivedJob j;
    j.createdAt = r.date(r.required("createdAt"), "createdAt");
    j.sourceApp = r.requiredText("sourceApp");
    j.jobName = r.optionalText("jobName");
    j.notes = r.optionalText("notes");
    j.status = r.requiredText("status");
    j.paperSize = r.optionalText("paperSize");
    j.mediaName = r.optionalText("mediaName");
    j.quality = r.optionalText("quality");
    j.qtrCurve = r.optionalText("qtrCurve");
    j.profile = r.optionalText("profile");
    j.intent = r.optionalText("intent");
    j.vendorBlob = r.optionalBytes("vendorBlob");
    j.sheetThumbnail = r.optionalBytes("sheetThumbnail");
    if (const In* f = r.optional("isFavorite")) {
        if (!f->is_boolean()) throw DecodingError::typeMismatch(r.where("isFavorite"), "Expected a boolean.");
        j.isFavorite = f->get<bool>();
    }
    if (const In* c = r.optional("colorLabel")) j.colorLabel = r.integer(*c, "colorLabel");
    j.clientName = r.optionalText("clientName");
    j.clientFirstName = r.optionalText("clientFirstName");
    j.clientLastName = r.optionalText("clientLastName");
    j.clientBusiness = r.optionalText("clientBusiness");
    j.clientEmail = r.optionalText("clientEmail");
    j.clientPhone = r.optionalText("clientPhone");
    j.clientAddress = r.optionalText("clientAddress");
    const In& images = r.requiredArray("images");
    for (size_t k = 0; k < images.size(); ++k)
        j.images.push_back(readImage(images[k], r.where("images") + "[" + std::to_string(k) + "]"));
    return j;
}

}  // namespace

PrintJobArchive PrintJobArchive::decode(std::string_view bytes) {
    In doc = In::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) throw DecodingError::dataCorrupted("", "The given data was not valid JSON.");
    requireObject(doc, "");
    Reader r(doc, "");
    PrintJobArchive a;
    a.formatVersion = r.integer(r.required("formatVersion"), "formatVersion");
    a.exportedAt = r.date(r.required("exportedAt"), "exportedAt");
    a.exportedBy = r.requiredText("exportedBy");
    const In& jobs = r.requiredArray("jobs");
    for (size_t k = 0; k < jobs.size(); ++k) a.jobs.push_back(readJob(jobs[k], "jobs[" + std::to_string(k) + "]"));
    if (const In* names = r.optional("colorLabelNames")) {
        requireObject(*names, "colorLabelNames");
        std::map<std::string, std::string> map;
        for (auto it = names->begin(); it != names->end(); ++it) {
            if (!it->is_string())
                throw DecodingError::typeMismatch("colorLabelNames." + it.key(), "Expected a string.");
            map[it.key()] = it->get<std::string>();
        }
        a.colorLabelNames = std::move(map);
    }
    return a;
}

}  // namespace palomir
