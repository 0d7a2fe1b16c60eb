#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <memory>

#include "platform/foundation/json_fwd.h"

namespace palomir {

// Settings are a few KiB; a settings file beyond this is refused unread (and left as it is).
inline constexpr std::uint64_t settingsFileSizeLimit = 16u << 20;

// The user-defaults store: typed values by key, one JSON file at
// $XDG_CONFIG_HOME/Palomir-Pro/settings.json, written atomically on every change.
// A key holding another type reads as absent; callers decide the default.
// A file that cannot be read as a JSON object is moved aside to
// "settings.json.corrupt-<yyyy-MM-dd_HH-mm-ss>" and logged; it is never silently overwritten.
// A failed save is logged and the values stay in memory.
class Settings {
public:
    static Settings& shared();
    explicit Settings(std::filesystem::path file);
    ~Settings();

    std::optional<bool> getBool(const std::string& key) const;
    std::optional<std::int64_t> getInt(const std::string& key) const;
    std::optional<double> getDouble(const std::string& key) const;  // integers read as doubles too
    std::optional<std::string> getString(const std::string& key) const;
    std::optional<std::vector<std::string>> getStringList(const std::string& key) const;
    std::optional<std::map<std::string, std::string>> getStringMap(const std::string& key) const;
    std::optional<Json> getJson(const std::string& key) const;

    void setBool(const std::string& key, bool v);
    void setInt(const std::string& key, std::int64_t v);
    void setDouble(const std::string& key, double v);
    void setString(const std::string& key, const std::string& v);
    void setStringList(const std::string& key, const std::vector<std::string>& v);
    void setStringMap(const std::string& key, const std::map<std::string, std::string>& v);
    void setJson(const std::string& key, const Json& v);
    void remove(const std::string& key);
    bool contains(const std::string& key) const;

    // Re-reads the file (tests, and after the process's home changed). The shared store first
    // finds its file again in the configuration folder the environment names now.
    void reload();
    const std::filesystem::path& file() const { return file_; }

private:
    void load();
    void save();
    void store(const std::string& key, Json value);
    std::filesystem::path file_;
    bool followsConfigDirectory_ = false;  // the shared store's file moves with the home
    mutable std::mutex mutex_;
    std::unique_ptr<Json> values_;
    // Set when a damaged file could not be moved aside: it is then never overwritten.
    bool mustNotWrite_ = false;
};

}  // namespace palomir
