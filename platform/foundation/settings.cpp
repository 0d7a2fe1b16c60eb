/*
 * Keeps typed settings in one JSON object in memory and writes the whole object to its file after
 * each accepted change. Setters pass through store, which checks the value before it takes the
 * lock; typed getters pass through readValue, which looks up and converts under the same lock.
 * Loading decides whether saving is allowed: a file that could not be read, or was damaged and
 * could not be moved, blocks writes until a later load clears the flag. Neither load nor save
 * takes the mutex, so their callers must hold it.
 */
#include "platform/foundation/settings.h"

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/dates.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/json_writer.h"
#include "platform/foundation/system_log.h"

namespace palomir {

namespace {

constexpr std::string_view kLogCategory = "settings";

void logError(const std::string& message) { SystemLog::write(LogLevel::error, kLogCategory, message); }

// A free name beside the damaged file for keeping it.
std::filesystem::path corruptCopyName(const std::filesystem::path& file) {
    const std::string base =
        file.string() + ".corrupt-" + formatDate(std::chrono::system_clock::now(), DatePattern::fileStamp);
    std::filesystem::path candidate = base;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as a taken name. A second
    // copy within the same second ends in "-2", a third in "-3"; without this, the rename in load
    // could replace an earlier copy.
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(candidate, ec)); ++n)
        candidate = base + "-" + std::to_string(n);
    return candidate;
}

std::filesystem::path sharedSettingsFile() { return configDirectory() / "Palomir-Pro" / "settings.json"; }

}  // namespace

// The store is created on first use and never deleted, so it can still be used while other static
// objects are being destroyed at exit.
Settings& Settings::shared() {
    static Settings* settings = [] {
        auto* made = new Settings(sharedSettingsFile());
        // Set after the constructor has loaded the file, which does no harm because only reload
        // looks at the flag.
        made->followsConfigDirectory_ = true;
        return made;
    }();
    return *settings;
}

Settings::Settings(std::filesystem::path file)
    : file_(std::move(file)), values_(std::make_unique<Json>(Json::object())) {
    std::lock_guard lock(mutex_);
    load();
}

Settings::~Settings() = default;

// Starts from an empty object and with writing allowed, so each early return below leaves a usable
// store, and a reload can lift an earlier write block.
void Settings::load() {
    *values_ = Json::object();
    mustNotWrite_ = false;
    std::error_code ec;
    // A missing file is the normal first start: nothing is logged, and the first save creates it.
    if (!std::filesystem::exists(file_, ec)) return;

    std::string bytes;
    try {
        bytes = readFile(file_, settingsFileSizeLimit);
    } catch (const FileReadError& e) {
        // Unreadable is not the same as damaged: leave it alone and do not write over it.
        logError(std::string(e.what()) + "; settings will not be saved this session");
        mustNotWrite_ = true;
        return;
    }
    // With exceptions turned off, broken text comes back as a discarded value. Valid JSON of
    // another kind, such as [1, 2], and an empty file are then handled as damaged in the same way.
    Json parsed = Json::parse(bytes, nullptr, false);
    if (!parsed.is_discarded() && parsed.is_object()) {
        *values_ = std::move(parsed);
        return;
    }
    const std::filesystem::path aside = corruptCopyName(file_);
    // The copy stays in the same folder, so this is a plain rename that keeps the damaged bytes as
    // they were and frees the name for a new file.
    std::filesystem::rename(file_, aside, ec);
    if (ec) {
        logError("The settings file \u201c" + file_.string() + "\u201d is damaged and could not be moved aside (" +
                 ec.message() + "); it is left as it is and settings will not be saved this session");
        mustNotWrite_ = true;
        return;
    }
    logError("The settings file \u201c" + file_.string() + "\u201d is damaged; it was moved to \u201c" +
             aside.string() + "\u201d and default settings are used");
}

// Needs mutex_ held. A failure is logged and not thrown, so setters do not report it; the next
// change writes the whole object again and so includes what was missed.
void Settings::save() {
    if (mustNotWrite_) return;
    try {
        ensureDirectory(file_.parent_path(), FolderAccess::ownerOnly);
        writeFileAtomically(file_, JsonWriter::pretty(*values_, true) + "\n", NewFileAccess::ownerOnly);
    } catch (const std::exception& e) {
        logError(std::string("Settings could not be saved: ") + e.what());
    }
}

void Settings::reload() {
    std::lock_guard lock(mutex_);
    // A store made with an explicit path keeps that path and only reads it again.
    if (followsConfigDirectory_) file_ = sharedSettingsFile();
    load();
}

void Settings::store(const std::string& key, Json value) {
    // A value the file cannot hold (a non-finite number, text that is not UTF-8) would make
    // the whole file unreadable at the next start; it is refused here instead.
    try {
        // Both checks are needed: dump() throws on text that is not UTF-8 but writes a non-finite
        // number as null, so rejecting such numbers is left to JsonWriter. The key is checked too,
        // as it ends up in the same file.
        JsonWriter::compact(value);
        (void)value.dump();
        (void)Json(key).dump();
    } catch (const std::exception&) {
        logError("Setting \u201c" + key + "\u201d was not changed: it holds a value the settings file cannot store");
        return;
    }
    // The change and the save share one lock, so two threads cannot write the file in a different
    // order from their changes in memory.
    std::lock_guard lock(mutex_);
    (*values_)[key] = std::move(value);
    save();
}

namespace {

// Looks the key up under the lock and converts what is there; absent stays absent.
template <class Convert>
auto readValue(std::mutex& mutex, const Json& values, const std::string& key, Convert convert)
    -> decltype(convert(values)) {
    // The lock also covers the conversion, because the iterator points into the shared object.
    // What is returned is a separate value.
    std::lock_guard lock(mutex);
    auto it = values.find(key);
    // A key that holds null is found, so it goes on to convert; only a missing key ends here.
    if (it == values.end()) return std::nullopt;
    return convert(*it);
}

}  // namespace

// The reference to *values_ is formed before readValue locks. That works because load assigns into
// the existing object and never replaces the pointer.
std::optional<bool> Settings::getBool(const std::string& key) const {
    return readValue(mutex_, *values_, key, [](const Json& v) -> std::optional<bool> {
        if (!v.is_boolean()) return std::nullopt;
        return v.get<bool>();
    });
}

std::optional<std::int64_t> Settings::getInt(const std::string& key) const {
    return readValue(mutex_, *values_, key, [](const Json& v) { return json_reader::integralNumber(v); });
}

// Integers are accepted, so a stored 12 reads as 12.0; those beyond 2^53 may be rounded.
std::optional<double> Settings::getDouble(const std::string& key) const {
    return readValue(mutex_, *values_, key, [](const Json& v) -> std::optional<double> {
        if (!v.is_number()) return std::nullopt;
        return v.get<double>();
    });
}

std::optional<std::string> Settings::getString(const std::string& key) const {
    return readValue(mutex_, *values_, key, [](const Json& v) -> std::optional<std::string> {
        if (!v.is_string()) return std::nullopt;
        return v.get<std::string>();
    });
}

// One item of another type makes the whole list absent: ["a", 1] does not read as ["a"]. An empty
// array gives an empty list, not nullopt.
std::optional<std::vector<std::string>> Settings::getStringList(const std::string& key) const {
    return readValue(mutex_, *values_, key, [](const Json& v) -> std::optional<std::vector<std::string>> {
        if (!v.is_array()) return std::nullopt;
        std::vector<std::string> out;
        for (const auto& item : v) {
            if (!item.is_string()) return std::nullopt;
            out.push_back(item.get<std::string>());
        }
        return out;
    });
}

std::optional<std::map<std::string, std::string>> Settings::getStringMap(const std::string& key) const {
    return readValue(mutex_, *values_, key, [](const Json& v) -> std::optional<std::map<std::string, std::string>> {
        if (!v.is_object()) return std::nullopt;
        std::map<std::string, std::string> out;
        for (const auto& [k, item] : v.items()) {
            if (!item.is_string()) return std::nullopt;
            out[k] = item.get<std::string>();
        }
        return out;
    });
}

std::optional<Json> Settings::getJson(const std::string& key) const {
    return readValue(mutex_, *values_, key, [](const Json& v) -> std::optional<Json> { return v; });
}

void Settings::setBool(const std::string& key, bool v) { store(key, v); }
void Settings::setInt(const std::string& key, std::int64_t v) { store(key, v); }

void Settings::setDouble(const std::string& key, double v) { store(key, v); }

void Settings::setString(const std::string& key, const std::string& v) { store(key, v); }
void Settings::setStringList(const std::string& key, const std::vector<std::string>& v) { store(key, Json(v)); }

void Settings::setStringMap(const std::string& key, const std::map<std::string, std::string>& v) {
    // Starting from an object matters for an empty map: a default Json is null, which getStringMap
    // would read as absent.
    Json object = Json::object();
    for (const auto& [k, value] : v) object[k] = value;
    store(key, std::move(object));
}

void Settings::setJson(const std::string& key, const Json& v) { store(key, v); }

void Settings::remove(const std::string& key) {
    std::lock_guard lock(mutex_);
    // Removing a key that is not there writes nothing, so it does not create a file either.
    if (values_->erase(key) > 0) save();
}

bool Settings::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return values_->contains(key);
}

}  // namespace palomir
