/*
 * Exercises the predictor from building through prediction, then the route that splits a built
 * predictor into storable parts and puts it together again, in memory and through a cache folder.
 * Several tests share one reference and one predictor made from it on first use, so they must
 * leave both unchanged. Restored predictors are judged by putting the same questions to both sides
 * and demanding equal answers. The last test covers turning a version 3 profile into the reference
 * form.
 */
#include "predictor/engine/hybrid_predictor.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"
#include "predictor/engine/compiled_profile_cache_traits.h"
#include "predictor/engine/hybrid_profile_v3_reference.h"
#include "predictor/engine/test_support/synthetic_chart.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;

// The function-local static is prepared on the first call and lives until the program ends, so
// references into its samples stay valid across tests.
const HybridReferenceFile& syntheticReference() {
    static const HybridReferenceFile reference = synthetic::preparedReference();
    return reference;
}

// The lambda runs once and later calls return the same object. It is handed out as a pointer to
// const because a rebuild in one test would change what the others see.
std::shared_ptr<const HybridPredictor> syntheticPredictor() {
    static const std::shared_ptr<const HybridPredictor> predictor = [] {
        auto p = std::make_shared<HybridPredictor>();
        p->build(syntheticReference(), 11, nullptr);
        return std::shared_ptr<const HybridPredictor>(std::move(p));
    }();
    return predictor;
}

// Samples differ in their mix and running index alone; level and colour are fixed at 50, so a
// result can depend on nothing but the mixes passed in.
HybridReferenceFile fileOf(std::vector<BlendWeights> mixes) {
    HybridReferenceFile file;
    std::int64_t i = 0;
    for (const auto& w : mixes) file.samples.push_back({i++, 50, w, {50, 0, 0}});
    return file;
}

TEST(HybridPredictor, PredictNormalisesOnlyWhenBuilt) {
    const auto built = syntheticPredictor();
    ASSERT_TRUE(built->isReady());
    // A mix that sums to zero cannot be scaled, so a built predictor replaces it with the pure
    // first component.
    EXPECT_EQ(built->predict(40, {0, 0, 0, 0}).inputWeights, BlendWeights(1, 0, 0, 0));
    // The weights sum to 4, so each 2 becomes 0.5.
    const auto r = built->predict(40, {2, 2, 0, 0});
    EXPECT_EQ(r.inputWeights, BlendWeights(0.5, 0.5, 0, 0));
    EXPECT_EQ(r.nearestSamples.size(), 4u);
    EXPECT_EQ(r.inputLuminance, 40);
    const synthetic::SyntheticPrinter printer;
    // The predictor estimates from measured samples while the printer model computes the mix
    // directly, hence a tolerance of 2 in L instead of equality.
    EXPECT_NEAR(r.predictedLab.L, printer.mix(40, {0.5, 0.5, 0, 0}).L, 2.0);

    const HybridPredictor empty;
    EXPECT_FALSE(empty.isReady());
    // Without a build the answer is a neutral placeholder with confidence 0 and no neighbours, and
    // the mix comes back as given: {2, 2, 0, 0} is not scaled.
    const auto e = empty.predict(40, {2, 2, 0, 0});
    EXPECT_EQ(e.predictedLab, CIELab(50, 0, 0));
    EXPECT_EQ(e.confidence, 0);
    EXPECT_TRUE(e.nearestSamples.empty());
    EXPECT_EQ(e.inputWeights, BlendWeights(2, 2, 0, 0));
    EXPECT_EQ(empty.statistics(), (std::array<std::int64_t, 3>{0, 0, 0}));
    // The third figure counts the cells of the reverse table, 51 steps on each of three axes or
    // 132651; the second counts the reference samples.
    EXPECT_EQ(built->statistics()[2], 51 * 51 * 51);
    EXPECT_EQ(built->statistics()[1], static_cast<std::int64_t>(syntheticReference().samples.size()));
}

// The result follows the highest component position in use, not how many are used: {0.5, 0, 0.5,
// 0} has two non-zero weights but gives 3, and a weight in the last position gives 4. A file
// without samples still gives 1.
TEST(HybridPredictor, ActiveComponentCountByTable) {
    struct Case {
        std::vector<BlendWeights> mixes;
        int count;
    };
    const Case cases[] = {
        {{{1, 0, 0, 0}}, 1},     {{{0.5, 0.5, 0, 0}, {0.5, 0, 0.5, 0}}, 3},
        {{{0.5, 0, 0.5, 0}}, 3}, {{{1, 0, 0, 0}, {0.5, 0, 0, 0.5}}, 4},
        {{{0.5, 0.5, 0, 0}}, 2}, {{}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(HybridPredictor::activeComponentCount(fileOf(c.mixes)), c.count);
}

TEST(HybridPredictor, EmptyReferenceStillBuildsAndTiesTakeTheFirstLevels) {
    HybridPredictor predictor;
    // Asking for the reverse table before any build leaves it absent.
    predictor.buildLabLUT(nullptr);
    EXPECT_FALSE(predictor.labLUT());
    predictor.build(HybridReferenceFile{}, 11, nullptr, 8);
    EXPECT_EQ(predictor.statistics(), (std::array<std::int64_t, 3>{0, 0, 132651}));
    const auto& lut = *predictor.labLUT();
    // A stride of 97 checks 1368 of the 132651 cells. As 97 shares no factor with 51, the visited
    // cells move through different positions on the axes.
    for (std::size_t i = 0; i < lut.gridWeights.size(); i += 97) {
        EXPECT_EQ(lut.gridWeights[i], BlendWeights(1, 0, 0, 0));
        EXPECT_NEAR(lut.gridLuminance[i], 15, 1e-12);
    }
}

// Counts the calls instead of setting flags, so a repeated notification fails the test as well as
// a lost one.
class CountingDelegate : public HybridPredictorDelegate {
public:
    int started = 0, finished = 0;
    void predictorDidStartBuilding() override { ++started; }
    void predictorDidFinishBuilding() override { ++finished; }
};

TEST(HybridPredictor, DelegateIsToldWhileItLives) {
    // This local pointer keeps the delegate alive for the whole build.
    auto delegate = std::make_shared<CountingDelegate>();
    HybridPredictor predictor;
    predictor.delegate = delegate;
    predictor.build(fileOf({{1, 0, 0, 0}}), 3, nullptr, 2);
    EXPECT_EQ(delegate->started, 1);
    EXPECT_EQ(delegate->finished, 1);
    EXPECT_EQ(predictor.allLabNodes().size(), 1u);
}

// Restores a predictor from parts rounded to Float32 as the compiled file stores them.
std::shared_ptr<const HybridPredictor> roundedCopy(const HybridPredictor& predictor) {
    auto parts = HybridPredictorCacheTraits::compiledParts(predictor);
    // Narrowing to float and widening again drops the low bits: 0.1 becomes about 0.100000001. The
    // exact comparisons against a predictor read from a file need the same loss on this side.
    for (auto& node : parts->first.nodes)
        for (double& v : node) v = static_cast<float>(v);
    for (auto& cell : parts->second.gridWeights)
        for (double& v : cell) v = static_cast<float>(v);
    for (double& v : parts->second.gridLuminance) v = static_cast<float>(v);
    return HybridPredictorCacheTraits::restore(*predictor.referenceFile(), std::move(parts->first),
                                               std::move(parts->second));
}

// Compares with exact equality, since equal tables read by the same code must give identical
// results. Callers therefore have to bring both predictors to the same precision first.
void expectSameAnswers(const HybridPredictor& a, const HybridPredictor& b) {
    for (double level : {0.0, 12.5, 50.0, 87.0})
        for (BlendWeights w :
             {BlendWeights(1, 0, 0, 0), BlendWeights(0.25, 0.5, 0.125, 0.125), BlendWeights(0, 0, 0, 1)}) {
            const auto x = a.predict(level, w), y = b.predict(level, w);
            EXPECT_EQ(x.predictedLab, y.predictedLab);
            EXPECT_EQ(x.confidence, y.confidence);
            EXPECT_EQ(x.nearestSamples, y.nearestSamples);
        }
    // The loop above covers mix to colour; this one covers the reverse table, from colour back to
    // mix and level.
    for (auto lab : {CIELab(90, 1, 3), CIELab(50, -5, -3), CIELab(20, 2, 1)}) {
        const auto x = a.labLUT()->lookup(lab.L, lab.a, lab.b), y = b.labLUT()->lookup(lab.L, lab.a, lab.b);
        EXPECT_EQ(x.weights, y.weights);
        EXPECT_EQ(x.luminance, y.luminance);
    }
}

TEST(HybridPredictorCacheTraits, RestoredPartsAnswerLikeTheBuiltPredictor) {
    const auto built = syntheticPredictor();
    auto parts = HybridPredictorCacheTraits::compiledParts(*built);
    ASSERT_TRUE(parts);
    // Sizes are checked here because the parts are moved into restore below.
    EXPECT_EQ(parts->first.resolution, 11);
    EXPECT_EQ(parts->first.nodes.size(), built->colorCube()->cubeNodes().size());
    EXPECT_EQ(parts->second.gridWeights.size(), 132651u);
    const auto restored =
        HybridPredictorCacheTraits::restore(syntheticReference(), std::move(parts->first), std::move(parts->second));
    ASSERT_TRUE(restored);
    expectSameAnswers(*built, *restored);
    // Nodes line up with the reference samples by index, with the input value of a sample as the
    // luminance of its node.
    EXPECT_EQ(restored->allLabNodes().size(), syntheticReference().samples.size());
    EXPECT_EQ(restored->allLabNodes()[3].luminance, syntheticReference().samples[3].inputValue);
    // An unbuilt predictor has no parts to hand over.
    EXPECT_FALSE(HybridPredictorCacheTraits::compiledParts(HybridPredictor()));

    const auto words = HybridPredictorCacheTraits::sampleWords(syntheticReference());
    const auto& s = syntheticReference().samples[5];
    // A sample flattens to eight doubles in this order: level, four weights, then the colour. Its
    // patch index is not among them.
    EXPECT_EQ(words[5], (std::array<double, 8>{s.inputValue, s.weights.K, s.weights.KC, s.weights.KM, s.weights.KY,
                                               s.lab.L, s.lab.a, s.lab.b}));
}

TEST(CompiledProfileCache, StoresAndRestoresTheSyntheticPredictorEndToEnd) {
    testing::TempDir dir;
    const fs::path folder = dir / "CompiledProfiles";
    // The real folder function creates the folder, as this one does.
    CompiledProfileCache::Instance cache{[&]() -> std::optional<fs::path> {
        fs::create_directories(folder);
        return folder;
    }};
    const auto built = syntheticPredictor();
    const auto& reference = syntheticReference();
    cache.store(built, reference);
    const auto key = CompiledProfileCache::key(reference);
    const fs::path file = folder / plmxFileName(key);
    ASSERT_TRUE(fs::exists(file));
    // Sixteen hex digits for a 64-bit key plus the terminator. The zero padding keeps a key with
    // leading zeros comparable with the word read at byte 8.
    char expected[17];
    std::snprintf(expected, sizeof expected, "%016llx", static_cast<unsigned long long>(key));
    EXPECT_EQ(palomir::testing::odWord64(file, 8), expected);

    // A second instance holds nothing from the store above, so its answer must come from the file.
    // The pointer comparison below confirms that it is a new object.
    CompiledProfileCache::Instance fresh{[&]() -> std::optional<fs::path> { return folder; }};
    const auto restored = fresh.lookup(reference);
    ASSERT_TRUE(restored);
    EXPECT_NE(restored, built);
    expectSameAnswers(*roundedCopy(*built), *restored);

    // Step counts and cell count rewritten to 1: a miss, never a crash.
    std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
    // The value 1 as a little-endian 32-bit integer.
    const char one[4] = {1, 0, 0, 0};
    for (std::streamoff offset : {20, 24, 28, 80}) {
        bytes.seekp(offset);
        bytes.write(one, 4);
    }
    // Closing flushes the changed bytes before the next instance opens the file.
    bytes.close();
    CompiledProfileCache::Instance third{[&]() -> std::optional<fs::path> { return folder; }};
    EXPECT_FALSE(third.lookup(reference));

    // The cube claims resolution 11 but has no nodes, and the table has a single step on each
    // axis; restore must refuse the pair.
    PlmxCubeData cube{11, {}};
    PlmxLUTData lut{1, 1, 1, 0, 100, -50, 50, -50, 50, {{1, 0, 0, 0}}, {50}};
    EXPECT_FALSE(HybridPredictorCacheTraits::restore(reference, std::move(cube), std::move(lut)));
}

TEST(HybridProfileV3Reference, CopiesSamplesAndConvertsPageModes) {
    HybridProfileV3 profile;
    profile.profileName = "Selenium Split";
    // The first row uses distinct values for neighbouring fields where it can, and numbers that
    // binary floating point holds exactly, so the equality check below is sound.
    profile.samples = {{3, 37.5, 0.5, 0.25, 0.125, 0.125, 52.5, 3.25, -1.5}, {0, 0, 1, 0, 0, 0, 98, 0.3, 0.8}};
    const auto file = makeReferenceFile(profile);
    EXPECT_EQ(file.version, "3.0");
    EXPECT_EQ(file.printerName, "Selenium Split");
    EXPECT_FALSE(file.paperName);
    ASSERT_EQ(file.samples.size(), 2u);
    // The stored patch index 3 survives although the sample sits at position 0; samples are not
    // renumbered.
    EXPECT_EQ(file.samples[0], (HybridReferenceSample{3, 37.5, {0.5, 0.25, 0.125, 0.125}, {52.5, 3.25, -1.5}}));
    // Each mode must survive the trip to text and back, and its text must be one the profile
    // format lists.
    for (auto mode : allPage2Modes) {
        profile.page2Mode = page2ModeText(mode);
        EXPECT_EQ(page2Mode(profile), mode);
        EXPECT_NE(std::find(HybridProfileV3::page2Modes.begin(), HybridProfileV3::page2Modes.end(), *profile.page2Mode),
                  HybridProfileV3::page2Modes.end());
    }
    profile.page2Mode.reset();
    EXPECT_FALSE(page2Mode(profile));
}

}  // namespace
}  // namespace palomir
