#include "imaging/source_image_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/foundation/folder_change_watch.h"
#include "platform/foundation/unicode_text.h"
#include "platform/graphics/color_profiles.h"
#include "platform/graphics/image_header.h"
#include "platform/graphics/image_rendering.h"

namespace palomir {

namespace {

// A file's stamp as stat() sees it, and whether a folder watch hears of every change to it:
// a regular file with one link, not a symbolic link (whose target may live elsewhere).
struct LookedAt {
    SourceImageCache::FileStamp stamp;
    bool watchable = false;
};

std::optional<LookedAt> lookAt(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISREG(info.st_mode)) {
        auto stamp = SourceImageCache::fileStamp(path);
        if (!stamp) return std::nullopt;
        return LookedAt{*stamp, false};
    }
    return LookedAt{{static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec},
                    info.st_nlink == 1};
}

// Values by path in one open-addressed table. A hit reads one slot and one record; a
// node-based map reads a bucket, the node before the wanted one and the node itself, each a
// cache miss once thousands of images are kept. The slot is the one read at a random place:
// slots of 8 bytes filled up to three quarters keep 10,000 entries' slots in 128 KiB, which
// stays in the core's own cache while each hit streams a key and a record past it (16-byte
// slots at half load took 512 KiB and missed on most hits).
template <class Value>
class PathTable {
public:
    Value* find(const std::string& key) {
        const std::size_t at = slotOf(key);
        return at == kNone ? nullptr : &records_[slots_[at].record].value;
    }
    const Value* find(const std::string& key) const { return const_cast<PathTable*>(this)->find(key); }

    Value& assign(const std::string& key, Value value) {
        if (Value* present = find(key)) return *present = std::move(value);
        if ((records_.size() + 1) * 4 > slots_.size() * 3) grow();
        records_.push_back({key, std::move(value)});
        place(hashOf(key), static_cast<std::uint32_t>(records_.size() - 1));
        return records_.back().value;
    }

    void erase(const std::string& key) {
        std::size_t hole = slotOf(key);
        if (hole == kNone) return;
        const std::uint32_t gone = slots_[hole].record;
        // Backward-shift deletion keeps every probe run unbroken.
        for (std::size_t next = (hole + 1) & mask();; next = (next + 1) & mask()) {
            if (slots_[next].record == kEmpty) break;
            const std::size_t home = slots_[next].hash & mask();
            const bool between = hole <= next ? (hole < home && home <= next) : (hole < home || home <= next);
            if (between) continue;
            slots_[hole] = slots_[next];
            hole = next;
        }
        slots_[hole] = Slot{};
        // The last record fills the gap, and its slot follows it.
        const auto last = static_cast<std::uint32_t>(records_.size() - 1);
        if (gone != last) {
            slots_[slotOf(records_[last].key)].record = gone;
            records_[gone] = std::move(records_[last]);
        }
        records_.pop_back();
    }

private:
    static constexpr std::uint32_t kEmpty = UINT32_MAX;
    static constexpr std::size_t kNone = SIZE_MAX;
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t record = kEmpty;
    };
    static std::uint32_t hashOf(const std::string& key) {
        return static_cast<std::uint32_t>(std::hash<std::string>{}(key));
    }
    struct Record {
        std::string key;
        Value value;
    };

    std::size_t mask() const { return slots_.size() - 1; }

    std::size_t slotOf(const std::string& key) const {
        if (slots_.empty()) return kNone;
        const std::uint32_t hash = hashOf(key);
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            const Slot& slot = slots_[at];
            if (slot.record == kEmpty) return kNone;
            if (slot.hash == hash && records_[slot.record].key == key) return at;
        }
    }

    void place(std::uint32_t hash, std::uint32_t record) {
        std::size_t at = hash & mask();
        while (slots_[at].record != kEmpty) at = (at + 1) & mask();
        slots_[at] = Slot{hash, record};
    }

    void grow() {
        std::vector<Slot> old(std::max<std::size_t>(16, slots_.size() * 2));
        slots_.swap(old);
        for (const Slot& slot : old)
            if (slot.record != kEmpty) place(slot.hash, slot.record);
    }

    std::vector<Slot> slots_;
    std::vector<Record> records_;
};

}  // namespace

struct SourceImageCache::State {
    // An entry, and once its stamp was found equal to the file's, a mark of the file's folder
    // taken before that look: while nothing in the folder changes, the entry stays fresh
    // without a stat() per hit, whose cost grows with the number of files the kernel holds.
    struct Stored {
        Entry entry;
        std::optional<FolderChangeWatch::Mark> verified;
    };
    enum class Freshness { missing, fresh, stale };

    mutable std::mutex lock;
    PathTable<Stored> entries;
    Decoder decoder;
    mutable std::atomic<int> decodes{0};
    int maxPreviewDimension = 1600;

    std::optional<Entry> stored(const std::string& key) const {
        std::lock_guard guard(lock);
        const Stored* found = entries.find(key);
        if (!found) return std::nullopt;
        return found->entry;
    }

    // The stored entry and whether the file still has the stamp it was decoded with. A file
    // whose stamp cannot be read now (deleted, unreadable) keeps its old entry.
    Freshness freshness(const std::filesystem::path& path, std::optional<Entry>* entry = nullptr) {
        const std::string& key = path.native();
        std::optional<Entry> found;
        std::optional<FolderChangeWatch::Mark> verified;
        {
            std::lock_guard guard(lock);
            const Stored* stored = entries.find(key);
            if (!stored) return Freshness::missing;
            found = stored->entry;
            verified = stored->verified;
        }
        const std::optional<FileStamp> stamp = found->stamp;
        if (entry) *entry = std::move(found);
        if (!stamp) return Freshness::fresh;
        FolderChangeWatch& watch = FolderChangeWatch::shared();
        if (verified && watch.unchangedSince(*verified)) return Freshness::fresh;
        const auto mark = watch.mark(path);
        const auto now = lookAt(path);
        if (!now) return Freshness::fresh;
        if (now->stamp != *stamp) return Freshness::stale;
        if (mark && now->watchable) {
            std::lock_guard guard(lock);
            Stored* stored = entries.find(key);
            if (stored && stored->entry.stamp == stamp) stored->verified = mark;
        }
        return Freshness::fresh;
    }

    std::optional<Entry> decode(const std::filesystem::path& path) const {
        std::optional<FileStamp> stamp = fileStamp(path);
        ++decodes;
        std::optional<Entry> entry = decoder(path, maxPreviewDimension);
        if (entry) entry->stamp = stamp;
        return entry;
    }

    // The stored entry wins over a new decode with the same stamp (both absent counts as equal).
    const Entry& merge(const std::string& key, Entry fresh) {
        const Stored* stored = entries.find(key);
        if (stored && stored->entry.stamp == fresh.stamp) return stored->entry;
        return entries.assign(key, Stored{std::move(fresh), std::nullopt}).entry;
    }
};

SourceImageCache::SourceImageCache(int maxPreviewDimension) : SourceImageCache(maxPreviewDimension, decodePixels) {}

int SourceImageCache::decodeCount() const { return state_->decodes.load(); }

SourceImageCache::SourceImageCache(int maxPreviewDimension, Decoder decoder)
    : maxPreviewDimension_(maxPreviewDimension),
      state_(std::make_shared<State>()),
      decodeQueue_(SerialQueue::make("com.hollowmere.plm.imagedecode")) {
    state_->decoder = std::move(decoder);
    state_->maxPreviewDimension = maxPreviewDimension;
}

SourceImageCache::~SourceImageCache() = default;

std::optional<SourceImageCache::Entry> SourceImageCache::entry(const std::filesystem::path& path) {
    std::optional<Entry> stored;
    if (state_->freshness(path, &stored) == State::Freshness::fresh) return stored;
    auto fresh = state_->decode(path);
    if (!fresh) return std::nullopt;
    std::lock_guard guard(state_->lock);
    return state_->merge(path.native(), std::move(*fresh));
}

std::optional<SourceImageCache::Entry> SourceImageCache::lookup(const std::filesystem::path& path) const {
    return state_->stored(path.native());
}

bool SourceImageCache::needsDecode(const std::filesystem::path& path) const {
    return state_->freshness(path) != State::Freshness::fresh;
}

bool SourceImageCache::isStale(const std::filesystem::path& path) const {
    return state_->freshness(path) == State::Freshness::stale;
}

void SourceImageCache::preload(const std::vector<std::filesystem::path>& paths,
                               std::function<void(Entries)> completion) {
    std::vector<std::filesystem::path> wanted;
    for (const auto& path : paths)
        if (needsDecode(path)) wanted.push_back(path);
    decodeQueue_->async([state = state_, wanted, paths, completion = std::move(completion)] {
        auto decoded = std::make_shared<std::vector<std::pair<std::string, Entry>>>();
        for (const auto& path : wanted)
            if (auto entry = state->decode(path)) decoded->emplace_back(path.native(), std::move(*entry));
        MainQueue::post([state, decoded, paths, completion] {
            Entries result;
            {
                std::lock_guard guard(state->lock);
                for (auto& [key, entry] : *decoded) state->merge(key, std::move(entry));
                for (const auto& path : paths) {
                    if (const State::Stored* stored = state->entries.find(path.native()))
                        result.insert_or_assign(path.native(), stored->entry);
                }
            }
            if (completion) completion(std::move(result));
        });
    });
}

void SourceImageCache::reload(const std::vector<std::filesystem::path>& paths,
                              std::function<void(Entries)> completion) {
    for (const auto& path : paths) {
        std::lock_guard guard(state_->lock);
        state_->entries.erase(path.native());
    }
    preload(paths, std::move(completion));
}

std::vector<std::filesystem::path> SourceImageCache::staleURLs(const std::vector<std::filesystem::path>& paths) const {
    std::vector<std::filesystem::path> stale;
    for (const auto& path : paths)
        if (isStale(path)) stale.push_back(path);
    return stale;
}

std::optional<SourceImageCache::FileStamp> SourceImageCache::fileStamp(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return FileStamp{static_cast<std::int64_t>(info.st_size),
                     static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

std::optional<SourceImageCache::HeaderInfo> SourceImageCache::headerInfo(const std::filesystem::path& path) {
    auto header = readImageHeader(path);
    if (!header || header->pixelWidth <= 0 || header->pixelHeight <= 0) return std::nullopt;
    HeaderInfo info;
    info.pixelSize = {static_cast<double>(header->pixelWidth), static_cast<double>(header->pixelHeight)};
    if (header->orientation >= 5 && header->orientation <= 8) std::swap(info.pixelSize.width, info.pixelSize.height);
    if (header->dpi) {
        auto [x, y] = *header->dpi;
        if (x > 0 && x <= 20000 && y > 0 && y <= 20000) info.sourceDPI = header->dpi;
    }
    info.colorModel = header->colorModel;
    if (!header->iccBytes.empty()) info.embeddedProfileName = color_profiles::description(header->iccBytes);
    return info;
}

bool SourceImageCache::isNeutralImage(const Image& preview) {
    try {
        Bitmap pixels = render(resizeExact(preview, 96, 96, ResizeKernel::linear), BitmapFormat::RGB8);
        for (int y = 0; y < pixels.height; ++y) {
            const std::uint8_t* p = pixels.row(y);
            for (int x = 0; x < pixels.width; ++x, p += 3) {
                int r = p[0], g = p[1], b = p[2];
                if (std::abs(g - r) > 3 || std::abs(b - g) > 3 || std::abs(b - r) > 3) return false;
            }
        }
        return true;
    } catch (const ImageError&) {
        return false;
    }
}

namespace {

// Transparency is removed so every later stage sees opaque pixels: images meant to be
// composited keep their colour, everything else is laid on white.
Image opaqued(const Image& image, const std::filesystem::path& path) {
    if (!image.hasAlpha()) return image;
    const std::string extension = asciiLowerCased(path.extension().string());
    const bool keepColour = extension == ".tif" || extension == ".tiff" || extension == ".psd";
    try {
        return keepColour ? dropAlpha(image) : flattenOnWhite(image);
    } catch (const ImageError&) {
        return image;
    }
}

}  // namespace

std::optional<SourceImageCache::Entry> SourceImageCache::decodePixels(const std::filesystem::path& path,
                                                                      int maxPreviewDimension) {
    auto header = headerInfo(path);
    auto preview = thumbnail(path, maxPreviewDimension);
    if (!preview) return std::nullopt;
    PixelSize pixelSize =
        header ? header->pixelSize
               : PixelSize{static_cast<double>(preview->width()), static_cast<double>(preview->height())};
    if (preview->hasAlpha()) {
        preview = opaqued(*preview, path);
        try {
            preview = Image(preview->vips().copy_memory());
        } catch (const vips::VError&) {
            vips_error_clear();
        }
    }
    // The file must open in full as well, though only a render keeps it open.
    if (!openFull(path)) return std::nullopt;
    Entry entry{*preview, pixelSize, std::nullopt, std::nullopt, std::nullopt, isNeutralImage(*preview), std::nullopt};
    if (header) {
        entry.sourceDPI = header->sourceDPI;
        entry.colorModel = header->colorModel;
        entry.embeddedProfileName = header->embeddedProfileName;
    }
    return entry;
}

std::optional<Image> SourceImageCache::openFull(const std::filesystem::path& path) {
    auto full = openImage(path);
    if (!full) return std::nullopt;
    return opaqued(*full, path);
}

std::optional<Image> SourceImageCache::openFullForOnePass(const std::filesystem::path& path) {
    auto full = openImageForOnePass(path);
    if (!full) return std::nullopt;
    return opaqued(*full, path);
}

std::optional<SourceImageCache::Entry> SourceImageCache::decode(const std::filesystem::path& path,
                                                                int maxPreviewDimension) {
    State state;
    state.decoder = decodePixels;
    state.maxPreviewDimension = maxPreviewDimension;
    return state.decode(path);
}

}  // namespace palomir
