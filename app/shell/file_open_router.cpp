/*
 * Routes a path by its lower-case extension, first to the key window's screen and then to the
 * registered destinations, and asks through a modal alert when several of these list it. open()
 * and takes() derive the extension with the same helper, so both look up the same key. Successful
 * routes pass through opened(), which notes the recent document. The destination list starts
 * empty, so destinations must be added before files can reach them.
 * openFileInLinearizationWindow() works apart from the router and notes nothing itself.
 */
#include "app/shell/file_open_router.h"

#include <algorithm>

#include "platform/foundation/unicode_text.h"

#include "platform/foundation/alert_service.h"
#include "platform/foundation/recent_documents.h"
#include "platform/ui/measurement_intakes.h"
#include "platform/ui/plm_external_file_opening.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"

namespace palomir {

namespace {

// "X.PSD" gives "psd", "a.tar.gz" gives "gz", and "README" gives an empty string.
std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    return lowerCased(ext);
}

}  // namespace

FileOpenRouter& FileOpenRouter::shared() {
    static FileOpenRouter router;
    return router;
}

// A repeated name is dropped whole; its extensions are not merged into the first entry.
void FileOpenRouter::addDestination(FileOpenDestination destination) {
    auto sameName = [&](const FileOpenDestination& d) { return d.name == destination.name; };
    if (std::any_of(destinations_.begin(), destinations_.end(), sameName)) return;
    destinations_.push_back(std::move(destination));
}

bool FileOpenRouter::opened(const std::filesystem::path& path, bool taken) {
    if (taken) RecentDocuments::shared().noteNewRecentDocument(path);
    return taken;
}

// Looks only at extensions and offers the file to nobody, so open() may still return false after a
// refusal or a cancelled chooser.
bool FileOpenRouter::takes(const std::filesystem::path& path) const {
    const std::string ext = lowerExtension(path);
    if (ScreenWindow* key = WindowRegistry::shared().keyWindow())
        if (auto* taker = dynamic_cast<PLMExternalFileOpening*>(key->screen()))
            if (taker->acceptedFileExtensions().count(ext)) return true;
    return std::any_of(destinations_.begin(), destinations_.end(),
                       [&](const FileOpenDestination& d) { return d.extensions.count(ext) > 0; });
}

bool FileOpenRouter::open(const std::filesystem::path& path) {
    const std::string ext = lowerExtension(path);

    if (ScreenWindow* key = WindowRegistry::shared().keyWindow()) {
        if (auto* taker = dynamic_cast<PLMExternalFileOpening*>(key->screen())) {
            // The order matters: a screen is handed only files it lists. If it then refuses,
            // control falls through to the destinations.
            if (taker->acceptedFileExtensions().count(ext) && taker->openExternalFile(path)) {
                return opened(path, true);
            }
        }
    }

    // These point into destinations_, so no destination may be added until the chosen one has been
    // called.
    std::vector<const FileOpenDestination*> candidates;
    for (const auto& d : destinations_) {
        if (d.extensions.count(ext)) candidates.push_back(&d);
    }
    if (candidates.empty()) return false;
    if (candidates.size() == 1) return opened(path, candidates.front()->open(path));

    AlertService* alerts = AlertService::current();
    // With nobody to ask, the file stays unopened; no destination is picked by default.
    if (!alerts) return false;
    Alert chooser;
    chooser.style = AlertStyle::informational;
    chooser.messageText = "Open \u201C" + path.filename().string() + "\u201D in\u2026";
    for (const auto* c : candidates) chooser.buttons.push_back(c->name);
    chooser.buttons.push_back("Cancel");
    int picked = alerts->runModal(chooser);
    // Buttons follow the order of candidates, so the index picks directly. With two candidates
    // Cancel is index 2, which is not below the size and counts as no choice, as does a negative
    // result.
    if (picked < 0 || static_cast<std::size_t>(picked) >= candidates.size()) return false;
    return opened(path, candidates[static_cast<std::size_t>(picked)]->open(path));
}

bool openFileInLinearizationWindow(const std::filesystem::path& path) {
    static const std::string typeName = linearizationScreen.typeName;
    WindowOpener& opener = WindowOpener::shared();
    ScreenWindow* window = opener.findWindow(typeName);
    if (!window) window = opener.makeWindow(linearizationScreen.resource, linearizationScreen.identifier, &typeName);
    if (!window) return false;
    WindowOpener::bringForward(window);
    // A screen without the file-opening interface gives null here, and the result is false.
    auto* taker = dynamic_cast<PLMExternalFileOpening*>(window->screen());
    return taker && taker->openExternalFile(path);
}

}  // namespace palomir
