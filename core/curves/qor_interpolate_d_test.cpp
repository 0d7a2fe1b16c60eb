/*
 * Checks how key tables are resampled at a fixed step, from the two interpolator classes down to
 * the keyframe curve and the Lab series helpers. The interpolator tests fix how the step sets the
 * number of samples and what stays in the output after an unknown type. The keyframe tests pin
 * exact spline and linear values, either on the sequence itself or through run(), which builds a
 * fresh interpolator and returns its output. Expected numbers are mostly worked out by hand; the
 * Interpolate test compares with a KeyframeSequence on the same keys.
 */
#include "core/curves/qor_interpolate_d.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/curves/keyframe_sequence.h"
#include "core/curves/vector_helpers.h"
#include "platform/foundation/system_log.h"

namespace palomir {
namespace {

using V = std::vector<double>;
using testing::ElementsAre;

// The table goes in both as fields and as arguments, so the result does not depend on which of the
// two is read. A new interpolator per call keeps samples of an earlier run out of the comparison.
V run(const V& xs, const V& ys, double step, const std::string& type) {
    QorInterpolateD interpolator;
    interpolator.inputXs = xs;
    interpolator.inputYs = ys;
    interpolator.interpolationStepValue = step;
    interpolator.interpolate(xs, ys, type);
    return interpolator.outputArray;
}

TEST(QorInterpolateD, SampleCountsFollowTheStep) {
    const V xs{0, 0.5, 1}, ys{0, 50, 100};
    const double inf = std::numeric_limits<double>::infinity();
    // The table is the same in every case, so the count can only follow the step. An infinite step
    // still gives the sample at 0, since no second one lies below 1.
    const struct {
        double step;
        size_t count;
    } cases[] = {{1.0 / 256, 256}, {1.0 / 101, 101}, {1.0 / 21, 21},  {1.0 / 49, 50},
                 {inf, 1},         {0, 0},           {-1.0 / 256, 0}, {std::nan(""), 0}};
    for (const auto& c : cases) {
        for (const char* type : {"Linear", "Spline"}) {
            EXPECT_EQ(run(xs, ys, c.step, type).size(), c.count) << type << " step " << c.step;
        }
    }
}

TEST(QorInterpolateD, LinearNeverSamplesTheEnd) {
    const V out = run({0, 0.5, 1}, {0, 50, 100}, 1.0 / 256, "Linear");
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(out.front(), 0);
    // The last of 256 samples sits at 255/256, so the line from 0 to 100 ends at 100 · 255/256 =
    // 99.609375 and never reaches 100.
    EXPECT_DOUBLE_EQ(out.back(), 99.609375);
    for (size_t i = 1; i < out.size(); ++i) EXPECT_GT(out[i], out[i - 1]);
}

TEST(QorInterpolateD, EmptyTablesGiveZeros) {
    // The step alone sets the length: without a single key there are still 256 samples, all 0.
    for (const char* type : {"Linear", "Spline"}) EXPECT_EQ(run({}, {}, 1.0 / 256, type), V(256, 0.0)) << type;
    // All-equal xs normalise to NaN, which drops every key.
    EXPECT_EQ(run(normalizedToUnitRange({2, 2, 2}), {1, 2, 3}, 0.25, "Spline"), V(4, 0.0));
}

TEST(QorInterpolateD, UnknownTypeLogsAndKeepsTheOutput) {
    std::vector<std::string> lines;
    SystemLog::setSink([&](LogLevel, std::string_view, std::string_view message) { lines.emplace_back(message); });
    for (const char* type : {"spline", "linear", ""}) {
        // Clearing before each type makes the check below demand exactly one message per call, not
        // a running total.
        lines.clear();
        QorInterpolateD interpolator;
        interpolator.interpolationStepValue = 0.25;
        interpolator.outputArray = {7, 8, 9};
        interpolator.interpolate({0, 1}, {0, 1}, type);
        EXPECT_EQ(interpolator.outputArray, (V{7, 8, 9})) << "type \"" << type << "\"";
        EXPECT_THAT(lines, ElementsAre("Invalid Interpolation Type"));
    }
    // The sink captures the local list by reference, so it has to be replaced before the test
    // returns. The checks above are EXPECTs, which do not leave the test early and skip this.
    SystemLog::setSink({});
}

// A negative step with a known type counts as a completed run with no samples, so the old {1, 2}
// must go, whereas an unknown type keeps it.
TEST(QorInterpolateD, SuccessfulRunReplacesOutputEvenWithNothing) {
    QorInterpolateD interpolator;
    interpolator.outputArray = {1, 2};
    interpolator.interpolationStepValue = -1;
    interpolator.interpolate({0, 1}, {0, 1}, "Spline");
    EXPECT_TRUE(interpolator.outputArray.empty());
}

TEST(KeyframeSequence, SplineIsUniformCatmullRomWithRepeatedEnds) {
    // Halfway between two keys the spline is (−p0 + 9·p1 + 9·p2 − p3) / 16. At 0.25 the neighbours
    // are 0, 0, 50, 100, giving 350/16 = 21.875; at 0.75 they are 0, 50, 100, 100, giving 1250/16
    // = 78.125.
    EXPECT_THAT(run({0, 0.5, 1}, {0, 50, 100}, 0.25, "Spline"), ElementsAre(0, 21.875, 50, 78.125));

    const V xs = linspace(5, 0, 1), ys = linspace(5, 0, 100);
    const KeyframeSequence line(xs, ys, KeyframeSequence::Mode::spline);
    // Inner segments have real neighbours on both sides, so keys on a straight line give the line
    // back. In the first segment p0 repeats the end key and bends the curve: (9·25 − 50) / 16 =
    // 10.9375, not 12.5.
    EXPECT_DOUBLE_EQ(line.valueAt(0.375), 37.5);
    EXPECT_DOUBLE_EQ(line.valueAt(0.625), 62.5);
    EXPECT_DOUBLE_EQ(line.valueAt(0.125), 10.9375);  // the end key stands in for p0

    const V wavyX{0, 0.1, 0.35, 0.6, 0.95}, wavyY{3, -2, 8, 8, 1};
    for (auto mode : {KeyframeSequence::Mode::spline, KeyframeSequence::Mode::linear}) {
        const KeyframeSequence wavy(wavyX, wavyY, mode);
        // Both modes must hit the keys exactly, with no tolerance, even at uneven spacing and
        // across the flat stretch 8, 8.
        for (size_t i = 0; i < wavyX.size(); ++i) EXPECT_EQ(wavy.valueAt(wavyX[i]), wavyY[i]);
    }
}

TEST(KeyframeSequence, HoldsEndValuesOutsideTheKeys) {
    for (const char* type : {"Linear", "Spline"}) {
        const V out = run({0.25, 0.75}, {10, 30}, 1.0 / 16, type);
        ASSERT_EQ(out.size(), 16u);
        // With a step of 1/16, sample 4 falls on the first key at 0.25 and sample 12 on the last
        // at 0.75, so both loops include the key itself.
        for (size_t i = 0; i <= 4; ++i) EXPECT_EQ(out[i], 10) << type << " " << i;
        for (size_t i = 12; i < 16; ++i) EXPECT_EQ(out[i], 30) << type << " " << i;
    }
    // A single key has no segment to interpolate, so its value holds everywhere.
    EXPECT_EQ(run({0.4}, {7}, 0.25, "Spline"), V(4, 7.0));
}

TEST(KeyframeSequence, OrderAndBadKeysDoNotMatter) {
    const V xs{0, 0.2, 0.5, 0.7, 1}, ys{0, 30, 45, 80, 100};
    const V forward = run(xs, ys, 1.0 / 64, "Spline");
    // The same keys listed backwards must give bit-identical samples, not merely close ones.
    const V reversed = run({1, 0.7, 0.5, 0.2, 0}, {100, 80, 45, 30, 0}, 1.0 / 64, "Spline");
    EXPECT_EQ(forward, reversed);
    // The key at NaN is dropped together with its value 999; had the value stayed, the later ones
    // would pair with the wrong times.
    EXPECT_EQ(run({0, 0.2, NAN, 0.5, 0.7, 1}, {0, 30, 999, 45, 80, 100}, 1.0 / 64, "Spline"), forward);
    // Lists of unequal length pair up to the shorter one and read nothing past it.
    EXPECT_EQ(run({0, 0.5, 1}, {0, 50, 100, 7, 9}, 0.25, "Spline"), run({0, 0.5, 1}, {0, 50, 100}, 0.25, "Spline"));
    EXPECT_EQ(run({0, 0.5, 1, 2, 3}, {0, 50, 100}, 0.25, "Linear"), run({0, 0.5, 1}, {0, 50, 100}, 0.25, "Linear"));
}

TEST(KeyframeSequence, RepeatedTimesUseTheLaterKey) {
    // Joined Bezier samples carry each inner knot twice.
    const KeyframeSequence seq({0, 0.5, 0.5, 1}, {0, 40, 60, 100}, KeyframeSequence::Mode::linear);
    // At the repeated time the later value 60 counts, but the segment before it still runs towards
    // 40 (halfway: 20), and the one after it starts from 60 (halfway to 100: 80).
    EXPECT_EQ(seq.valueAt(0.5), 60);
    EXPECT_DOUBLE_EQ(seq.valueAt(0.25), 20);
    EXPECT_DOUBLE_EQ(seq.valueAt(0.75), 80);
    // The cursor is carried from call to call while the times rise, and must never change the
    // value a lookup without one gives.
    size_t cursor = 0;
    for (double t : {0.1, 0.25, 0.5, 0.75, 0.9}) EXPECT_EQ(seq.valueAt(t, cursor), seq.valueAt(t)) << t;
}

TEST(Interpolate, ResamplesToOutputN) {
    const V ys{0, 10, 40, 90, 160, 250};
    Interpolate interpolator;
    // The xs are 0, 1, ... 5, outside the unit range, so the match with the reference on 0...1
    // shows that they are normalised.
    interpolator.inputXs = ramp(6, 0, 1);
    interpolator.inputYs = ys;
    interpolator.outputN = 21;
    interpolator.interpolationStepValue = 123;  // ignored
    interpolator.interpolate(interpolator.inputXs, interpolator.inputYs, false);
    ASSERT_EQ(interpolator.outputArray.size(), 21u);
    const KeyframeSequence reference(linspace(6, 0, 1), ys, KeyframeSequence::Mode::spline);
    for (size_t i = 0; i < 21; ++i) EXPECT_DOUBLE_EQ(interpolator.outputArray[i], reference.valueAt(i / 21.0)) << i;

    interpolator.interpolate(interpolator.inputXs, interpolator.inputYs, true);
    ASSERT_EQ(interpolator.outputArray.size(), 21u);
    // Sample 1 lies at 1/21 of the range, which is 5/21 of the way through the first of five
    // segments, from 0 to 10: about 2.38.
    EXPECT_DOUBLE_EQ(interpolator.outputArray[1], 5 * (1.0 / 21) * 10);
}

TEST(LabSeries, Resample) {
    const std::vector<CIELab> five{{95, 1, -2}, {75, 2, -1}, {55, 3, 0}, {35, 2, 1}, {15, 1, 2}};
    const auto out = resampleLabSeries(five, 256);
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(out.front(), five.front());
    for (size_t i = 1; i < out.size(); ++i) EXPECT_LT(out[i].L, out[i - 1].L);
    EXPECT_TRUE(resampleLabSeries({}, 256).empty());
    EXPECT_EQ(resampleLabSeries({{50, 1, 2}}, 4), std::vector<CIELab>(4, CIELab(50, 1, 2)));
}

TEST(LabSeries, RescaleLightness) {
    const auto down = rescaleLightness({{95, 1, 2}, {60, 3, 4}, {20, 5, 6}});
    const auto up = rescaleLightness({{20, 1, 2}, {60, 3, 4}, {95, 5, 6}});
    ASSERT_EQ(down.size(), 3u);
    ASSERT_EQ(up.size(), 3u);
    // The middle entry is 100 · (L − last) / (first − last): 40/75 gives 53.33 and −35/−75 gives
    // 46.67. A rising list is therefore turned round and also runs from 100 to 0.
    const double expectedDown[] = {100, 53.333333, 0}, expectedUp[] = {100, 46.666667, 0};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_NEAR(down[i].L, expectedDown[i], 1e-5);
        EXPECT_NEAR(up[i].L, expectedUp[i], 1e-5);
        EXPECT_EQ(down[i].a, 1 + 2.0 * i);
        EXPECT_EQ(up[i].b, 2 + 2.0 * i);
    }
    EXPECT_TRUE(rescaleLightness({}).empty());
    // Only the ends count: they are both 50, which would make the divisor 0, so the list comes
    // back as it is despite the 70 between them.
    const std::vector<CIELab> flat{{50, 1, 1}, {70, 0, 0}, {50, 2, 2}};
    EXPECT_EQ(rescaleLightness(flat), flat);
}

}  // namespace
}  // namespace palomir
