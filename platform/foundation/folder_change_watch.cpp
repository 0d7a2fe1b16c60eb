#include "platform/foundation/folder_change_watch.h"

#include <sys/inotify.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

namespace palomir {

namespace {

// File systems whose every change passes through this kernel, so that inotify hears of it.
// Network and user-space file systems are left to the caller's own look.
bool isLocalFileSystem(const std::string& folder) {
    struct statfs info {};
    if (::statfs(folder.c_str(), &info) != 0) return false;
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0xEF53UL:      // ext2, ext3, ext4
    case 0x58465342UL:  // XFS
    case 0x9123683EUL:  // Btrfs
    case 0x01021994UL:  // tmpfs
    case 0xF2F52010UL:  // F2FS
        return true;
    default: return false;
    }
}

// Whether the path names the folder itself, with no symbolic link whose target could change
// without an event in the watched folder.
bool isCanonical(const std::string& folder) {
    char* resolved = ::realpath(folder.c_str(), nullptr);
    if (!resolved) return false;
    const bool same = folder == resolved;
    std::free(resolved);
    return same;
}

constexpr std::uint32_t kEvents = IN_ATTRIB | IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM |
                                  IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF;
constexpr std::uint32_t kFolderGone = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;
// Each watch holds a little kernel memory and counts against the user's limit.
constexpr std::size_t kMostFolders = 8192;

}  // namespace

struct FolderChangeWatch::State {
    struct Folder {
        int watch = -1;
        std::string path;
        std::uint64_t changes = 0;
    };

    std::mutex lock;
    int fd = -1;
    std::uint64_t nextFolder = 1;
    std::unordered_map<std::uint64_t, Folder> folders;
    std::unordered_map<int, std::uint64_t> byWatch;
    std::unordered_map<std::string, std::uint64_t> byPath;

    void forget(std::uint64_t id) {
        auto it = folders.find(id);
        if (it == folders.end()) return;
        byWatch.erase(it->second.watch);
        byPath.erase(it->second.path);
        folders.erase(it);
    }

    // Reads every pending event; the caller holds the lock.
    void drain() {
        alignas(inotify_event) std::array<char, 16384> buffer;
        for (;;) {
            const ssize_t size = ::read(fd, buffer.data(), buffer.size());
            if (size < 0 && errno == EINTR) continue;
            if (size <= 0) return;
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    // Events were lost: no folder can be vouched for.
                    for (auto& [id, folder] : folders) ++folder.changes;
                    continue;
                }
                auto found = byWatch.find(event->wd);
                if (found == byWatch.end()) continue;
                const std::uint64_t id = found->second;
                ++folders[id].changes;
                if (event->mask & kFolderGone) {
                    // A moved folder would go on being watched under its old name.
                    if (event->mask & IN_MOVE_SELF) ::inotify_rm_watch(fd, event->wd);
                    forget(id);
                }
            }
        }
    }
};

FolderChangeWatch::FolderChangeWatch() : state_(std::make_unique<State>()) {
    state_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
}

FolderChangeWatch::~FolderChangeWatch() {
    if (state_->fd >= 0) ::close(state_->fd);
}

FolderChangeWatch& FolderChangeWatch::shared() {
    // Never destroyed: callers on other threads may ask until the process ends.
    static FolderChangeWatch* const watch = new FolderChangeWatch();
    return *watch;
}

std::optional<FolderChangeWatch::Mark> FolderChangeWatch::mark(const std::filesystem::path& file) {
    if (state_->fd < 0 || !file.is_absolute() || !file.has_filename() || file != file.lexically_normal())
        return std::nullopt;
    const std::string folder = file.parent_path().native();
    std::lock_guard guard(state_->lock);
    state_->drain();
    if (auto known = state_->byPath.find(folder); known != state_->byPath.end()) {
        auto watched = state_->folders.find(known->second);
        if (watched != state_->folders.end()) return Mark{known->second, watched->second.changes};
        state_->byPath.erase(known);  // another path of a folder that went away
    }
    if (state_->folders.size() >= kMostFolders || !isLocalFileSystem(folder) || !isCanonical(folder))
        return std::nullopt;
    const int watch = ::inotify_add_watch(state_->fd, folder.c_str(), kEvents | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (watch < 0) return std::nullopt;
    // The same folder reached by another path (a bind mount) shares its watch.
    if (auto shared = state_->byWatch.find(watch); shared != state_->byWatch.end()) {
        state_->byPath.emplace(folder, shared->second);
        return Mark{shared->second, state_->folders.at(shared->second).changes};
    }
    const std::uint64_t id = state_->nextFolder++;
    state_->folders.emplace(id, State::Folder{watch, folder, 0});
    state_->byWatch.emplace(watch, id);
    state_->byPath.emplace(folder, id);
    return Mark{id, 0};
}

bool FolderChangeWatch::unchangedSince(const Mark& mark) {
    std::lock_guard guard(state_->lock);
    if (state_->fd < 0) return false;
    state_->drain();
    auto it = state_->folders.find(mark.folder);
    return it != state_->folders.end() && it->second.changes == mark.changes;
}

}  // namespace palomir
