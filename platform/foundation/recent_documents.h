#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace palomir {

class Settings;

// The application's list of recently opened or saved documents, most recent first:
// each file once (by absolute path), at most ten, kept in Settings so the File menu's
// "Open Recent" survives a restart. Engine loaders note files here without any window.
// Every change posts kRecentDocumentsDidChange through NotificationCenter.
class RecentDocuments {
public:
    static constexpr std::size_t kMaximumCount = 10;
    static constexpr const char* kSettingsKey = "RecentDocuments";
    static constexpr const char* kRecentDocumentsDidChange = "RecentDocumentsDidChange";

    static RecentDocuments& shared();  // over Settings::shared()
    explicit RecentDocuments(Settings& settings);

    void noteNewRecentDocument(const std::filesystem::path& file);
    std::vector<std::filesystem::path> recentDocuments() const;
    void removeRecentDocument(const std::filesystem::path& file);
    void clearRecentDocuments();

private:
    void store(const std::vector<std::string>& list);
    Settings& settings_;
};

// The one hook through which engine loaders note the files they have read. Nothing is noted
// until a noter is installed: the shell installs RecentDocuments::shared(), tests their own.
using RecentDocumentNoter = std::function<void(const std::filesystem::path&)>;
void setRecentDocumentNoter(RecentDocumentNoter noter);
void noteLoadedFile(const std::filesystem::path& file);

}  // namespace palomir
