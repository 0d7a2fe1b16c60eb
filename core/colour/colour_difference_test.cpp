/*
 * Tests both colour differences and the splitting of a Lab series into channels. The two helpers
 * fix the weights, so the tests vary just the colours. CIEDE2000 is checked by a few squared
 * values, by a published table and by Little CMS on random pairs; CIE94 by squared values and its
 * lack of symmetry. As the functions return squares, the table and library checks take the root
 * first.
 */
#include "core/colour/colour_difference.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <cmath>
#include <random>

#include "core/colour/separate_lab_channels.h"

namespace palomir {
namespace {

float e94(float3 p, float3 q) { return deltaE94(p, q, 0.045f, 0.015f, 1, 1, 1); }
float e00(float3 p, float3 q) { return deltaE2000(p, q, 1, 1, 1); }

TEST(ColourDifference, SquaredValues) {
    // In the first row just lightness differs: CIE94 gives 10² = 100, while CIEDE2000 divides by
    // SL = 1 + 0.015 * 25 / sqrt(45) = 1.0559 and gets 89.692.
    const struct {
        float3 p, q;
        float squared94, squared00;  // negative: not checked
    } cases[] = {
        {{50, 0, 0}, {60, 0, 0}, 100, 89.692f},
        {{50, 10, 10}, {52, 12, 8}, 9.4208f, -1},
        {{50, 30, 40}, {50, 3, 4}, 191.716f, -1},  // same hue: ΔH² must be 0, never NaN
        {{50, 2.6772f, -79.7751f}, {50, 0, -82.7485f}, -1, 4.1716f},
        {{42, -7, 13}, {42, -7, 13}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << "," << c.p.z);
        if (c.squared94 >= 0) {
            // The tolerance is 1e-3 absolute up to 1 and relative above it, about 0.19 for
            // 191.716.
            EXPECT_NEAR(e94(c.p, c.q), c.squared94, 1e-3 * std::max(1.0f, c.squared94));
        }
        if (c.squared00 >= 0) {
            EXPECT_NEAR(e00(c.p, c.q), c.squared00, 1e-3 * std::max(1.0f, c.squared00));
        }
    }
}

TEST(ColourDifference, SymmetryDiffersBetweenTheFormulas) {
    // The chromas are about 31.6 and 6.4, far enough apart that the choice of reference clearly
    // changes the CIE94 weights: SC is 2.42 or 1.29.
    const float3 p{50, 30, 10}, q{55, 5, -4};
    EXPECT_FLOAT_EQ(e00(p, q), e00(q, p));
    EXPECT_GT(std::fabs(e94(p, q) - e94(q, p)), 1e-3f);
}

// Sharma, Wu and Dalal, "The CIEDE2000 color-difference formula: implementation notes,
// supplementary test data, and mathematical observations", Color Res. Appl. 30 (2005), Table I.
struct SharmaPair {
    float3 first, second;
    double deltaE;
};
// The rows that start from {2.4900, -0.0010} sit at the 180 degree switch. As the second b* goes
// from 0.0009 to 0.0011 the hue difference passes 180, the mean hue jumps from about 270 to about
// 90, and the result from 7.1792 to 7.2195. Rows with a neutral colour reach the branch for zero
// chroma.
const SharmaPair kSharmaPairs[] = {
    {{50.0000f, 2.6772f, -79.7751f}, {50.0000f, 0.0000f, -82.7485f}, 2.0425},
    {{50.0000f, 3.1571f, -77.2803f}, {50.0000f, 0.0000f, -82.7485f}, 2.8615},
    {{50.0000f, 2.8361f, -74.0200f}, {50.0000f, 0.0000f, -82.7485f}, 3.4412},
    {{50.0000f, -1.3802f, -84.2814f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000},
    {{50.0000f, -1.1848f, -84.8006f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000},
    {{50.0000f, -0.9009f, -85.5211f}, {50.0000f, 0.0000f, -82.7485f}, 1.0000},
    {{50.0000f, 0.0000f, 0.0000f}, {50.0000f, -1.0000f, 2.0000f}, 2.3669},
    {{50.0000f, -1.0000f, 2.0000f}, {50.0000f, 0.0000f, 0.0000f}, 2.3669},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0009f}, 7.1792},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0010f}, 7.1792},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0011f}, 7.2195},
    {{50.0000f, 2.4900f, -0.0010f}, {50.0000f, -2.4900f, 0.0012f}, 7.2195},
    {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0009f, -2.4900f}, 4.8045},
    {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0010f, -2.4900f}, 4.8045},
    {{50.0000f, -0.0010f, 2.4900f}, {50.0000f, 0.0011f, -2.4900f}, 4.7461},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 0.0000f, -2.5000f}, 4.3065},
    {{50.0000f, 2.5000f, 0.0000f}, {73.0000f, 25.0000f, -18.0000f}, 27.1492},
    {{50.0000f, 2.5000f, 0.0000f}, {61.0000f, -5.0000f, 29.0000f}, 22.8977},
    {{50.0000f, 2.5000f, 0.0000f}, {56.0000f, -27.0000f, -3.0000f}, 31.9030},
    {{50.0000f, 2.5000f, 0.0000f}, {58.0000f, 24.0000f, 15.0000f}, 19.4535},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.1736f, 0.5854f}, 1.0000},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.2972f, 0.0000f}, 1.0000},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 1.8634f, 0.5757f}, 1.0000},
    {{50.0000f, 2.5000f, 0.0000f}, {50.0000f, 3.2592f, 0.3350f}, 1.0000},
    {{60.2574f, -34.0099f, 36.2677f}, {60.4626f, -34.1751f, 39.4387f}, 1.2644},
    {{63.0109f, -31.0961f, -5.8663f}, {62.8187f, -29.7946f, -4.0864f}, 1.2630},
    {{61.2901f, 3.7196f, -5.3901f}, {61.4292f, 2.2480f, -4.9620f}, 1.8731},
    {{35.0831f, -44.1164f, 3.7933f}, {35.0232f, -40.0716f, 1.5901f}, 1.8645},
    {{22.7233f, 20.0904f, -46.6940f}, {23.0331f, 14.9730f, -42.5619f}, 2.0373},
    {{36.4612f, 47.8580f, 18.3852f}, {36.2715f, 50.5065f, 21.2231f}, 1.4146},
    {{90.8027f, -2.0831f, 1.4410f}, {91.1528f, -1.6435f, 0.0447f}, 1.4441},
    {{90.9257f, -0.5406f, -0.9208f}, {88.6381f, -0.8985f, -0.7239f}, 1.5381},
    {{6.7747f, -0.2908f, -2.4247f}, {5.8714f, -0.0985f, -2.2286f}, 0.6377},
    {{2.0776f, 0.0795f, -1.1350f}, {0.9033f, -0.0636f, -0.5514f}, 0.9082},
};

TEST(ColourDifference, CIEDE2000MatchesThePublishedTestData) {
    int row = 0;
    for (const auto& pair : kSharmaPairs) {
        SCOPED_TRACE(++row);
        EXPECT_NEAR(std::sqrt(e00(pair.first, pair.second)), pair.deltaE, 1e-3);
        // Swapping flips the sign of the hue difference and, past 180 degrees, takes the other
        // wrap branch, but has to give the same value.
        EXPECT_NEAR(std::sqrt(e00(pair.second, pair.first)), pair.deltaE, 1e-3);
    }
    // Guards against rows lost from the table, which the loop itself would not notice.
    EXPECT_EQ(row, 34);
}

TEST(ColourDifference, CIEDE2000AgreesWithLittleCMS) {
    std::mt19937 random(2111);
    std::uniform_real_distribution<float> lightness(0, 100), chroma(-110, 110);
    for (int i = 0; i < 1000; ++i) {
        // Braces evaluate from left to right, so the seed fixes which draw lands in which lane.
        const float3 p{lightness(random), chroma(random), chroma(random)};
        const float3 q{lightness(random), chroma(random), chroma(random)};
        const cmsCIELab lp{p.x, p.y, p.z}, lq{q.x, q.y, q.z};
        ASSERT_NEAR(std::sqrt(e00(p, q)), cmsCIE2000DeltaE(&lp, &lq, 1, 1, 1), 1e-3)
            << p.x << "," << p.y << "," << p.z << " vs " << q.x << "," << q.y << "," << q.z;
    }
}

TEST(SeparateLabChannels, KeepsOrder) {
    // All nine numbers differ, so a swapped channel or a changed order cannot pass.
    const auto channels = separateLabChannels({{90, 1, 2}, {50, -3, 4}, {10, 5, -6}});
    EXPECT_EQ(channels[0], (std::vector<double>{90, 50, 10}));
    EXPECT_EQ(channels[1], (std::vector<double>{1, -3, 5}));
    EXPECT_EQ(channels[2], (std::vector<double>{2, 4, -6}));
    // Empty input still yields three lists, each empty.
    for (const auto& channel : separateLabChannels({})) EXPECT_TRUE(channel.empty());
}

}  // namespace
}  // namespace palomir
