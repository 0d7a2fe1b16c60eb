/*
 * Checks the memory, disk and sidecar layers of the compiled-profile cache with a fake reference
 * and predictor, so no real profile is compiled. The fixture gives its tests an Instance of their
 * own on a temporary folder; the tests at the end build their own or use the shared one. An id of
 * -1 marks a predictor that was rebuilt from a file, any other id one that the test made, which
 * shows which layer answered.
 */
#include "profiles/cache/compiled_profile_cache.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;

// refuseRestore is not part of the sample words, so it changes what restore answers but not the
// key.
struct FakeReference {
    std::vector<std::array<double, 8>> samples;
    bool refuseRestore = false;
};

struct FakePredictor {
    int id = 0;
    std::optional<PlmxCubeData> cube;
    std::optional<PlmxLUTData> lut;
};

struct FakeTraits {
    using Reference = FakeReference;
    using Predictor = FakePredictor;
    static std::vector<std::array<double, 8>> sampleWords(const Reference& r) { return r.samples; }
    static std::optional<std::pair<PlmxCubeData, PlmxLUTData>> compiledParts(const Predictor& p) {
        // A file needs both tables; without either one the predictor gets no disk copy.
        if (!p.cube || !p.lut) return std::nullopt;
        return std::make_pair(*p.cube, *p.lut);
    }
    static std::shared_ptr<const Predictor> restore(const Reference& r, PlmxCubeData&& cube, PlmxLUTData&& lut) {
        if (r.refuseRestore) return nullptr;
        return std::make_shared<const Predictor>(Predictor{-1, std::move(cube), std::move(lut)});
    }
};

using Cache = BasicCompiledProfileCache<FakeTraits>;

// One sample whose first word is the seed, so equal seeds give equal keys.
FakeReference reference(double seed) { return {{{seed, 1, 0, 0, 0, 50, 0, 0}}}; }

// The 2 × 2 × 2 steps need exactly 8 cells, which the loop supplies. The table values are exact as
// f32 (0.25 · 3 = 0.75, 7 · 10 = 70), so tables read back from a file compare equal to these. One
// cube node is enough, since the file carries its own node count.
std::shared_ptr<const FakePredictor> predictor(int id, bool withLUT = true) {
    PlmxCubeData cube{3, {{0.5, 1, 0, 0, 0, 50, 1, 2}}};
    PlmxLUTData lut{2, 2, 2, 0, 100, -10, 10, -20, 20};
    for (int i = 0; i < 8; ++i) {
        lut.gridWeights.push_back({0.25 * (i % 4), 0.5, 0, 0.125});
        lut.gridLuminance.push_back(i * 10.0);
    }
    FakePredictor p{id, cube, std::nullopt};
    if (withLUT) p.lut = lut;
    return std::make_shared<const FakePredictor>(p);
}

std::string bytesOf(const std::vector<std::byte>& bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

class CompiledProfileCacheTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    fs::path folder = dir / "CompiledProfiles";
    // The function runs whenever the cache needs a path, not at construction, so the folder
    // appears on first use.
    Cache::Instance cache{[this]() -> std::optional<fs::path> {
        fs::create_directories(folder);
        return folder;
    }};
    // Only names the file. A test that writes here before the cache has run must create the folder
    // itself.
    fs::path cacheFile(const FakeReference& r) { return folder / plmxFileName(Cache::key(r)); }
    std::string validBytes(const FakeReference& r) {
        auto p = predictor(1);
        return bytesOf(*Cache::encode(*p->cube, *p->lut, Cache::key(r)));
    }
};

TEST_F(CompiledProfileCacheTest, MemoryLayerIsLeastRecentlyUsedOfFour) {
    for (int i = 1; i <= 4; ++i) cache.insertInMemory(predictor(i), i);
    EXPECT_EQ(cache.memoryOrder(), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    // A hit refreshes its entry, so the next insert evicts 2 instead of 1.
    cache.insertInMemory(predictor(11), 1);
    // The order before this insert is 2, 3, 4, 1; adding 5 makes five entries, and the front one,
    // 2, is dropped.
    cache.insertInMemory(predictor(5), 5);
    EXPECT_EQ(cache.memoryOrder(), (std::vector<std::uint64_t>{3, 4, 1, 5}));
    cache.insertInMemory(predictor(33), 3);
    EXPECT_EQ(cache.memoryOrder(), (std::vector<std::uint64_t>{4, 1, 5, 3}));
    // The map lists its keys in ascending order, not by use.
    EXPECT_EQ(cache.memoryCacheKeys(), (std::vector<std::uint64_t>{1, 3, 4, 5}));

    auto r = reference(1);
    auto first = predictor(7);
    cache.store(first, r);
    EXPECT_EQ(cache.lookup(r), first);
    // Storing under a known key replaces the predictor and moves the key to the back. A second
    // entry in the order would let a later eviction drop a key that is still in use.
    cache.store(predictor(8), r);
    EXPECT_EQ(cache.lookup(r)->id, 8);
    auto order = cache.memoryOrder();
    EXPECT_EQ(std::count(order.begin(), order.end(), Cache::key(r)), 1);
    EXPECT_EQ(order.back(), Cache::key(r));
}

TEST_F(CompiledProfileCacheTest, StoreWritesTheDiskLayerThatAnotherCacheReads) {
    auto r = reference(2);
    cache.store(predictor(1), r);
    ASSERT_TRUE(fs::exists(cacheFile(r)));
    // A second instance starts with empty memory, so only the file can answer its first lookup.
    Cache::Instance fresh{[this]() -> std::optional<fs::path> { return folder; }};
    auto restored = fresh.lookup(r);
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->id, -1);
    EXPECT_EQ(restored->lut->gridLuminance, predictor(1)->lut->gridLuminance);
    EXPECT_EQ(fresh.memoryOrder(), std::vector<std::uint64_t>{Cache::key(r)});
    // Without a LUT it stays in memory only.
    auto other = reference(3);
    cache.store(predictor(2, false), other);
    EXPECT_FALSE(fs::exists(cacheFile(other)));
    EXPECT_EQ(cache.lookup(other)->id, 2);
}

TEST_F(CompiledProfileCacheTest, InvalidDiskFileIsDeletedButAnInvalidSidecarStays) {
    auto r = reference(4);
    auto bytes = validBytes(r);
    // Byte 4 is the low byte of the little-endian version, which follows the four-byte magic.
    bytes[4] = 1;  // format version 1
    fs::create_directories(folder);
    writeFileAtomically(cacheFile(r), bytes);
    auto profile = dir / "Warm Split.plm";
    writeFileAtomically(dir / "Warm Split.plmx", bytes);
    // loadSidecar runs the ordinary lookup first, which deletes the bad cache file; it then fails
    // on the sidecar and leaves that in place.
    EXPECT_FALSE(cache.loadSidecar(r, profile));
    EXPECT_FALSE(fs::exists(cacheFile(r)));
    EXPECT_EQ(readFile(dir / "Warm Split.plmx"), bytes);
    EXPECT_TRUE(cache.memoryOrder().empty());

    // A predictor that refuses the tables makes the file invalid too.
    auto refusing = reference(4);
    // Same samples and so the same key as before: the file decodes, and only restore turns it
    // down.
    refusing.refuseRestore = true;
    writeFileAtomically(cacheFile(r), validBytes(r));
    EXPECT_FALSE(cache.lookup(refusing));
    EXPECT_FALSE(fs::exists(cacheFile(r)));
}

TEST_F(CompiledProfileCacheTest, SidecarHitFillsMemoryAndDisk) {
    auto r = reference(5);
    // The decoder stops after the last node, so the extra bytes are accepted. They show that the
    // sidecar is copied byte for byte and not encoded again.
    auto bytes = validBytes(r) + "trailing";
    writeFileAtomically(dir / "Warm Split.plmx", bytes);
    // Without a profile path no sidecar is tried, although a valid one exists.
    EXPECT_FALSE(cache.loadSidecar(r, std::nullopt));
    auto hit = cache.loadSidecar(r, dir / "Warm Split.plm");
    ASSERT_TRUE(hit);
    EXPECT_EQ(cache.memoryOrder(), std::vector<std::uint64_t>{Cache::key(r)});
    EXPECT_EQ(readFile(cacheFile(r)), bytes);
    // The same pointer, not just equal tables: this answer comes from memory.
    EXPECT_EQ(cache.lookup(r), hit);

    // A sidecar written for other samples is ignored and left alone.
    auto edited = reference(6);
    // The file carries the key of seed 5, which does not match the key of seed 6.
    EXPECT_FALSE(cache.loadSidecar(edited, dir / "Warm Split.plm"));
    EXPECT_FALSE(fs::exists(cacheFile(edited)));
    EXPECT_TRUE(fs::exists(dir / "Warm Split.plmx"));
}

TEST_F(CompiledProfileCacheTest, OversizedFilesAreInvalid) {
    auto r = reference(7);
    fs::create_directories(folder);
    // Each file keeps its valid start and trailing bytes are accepted, so only the size can cause
    // the miss.
    auto big = validBytes(r);
    for (const auto& path : {cacheFile(r), dir / "Big.plmx"}) {
        writeFileAtomically(path, big);
        fs::resize_file(path, plmxMaximumFileSize + 1);  // sparse: no disk space used
    }
    EXPECT_FALSE(cache.loadSidecar(r, dir / "Big.plm"));
    EXPECT_FALSE(fs::exists(cacheFile(r)));
    EXPECT_TRUE(fs::exists(dir / "Big.plmx"));
}

TEST_F(CompiledProfileCacheTest, FifoNamedLikeASidecarIsAMissAtOnce) {
    auto r = reference(9);
    ASSERT_EQ(::mkfifo((dir / "Pipe.plmx").c_str(), 0600), 0);  // a reading open would wait for a writer
    // The disk cache has no file for this key, so the call really reaches the pipe.
    EXPECT_FALSE(cache.loadSidecar(r, dir / "Pipe.plm"));
    EXPECT_TRUE(cache.memoryOrder().empty());
    EXPECT_FALSE(fs::exists(cacheFile(r)));
}

TEST_F(CompiledProfileCacheTest, ExportSidecar) {
    auto r = reference(8);
    EXPECT_TRUE(Cache::exportSidecar(*predictor(1), r, dir / "p.plmx"));
    EXPECT_EQ(readFile(dir / "p.plmx"), validBytes(r));
    EXPECT_FALSE(Cache::exportSidecar(*predictor(2, false), r, dir / "q.plmx"));
    EXPECT_FALSE(fs::exists(dir / "q.plmx"));
    auto unencodable = std::make_shared<FakePredictor>(*predictor(3));
    // Equal bounds make an empty range, which the encoder refuses although both tables are
    // present.
    unencodable->lut->lMax = unencodable->lut->lMin;
    EXPECT_FALSE(Cache::exportSidecar(*unencodable, r, dir / "r.plmx"));
    EXPECT_FALSE(fs::exists(dir / "r.plmx"));
    EXPECT_TRUE(cache.memoryOrder().empty());
}

TEST(CompiledProfileCacheFolder, WithoutAFolderOnlyMemoryWorks) {
    testing::TempHome home;
    auto compiled = compiledProfilesFolderURL();
    ASSERT_TRUE(compiled);
    fs::remove_all(*compiled);
    // A plain file under the folder's name keeps the folder from being made, so the URL function
    // answers nullopt.
    std::ofstream(*compiled) << "in the way";
    ASSERT_FALSE(compiledProfilesFolderURL());

    Cache::Instance cache;
    auto r = reference(9);
    EXPECT_FALSE(cache.cacheFileURL(Cache::key(r)));
    // With no path to write to, store keeps the predictor in memory and reports nothing.
    cache.store(predictor(1), r);
    EXPECT_EQ(cache.lookup(r)->id, 1);
    EXPECT_FALSE(cache.lookup(reference(10)));
}

TEST(CompiledProfileCacheFolder, SharedInstanceUsesTheCompiledProfilesFolder) {
    testing::TempHome home;
    auto r = reference(11);
    Cache::store(predictor(1), r);
    auto url = Cache::cacheFileURL(Cache::key(r));
    ASSERT_TRUE(url);
    EXPECT_EQ(url->parent_path(), compiledProfilesFolderURL());
    EXPECT_TRUE(fs::exists(*url));
    // Answered from the shared instance's memory, hence 1 and not -1.
    EXPECT_EQ(Cache::lookup(r)->id, 1);
}

TEST(CompiledProfileCacheStress, ConcurrentUseKeepsMapAndOrderInStep) {
    testing::TempDir dir;
    Cache::Instance cache{[&]() -> std::optional<fs::path> { return dir.path(); }};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&cache, t] {
            // A fixed seed per thread makes its calls repeatable, though not how the threads
            // interleave.
            std::mt19937 random(static_cast<unsigned>(t));
            for (int i = 0; i < 1250; ++i) {
                // Ten references compete for four places, so the 10,000 calls keep evicting
                // entries.
                auto r = reference(random() % 10);
                switch (random() % 3) {
                case 0: cache.lookup(r); break;
                case 1: cache.store(predictor(t, random() % 2 == 0), r); break;
                default: cache.insertInMemory(predictor(t), Cache::key(r)); break;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    auto order = cache.memoryOrder();
    auto keys = cache.memoryCacheKeys();
    EXPECT_LE(order.size(), 4u);
    // Map keys are unique, so equal sets together with equal sizes also rule out a key listed
    // twice in the order.
    EXPECT_EQ(std::set<std::uint64_t>(order.begin(), order.end()), std::set<std::uint64_t>(keys.begin(), keys.end()));
    EXPECT_EQ(order.size(), keys.size());
}

}  // namespace
}  // namespace palomir
