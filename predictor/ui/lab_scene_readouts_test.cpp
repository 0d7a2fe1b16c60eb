/*
 * Checks that both readouts round halves away from zero and keep their fixed number of decimals.
 */
#include "predictor/ui/lab_scene_readouts.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

TEST(LabSceneReadouts, RoundHalfAwayFromZero) {
    // 0.125 is an exact binary half, 12.5 hundredths, and goes to 13.
    const std::pair<double, const char*> sizes[] = {{1.2345, "1.23"}, {0.125, "0.13"}, {2, "2.00"},
                                                    {0.005, "0.01"},  {1.999, "2.00"}, {-0.125, "-0.13"}};
    for (const auto& [value, text] : sizes) EXPECT_EQ(pointSizeReadout(value), text) << value;
    // 0.04 is 0.4 tenths: it rounds to zero.
    const std::pair<double, const char*> opacities[] = {{0.25, "0.3"}, {0.05, "0.1"}, {1, "1.0"}, {0.04, "0.0"}};
    for (const auto& [value, text] : opacities) EXPECT_EQ(opacityReadout(value), text) << value;
}

}  // namespace
}  // namespace palomir
