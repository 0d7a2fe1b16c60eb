/*
 * Checks the curve flip, the marker line, the JSON form and the per-path memory of correction
 * domains. The first three work on plain values, while the memory test goes through the shared
 * Settings object under a temporary home. Its steps depend on each other: each remember() builds
 * on what the preceding calls stored.
 */
#include "core/curves/correction_domain.h"

#include <gtest/gtest.h>

#include "platform/foundation/json_writer.h"
#include "platform/foundation/settings.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

TEST(CorrectionDomainTest, Flip) {
    using V = std::vector<double>;
    for (const auto& [in, out] :
         std::vector<std::pair<V, V>>{{{}, {}}, {{7}, {7}}, {{0, 30, 100}, {0, 70, 100}}, {{10, 20}, {80, 90}}}) {
        // The one-element case pins that short lists are returned as they are, not inverted.
        EXPECT_EQ(CorrectionCurveOrientation::flip(in), out);
        EXPECT_EQ(CorrectionCurveOrientation::flip(CorrectionCurveOrientation::flip(in)), in);
    }
}

TEST(CorrectionDomainTest, Marker) {
    using D = CorrectionDomain;
    // The cases cover a marker that is indented and in lower case, an unknown word followed by a
    // valid marker, lines ended by a bare carriage return, and a missing blank after the hash,
    // which is not a marker.
    const std::vector<std::pair<std::string, std::optional<D>>> cases = {
        {"LUT_1D_SIZE 33\n  # plm-domain:   NEGATIVE  \n0 0 0", D::negative},
        {"# PLM-DOMAIN: sideways\n# PLM-DOMAIN:positive\n", D::positive},
        {"TITLE \"x\"\r# PLM-DOMAIN: negative\r0 0 0\r", D::negative},
        {CorrectionDomainMarker::line(D::negative), D::negative},
        {"#PLM-DOMAIN: negative", std::nullopt},
        {"nothing here", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CorrectionDomainMarker::domain(text), expected) << text;
    EXPECT_EQ(CorrectionDomainMarker::line(D::negative), "# PLM-DOMAIN: negative\n");
}

TEST(CorrectionDomainTest, JsonIsTheRawValue) {
    nlohmann::json json = CorrectionDomain::negative;
    EXPECT_EQ(json, "negative");
    EXPECT_EQ(nlohmann::json("positive").get<CorrectionDomain>(), CorrectionDomain::positive);
    // Only the marker reader lowers the case first; JSON must match the raw value exactly.
    EXPECT_THROW(nlohmann::json("Positive").get<CorrectionDomain>(), std::exception);
}

TEST(CorrectionDomainTest, MemoryKeepsOneEntryPerNormalPath) {
    testing::TempHome home;
    Settings::shared().reload();
    // This path normalises to /curves/a/c.cube, the key of the next call, so the later choice
    // overwrites this one.
    CorrectionDomainMemory::remember(CorrectionDomain::positive, "/curves/a/./b/../c.cube");
    CorrectionDomainMemory::remember(CorrectionDomain::negative, "/curves/a/c.cube");
    EXPECT_EQ(CorrectionDomainMemory::storedDomains(),
              (std::map<std::string, std::string>{{"/curves/a/c.cube", "negative"}}));

    // The number 5 makes the whole map read as empty, the valid /x.cube entry included, so the
    // next remember() leaves /z.cube as the sole entry.
    Settings::shared().setJson(CorrectionDomainMemory::settingsKey, Json{{"/x.cube", "positive"}, {"/y.cube", 5}});
    EXPECT_TRUE(CorrectionDomainMemory::storedDomains().empty());
    CorrectionDomainMemory::remember(CorrectionDomain::positive, "/z.cube");
    Settings::shared().reload();
    EXPECT_EQ(CorrectionDomainMemory::storedDomains(), (std::map<std::string, std::string>{{"/z.cube", "positive"}}));
}

}  // namespace
}  // namespace palomir
