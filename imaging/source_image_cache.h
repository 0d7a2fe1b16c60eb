#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/graphics/image.h"

namespace palomir {

class SerialQueue;

struct PixelSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// Decodes each source image once per owner and hands out the decoded entry while the file's
// size and modification time stay as they were when it was decoded. Paths are keys exactly
// as passed; once a file's stamp was found unchanged, later hits skip the look at the file
// while its folder watch (FolderChangeWatch) hears of no change there. Every owner makes its
// own cache (always with 1600). Entries hold previews only:
// a full-resolution decode lives for one render (openFull), never in the cache.
class SourceImageCache {
public:
    struct FileStamp {
        std::int64_t size = 0;
        std::int64_t modified = 0;  // nanoseconds since the epoch
        friend bool operator==(const FileStamp&, const FileStamp&) = default;
    };

    struct HeaderInfo {
        PixelSize pixelSize;  // upright
        std::optional<std::pair<double, double>> sourceDPI;
        std::optional<std::string> colorModel;
        std::optional<std::string> embeddedProfileName;
    };

    // Immutable; may be shared between threads.
    struct Entry {
        Image preview;  // decoded, 8-bit, ≤ maxPreviewDimension on its longer side, opaque
        PixelSize pixelSize;
        std::optional<std::pair<double, double>> sourceDPI;
        std::optional<std::string> colorModel;
        std::optional<std::string> embeddedProfileName;
        bool isNeutral = false;
        std::optional<FileStamp> stamp;
    };

    using Entries = std::unordered_map<std::string, Entry>;
    // Produces an entry without its stamp (tests put their own decoder in).
    using Decoder = std::function<std::optional<Entry>(const std::filesystem::path&, int maxPreviewDimension)>;

    explicit SourceImageCache(int maxPreviewDimension);
    SourceImageCache(int maxPreviewDimension, Decoder decoder);
    ~SourceImageCache();
    SourceImageCache(const SourceImageCache&) = delete;
    SourceImageCache& operator=(const SourceImageCache&) = delete;

    int maxPreviewDimension() const { return maxPreviewDimension_; }

    // The stored entry when fresh, otherwise a decode on the calling thread (any thread).
    std::optional<Entry> entry(const std::filesystem::path& path);
    // The stored entry, fresh or not, without decoding.
    std::optional<Entry> lookup(const std::filesystem::path& path) const;
    // Decodes the missing and stale paths on the decode queue; the merge and the completion
    // run on the main queue, in the order of the calls.
    void preload(const std::vector<std::filesystem::path>& paths, std::function<void(Entries)> completion);
    void reload(const std::vector<std::filesystem::path>& paths, std::function<void(Entries)> completion);
    // The paths, in order, whose stored entry is stale; paths without an entry are left out.
    std::vector<std::filesystem::path> staleURLs(const std::vector<std::filesystem::path>& paths) const;

    // How many decodes this cache has started, on any thread (tests count them).
    int decodeCount() const;

    bool needsDecode(const std::filesystem::path& path) const;
    bool isStale(const std::filesystem::path& path) const;

    static std::optional<HeaderInfo> headerInfo(const std::filesystem::path& path);
    // The stamp is taken before the pixels are read, so a file changed during the decode
    // shows as stale at the next check.
    static std::optional<Entry> decode(const std::filesystem::path& path, int maxPreviewDimension);
    static std::optional<Entry> decodePixels(const std::filesystem::path& path, int maxPreviewDimension);
    // The full-resolution image, lazy: upright, opaque, the file's own depth, 1 or 3 bands.
    static std::optional<Image> openFull(const std::filesystem::path& path);
    // As openFull, read once from top to bottom and streamed (openImageForOnePass).
    static std::optional<Image> openFullForOnePass(const std::filesystem::path& path);
    static std::optional<FileStamp> fileStamp(const std::filesystem::path& path);
    // All three pairwise channel differences of every pixel of a 96 × 96 rendering ≤ 3.
    static bool isNeutralImage(const Image& preview);

    struct State;

private:
    int maxPreviewDimension_;
    std::shared_ptr<State> state_;
    std::shared_ptr<SerialQueue> decodeQueue_;
};

}  // namespace palomir
