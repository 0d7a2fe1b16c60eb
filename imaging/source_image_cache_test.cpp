/*
 * Exercises the image cache in three layers: header facts and decoded pixels through the static
 * functions, staleness against files changed on disk, and the paths that use the decode and main
 * queues. Fixture images are read in place, while tests that alter a file work on copies in a
 * temporary directory. Some tests pass in a decoder of their own, to count decodes, tag entries or
 * change the file mid-decode. Preload and reload deliver their results only when the main queue is
 * drained, so those tests call drainUntil before they check what arrived, and flags captured by
 * reference must outlive that call.
 */
#include "imaging/source_image_cache.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/dispatch/main_queue.h"
#include "platform/foundation/atomic_file.h"
#include "platform/graphics/image_rendering.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;
const fs::path kFixtures = PALOMIR_TESTDATA_DIR;

// Renders the whole image to packed 8-bit RGB, whatever its depth or band count, so grey and float
// images can be compared the same way. The offset is three bytes per pixel, and x and y must lie
// inside the image.
std::array<int, 3> rgbAt(const Image& image, int x, int y) {
    Bitmap b = render(image, BitmapFormat::RGB8);
    const std::uint8_t* p = b.row(y) + x * 3;
    return {p[0], p[1], p[2]};
}

// Runs main-queue work until the flag is set (the decode runs on its own queue).
void drainUntil(const std::atomic<bool>& done) {
    // The sleeps alone give the decode queue at least 20 seconds before the test fails. The flag
    // is read again after draining, so a completion that has just run costs no further sleep.
    for (int i = 0; i < 20000 && !done; ++i) {
        MainQueue::drain();
        if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A fatal assertion in a helper leaves only the helper, so the calling test goes on with its
    // own checks after a timeout.
    ASSERT_TRUE(done);
}

// Reads the description straight through Little CMS, which gives the cache's profile name an
// independent value to be compared with.
std::string lcmsDescription(const fs::path& icc) {
    cmsHPROFILE profile = cmsOpenProfileFromFile(icc.c_str(), "r");
    char text[256] = {};
    cmsGetProfileInfoASCII(profile, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(profile);
    return text;
}

TEST(SourceImageCache, HeaderFacts) {
    using R = std::pair<double, double>;
    // The rows cover the rules of headerInfo: an orientation from 5 to 8 swaps width and height,
    // and a resolution outside 0 to 20000 is dropped, as in the 30000 row. PNG stores whole pixels
    // per metre, so 300 dpi becomes 11811, which reads back as 11811 × 0.0254 = 299.9994.
    struct Case {
        const char* file;
        PixelSize size;
        std::optional<R> dpi;
        std::optional<std::string> model;
    } cases[] = {
        {"orient6.jpg", {30, 40}, std::nullopt, "RGB"},
        {"exif300.jpg", {8, 8}, R{300, 300}, "Gray"},
        {"jfif0.jpg", {8, 8}, std::nullopt, "Gray"},
        {"dpi300.tif", {8, 8}, R{300, 300}, "Gray"},
        {"nodpi.tif", {8, 8}, std::nullopt, "Gray"},
        {"dpi30000.tif", {8, 8}, std::nullopt, "Gray"},
        {"alpha_phys.png", {16, 12}, R{299.9994, 299.9994}, "RGB"},
        {"alpha.psd", {16, 12}, R{240, 240}, "RGB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        auto info = SourceImageCache::headerInfo(kFixtures / c.file);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->pixelSize, c.size);
        EXPECT_EQ(info->sourceDPI.has_value(), c.dpi.has_value());
        // The presence check above does not stop the test, so both optionals are tested again
        // before they are dereferenced.
        if (c.dpi && info->sourceDPI) {
            EXPECT_NEAR(info->sourceDPI->first, c.dpi->first, 0.01);
        }
        EXPECT_EQ(info->colorModel, c.model);
    }
    auto tagged = SourceImageCache::headerInfo(kFixtures / "lineargray.tif");
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->embeddedProfileName, lcmsDescription(kFixtures / "lineargray.icc"));
    // A file that is no image must give no header at all, not one with zero sizes.
    EXPECT_FALSE(SourceImageCache::headerInfo(kFixtures / "make-fixtures"));
}

TEST(SourceImageCache, DecodeMakesUprightOpaqueEntries) {
    auto rotated = SourceImageCache::decode(kFixtures / "orient6.jpg", 1600);
    ASSERT_TRUE(rotated);
    EXPECT_EQ(rotated->pixelSize, (PixelSize{30, 40}));
    EXPECT_EQ(rotated->preview.width(), 30);
    // Turning the stored 40 × 30 picture clockwise sends stored (x, y) to (29 - y, x), so stored
    // (2, 2) lands on (27, 2). The colour limits are wide because JPEG does not keep exact values.
    auto marker = rgbAt(rotated->preview, 27, 2);  // the stored top-left corner, now top-right
    EXPECT_GT(marker[0], 180);
    EXPECT_LT(marker[1], 80);
    EXPECT_TRUE(rotated->stamp);

    // A PNG is laid on white, so its transparent pixel at (12, 5) turns white while the opaque one
    // at (2, 5) keeps its colour. Preview and full image take separate routes to this result,
    // hence the loop over both.
    auto png = SourceImageCache::decode(kFixtures / "alpha_nophys.png", 1600);
    ASSERT_TRUE(png);
    auto pngFull = SourceImageCache::openFull(kFixtures / "alpha_nophys.png");
    ASSERT_TRUE(pngFull);
    for (const Image* image : {&*pngFull, &png->preview}) {
        EXPECT_FALSE(image->hasAlpha());
        EXPECT_EQ(rgbAt(*image, 12, 5), (std::array<int, 3>{255, 255, 255}));
        EXPECT_EQ(rgbAt(*image, 2, 5), (std::array<int, 3>{30, 60, 200}));
    }
    // For TIFF and PSD the alpha band is dropped without blending, so the same position shows the
    // colour stored beneath the transparency, not white.
    for (const char* file : {"alpha.tif", "alpha.psd"}) {
        SCOPED_TRACE(file);
        auto kept = SourceImageCache::decode(kFixtures / file, 1600);
        ASSERT_TRUE(kept);
        auto keptFull = SourceImageCache::openFull(kFixtures / file);
        ASSERT_TRUE(keptFull);
        for (const Image* image : {&*keptFull, &kept->preview}) {
            EXPECT_FALSE(image->hasAlpha());
            EXPECT_EQ(rgbAt(*image, 12, 5), (std::array<int, 3>{200, 50, 50}));
        }
    }
    // The full image keeps its fine grey levels for rendering, whereas the preview is reduced to 8
    // bits.
    auto deep = SourceImageCache::decode(kFixtures / "gray16.tif", 1600);
    ASSERT_TRUE(deep);
    const auto deepFull = SourceImageCache::openFull(kFixtures / "gray16.tif");
    ASSERT_TRUE(deepFull);
    EXPECT_EQ(deepFull->depth(), PixelDepth::float32);  // grey: its sRGB levels unrounded
    EXPECT_EQ(deepFull->bands(), 1);
    EXPECT_EQ(deep->preview.depth(), PixelDepth::u8);

    EXPECT_TRUE(SourceImageCache::decode(kFixtures / "neutral.png", 1600)->isNeutral);
    EXPECT_FALSE(SourceImageCache::decode(kFixtures / "notneutral.png", 1600)->isNeutral);
    EXPECT_TRUE(SourceImageCache::decode(kFixtures / "dpi300.tif", 1600)->isNeutral);
    EXPECT_FALSE(SourceImageCache::decode(kFixtures / "make-fixtures", 1600));

    // The limit shrinks only the preview: 256 pixels become 64, while pixelSize still comes from
    // the header and reports the source's 256 × 4.
    auto small = SourceImageCache::decode(kFixtures / "gray16.tif", 64);
    EXPECT_EQ(small->preview.width(), 64);
    EXPECT_EQ(small->pixelSize, (PixelSize{256, 4}));
}

class CacheFiles : public ::testing::Test {
protected:
    palomir::testing::TempDir dir;
    // Overwriting is allowed on purpose: copying a second fixture to a name already in use is how
    // the tests replace a file the cache has seen.
    fs::path copy(const char* fixture, const char* name) {
        fs::copy_file(kFixtures / fixture, dir / name, fs::copy_options::overwrite_existing);
        return dir / name;
    }
};

TEST_F(CacheFiles, StalenessFollowsSizeAndTime) {
    SourceImageCache cache(1600);
    fs::path a = copy("neutral.png", "a.png"), b = copy("dpi300.tif", "b.tif"), never = copy("nodpi.tif", "c.tif");
    auto first = cache.entry(a);
    ASSERT_TRUE(first);
    ASSERT_TRUE(cache.entry(b));
    EXPECT_TRUE(cache.staleURLs({a, b, never}).empty());
    EXPECT_FALSE(cache.needsDecode(a));
    EXPECT_TRUE(cache.needsDecode(never));

    copy("notneutral.png", "a.png");  // another size
    // Only the time moves here and the size stays, which shows that either half of the stamp is
    // enough to make an entry stale.
    fs::last_write_time(b, fs::last_write_time(b) + std::chrono::seconds(5));
    // The result follows the order of the argument, not that of decoding, and the path that was
    // never decoded is left out.
    EXPECT_EQ(cache.staleURLs({never, b, a}), (std::vector<fs::path>{b, a}));
    auto second = cache.entry(a);
    ASSERT_TRUE(second);
    EXPECT_NE(second->stamp, first->stamp);
    EXPECT_FALSE(second->isNeutral);
    // Asking for a decoded only a. Listing stale paths decodes nothing, so b stays stale.
    EXPECT_EQ(cache.staleURLs({a, b}), (std::vector<fs::path>{b}));

    fs::remove(b);  // a vanished file keeps its entry and is never stale
    // With the file gone no stamp can be read, and freshness then counts the stored entry as
    // fresh.
    EXPECT_TRUE(cache.staleURLs({b}).empty());
    EXPECT_TRUE(cache.entry(b));
    // Keys are the paths as given.
    EXPECT_FALSE(cache.lookup(dir.path() / "." / "a.png"));
}

// Hits after the first check of a file may skip looking at it while its folder is watched;
// a change must still show at the very next hit, for files reached plainly, through a linked
// folder and with a second hard link written through (whose folder nobody watches).
TEST_F(CacheFiles, AChangeShowsAtTheNextHitHoweverTheFileIsReached) {
    fs::create_directory(dir / "real");
    fs::create_directory(dir / "other");
    fs::create_directory_symlink(dir / "real", dir / "link");
    struct Case {
        const char* what;
        fs::path key;     // the path the cache is asked for
        fs::path writer;  // the path the change is made through
    } cases[] = {
        {"plain", dir / "real" / "a.png", dir / "real" / "a.png"},
        {"linked folder", dir / "link" / "b.png", dir / "real" / "b.png"},
        {"second hard link", dir / "real" / "c.png", dir / "other" / "c.png"},
    };
    // The first change alters the time alone. The second makes the file longer, so it shows even
    // if the clock's step is too coarse to move the time.
    const std::function<void(const fs::path&)> changes[] = {
        [](const fs::path& f) { fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(4)); },
        [](const fs::path& f) { std::ofstream(f, std::ios::app) << "more"; },
    };
    int decodes = 0;
    SourceImageCache cache(1600, [&](const fs::path&, int) {
        ++decodes;
        return std::optional<SourceImageCache::Entry>(
            SourceImageCache::Entry{Image::solid(2, 2, {0.5}, PixelDepth::u8), {2, 2}});
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::copy_file(kFixtures / "neutral.png", dir / "real" / c.key.filename());
        // A second link raises the link count to 2, which makes the file unwatchable: no folder
        // mark is kept for it, and each hit has to look at the file itself.
        if (c.writer.parent_path() == dir / "other") fs::create_hard_link(dir / "real" / c.key.filename(), c.writer);
        for (const auto& change : changes) {
            const int before = decodes;
            // In the first round the first call decodes, the second compares stamps and may record
            // a folder mark, and the third may rely on that mark. In the second round the entry is
            // already fresh, so nothing is decoded, hence "at most one".
            for (int i = 0; i < 3; ++i) ASSERT_TRUE(cache.entry(c.key));
            EXPECT_LE(decodes, before + 1);
            const int settled = decodes;
            change(c.writer);
            // The staleness check must notice the change without decoding, so the count rises by
            // exactly one, in the entry call that follows.
            EXPECT_TRUE(cache.isStale(c.key));
            ASSERT_TRUE(cache.entry(c.key));
            EXPECT_EQ(decodes, settled + 1);
            EXPECT_FALSE(cache.isStale(c.key));
        }
    }
}

TEST_F(CacheFiles, PreloadCompletesOnTheMainQueueInCallOrder) {
    SourceImageCache cache(1600);
    fs::path a = copy("neutral.png", "a.png"), b = copy("dpi300.tif", "b.tif"),
             bad = copy("../testdata/make-fixtures", "x.png");
    std::vector<int> order;
    std::atomic<bool> done{false};
    int calls = 0;
    cache.preload({a, bad}, [&](SourceImageCache::Entries entries) {
        EXPECT_TRUE(MainQueue::isMainThread());
        // The undecodable file is left out of the result and does not make the whole preload fail.
        EXPECT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries.count(a.native()));
        order.push_back(1);
        ++calls;
    });
    cache.preload({b}, [&](SourceImageCache::Entries entries) {
        EXPECT_EQ(entries.size(), 1u);
        order.push_back(2);
        // Setting the flag only in the second completion is enough, because completions arrive in
        // call order and the first has run by then.
        done = true;
    });
    drainUntil(done);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_EQ(calls, 1);

    std::atomic<bool> fresh{false};
    // Both files are fresh, so nothing is queued for decoding, yet the completion still runs and
    // receives the stored entries.
    cache.preload({a, b}, [&](SourceImageCache::Entries entries) {
        EXPECT_EQ(entries.size(), 2u);
        fresh = true;
    });
    drainUntil(fresh);

    std::atomic<bool> reloaded{false};
    auto before = cache.lookup(a);
    cache.reload({a}, [&](SourceImageCache::Entries entries) {
        EXPECT_EQ(entries.size(), 1u);
        reloaded = true;
    });
    // Reload erases before it returns, and the new entry is merged only on the main queue. As
    // nothing has drained that queue yet, the lookup is empty however fast the decode was.
    EXPECT_FALSE(cache.lookup(a));
    drainUntil(reloaded);
    EXPECT_TRUE(cache.lookup(a));
}

// Thousands of entries with every third removed among them, the table near its fullest:
// each remaining path must still find its own entry past the gaps the removals left.
TEST(SourceImageCache, EntriesStayFoundAroundRemovedOnes) {
    // The width carries the number from the file name, so an entry found under the wrong path
    // gives itself away.
    SourceImageCache cache(1600, [](const fs::path& path, int) {
        return std::optional<SourceImageCache::Entry>(
            SourceImageCache::Entry{Image::solid(1, 1, {0.5}, PixelDepth::u8), {std::stod(path.stem().string()), 1}});
    });
    // The table doubles once it would pass three quarters full. With 4096 slots that limit is
    // 3072, so 3000 entries fill about 73 percent and probe runs grow long.
    constexpr int kCount = 3000;
    std::vector<fs::path> paths, removed;
    for (int i = 0; i < kCount; ++i) {
        paths.push_back(fs::path("/nowhere") / (std::to_string(i) + ".jpg"));
        ASSERT_TRUE(cache.entry(paths.back()));
        if (i % 3 == 0) removed.push_back(paths.back());
    }
    std::atomic<bool> reloaded{false};
    cache.reload(removed, [&](SourceImageCache::Entries entries) {
        EXPECT_EQ(entries.size(), removed.size());
        reloaded = true;
    });
    auto expectFound = [&](bool removedToo) {
        for (int i = 0; i < kCount; ++i) {
            const auto entry = cache.lookup(paths[i]);
            if (i % 3 == 0 && !removedToo) {
                EXPECT_FALSE(entry) << paths[i];
                continue;
            }
            ASSERT_TRUE(entry) << paths[i];
            EXPECT_EQ(entry->pixelSize.width, i);
        }
    };
    // This must come before the drain: the 1000 removed paths may be decoded already, but they are
    // not merged back yet.
    expectFound(false);
    drainUntil(reloaded);
    expectFound(true);
    // Lookups never decode, so the total is 3000 first decodes plus 1000 for the reload.
    EXPECT_EQ(cache.decodeCount(), kCount + static_cast<int>(removed.size()));
}

TEST_F(CacheFiles, ThreadsRacingAPreloadAgreeOnOneEntry) {
    SourceImageCache cache(1600);
    fs::path a = copy("orient6.jpg", "a.jpg");
    std::atomic<bool> done{false};
    cache.preload({a}, [&](SourceImageCache::Entries) { done = true; });
    std::vector<std::optional<SourceImageCache::Entry>> results(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector sized beforehand, so the results need no
    // lock. Several threads may decode at once, but merge keeps the first entry stored with a
    // given stamp and hands that one to the others.
    for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { results[i] = cache.entry(a); });
    for (auto& t : threads) t.join();
    // The preload's own decode is merged only here, after the threads have joined. It finds an
    // entry with the same stamp and gives way to it.
    drainUntil(done);
    auto stored = cache.lookup(a);
    ASSERT_TRUE(stored);
    for (const auto& r : results) {
        ASSERT_TRUE(r);
        EXPECT_EQ(r->stamp, stored->stamp);
    }
    // Once stored, every later caller gets that very entry.
    EXPECT_EQ(cache.entry(a)->preview.vips().get_image(), stored->preview.vips().get_image());
}

TEST_F(CacheFiles, AFileRewrittenDuringTheDecodeShowsAsStale) {
    fs::path a = copy("neutral.png", "a.png");
    bool rewritten = false;
    SourceImageCache cache(1600, [&](const fs::path& path, int max) {
        // The flag limits the rewrite to the first decode; otherwise each new entry would be stale
        // again and the test could not settle.
        if (!rewritten) {
            rewritten = true;
            copy("notneutral.png", "a.png");
            fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(3));
        }
        return SourceImageCache::decodePixels(path, max);
    });
    // The stamp was taken before the decoder ran, so this entry pairs the new pixels with the old
    // stamp. That costs one extra decode, but a stamp taken afterwards could mark old pixels as
    // fresh.
    ASSERT_TRUE(cache.entry(a));
    EXPECT_TRUE(cache.isStale(a));
    auto again = cache.entry(a);
    ASSERT_TRUE(again);
    EXPECT_FALSE(cache.isStale(a));
    EXPECT_EQ(again->stamp, SourceImageCache::fileStamp(a));
}

}  // namespace
}  // namespace palomir
