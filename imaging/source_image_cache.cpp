#include "imaging/source_image_cache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/foundation/unicode_text.h"
#include "platform/graphics/color_profiles.h"
#include "platform/graphics/image_header.h"
#include "platform/graphics/image_rendering.h"

namespace palomir {

struct SourceImageCache::State {
    mutable std::mutex lock;
    std::unordered_map<std::string, Entry> entries;
    Decoder decoder;
    int maxPreviewDimension = 1600;

    std::optional<Entry> stored(const std::string& key) const {
        std::lock_guard guard(lock);
        auto it = entries.find(key);
        if (it == entries.end()) return std::nullopt;
        return it->second;
    }

    std::optional<Entry> decode(const std::filesystem::path& path) const {
        std::optional<FileStamp> stamp = fileStamp(path);
        std::optional<Entry> entry = decoder(path, maxPreviewDimension);
        if (entry) entry->stamp = stamp;
        return entry;
    }

    // The stored entry wins over a new decode with the same stamp (both absent counts as equal).
    const Entry& merge(const std::string& key, Entry fresh) {
        auto it = entries.find(key);
        if (it != entries.end() && it->second.stamp == fresh.stamp) return it->second;
        return entries.insert_or_assign(key, std::move(fresh)).first->second;
    }

    // Whether a stored entry must be decoded again; a file whose stamp cannot be read now
    // (deleted, unreadable) keeps its old entry.
    static bool changed(const Entry& entry, const std::filesystem::path& path) {
        if (!entry.stamp) return false;
        auto current = fileStamp(path);
        if (!current) return false;
        if (current->size != entry.stamp->size) return true;
        return current->modified != entry.stamp->modified;
    }
};

SourceImageCache::SourceImageCache(int maxPreviewDimension) : SourceImageCache(maxPreviewDimension, decodePixels) {}

SourceImageCache::SourceImageCache(int maxPreviewDimension, Decoder decoder)
    : maxPreviewDimension_(maxPreviewDimension),
      state_(std::make_shared<State>()),
      decodeQueue_(SerialQueue::make("com.hollowmere.plm.imagedecode")) {
    state_->decoder = std::move(decoder);
    state_->maxPreviewDimension = maxPreviewDimension;
}

SourceImageCache::~SourceImageCache() = default;

std::optional<SourceImageCache::Entry> SourceImageCache::entry(const std::filesystem::path& path) {
    const std::string& key = path.native();
    auto stored = state_->stored(key);
    if (stored && !State::changed(*stored, path)) return stored;
    auto fresh = state_->decode(path);
    if (!fresh) return std::nullopt;
    std::lock_guard guard(state_->lock);
    return state_->merge(key, std::move(*fresh));
}

std::optional<SourceImageCache::Entry> SourceImageCache::lookup(const std::filesystem::path& path) const {
    return state_->stored(path.native());
}

bool SourceImageCache::needsDecode(const std::filesystem::path& path) const {
    auto stored = state_->stored(path.native());
    return !stored || State::changed(*stored, path);
}

bool SourceImageCache::isStale(const std::filesystem::path& path) const {
    auto stored = state_->stored(path.native());
    return stored && State::changed(*stored, path);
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
                    auto it = state->entries.find(path.native());
                    if (it != state->entries.end()) result.insert_or_assign(path.native(), it->second);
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

std::optional<SourceImageCache::Entry> SourceImageCache::decode(const std::filesystem::path& path,
                                                                int maxPreviewDimension) {
    State state;
    state.decoder = decodePixels;
    state.maxPreviewDimension = maxPreviewDimension;
    return state.decode(path);
}

}  // namespace palomir
