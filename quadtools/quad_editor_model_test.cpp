/*
 * Checks the curve pipeline on synthetic channels, building expected values with the limiter,
 * averaging and scaling helpers from the program itself. run makes a model without a delegate,
 * applies the settings, runs it once and returns the output. Channel 3 is replaced by a re-stretch
 * of its input whenever channel 0 ends high enough, so several tests let the black end at 0 to
 * keep the other steps visible there. RecordingDelegate serves the tests that count notices.
 */
#include "quadtools/quad_editor_model.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/curves/vector_helpers.h"
#include "curves/curve_limiter.h"
#include "linearization/quad_gamma_adjust_d.h"

namespace palomir {
namespace {

using Curves = QuadEditorModel::Curves;

// Keeps a copy of each notice, so a test can count the reports and compare their curves
// afterwards.
struct RecordingDelegate : QuadEditorDelegate {
    void didLoadQuad(const Curves& curves, const std::vector<std::string>& inkList) override {
        loads.push_back({curves, inkList});
    }
    void didUpdateOutputQuad(const Curves& curves) override { updates.push_back(curves); }
    std::vector<std::pair<Curves, std::vector<std::string>>> loads;
    std::vector<Curves> updates;
};

// A rising curve whose last value is `end`, with a little curvature so smoothing shows.
std::vector<double> rising(double end, double bend = 1.5) {
    std::vector<double> c(256);
    // The ripple steps from 0 up to 78 every seven levels, so even rising(0) is not flat.
    for (int i = 0; i < 256; ++i) c[static_cast<std::size_t>(i)] = end * std::pow(i / 255.0, bend) + (i % 7) * 13.0;
    // At level 255 the ripple would add (255 % 7) * 13 = 39, so the end is put back to the exact
    // value the re-stretch depends on.
    c.back() = end;
    return c;
}

Curves fourChannels(double blackEnd) {
    return {rising(blackEnd), rising(20000, 2.0), rising(15000, 0.8), rising(12000, 1.2)};
}

std::vector<std::string> markers(std::size_t count, const std::string& tenth = "# MK Curve") {
    std::vector<std::string> list;
    for (std::size_t i = 0; i < count; ++i) list.push_back("# C" + std::to_string(i) + " Curve");
    // The black detection wants exactly ten markers, so the tenth name matters at that count
    // alone.
    if (count == 10) list[9] = tenth;
    return list;
}

Curves run(const Curves& input, const std::function<void(QuadEditorModel&)>& settings = {}) {
    auto model = makeQuadEditorModel(input, markers(input.size()), nullptr);
    if (settings) settings(*model);
    model->updateOutputQuadCurve();
    // A run that stored nothing shows up as an empty set.
    return model->outputQuadCurve.value_or(Curves{});
}

TEST(QuadEditorModel, DefaultsZeroTheFirstValueAndReStretchChannelThreeFromTheInput) {
    const Curves input = fourChannels(65535);
    const Curves out = run(input);
    ASSERT_EQ(out.size(), 4u);
    for (std::size_t c = 0; c < 3; ++c) {
        std::vector<double> expected = input[c];
        expected[0] = 0;
        EXPECT_EQ(out[c], expected) << c;
    }
    // Channel 0 ends at 65535, so channel 3 is the limiter's result at 255, with no separate
    // zeroing of its first value.
    EXPECT_EQ(out[3], *SingleChannelCurveLimiter(input[3], 255).outputCurve);
}

TEST(QuadEditorModel, SmoothingStartsAtTwelveWithAQuarterWindow) {
    const Curves input = fourChannels(0);  // black ends at 0: no re-stretch hides channel 3
    const Curves plain = run(input);
    // 11 / 4 would still be a window of 2, so equality here shows the threshold and not the
    // division.
    for (int setting : {3, 7, 11}) {
        EXPECT_EQ(run(input, [&](QuadEditorModel& m) { m.mainSmoothing = setting; }), plain) << setting;
    }
    for (auto [setting, window] : {std::pair{12, 3}, std::pair{16, 4}}) {
        Curves expected;
        for (const auto& c : input) {
            auto smoothed = weightedMovingAverage(c, window);
            smoothed[0] = 0;
            expected.push_back(smoothed);
        }
        EXPECT_EQ(run(input, [&](QuadEditorModel& m) { m.mainSmoothing = setting; }), expected) << setting;
    }
}

TEST(QuadEditorModel, SetLimitsTruncatesAndSkipsAnUnchangedPair) {
    RecordingDelegate delegate;
    auto file = std::make_shared<QuadDataFile>();
    file->inputQuadCurveArray = fourChannels(65535);
    file->inkList = markers(4);
    QuadEditorModel model(file, &delegate);
    model.setLimits(12.9, 200.2);
    EXPECT_EQ(model.lowLimit, 12);
    EXPECT_EQ(model.highLimit, 200);
    ASSERT_EQ(delegate.updates.size(), 1u);
    EXPECT_EQ(file->outputQuadCurveArray, delegate.updates.back());
    // Both values truncate to the stored 12 and 200, so no second report arrives.
    model.setLimits(12.1, 200.7);
    EXPECT_EQ(delegate.updates.size(), 1u);
    // The high limit is exclusive: level 200 is left out, channel 0 now ends at input 199.
    EXPECT_DOUBLE_EQ(delegate.updates.back()[0].back(),
                     (*CurveLimiter((*file->inputQuadCurveArray), 12, 200).outputCurve)[0].back());
}

TEST(QuadEditorModel, DefaultLimitsStillRunTheLimiterOnAShortChannel) {
    Curves input = fourChannels(0);
    // With 255 values in channel 2 the limiter runs on all four channels, even at 0 and 255.
    input[2].pop_back();
    const Curves out = run(input);
    auto limited = *CurveLimiter(input, 0, 255).outputCurve;
    for (auto& c : limited) c[0] = 0;
    EXPECT_EQ(out, limited);
    EXPECT_EQ(out[2].size(), 256u);
}

TEST(QuadEditorModel, BoostRulesFollowTheBoxes) {
    const Curves input = fourChannels(0);
    auto boosted = [&](bool all, bool yellow, double amount) {
        return run(input, [&](QuadEditorModel& m) {
            m.boostAll = all;
            m.boostYellow = yellow;
            m.mainBoost = amount;
        });
    };
    EXPECT_EQ(boosted(true, true, 20), boosted(true, false, 20));
    // Guards the line above, which would also hold if boost did nothing at all.
    EXPECT_NE(boosted(true, false, 20), boosted(true, false, 0));
    // Single channels: yellow on at boost 0 still multiplies channel 3 by 1.5.
    const Curves yellow = boosted(false, true, 0);
    std::vector<double> expected = scaled(input[3], 1.5);
    expected[0] = 0;
    EXPECT_EQ(yellow[3], expected);
    // Channel 1 is not among the boosted channels; index 5 avoids the zeroed first value.
    EXPECT_EQ(yellow[1][5], input[1][5]);
}

TEST(QuadEditorModel, ReStretchEndFollowsTheBlackEnd) {
    struct Case {
        double blackEnd;
        std::size_t channels;
        int expectedEnd;  // 0: the step is skipped
    };
    // 65534 / 65535 * 255 is 254.996, cut to 254; 70000 gives 272 and is held at 255; 30000 gives
    // 116.7, cut to 116. With three channels there is no channel 3 to stretch.
    for (const Case& c : {Case{65534, 4, 254}, Case{65535, 4, 255}, Case{70000, 4, 255}, Case{0, 4, 0},
                          Case{65535, 3, 0}, Case{30000, 4, 116}}) {
        SCOPED_TRACE(std::to_string(c.blackEnd) + " on " + std::to_string(c.channels));
        Curves input = fourChannels(c.blackEnd);
        input.resize(c.channels);
        const Curves out = run(input);
        if (c.channels < 4) {
            EXPECT_EQ(out.size(), 3u);
            continue;
        }
        // When the step is skipped, channel 3 keeps what the earlier steps left: its input with a
        // zero first value.
        std::vector<double> expected = input[3];
        expected[0] = 0;
        if (c.expectedEnd > 0) expected = *SingleChannelCurveLimiter(input[3], c.expectedEnd).outputCurve;
        EXPECT_EQ(out[3], expected);
    }
}

TEST(QuadEditorModel, MatteBlackTenthChannelIsTheBlackWhenItEndsHigher) {
    struct Case {
        std::string tenth;
        double matteEnd;
        bool isP700;
        int kIndex;
    };
    // Channel 0 ends at 30000: a tenth channel at 40000 takes over as black, an equal or lower end
    // does not. The GR marker leaves index 0 in place although its channel ends higher.
    for (const Case& c : {Case{"# MK Curve", 40000, true, 9}, Case{"# MK Curve", 30000, true, 0},
                          Case{"# MK Curve", 20000, true, 0}, Case{"# GR Curve", 40000, false, 0}}) {
        SCOPED_TRACE(c.tenth + " " + std::to_string(c.matteEnd));
        Curves input(10, rising(10000));
        input[0] = rising(30000);
        input[9] = rising(c.matteEnd);
        auto model = makeQuadEditorModel(input, markers(10, c.tenth), nullptr);
        EXPECT_EQ(model->isP700, c.isP700);
        EXPECT_EQ(model->kIndex, c.kIndex);
    }
}

TEST(QuadEditorModel, GammaReadsTheInputAtThePoweredLevel) {
    const Curves input = fourChannels(0);
    const Curves out = run(input, [](QuadEditorModel& m) {
        m.zeroFirstQuad = false;
        m.gamma = 2.0;
    });
    for (int i : {0, 17, 64, 128, 200, 255}) {
        // At gamma 2, level 64 reads at 255 * sqrt(64 / 255) = 127.75, between inputs 127 and 128.
        const double x = 255.0 * std::sqrt(i / 255.0);
        const auto lo = static_cast<std::size_t>(std::floor(x));
        // Level 255 reads at 255 itself, where there is no next value.
        const auto hi = std::min<std::size_t>(lo + 1, 255);
        const double expected = input[1][lo] + (input[1][hi] - input[1][lo]) * (x - static_cast<double>(lo));
        EXPECT_NEAR(out[1][static_cast<std::size_t>(i)], expected, 1e-6 * 20000) << i;
    }
}

TEST(QuadEditorModel, CreationReportsOnceAndARunWithoutCurvesDoesNothing) {
    RecordingDelegate delegate;
    const Curves input = fourChannels(65535);
    auto model = makeQuadEditorModel(input, markers(4), &delegate);
    ASSERT_EQ(delegate.loads.size(), 1u);
    EXPECT_EQ(delegate.loads[0].first, input);
    EXPECT_EQ(delegate.loads[0].second, markers(4));
    // The factory fills the file's output, not the model's; only a run does that.
    EXPECT_FALSE(model->outputQuadCurve);
    EXPECT_TRUE(delegate.updates.empty());

    model->replaceInputChannel(2, std::vector<double>(256, 5.0));
    EXPECT_EQ((*model->quadData->inputQuadCurveArray)[2], std::vector<double>(256, 5.0));
    model->revertInputChannel(2);
    EXPECT_EQ(*model->inputQuadCurve, input);
    EXPECT_EQ(*model->quadData->inputQuadCurveArray, input);

    RecordingDelegate empty;
    // This file has no input curves, so didLoadQuad is not sent either.
    QuadEditorModel none(std::make_shared<QuadDataFile>(), &empty);
    none.updateOutputQuadCurve();
    EXPECT_TRUE(empty.loads.empty());
    EXPECT_TRUE(empty.updates.empty());
    EXPECT_FALSE(none.outputQuadCurve);
    // An empty set still counts as input curves, so this one does send didLoadQuad to the
    // delegate; from here only the updates can be checked for silence.
    auto noChannels = makeQuadEditorModel({}, {}, &empty);
    noChannels->updateOutputQuadCurve();
    EXPECT_TRUE(empty.updates.empty());
    EXPECT_TRUE(noChannels->quadData->outputQuadCurveArray->empty());
}

TEST(QuadEditorModel, ScaleComesFirstAndValuesAreNeverCapped) {
    const Curves input = fourChannels(60000);
    const Curves out = run(input, [](QuadEditorModel& m) { m.mainScale = 1.5; });
    EXPECT_DOUBLE_EQ(out[0].back(), 90000);
    EXPECT_EQ(scaleQuadCurves({}, 2.0), Curves{});
    EXPECT_EQ(scaleQuadCurves({{1, 2}, {3}}, 0.5), (Curves{{0.5, 1}, {1.5}}));
}

}  // namespace
}  // namespace palomir
