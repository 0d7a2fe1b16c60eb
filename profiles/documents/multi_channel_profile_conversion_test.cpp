/*
 * Checks the conversion between editable multi-channel data and the profile object, then the text
 * writer that registration installs for the linearization side. One sample goes through
 * makeProfile and back, is encoded, and the decoded text must equal the document built from that
 * same profile. Later steps alter the sample in place, so their order matters.
 */
#include "profiles/documents/multi_channel_profile_conversion.h"

#include <gtest/gtest.h>

#include <cmath>

#include "profiles/documents/profile_files.h"

namespace palomir {
namespace {

// The second component has nothing but a name, so the round trip also shows that absent lists stay
// absent instead of turning into empty ones.
MultiChannelProfileData sampleData() {
    MultiChannelProfileData data;
    data.profileName = "Split";
    data.inkList = PLM_Profile::inkListfor4Ink;
    data.inkTypeDict = {{"C", "cyan"}, {"K", "gray"}};
    data.printerModelCode = "4";
    data.components = {
        {"Neutral", PLM_Profile::inkListfor4Ink, QuadCurveSet{{0, 1}, {2, 3}}, std::vector<CIELab>{{50, 1, 2}}},
        {"cool", std::nullopt, std::nullopt, std::nullopt}};
    return data;
}

void expectEqual(const MultiChannelProfileData& a, const MultiChannelProfileData& b) {
    EXPECT_EQ(a.profileName, b.profileName);
    EXPECT_EQ(a.inkList, b.inkList);
    EXPECT_EQ(a.inkTypeDict, b.inkTypeDict);
    EXPECT_EQ(a.printerModelCode, b.printerModelCode);
    // The sizes must match before the loop, which indexes b with positions taken from a.
    ASSERT_EQ(a.components.size(), b.components.size());
    for (size_t i = 0; i < a.components.size(); ++i) {
        EXPECT_EQ(a.components[i].name, b.components[i].name);
        EXPECT_EQ(a.components[i].inkList, b.components[i].inkList);
        EXPECT_EQ(a.components[i].curveArray, b.components[i].curveArray);
        EXPECT_EQ(a.components[i].labArray, b.components[i].labArray);
    }
}

TEST(MultiChannelProfileConversion, RoundTripAndRegisteredWriter) {
    auto data = sampleData();
    auto profile = makeProfile(data);
    EXPECT_EQ(profile->componentCount, 2);
    EXPECT_EQ(profile->printerModelCode, 4);
    expectEqual(multiChannelProfileData(*profile), data);

    // The writers are shared by the whole process, so the encoder found here is kept and put back
    // after the checks.
    auto saved = linearizationWriters().encodePLMProfile;
    registerProfileWriters();
    ASSERT_TRUE(linearizationWriters().encodePLMProfile);
    auto text = linearizationWriters().encodePLMProfile(data);
    EXPECT_NE(text.find("\n  \"PLMInkComponents\" : {"), std::string::npos);
    EXPECT_EQ(decodePLMInkProfileStruct(text), PLMInkProfileStruct::fromProfile(*profile));

    // Component 0 is the one with Lab values to extend. A NaN among them must make the encoder
    // throw rather than write it.
    data.components[0].labArray->push_back(CIELab(std::nan(""), 0, 0));
    EXPECT_THROW(linearizationWriters().encodePLMProfile(data), std::runtime_error);
    updateLinearizationWriters([&](LinearizationWriters& writers) { writers.encodePLMProfile = saved; });

    // Values the profile cannot hold are left out rather than guessed.
    data.inkTypeDict["LC"] = "blue";
    data.printerModelCode = "eight";
    auto lossy = makeProfile(data);
    EXPECT_EQ(lossy->inkTypeDict.count("LC"), 0u);
    EXPECT_FALSE(lossy->printerModelCode);
}

}  // namespace
}  // namespace palomir
