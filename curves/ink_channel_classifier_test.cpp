/*
 * Feeds the classifier synthetic strips built to sit on or near its thresholds, and checks names,
 * curves and the detected inkset by channel index. Neutral strips vary in late b* and
 * densityRange, chromatic ones in the a and b of one dominant sample.
 */
#include "curves/ink_channel_classifier.h"

#include <gtest/gtest.h>

#include "curves/test_support/ramps.h"

namespace palomir {
namespace {

using Result = InkChannelClassifier::Result;

// A 21-sample neutral strip whose second half has the given b*.
InkChannel neutral(double meanB, double densityRange) {
    std::vector<CIELab> ramp;
    // Index 11 is where the classifier starts averaging b* for 21 samples, so the mean equals
    // meanB exactly. Its size must stay below 16, or the strip would count as chromatic.
    for (int k = 0; k < 21; ++k) ramp.emplace_back(95 - 3 * k, 0, k > 10 ? meanB : 0);
    auto channel = std::make_shared<v2InkChannelSettings>();
    channel->measurements = ramp;
    channel->densityRange = densityRange;
    return channel;
}

InkChannel chromatic(double a, double b, double densityRange = 50) {
    auto channel = std::make_shared<v2InkChannelSettings>();
    // The middle sample has the greatest chroma and decides the hue; the last one has half of it.
    channel->measurements = {CIELab(95, 0, 0), CIELab(60, a, b), CIELab(30, a / 2, b / 2)};
    channel->densityRange = densityRange;
    return channel;
}

TEST(InkChannelClassifierTest, NoChannels) {
    InkChannelClassifier classifier({});
    EXPECT_TRUE(classifier.classifications.empty());
    EXPECT_FALSE(classifier.detectedInkset);
}

TEST(InkChannelClassifierTest, HueFamiliesAtTheirBoundaries) {
    struct Case {
        double a, b;
        CurveType curve;
        std::string name;
    };
    // Each strip is classified alone, so any toner lands on TonerCurve1 and the name tells the
    // families apart. The sine and cosine cases land on 290 degrees only up to floating-point
    // noise, which the rounding of the hue absorbs.
    const Case cases[] = {
        {15.9, 0, CurveType::GrayCurve1, "Black"},   // below the neutral chroma
        {16, 0, CurveType::TonerCurve1, "Magenta"},  // chroma exactly 16 is chromatic
        {20, 20, CurveType::TonerCurve1, "Yellow"},  // 45 degrees
        {-20, 20, CurveType::TonerCurve1, "Cyan"},   // 135 degrees
        {20 * std::cos(290 * std::numbers::pi / 180), 20 * std::sin(290 * std::numbers::pi / 180),
         CurveType::TonerCurve1, "Magenta"},
        {20 * std::cos(289.9 * std::numbers::pi / 180), 20 * std::sin(289.9 * std::numbers::pi / 180),
         CurveType::TonerCurve1, "Cyan"},
    };
    for (const auto& c : cases) {
        InkChannelClassifier classifier({chromatic(c.a, c.b)});
        ASSERT_EQ(classifier.classifications.size(), 1u);
        EXPECT_EQ(classifier.classifications[0], (Result{c.name, c.curve})) << c.a << "," << c.b;
    }
    EXPECT_TRUE(InkChannelClassifier::isYellowFamily(*chromatic(20, 20)));
    EXPECT_FALSE(InkChannelClassifier::isYellowFamily(*chromatic(-20, 20)));
    // The hue is 45 degrees, but the chroma of about 14.1 is below the neutral limit.
    EXPECT_FALSE(InkChannelClassifier::isYellowFamily(*chromatic(10, 10)));
    EXPECT_FALSE(InkChannelClassifier::isYellowFamily(v2InkChannelSettings()));
}

TEST(InkChannelClassifierTest, GraySets) {
    {
        // The b* values lie 10 apart, yet three strips are too few to split. The names follow
        // densityRange: 80, 60, 40.
        InkChannelClassifier three({neutral(-10, 60), neutral(0, 80), neutral(10, 40)});
        EXPECT_EQ(three.classifications, (std::vector<Result>{{"Light Black", CurveType::GrayCurve1},
                                                              {"Black", CurveType::GrayCurve1},
                                                              {"Light Light Black", CurveType::GrayCurve1}}));
        EXPECT_FALSE(three.detectedInkset);
    }
    {
        // The gap from -2 to 2.5 is exactly dualGapB and still splits. The cooler pair gets
        // GrayCurve1 although a warm strip comes first in the input.
        InkChannelClassifier dual({neutral(2.5, 80), neutral(-3, 80), neutral(3, 40), neutral(-2, 40)});
        EXPECT_EQ(dual.classifications, (std::vector<Result>{{"Black", CurveType::GrayCurve2},
                                                             {"Black", CurveType::GrayCurve1},
                                                             {"Light Black", CurveType::GrayCurve2},
                                                             {"Light Black", CurveType::GrayCurve1}}));
        EXPECT_EQ(dual.detectedInkset, InksetType::Dual);
    }
    {
        // The gap from -3 to 2 is wide enough, but it would leave a single strip on the cool side.
        InkChannelClassifier loner({neutral(-3, 80), neutral(2, 70), neutral(2.5, 60), neutral(3, 50)});
        for (const auto& result : loner.classifications) EXPECT_EQ(result.curve, CurveType::GrayCurve1);
        EXPECT_FALSE(loner.detectedInkset);
    }
    // The sets hold channel indices in ascending order, so the warmer one is {0, 3} although
    // channel 3 has the lower b*.
    const auto sets = InkChannelClassifier::splitGraySets({0, 1, 2, 3}, {3, -3, -2, 2.5});
    EXPECT_EQ(sets, (std::vector<std::vector<std::size_t>>{{1, 2}, {0, 3}}));
}

TEST(InkChannelClassifierTest, TonerFamiliesTakeTheNextCurve) {
    // Without a cyan strip magenta moves up to TonerCurve1 and yellow takes the second curve,
    // whatever the input order.
    InkChannelClassifier classifier({chromatic(0, 40), chromatic(40, 0)});
    EXPECT_EQ(classifier.classifications,
              (std::vector<Result>{{"Yellow", CurveType::TonerCurve2}, {"Magenta", CurveType::TonerCurve1}}));
    // The two strips at 50 tie and keep their input order behind the one at 70.
    InkChannelClassifier ties({chromatic(-30, -10, 50), chromatic(-30, -10, 50), chromatic(-30, -10, 70)});
    EXPECT_EQ(ties.classifications, (std::vector<Result>{{"Light Cyan", CurveType::TonerCurve1},
                                                         {"Light Light Cyan", CurveType::TonerCurve1},
                                                         {"Cyan", CurveType::TonerCurve1}}));
}

TEST(InkChannelClassifierTest, MeanBComesFromTheSecondHalf) {
    // Samples 0...10 carry a strongly cool b*, samples 11...20 a warm one; with the cool
    // half counted, the two warm strips would not separate from the cool ones.
    auto strip = [](double late, double densityRange) {
        std::vector<CIELab> ramp;
        // A b* of -12 gives chroma 12, so the strip stays neutral although this is its most
        // saturated colour.
        for (int k = 0; k < 21; ++k) ramp.emplace_back(95 - 3 * k, 0, k <= 10 ? -12 : late);
        auto channel = std::make_shared<v2InkChannelSettings>();
        channel->measurements = ramp;
        channel->densityRange = densityRange;
        return channel;
    };
    // Averaged over whole strips the means would be about -7.7, -7.2, -4.9 and -5.1, with a
    // largest gap near 2.1. The second half alone gives -3, -2, 3 and 2.5, a gap of 4.5.
    InkChannelClassifier classifier({strip(-3, 80), strip(-2, 40), strip(3, 80), strip(2.5, 40)});
    EXPECT_EQ(classifier.detectedInkset, InksetType::Dual);
    EXPECT_EQ(classifier.classifications[2].curve, CurveType::GrayCurve2);
}

}  // namespace
}  // namespace palomir
