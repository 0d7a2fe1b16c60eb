/*
 * Pins the feature switches and the correction policy of this build, so a changed default or
 * preset shows up as a failing test. The feature set has a replaceable current value, while the
 * policy is computed once per process and then stays the same object.
 */
#include <gtest/gtest.h>

#include "diagnostics/correction_type_policy.h"
#include "diagnostics/varnel_feature_set.h"

namespace palomir {
namespace {

TEST(VarnelFeatureSet, StartsWithInitialValueAndTakesThisBuildsPreset) {
    const VarnelFeatureSet expectedInitial(true, true, false, false, false, true, false);
    EXPECT_EQ(VarnelFeatureSet::initial(), expectedInitial);

    const VarnelFeatureSet preset = VarnelFeatureSet::thisBuild();
    EXPECT_FALSE(preset.negativeDomain);
    EXPECT_TRUE(preset.qtrIntegration);
    EXPECT_TRUE(preset.jobHistory);
    EXPECT_FALSE(preset.batchQueue);
    EXPECT_FALSE(preset.pixelPathColor);
    EXPECT_TRUE(preset.quadPrintersOnly);
    EXPECT_FALSE(preset.chartsPrintUnmanaged);

    // current() gives write access to shared state, so the old value is put back. EXPECT_EQ does
    // not end the test on failure, so the restoring line is still reached.
    const VarnelFeatureSet saved = VarnelFeatureSet::current();
    VarnelFeatureSet::current() = preset;
    EXPECT_EQ(VarnelFeatureSet::current(), preset);
    VarnelFeatureSet::current() = saved;
}

TEST(VarnelFeatureSet, MemberwiseInitialiserKeepsFieldOrder) {
    // Seven bools in a row can be swapped without a compile error, so a single true shows which
    // field its position lands in.
    const VarnelFeatureSet only5(false, false, false, false, true, false, false);
    EXPECT_TRUE(only5.pixelPathColor);
    EXPECT_FALSE(only5.batchQueue);
    EXPECT_FALSE(only5.quadPrintersOnly);
    const VarnelFeatureSet only7(false, false, false, false, false, false, true);
    EXPECT_TRUE(only7.chartsPrintUnmanaged);
}

TEST(CorrectionTypePolicy, KnownProductInAnyCaseIsPositiveOnly) {
    using Kind = CorrectionTypePolicy::Kind;
    struct Row {
        std::optional<std::string_view> identifier;
        CorrectionTypePolicy expected;
    };
    // The whole identifier must match apart from ASCII case; one trailing dot is enough to miss.
    const Row rows[] = {
        {"com.Hollowmere.Palomir-Pro", {Kind::positiveOnly, true}},
        {"com.hollowmere.palomir-pro", {Kind::positiveOnly, true}},
        {"COM.HOLLOWMERE.PALOMIR-PRO", {Kind::positiveOnly, true}},
        {"com.Hollowmere.Palomir-Lite", {Kind::negativeUnlessChecked, false}},
        {"com.Hollowmere.Palomir-Pro.", {Kind::negativeUnlessChecked, false}},
        {"", {Kind::negativeUnlessChecked, false}},
        {std::nullopt, {Kind::negativeUnlessChecked, false}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CorrectionTypePolicy::forBundleIdentifier(row.identifier), row.expected)
            << (row.identifier ? std::string(*row.identifier) : "(none)");
    }
}

TEST(CorrectionTypePolicy, CurrentIsThisBuildsAndStaysFixed) {
    // The first call in the process fixes the result, so it must not happen under an override with
    // another identifier.
    const CorrectionTypePolicy& first = CorrectionTypePolicy::current();
    EXPECT_EQ(first.kind, CorrectionTypePolicy::Kind::positiveOnly);
    EXPECT_TRUE(first.isKnownProduct);
    EXPECT_EQ(&CorrectionTypePolicy::current(), &first);
}

}  // namespace
}  // namespace palomir
