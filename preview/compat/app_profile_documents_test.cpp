// Profiles and components written by the application's writers, read back and thumbnailed
// by the preview.
#include <fstream>

#include <gtest/gtest.h>
#include <QtCore/QProcess>
#include <QtGui/QImage>

#include "platform/testing/temp_home.h"
#include "preview/ql_document.h"
#include "profiles/documents/hybrid_profile_v3.h"
#include "profiles/documents/profile_files.h"

namespace palomir {
namespace {

// Only K and Y carry ink; C and M stay at zero. Warmth scales both the Y curve and the tint of the
// ramp, so two components built with different warmth can be told apart after reading.
PLMInkComponent component(const std::string& ink, double warmth) {
    PLMInkComponent c;
    c.ink = ink;
    c.inkList = {"K", "C", "M", "Y"};
    c.quad = QuadCurveSet(4, std::vector<double>(256));
    for (int i = 0; i < 256; ++i) {
        c.quad[0][i] = 200.0 * i;
        c.quad[3][i] = warmth * i;
    }
    // Eleven steps with L from 0 to 100. Warmth 30 gives every step a = 0.3 and b = 0.6.
    for (int i = 0; i <= 10; ++i) c.lab.push_back({10.0 * i, warmth / 100, warmth / 50});
    c.notes = "written by the application";
    return c;
}

// A failed ASSERT returns from this helper only, which is why it returns void; the calling test
// carries on with its next step.
void thumbnailOK(const std::filesystem::path& file, const testing::TempDir& dir) {
    const auto out = dir / (file.filename().string() + ".png");
    QProcess thumbnailer;
    thumbnailer.start(PALOMIR_THUMBNAILER,
                      {"-s", "256", QString::fromStdString(file.string()), QString::fromStdString(out.string())});
    ASSERT_TRUE(thumbnailer.waitForFinished(60000));
    EXPECT_EQ(thumbnailer.exitCode(), 0) << file << thumbnailer.readAllStandardError().toStdString();
    EXPECT_EQ(QImage(QString::fromStdString(out.string())).size(), QSize(256, 182)) << file;
}

// A writer that returns no text is recorded as a failure without stopping: an empty file is
// written and its path returned, so the caller needs no check of its own.
std::filesystem::path written(const testing::TempDir& dir, const std::string& name,
                              const std::optional<std::string>& text) {
    EXPECT_TRUE(text);
    std::ofstream(dir / name, std::ios::binary) << text.value_or("");
    return dir / name;
}

TEST(ApplicationDocuments, VersionOneProfilesAndComponents) {
    testing::TempDir dir;
    PLMInkProfileStruct profile;
    profile.profileName = "Warm Split";
    profile.PLMInkComponents = {{"Warm", component("Warm", 30)}, {"K", component("K", 0)}};
    // Both layouts must read back to the same values. The suffix keeps their files, and the
    // thumbnails named after them, apart.
    for (const JsonLayout layout : {JsonLayout::compact, JsonLayout::pretty}) {
        const std::string suffix = layout == JsonLayout::compact ? "compact" : "pretty";
        const auto plm = written(dir, "profile-" + suffix + ".plm", encode(profile, layout));
        const auto v1 = std::get<QLDocument::PlmV1>(QLDocument::load(plm.string()).value);
        EXPECT_EQ(v1.name, "Warm Split");
        ASSERT_EQ(v1.components.size(), 2u);
        // readPlmV1 ranks K ahead of names outside its fixed order, so K comes first and Warm
        // second, although Warm is listed first above.
        EXPECT_EQ(v1.components[0].name, "K");
        EXPECT_EQ(v1.components[1].ramp.size(), 11u);
        // Compared exactly, so the numbers must survive the trip through text: step 10 of Warm is
        // L = 10 × 10, a = 30 / 100, b = 30 / 50.
        EXPECT_EQ(v1.components[1].ramp[10], (QLLab{100, 0.3, 0.6}));
        thumbnailOK(plm, dir);

        const auto plmc = written(dir, "component-" + suffix + ".plmc", encode(component("Sepia", 50), layout));
        const auto c = std::get<QLDocument::Plmc>(QLDocument::load(plmc.string()).value);
        EXPECT_EQ(c.name, "Sepia");
        EXPECT_EQ(c.channelNames, (std::vector<std::string>{"K", "C", "M", "Y"}));
        ASSERT_EQ(c.curves.size(), 4u);
        // The last K entry is 200 × 255 = 51000.
        EXPECT_EQ(c.curves[0][255], 51000);
        thumbnailOK(plmc, dir);
    }
}

TEST(ApplicationDocuments, VersionThreeProfile) {
    testing::TempDir dir;
    HybridProfileV3 profile;
    profile.profileName = "Selenium";
    profile.inkList = {"K", "C", "M", "Y"};
    for (int i = 0; i < 40; ++i) {
        HybridProfileV3Sample s;
        s.patchIndex = i;
        s.L = 2.5 * i;
        s.a = 1;
        s.b = -2;
        profile.samples.push_back(s);
    }
    // The curves can be all zero because readPlmV3 takes only the names from the components, in
    // file order.
    for (const char* name : {"K", "KC", "KM"})
        profile.inkComponents.push_back({name, QuadCurveSet(4, std::vector<double>(256, 0))});
    const auto plm = written(dir, "v3.plm", profile.encoded());
    const auto v3 = std::get<QLDocument::PlmV3>(QLDocument::load(plm.string()).value);
    EXPECT_EQ(v3.name, "Selenium");
    EXPECT_EQ(v3.componentNames, (std::vector<std::string>{"K", "KC", "KM"}));
    ASSERT_EQ(v3.labs.size(), 40u);
    // The last sample is 39 × 2.5 = 97.5.
    EXPECT_EQ(v3.labs[39], (QLLab{97.5, 1, -2}));
    thumbnailOK(plm, dir);
}

}  // namespace
}  // namespace palomir
