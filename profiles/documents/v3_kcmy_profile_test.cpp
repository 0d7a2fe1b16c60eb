/*
 * Checks the chart model from its percent-to-level rule up to the finished patches and predictor
 * points. Small helpers build profiles from synthetic curve sets whose values reveal their channel
 * and level, so a test can tell which curve a patch was read from. The default sets are pinned by
 * a few characteristic values, and later tests use them as the expected source wherever a profile
 * supplies no component. The last test covers the predictor point alone: equality, distance and
 * JSON.
 */
#include "profiles/documents/v3_kcmy_profile.h"
#include "platform/foundation/json_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace palomir {
namespace {

using RampSet = v3KCMYProfile::RampSet;
// Positions of the channels in a RampSet. The model's sets use some of the same letters, so d.K[K]
// is channel 0 of the set K.
enum { K = 0, C = 1, M = 2, Y = 3, LC = 4, LM = 5, LK = 6, LLK = 7 };

TEST(V3KCMYProfile, PercentLevels) {
    // Several rows tell truncation from rounding: 16 % is 40.8 and must give 40. At 100 % the
    // double product falls just short of 255, hence 254.
    const std::pair<double, int> table[] = {{5, 12},  {7.5, 19}, {8, 20},   {10, 25},  {15, 38},  {16, 40},  {20, 51},
                                            {30, 76}, {32, 81},  {60, 153}, {64, 163}, {75, 191}, {100, 254}};
    for (auto [percent, level] : table) EXPECT_EQ(v3KCMYProfile::level(percent), level) << percent;
}

// Returns -1 for an all-zero channel. It reads 256 values, so check the size first.
int firstNonZero(const std::vector<double>& channel) {
    for (int i = 0; i < 256; ++i)
        if (channel[i] != 0) return i;
    return -1;
}
// The first level that holds the maximum, should several share it.
int peakLevel(const std::vector<double>& channel) {
    return static_cast<int>(std::max_element(channel.begin(), channel.end()) - channel.begin());
}
// Needs a non-empty channel. As the default curves are checked to be non-negative, a peak of 0
// there means the whole channel is empty.
double peak(const std::vector<double>& channel) { return *std::max_element(channel.begin(), channel.end()); }

TEST(V3KCMYProfile, DefaultRampSetsHaveTheirCharacteristicPoints) {
    const auto& d = v3KCMYProfile::defaultRampSets();
    for (const RampSet* set : {&d.K, &d.kC, &d.kM, &d.kY, &d.C, &d.M, &d.Y}) {
        // The sizes are asserted, not just expected, because the lines below index channels and
        // levels directly.
        ASSERT_EQ(set->size(), 8u);
        for (const auto& channel : *set) {
            ASSERT_EQ(channel.size(), 256u);
            EXPECT_EQ(channel[0], 0);
            // Default curve values are whole numbers in the 16-bit range, 0 to 65535.
            for (double v : channel) EXPECT_TRUE(v >= 0 && v <= 65535 && v == std::round(v));
        }
    }
    // K
    EXPECT_EQ(firstNonZero(d.K[K]), 105);
    EXPECT_EQ(d.K[K][255], 52096);
    EXPECT_EQ(peakLevel(d.K[LK]), 222);
    EXPECT_EQ(peak(d.K[LK]), 39002);
    EXPECT_EQ(d.K[LK][255], 5944);
    EXPECT_EQ(peakLevel(d.K[LLK]), 147);
    EXPECT_EQ(peak(d.K[LLK]), 34018);
    EXPECT_EQ(d.K[LLK][251] > 0, true);
    for (int i = 252; i < 256; ++i) EXPECT_EQ(d.K[LLK][i], 0);
    for (int ch : {C, M, Y, LC, LM}) EXPECT_EQ(peak(d.K[ch]), 0);
    // kC
    EXPECT_EQ(firstNonZero(d.kC[K]), 123);
    EXPECT_EQ(d.kC[K][255], 52611);
    EXPECT_EQ(d.kC[C][255], 10042);
    EXPECT_EQ(peakLevel(d.kC[LC]), 188);
    EXPECT_EQ(peak(d.kC[LC]), 11010);
    // The gray part of kC shares these two channels with K in full, not only at their peaks.
    EXPECT_EQ(d.kC[LK], d.K[LK]);
    EXPECT_EQ(d.kC[LLK], d.K[LLK]);
    // kM
    EXPECT_EQ(firstNonZero(d.kM[K]), 99);
    EXPECT_EQ(d.kM[K][255], 52006);
    EXPECT_EQ(d.kM[M][255], 8719);
    EXPECT_EQ(peakLevel(d.kM[LM]), 172);
    EXPECT_EQ(peak(d.kM[LM]), 9754);
    // kY
    EXPECT_EQ(firstNonZero(d.kY[K]), 100);
    EXPECT_EQ(d.kY[K][255], 52092);
    EXPECT_EQ(d.kY[Y][255], 31945);
    // C, M, Y
    EXPECT_EQ(d.C[C][255], 28695);
    EXPECT_EQ(peakLevel(d.C[LC]), 212);
    EXPECT_EQ(peak(d.C[LC]), 32328);
    EXPECT_EQ(d.C[LC][255], 4185);
    EXPECT_EQ(firstNonZero(d.M[M]), 153);
    EXPECT_EQ(d.M[M][255], 32386);
    EXPECT_EQ(peakLevel(d.M[LM]), 183);
    EXPECT_EQ(peak(d.M[LM]), 32904);
    EXPECT_EQ(d.Y[Y][255], 32558);
    for (int ch : {K, M, Y, LM, LK, LLK}) EXPECT_EQ(peak(d.C[ch]), 0);
}

// A recognisable 8 × 256 curve set: channel ch at level i is seed + ch * 1000 + i.
RampSet ramps(double seed, size_t channels = 8) {
    // The extra 0.4 makes rounding visible: ramps(1) holds 1021.4 in channel 1 at level 20, so a
    // rounded patch shows 1021 and an unrounded one 1021.4.
    RampSet set(channels, std::vector<double>(256));
    for (size_t ch = 0; ch < channels; ++ch)
        for (int i = 0; i < 256; ++i) set[ch][i] = seed + static_cast<double>(ch) * 1000 + i + 0.4;
    return set;
}

// Passing nullopt for the curves gives a component without any, one of the cases that must yield
// no model.
std::shared_ptr<PLM_InkComponent> component(std::string name, std::optional<RampSet> curves) {
    auto c = std::make_shared<PLM_InkComponent>(std::move(name));
    c->curveArray = std::move(curves);
    return c;
}

PLM_Profile profileOf(std::vector<std::shared_ptr<PLM_InkComponent>> components, InkTypeDictionary types = {}) {
    PLM_Profile p;
    p.inkComponents = std::move(components);
    p.inkTypeDict = std::move(types);
    return p;
}

TEST(V3KCMYProfile, Routing) {
    // "Cool" reaches kC by its first letter alone. "Other" has no route, yet it stays in names and
    // orgininals.
    auto model = v3KCMYProfile::make(
        profileOf({component("Black", ramps(1)), component("Cool", ramps(2)), component("Magenta", ramps(3)),
                   component("Yellow", ramps(4)), component("Other", ramps(5))}));
    ASSERT_TRUE(model);
    EXPECT_EQ(model->K, ramps(1));
    EXPECT_EQ(model->kC, ramps(2));
    EXPECT_EQ(model->kM, ramps(3));
    EXPECT_EQ(model->kY, ramps(4));
    EXPECT_EQ(model->names, (std::vector<std::string>{"Black", "Cool", "Magenta", "Yellow", "Other"}));
    EXPECT_EQ(model->orgininals.size(), 5u);

    // Two components share the route 'c': the later one is kept, and the magenta set remains the
    // default.
    auto later = v3KCMYProfile::make(profileOf({component("Cyan", ramps(1)), component("cyan-warm", ramps(2))}));
    EXPECT_EQ(later->kC, ramps(2));
    EXPECT_EQ(later->kM, v3KCMYProfile::defaultRampSets().kM);

    // LC is present in the dictionary but typed gray, so only channel C is carried into the
    // toner-only set.
    auto cyanOnly = v3KCMYProfile::make(
        profileOf({component("Cyan", ramps(1))}, {{"C", KCMYInkType::cyan}, {"LC", KCMYInkType::gray}}));
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(cyanOnly->C[ch], ch == C ? ramps(1)[C] : std::vector<double>(256, 0.0)) << ch;

    // Dictionary keys are case-sensitive, unlike component names, so "c" leaves every channel of C
    // at zero.
    auto lowerKey = v3KCMYProfile::make(profileOf({component("Cyan", ramps(1))}, {{"c", KCMYInkType::cyan}}));
    for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(peak(lowerKey->C[ch]), 0);

    // One-letter lower-case names are enough to route. Both magenta inks are mapped here, so two
    // channels are carried over.
    auto magenta = v3KCMYProfile::make(
        profileOf({component("m", ramps(1)), component("y", ramps(2))},
                  {{"M", KCMYInkType::magenta}, {"LM", KCMYInkType::magenta}, {"Y", KCMYInkType::yellow}}));
    EXPECT_EQ(magenta->M[M], ramps(1)[M]);
    EXPECT_EQ(magenta->M[LM], ramps(1)[LM]);
    EXPECT_EQ(magenta->Y[Y], ramps(2)[Y]);
    EXPECT_EQ(peak(magenta->Y[K]), 0);
}

TEST(V3KCMYProfile, ShapesThatGiveNoModel) {
    EXPECT_FALSE(v3KCMYProfile::make(profileOf({component("Black", ramps(1)), component("Cool", std::nullopt)})));
    EXPECT_FALSE(v3KCMYProfile::make(profileOf({component("Black", ramps(1, 7))})));
    auto shortCurve = ramps(1);
    // One channel of 255 values is enough to refuse a routed component.
    shortCurve[3].pop_back();
    EXPECT_FALSE(v3KCMYProfile::make(profileOf({component("yellow", shortCurve)})));
    // An unrouted component may have any shape.
    EXPECT_TRUE(v3KCMYProfile::make(profileOf({component("Other", ramps(1, 3))})));

    // A profile without components still gives a model, just without chart and points.
    auto empty = v3KCMYProfile::make(PLM_Profile{});
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->endcoded);
    EXPECT_FALSE(empty->predictorInputs);
}

TEST(V3KCMYProfile, ChartPatches) {
    // Only gray and cyan supplied: magenta and yellow come from the defaults.
    auto model = v3KCMYProfile::make(
        profileOf({component("Black", ramps(1)), component("Cyan", ramps(2))}, {{"C", KCMYInkType::cyan}}));
    ASSERT_TRUE(model && model->endcoded);
    const auto& chart = *model->endcoded;
    ASSERT_EQ(chart.size(), 8u);
    for (const auto& channel : chart) ASSERT_EQ(channel.size(), 256u);
    const auto& d = v3KCMYProfile::defaultRampSets();
    auto at = [&](const RampSet& set, int ch, int level) { return set[ch][level]; };

    // The first 84 patches are K, kC, kM and kY at 21 levels each, so K spans 0 to 20 and kY 63 to
    // 83. These are rounded.
    for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(chart[ch][0], std::round(at(model->K, ch, 0)));
    EXPECT_EQ(chart[0][20], std::round(at(model->K, 0, 255)));
    EXPECT_EQ(chart[2][63], std::round(at(d.kY, 2, 0)));
    EXPECT_EQ(chart[3][83], std::round(at(d.kY, 3, 255)));
    // The 10-step toner sets follow from 84. They leave out level 0, so the first step of C is
    // level 25 and the last of Y, at 113, is level 255.
    EXPECT_EQ(chart[1][84], std::round(at(model->C, 1, 25)));
    EXPECT_EQ(chart[3][113], std::round(at(d.Y, 3, 255)));
    // Gray steps keep their fractions.
    EXPECT_EQ(chart[0][114], at(model->K, 0, 31));
    EXPECT_EQ(chart[6][119], at(model->K, 6, 191));
    // 8 % of cyan is level 20, the same for all six gray steps from 114 to 119.
    EXPECT_EQ(chart[1][114], at(model->C, 1, 20));
    // Patch 186 opens the 13th gray group, 114 + 12 × 6: cyan at 15 % is level 38 and magenta at
    // 7.5 % is level 19.
    for (int ch = 1; ch <= 5; ++ch) EXPECT_EQ(chart[ch][186], at(model->C, ch, 38) + at(d.M, ch, 19)) << ch;
    // The second mix, 100 % cyan with 75 % magenta, reads levels 254 and 191. Yellow at 0 % still
    // adds its level 0 value.
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ(chart[ch][253], at(model->C, ch, 254) + at(d.M, ch, 191) + at(d.Y, ch, 0)) << ch;

    const auto& inputs = *model->predictorInputs;
    ASSERT_EQ(inputs.size(), 256u);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(inputs[i].id, i);
        EXPECT_FALSE(inputs[i].lab);
        ASSERT_EQ(inputs[i].inkValues.size(), 8u);
        // The points round what the chart keeps as fractions.
        for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(inputs[i].inkValues[ch], std::round(chart[ch][i]));
    }
}

TEST(V3KCMYProfile, InkPredictorInputPointAndJson) {
    InkPredictorInput a{1, {1, 2}, CIELab(50, 1, 2)};
    InkPredictorInput b{2, {1, 2}, CIELab(53, 5, 2)};
    EXPECT_EQ(a, b);  // same inks
    EXPECT_EQ(InkPredictorInput::dimensions(), 3u);
    EXPECT_EQ(b.coordinate(1), 5);
    // The differences in L, a and b are 3, 4 and 0, so the square is 9 + 16 = 25.
    EXPECT_EQ(a.squaredDistance(b), 25);
    auto json = JsonWriter::compact(a.toJson());
    EXPECT_EQ(json, R"({"id":1,"inkValues":[1,2],"lab":{"L":50,"a":1,"b":2}})");
    InkPredictorInput c{3, {4}, std::nullopt};
    EXPECT_EQ(JsonWriter::compact(c.toJson()), R"({"id":3,"inkValues":[4]})");
    auto back = InkPredictorInput::fromJson(nlohmann::json::parse(json));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, 1);
    EXPECT_EQ(back->lab, CIELab(50, 1, 2));
    // An id given as text is refused, not converted.
    EXPECT_FALSE(InkPredictorInput::fromJson(nlohmann::json::parse(R"({"id":"1","inkValues":[]})")));
}

}  // namespace
}  // namespace palomir
