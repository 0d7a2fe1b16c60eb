#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "diagnostics/application_support_folders.h"
#include "profiles/cache/compiled_profile_files.h"
#include "profiles/cache/plmx_format.h"

namespace palomir {

// The compiled-profile cache: a memory layer of the four most recently used predictors,
// then one .plmx per key in the "CompiledProfiles" folder, then the sidecar .plmx next to
// a saved profile. All three are keyed by a hash of the reference samples, so a table
// compiled from other samples is never taken for the current one. Every failure is
// silent and ends in a miss; nothing is logged.
//
// Traits tie the cache to a predictor type without this library knowing it:
//   using Reference, using Predictor;
//   static std::vector<std::array<double, 8>> sampleWords(const Reference&);
//       // per sample: inputValue, K, KC, KM, KY, L, a, b
//   static std::optional<std::pair<PlmxCubeData, PlmxLUTData>> compiledParts(const Predictor&);
//       // nullopt without a cube or a LUT
//   static std::shared_ptr<const Predictor> restore(const Reference&, PlmxCubeData&&, PlmxLUTData&&);
//       // null when the predictor refuses the tables (counted as an invalid file)
//
// The cache trusts its caller to pair a predictor with the reference it was built from.
template <class Traits>
class BasicCompiledProfileCache {
public:
    using Reference = typename Traits::Reference;
    using Predictor = typename Traits::Predictor;
    using PredictorPtr = std::shared_ptr<const Predictor>;
    using FolderFunction = std::function<std::optional<std::filesystem::path>()>;
    static constexpr std::size_t capacity = 4;

    // One cache: its memory layer and the folder of its disk layer. The static functions
    // below use one process-wide instance; tests make their own.
    class Instance {
    public:
        explicit Instance(FolderFunction folder = [] { return compiledProfilesFolderURL(); })
            : folder_(std::move(folder)) {}
        Instance(const Instance&) = delete;
        Instance& operator=(const Instance&) = delete;

        std::optional<std::filesystem::path> cacheFileURL(std::uint64_t key) const {
            std::optional<std::filesystem::path> folder;
            try {
                if (folder_) folder = folder_();
            } catch (...) {
                return std::nullopt;
            }
            if (!folder) return std::nullopt;
            return *folder / plmxFileName(key);
        }

        // Memory, then the disk cache. An invalid disk-cache file is deleted.
        PredictorPtr lookup(const Reference& reference) {
            const auto key = BasicCompiledProfileCache::key(reference);
            if (auto hit = memoryHit(key)) return hit;
            auto url = cacheFileURL(key);
            if (!url) return nullptr;
            auto file = compiled_profile_files::read(*url);
            if (file.outcome == compiled_profile_files::ReadOutcome::unreadable) return nullptr;
            PredictorPtr predictor;
            if (file.outcome == compiled_profile_files::ReadOutcome::bytes)
                predictor = decode(file.view(), key, reference);
            if (!predictor) {
                compiled_profile_files::removeQuietly(*url);
                return nullptr;
            }
            insertInMemory(predictor, key);
            return predictor;
        }

        // lookup, then the sidecar of the profile. A valid sidecar is copied unchanged into
        // the disk cache; an invalid one is left where it is.
        PredictorPtr loadSidecar(const Reference& reference, const std::optional<std::filesystem::path>& profileURL) {
            if (auto hit = lookup(reference)) return hit;
            if (!profileURL) return nullptr;
            auto file = compiled_profile_files::read(compiled_profile_files::sidecarURL(*profileURL));
            if (file.outcome != compiled_profile_files::ReadOutcome::bytes) return nullptr;
            const auto key = BasicCompiledProfileCache::key(reference);
            auto predictor = decode(file.view(), key, reference);
            if (!predictor) return nullptr;
            insertInMemory(predictor, key);
            if (auto url = cacheFileURL(key)) compiled_profile_files::writeAtomically(*url, file.view());
            return predictor;
        }

        // Memory always; the disk cache when the predictor has both tables and they encode.
        void store(PredictorPtr predictor, const Reference& reference) {
            if (!predictor) return;
            const auto key = BasicCompiledProfileCache::key(reference);
            insertInMemory(predictor, key);
            auto parts = compiledPartsOf(*predictor);
            if (!parts) return;
            auto url = cacheFileURL(key);
            if (!url) return;
            if (auto bytes = encodePlmx(parts->first, parts->second, key))
                compiled_profile_files::writeAtomically(*url, *bytes);
        }

        void insertInMemory(PredictorPtr predictor, std::uint64_t key) {
            if (!predictor) return;
            std::lock_guard lock(mutex_);
            memoryCache_[key] = std::move(predictor);
            touch(key);
            while (memoryOrder_.size() > capacity) {
                memoryCache_.erase(memoryOrder_.front());
                memoryOrder_.erase(memoryOrder_.begin());
            }
        }

        // Least recently used first.
        std::vector<std::uint64_t> memoryOrder() const {
            std::lock_guard lock(mutex_);
            return memoryOrder_;
        }
        std::vector<std::uint64_t> memoryCacheKeys() const {
            std::lock_guard lock(mutex_);
            std::vector<std::uint64_t> keys;
            for (const auto& entry : memoryCache_) keys.push_back(entry.first);
            return keys;
        }

    private:
        PredictorPtr memoryHit(std::uint64_t key) {
            std::lock_guard lock(mutex_);
            auto it = memoryCache_.find(key);
            if (it == memoryCache_.end()) return nullptr;
            touch(key);
            return it->second;
        }
        // Under the lock.
        void touch(std::uint64_t key) {
            memoryOrder_.erase(std::remove(memoryOrder_.begin(), memoryOrder_.end(), key), memoryOrder_.end());
            memoryOrder_.push_back(key);
        }

        FolderFunction folder_;
        mutable std::mutex mutex_;
        std::map<std::uint64_t, PredictorPtr> memoryCache_;
        std::vector<std::uint64_t> memoryOrder_;
    };

    static Instance& shared() {
        static Instance instance;
        return instance;
    }

    static std::uint64_t key(const Reference& reference) {
        const auto words = Traits::sampleWords(reference);
        return compiledProfileKey(std::span<const std::array<double, 8>>(words.data(), words.size()));
    }
    static std::optional<std::filesystem::path> cacheFileURL(std::uint64_t key) { return shared().cacheFileURL(key); }
    static PredictorPtr lookup(const Reference& reference) { return shared().lookup(reference); }
    static PredictorPtr loadSidecar(const Reference& reference,
                                    const std::optional<std::filesystem::path>& profileURL) {
        return shared().loadSidecar(reference, profileURL);
    }
    static void store(PredictorPtr predictor, const Reference& reference) {
        shared().store(std::move(predictor), reference);
    }
    static void insertInMemory(PredictorPtr predictor, std::uint64_t key) {
        shared().insertInMemory(std::move(predictor), key);
    }

    // Writes the predictor's tables to `destination`; false, with no file made, when it
    // lacks a table, the tables cannot be encoded or the write fails. Touches neither cache.
    static bool exportSidecar(const Predictor& predictor, const Reference& reference,
                              const std::filesystem::path& destination) {
        auto parts = compiledPartsOf(predictor);
        if (!parts) return false;
        auto bytes = encodePlmx(parts->first, parts->second, key(reference));
        return bytes && compiled_profile_files::writeAtomically(destination, *bytes);
    }

    static std::optional<std::vector<std::byte>> encode(const PlmxCubeData& cube, const PlmxLUTData& lut,
                                                        std::uint64_t key) {
        return encodePlmx(cube, lut, key);
    }

    // A predictor restored from the bytes and the caller's reference; null when invalid.
    static PredictorPtr decode(std::span<const std::byte> bytes, std::uint64_t key, const Reference& reference) {
        auto parts = decodePlmx(bytes, key);
        if (!parts) return nullptr;
        try {
            return Traits::restore(reference, std::move(parts->first), std::move(parts->second));
        } catch (...) {
            return nullptr;
        }
    }

private:
    static std::optional<std::pair<PlmxCubeData, PlmxLUTData>> compiledPartsOf(const Predictor& predictor) {
        try {
            return Traits::compiledParts(predictor);
        } catch (...) {
            return std::nullopt;
        }
    }
};

}  // namespace palomir
