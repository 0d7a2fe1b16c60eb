#include "core/colour/spectrum_to_xyz.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

TEST(SpectrumToXYZ, PerfectWhiteGivesTheD50WhiteOfTheTables) {
    auto white = spectrumToXYZ(std::vector<double>(36, 1.0), 380);
    EXPECT_NEAR(white.y, 100.0, 1e-9);
    EXPECT_NEAR(white.x, 96.38, 0.01);
    EXPECT_NEAR(white.z, 82.45, 0.01);

    auto half = spectrumToXYZ(std::vector<double>(36, 0.5), 380);
    EXPECT_DOUBLE_EQ(half.x, white.x / 2);
    EXPECT_DOUBLE_EQ(half.y, white.y / 2);
    EXPECT_DOUBLE_EQ(half.z, white.z / 2);
}

TEST(SpectrumToXYZ, StartIsPlacedByTruncatingDivision) {
    // A spike in the first value shows which table entry it met.
    std::vector<double> spike(36, 0.0);
    spike[0] = 1.0;
    auto at380 = spectrumToXYZ(spike, 380);
    for (int start : {371, 375, 385}) {
        auto xyz = spectrumToXYZ(spike, start);
        EXPECT_EQ(xyz, at380) << start;
    }
    // From 400 nm: 36 values, the last two fall beyond 730 nm and are ignored.
    std::vector<double> from400(36, 1.0);
    std::vector<double> trimmed(34, 1.0);
    EXPECT_EQ(spectrumToXYZ(from400, 400), spectrumToXYZ(trimmed, 400));
    auto full = spectrumToXYZ(std::vector<double>(36, 1.0), 380);
    EXPECT_LT(spectrumToXYZ(from400, 400).z, full.z);  // 380 and 390 nm left out
    // A spectrum at 730 nm contributes its first value only.
    EXPECT_EQ(spectrumToXYZ({1.0, 5.0}, 730), spectrumToXYZ({1.0}, 730));
}

TEST(SpectrumToXYZ, OutsideTheTablesGivesZero) {
    for (int start : {370, 740}) EXPECT_EQ(spectrumToXYZ(std::vector<double>(36, 1.0), start), CIEXYZ{}) << start;
    EXPECT_EQ(spectrumToXYZ({}, 380), CIEXYZ{});
}

}  // namespace
}  // namespace palomir
