/*
 * Keeps a list of file paths in Settings, newest first, and announces its changes. Noting and
 * removing read the stored list, edit it and write it back under one mutex, so that two threads
 * cannot lose each other's edit. The notification goes out after the lock is released, so an
 * observer may change the list again without deadlock. Loaders reach the list only through a
 * separately installed hook.
 */
#include "platform/foundation/recent_documents.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/port.h"
#include "platform/foundation/settings.h"

namespace palomir {

namespace {

struct RecentDocumentHook {
    RecentDocumentNoter note;
};

// Shared by all RecentDocuments objects, since several may work on the same Settings.
std::mutex& listMutex() {
    static std::mutex m;
    return m;
}

// Gives one file one spelling, so that entries can be compared as text: "/photos/./5.tif" becomes
// "/photos/5.tif". The file need not exist, and symbolic links are not resolved.
std::string normalised(const std::filesystem::path& file) {
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(file, ec);
    if (ec) absolute = file;
    return absolute.lexically_normal().string();
}

}  // namespace

RecentDocuments& RecentDocuments::shared() {
    static RecentDocuments* documents = new RecentDocuments(Settings::shared());
    return *documents;
}

RecentDocuments::RecentDocuments(Settings& settings) : settings_(settings) {}

std::vector<std::filesystem::path> RecentDocuments::recentDocuments() const {
    std::vector<std::filesystem::path> out;
    for (const auto& s : settings_.getStringList(kSettingsKey).value_or(std::vector<std::string>{})) {
        if (out.size() == kMaximumCount) break;
        out.emplace_back(s);
    }
    return out;
}

void RecentDocuments::noteNewRecentDocument(const std::filesystem::path& file) {
    if (file.empty()) return;
    const std::string entry = normalised(file);
    {
        std::lock_guard lock(listMutex());
        auto list = settings_.getStringList(kSettingsKey).value_or(std::vector<std::string>{});
        // Removing the old entry first makes a repeated file move to the front instead of
        // appearing twice.
        list.erase(std::remove(list.begin(), list.end(), entry), list.end());
        list.insert(list.begin(), entry);
        if (list.size() > kMaximumCount) list.resize(kMaximumCount);
        store(list);
    }
    NotificationCenter::shared().post(kRecentDocumentsDidChange);
}

void RecentDocuments::removeRecentDocument(const std::filesystem::path& file) {
    const std::string entry = normalised(file);
    {
        std::lock_guard lock(listMutex());
        auto list = settings_.getStringList(kSettingsKey).value_or(std::vector<std::string>{});
        auto end = std::remove(list.begin(), list.end(), entry);
        // A file that is not listed causes neither a write nor a notification.
        if (end == list.end()) return;
        list.erase(end, list.end());
        store(list);
    }
    NotificationCenter::shared().post(kRecentDocumentsDidChange);
}

void RecentDocuments::clearRecentDocuments() {
    {
        std::lock_guard lock(listMutex());
        store({});
    }
    NotificationCenter::shared().post(kRecentDocumentsDidChange);
}

void RecentDocuments::store(const std::vector<std::string>& list) { settings_.setStringList(kSettingsKey, list); }

// An empty function clears the port; wrapped in a hook, it would throw std::bad_function_call when
// called.
void setRecentDocumentNoter(RecentDocumentNoter noter) {
    Port<RecentDocumentHook>::shared().set(
        noter ? std::make_shared<RecentDocumentHook>(RecentDocumentHook{std::move(noter)}) : nullptr);
}

void noteLoadedFile(const std::filesystem::path& file) {
    if (auto hook = Port<RecentDocumentHook>::shared().currentShared()) hook->note(file);
}

}  // namespace palomir
