// The custom curve pipeline on a chart "printed" through an sRGB profile by Argyll's fakeread:
// four wedges (grey, cyan, magenta, yellow) of 21 patches each.
#include <filesystem>

#include <gtest/gtest.h>

#include "curves/test_support/argyll_wedges.h"
#include "curves/test_support/recording_delegate.h"
#include "curves/v2_custom_curve_creation_manager.h"
#include "platform/testing/temp_home.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "profiles/documents/profile_files.h"

namespace palomir {
namespace {

using Layout = InkSeparationLayout;
using Manager = v2CustomCurveCreationManager;

class CustomCurveArgyllTest : public ::testing::Test {
protected:
    testing::TempDir folder;

    // GTEST_SKIP here keeps the test body from running, so a machine without the profiles reports
    // a skip and not a failure inside measure.
    void SetUp() override {
        MainQueue::markCurrentThreadAsMain();
        if (!testing::argyllReferenceProfileInstalled())
            GTEST_SKIP() << "Argyll's reference profiles are not installed";
    }

    // Writes the chart in the given order, measures it with fakeread, reads the .ti3.
    std::vector<CIELab> measure(Layout layout, const std::string& name) {
        return testing::readTi3Lab(testing::measureWithFakeread(folder.path(), name, testing::inkWedges(4, layout)));
    }
};

TEST_F(CustomCurveArgyllTest, WedgesBecomeACustomCurveProfile) {
    const auto samples = measure(Layout::rowMajor, "wedge");
    // Four wedges of 21 patches. The check must stop the test, since the next lines index into
    // samples.
    ASSERT_EQ(samples.size(), 84u);
    // The first patch carries no ink and reads as paper white; the second is the lightest tint of
    // the grey wedge.
    EXPECT_NEAR(samples[0].L, 100, 0.5);
    EXPECT_NEAR(samples[1].L, 96.5, 1.0);

    auto manager = Manager::make();
    testing::RecordingDelegate delegate;
    manager->delegate = &delegate;
    manager->updateInkList();
    manager->separate(samples);
    const auto rowMajor = manager->separatedMeasurements;
    ASSERT_EQ(rowMajor.size(), 4u);
    auto hinted = Manager::make();
    hinted->separationLayoutHint = Layout::rowMajor;
    hinted->separate(samples);
    // Without a hint the manager has to find the layout from the samples, and it must arrive at
    // the same strips as when it is told.
    EXPECT_EQ(hinted->separatedMeasurements, rowMajor);

    manager->makeChannels(rowMajor);
    const auto& channels = manager->originalInkChannels;
    ASSERT_EQ(channels.size(), 4u);
    EXPECT_EQ(channels[0]->inkName, "Black");
    EXPECT_EQ(channels[1]->inkName, "Cyan");
    EXPECT_EQ(channels[2]->inkName, "Magenta");
    EXPECT_EQ(channels[3]->inkName, "Yellow");
    // InkChannelList holds shared pointers, so these comparisons demand the very same channel
    // objects as in originalInkChannels, not equal copies.
    EXPECT_EQ(manager->grayCurve1InkChannelSettings, InkChannelList{channels[0]});
    EXPECT_EQ(manager->tonerCurve1InkChannelSettings, InkChannelList{channels[1]});
    EXPECT_EQ(manager->tonerCurve2InkChannelSettings, InkChannelList{channels[2]});
    EXPECT_EQ(manager->tonerCurve3InkChannelSettings, InkChannelList{channels[3]});
    // The classifier names an inkset only when it finds two gray sets, which takes at least four
    // neutral strips. This chart has one, so KCMY has to come from the manager.
    EXPECT_FALSE(InkChannelClassifier(channels).detectedInkset);
    EXPECT_EQ(manager->inkset, InksetType::KCMY);

    // Building the channels must announce the final quad once, not once per channel. The quad has
    // eight curves although the chart has four inks.
    EXPECT_EQ(std::count(delegate.calls.begin(), delegate.calls.end(), "didUpdateFinalQuad"), 1);
    ASSERT_EQ(delegate.lastQuad.size(), 8u);
    for (const auto& curve : delegate.lastQuad) EXPECT_EQ(curve.size(), 256u);
    EXPECT_TRUE(delegate.allOnMainThread);

    const auto profile = manager->makeProfile();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->profileName, "CustomCurve");
    EXPECT_EQ(profile->printerModelCode, 8);
    std::vector<std::string> names;
    for (const auto& component : profile->inkComponents) {
        names.push_back(component->name);
        EXPECT_EQ(component->labArray->size(), 21u);
        EXPECT_EQ(component->inkList, InkList().inkListfor8Ink);
    }
    // Gray_Curve_2 is absent because the single neutral strip feeds the first gray curve; the
    // components follow the order gray, then toners.
    EXPECT_EQ(names, (std::vector<std::string>{"Gray_Curve_1", "Toner_Curve_1", "Toner_Curve_2", "Toner_Curve_3"}));
    int inked = 0;
    for (const auto& curve : *profile->inkComponents[3]->curveArray) {
        // Curves without ink are skipped, and the count after the loop makes sure that not all of
        // them were.
        if (*std::max_element(curve.begin(), curve.end()) <= 0) continue;
        ++inked;
        // The yellow component must be a straight ramp on the 16-bit scale: k = 51 gives 51/255 *
        // 65535 = 13107 and k = 255 gives 65535.
        for (std::size_t k = 0; k < 256; ++k) EXPECT_DOUBLE_EQ(curve[k], k / 255.0 * 65535) << k;
    }
    EXPECT_GT(inked, 0);

    // The round trip goes profile, document, JSON text, document, profile. Comparing the documents
    // first separates a loss in the JSON step from one in rebuilding the profile.
    const auto document = PLMInkProfileStruct::fromProfile(*profile);
    const auto text = encode(document, JsonLayout::pretty);
    ASSERT_TRUE(text);
    const auto decoded = decodePLMInkProfileStruct(*text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, document);
    const PLM_Profile reread(*decoded);
    ASSERT_EQ(reread.inkComponents.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(reread.inkComponents[i]->name, profile->inkComponents[i]->name);
        EXPECT_EQ(reread.inkComponents[i]->curveArray, profile->inkComponents[i]->curveArray);
        EXPECT_EQ(reread.inkComponents[i]->labArray, profile->inkComponents[i]->labArray);
    }

    // The same patches in the other order must separate into identical strips, again without a
    // hint. A different name is used because both measurements work in the same folder.
    const auto interleaved = measure(Layout::strided, "wedge-strided");
    auto second = Manager::make();
    second->separate(interleaved);
    EXPECT_EQ(second->separatedMeasurements, rowMajor);
    // The delegate is declared after the manager and so is destroyed first; clearing the raw
    // pointer keeps the manager from holding a dangling one.
    manager->delegate = nullptr;
}

}  // namespace
}  // namespace palomir
