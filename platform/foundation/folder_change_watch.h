#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace palomir {

// Tells whether anything in a file's folder may have changed since a moment, without looking
// at the file: one inotify instance per process watches the folders asked about, and a
// question costs one read of the pending events, however many files are watched. A caller
// that keeps facts about many files (a cache keyed by their size and time) asks this instead
// of calling stat() on every use, whose cost grows with the number of files the kernel holds.
//
// Only folders that inotify sees every change of are watched: on a local file system, named
// by an absolute path without symbolic links, "." or "..". For any other file mark() gives
// nothing and the caller looks at the file itself. A change made through another hard link
// of a file reaches only that link's folder: callers trust a mark only for files with one link.
class FolderChangeWatch {
public:
    struct Mark {
        std::uint64_t folder = 0;   // the watch; never reused for another folder
        std::uint64_t changes = 0;  // the folder's change count when the mark was taken
    };

    static FolderChangeWatch& shared();

    // A mark for the folder holding `file`, to be taken before the caller looks at the file:
    // every change after it shows in unchangedSince().
    std::optional<Mark> mark(const std::filesystem::path& file);
    // False once anything in the folder was created, written, renamed, removed or had its
    // attributes changed since the mark, when the folder itself went away or moved, or when
    // the kernel's event queue overflowed.
    bool unchangedSince(const Mark& mark);

    FolderChangeWatch(const FolderChangeWatch&) = delete;
    FolderChangeWatch& operator=(const FolderChangeWatch&) = delete;

private:
    FolderChangeWatch();
    ~FolderChangeWatch();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace palomir
