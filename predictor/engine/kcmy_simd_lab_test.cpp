/*
 * Tests the Lab helpers against fixed numbers, an outside tool and the core spline run directly.
 * The XYZ test needs the transicc program and fails without it. The resampling test uses a
 * synthetic K ramp and a straight line whose samples can be worked out by hand, and the row test
 * uses four two-step ramps with known extremes.
 */
#include "predictor/engine/kcmy_simd_lab.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "core/curves/qor_interpolate_d.h"
#include "platform/testing/tool_output.h"
#include "predictor/engine/test_support/synthetic_chart.h"

namespace palomir {
namespace {

simdCIELab lab(double L, double a, double b) { return simdCIELab(std::vector<double>{L, a, b}); }

TEST(LabArrayToXYZ, MatchesTheFixedValuesAndLittleCms) {
    struct Case {
        std::vector<double> lab;
        std::array<double, 3> xyz;
    };
    // Both colours with an L* of 50 share Y = 18.4187, as Y depends on L* alone: ((50 + 16) /
    // 116)^3 * 100. The last case has only two values and must give zeros.
    const Case cases[] = {{{100, 0, 0}, {96.42, 100, 82.49}},
                          {{0, 0, 0}, {0, 0, 0}},
                          {{50, 0, 0}, {17.7593, 18.4187, 15.1935}},
                          {{50, 20, -30}, {21.7744, 18.4187, 30.6567}},
                          {{50, 20}, {0, 0, 0}}};
    for (const auto& c : cases) {
        const auto xyz = labArrayToXYZ(c.lab);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(xyz[static_cast<std::size_t>(i)], c.xyz[static_cast<std::size_t>(i)], 1e-4);
    }

    const auto rows =
        palomir::testing::transiccRows({"-i", "*Lab", "-o", "*XYZ", "-n"}, "50 20 -30\n50 0 0\n100 0 0\n");
    // This must stop the test on failure, because the loop below indexes three rows.
    ASSERT_EQ(rows.size(), 3u) << "transicc (liblcms2-utils) is needed";
    // Same colours in the same order as the text given to transicc, since results are matched by
    // row.
    const std::vector<double> inputs[] = {{50, 20, -30}, {50, 0, 0}, {100, 0, 0}};
    for (std::size_t r = 0; r < 3; ++r) {
        const auto xyz = labArrayToXYZ(lab(inputs[r][0], inputs[r][1], inputs[r][2]));
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(xyz[i], rows[r][i], 1e-4);
    }
}

TEST(SplineResampleLabRamp, GivesTheCoreSplineAt256Positions) {
    const auto ramps = synthetic::defaultRamps();
    std::vector<simdCIELab> k;
    for (const auto& c : ramps[0]) k.emplace_back(c);
    const auto out = splineResampleLabRamp(k);
    ASSERT_EQ(out.size(), 256u);
    EXPECT_EQ(out[0], k[0]);
    QorInterpolateD reference;
    reference.interpolationStepValue = 1.0 / 256;
    std::vector<double> xs, ys;
    for (std::size_t i = 0; i < k.size(); ++i) {
        // Dividing by 20 equals the function's own scaling to 0...1 only while the synthetic ramp
        // has 21 entries.
        xs.push_back(static_cast<double>(i) / 20);
        ys.push_back(k[i].LAB[1]);
    }
    reference.interpolate(xs, ys, "Spline");
    // Steps of 17 reach both the first sample and the last, 255.
    for (std::size_t j = 0; j < 256; j += 17) EXPECT_NEAR(out[j].LAB[1], reference.outputArray[j], 1e-12);

    std::vector<simdCIELab> straight;
    for (int i = 0; i < 256; ++i) straight.push_back(lab(100 - i * 0.25, i * 0.1, -i * 0.05));
    const auto same = splineResampleLabRamp(straight);
    ASSERT_EQ(same.size(), 256u);
    for (std::size_t j = 0; j < 256; j += 15) {
        // 256 entries span 255 intervals, so sample 128 falls at position 127.5, between two
        // entries, where L* is 100 - 127.5 * 0.25 = 68.125.
        const double position = static_cast<double>(j) / 256 * 255;
        EXPECT_NEAR(same[j].LAB[0], 100 - position * 0.25, 1e-4);
        EXPECT_NEAR(same[j].LAB[2], -position * 0.05, 1e-4);
    }
    EXPECT_TRUE(splineResampleLabRamp({lab(1, 2, 3)}).empty());
    EXPECT_TRUE(splineResampleLabRamp({lab(1, 2, 3), simdCIELab(std::vector<double>{1, 2})}).empty());
}

TEST(KCMYsimdLab, RowsCarryTheirABReach) {
    const std::vector<std::vector<simdCIELab>> ramps = {{lab(90, 1, 3), lab(50, 0, 0)},
                                                        {lab(90, -3, -2), lab(50, 0, 0)},
                                                        {lab(91, 6, 1), lab(50, 0, 0)},
                                                        {lab(91, 0, 10), lab(50, 0, 0)}};
    const auto rows = makeComponentRows(ramps);
    ASSERT_EQ(rows.size(), 2u);
    // The first step has a* values 1, -3, 6, 0 and b* values 3, -2, 1, 10, so each extreme comes
    // from C, M or Y and not from the first ramp.
    EXPECT_EQ(rows[0].minA, -3);
    EXPECT_EQ(rows[0].maxA, 6);
    EXPECT_EQ(rows[0].minB, -2);
    EXPECT_EQ(rows[0].maxB, 10);
    EXPECT_EQ(rows[0].M, lab(91, 6, 1));
    EXPECT_TRUE(makeComponentRows({ramps[0], ramps[1], ramps[2]}).empty());
    auto shortRamp = ramps;
    // The Y ramp now has one step against the two of K, which must reject the whole set.
    shortRamp[3].pop_back();
    EXPECT_TRUE(makeComponentRows(shortRamp).empty());
    const KCMY levels(0.5, 0.25, 0.125, 0.125);
    EXPECT_EQ(levels.all, (std::vector<double>{0.5, 0.25, 0.125, 0.125}));
}

}  // namespace
}  // namespace palomir
