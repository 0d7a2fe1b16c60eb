/*
 * Builds profiles from small hand-made toning components and checks which channels, inputs and
 * blocks come out. component makes one component, toning the standard set of four, and build calls
 * fromComponents with fixed side data and a fixed clock. The table test alters one detail of the
 * standard set per case, then holds each built profile to the same rule on inputs and channels
 * before its own check runs. The last test compares a whole document with a golden file, which
 * needs the fixed clock to be repeatable.
 */
#include <gtest/gtest.h>

#include <functional>

#include "rip/test_support/rip_test_support.h"
#include "rip/varnel_chrome_profile.h"

namespace palomir {
namespace {

using Profile = VarnelChromeProfile;
using Component = Profile::VCPComponentCurves;
using rip_test::ramp;

// The creation time is written into the profile, so a running clock would make each build differ
// from the golden file.
const FixedClock kClock(
    std::chrono::system_clock::time_point(std::chrono::seconds(1740837909)));  // 2025-03-01T14:05:09Z

// Eight values per curve are enough here because fromComponents does not check curve length. The
// top value marks which component a curve came from.
Component component(std::string role, std::vector<std::string> codes, double top = 1000) {
    Component c;
    c.role = std::move(role);
    for (const auto& code : codes) {
        c.inkMarkers.push_back("# " + code + " Curve");
        c.curves.push_back(ramp(top, 8));
    }
    return c;
}

// Each role has its own top value, so a curve that lands in the wrong input shows up in a
// comparison.
std::vector<Component> toning() {
    return {component("black", {"K", "LK"}, 60000), component("cyan", {"C", "LC"}, 2000),
            component("magenta", {"M"}, 1500), component("yellow", {"Y"}, 1200)};
}

std::optional<Profile> build(const std::vector<Component>& components, std::string name = "Warm Tone",
                             std::optional<std::int64_t> channels = std::nullopt,
                             std::optional<std::string> driver = std::nullopt) {
    return Profile::fromComponents(name, components, driver, channels, std::nullopt, std::nullopt,
                                   {CIELab(96, 0, 2), CIELab(4, 0, -1)}, std::string("notes"),
                                   std::string("Palomir-Pro"), kClock);
}

TEST(VarnelChromeProfileBuilderTest, UsableChannelCurves) {
    // The "Not Used" marker and the bare "#" have the same nonzero curve as K, so it is their
    // markers alone that exclude them.
    auto pairs =
        Profile::usableChannelCurves({"# K Curve", "# Not Used Curve", "#", "# C Curve", "# M Curve", "# Y Curve"},
                                     {ramp(10, 4), ramp(10, 4), ramp(10, 4), std::vector<double>(4, 0.0), {}});
    ASSERT_EQ(pairs.size(), 1u);  // the Y marker has no curve; C is all zeros; M is empty
    EXPECT_EQ(pairs[0].first, "K");
}

// The check does double duty: a null one states that the build must give nothing, a set one that
// it must succeed.
struct BuildCase {
    const char* label;
    std::vector<Component> components;
    std::function<void(const Profile&)> check;  // empty: nothing is built
};

TEST(VarnelChromeProfileBuilderTest, BuildCases) {
    auto without = [](std::string role) {
        auto list = toning();
        std::erase_if(list, [&](const Component& c) { return c.role == role; });
        return list;
    };
    // Putting the extra component in front shows that lookup goes by role and not by position in
    // the list.
    auto withFirst = [](Component first) {
        auto list = toning();
        list.insert(list.begin(), std::move(first));
        return list;
    };
    std::vector<Component> blackCapital = toning();
    // With "Black" in place of "black" the list has no black component, so nothing is built.
    blackCapital[0].role = "Black";
    std::vector<Component> twoCyan = toning();
    // No other component lists LM, so an LM channel could only come from this second cyan one.
    twoCyan.push_back(component("cyan", {"LM"}));
    std::vector<Component> sharedBlack = toning();
    // K now has two candidate curves, 60000 from black and 3000 from cyan, so the check can tell
    // which one was kept.
    sharedBlack[1] = component("cyan", {"C", "K"}, 3000);
    std::vector<Component> sharedColour = toning();
    // C arrives from cyan with top 2000 and from magenta with top 1700. Both curves must survive,
    // each in its own input, while the channel belongs to cyan.
    sharedColour[2] = component("magenta", {"M", "C"}, 1700);
    std::vector<Component> zeroYellow = toning();
    // The Y marker stays and its only curve is zero, so the component is present but has no usable
    // channel. That must not count as a missing component.
    zeroYellow[3].curves = {std::vector<double>(8, 0.0)};
    std::vector<Component> blackWithC = toning();
    // Moving C into black gives black a code that has no default density, next to K and LK, which
    // have one. Cyan keeps only LC, so C is not contested.
    blackWithC[0] = component("black", {"K", "LK", "C"}, 50000);
    blackWithC[1] = component("cyan", {"LC"});

    const std::vector<BuildCase> cases = {
        {"empty list", {}, nullptr},
        {"no black", without("black"), nullptr},
        {"no yellow", without("yellow"), nullptr},
        {"roles compare exactly", blackCapital, nullptr},
        {"first cyan wins", twoCyan,
         [](const Profile& p) {
             // The two codes are C and LC from the first cyan component.
             EXPECT_EQ(p.inputs->at("Cyan").size(), 2u);
             EXPECT_FALSE(p.channels->count("LM"));
         }},
        {"black keeps a code the cyan component also lists", sharedBlack,
         [](const Profile& p) {
             EXPECT_EQ(p.channels->at("K").ink, "black");
             EXPECT_EQ(p.channels->at("K").density, 1.0);
             EXPECT_FALSE(p.inputs->at("Cyan").count("K"));
             EXPECT_EQ(p.inputs->at("Black").at("K"), ramp(60000, 8));
         }},
        {"a code of cyan and magenta feeds both", sharedColour,
         [](const Profile& p) {
             EXPECT_EQ(p.channels->at("C").ink, "cyan");
             EXPECT_FALSE(p.channels->at("C").density);
             EXPECT_EQ(p.inputs->at("Cyan").at("C"), ramp(2000, 8));
             EXPECT_EQ(p.inputs->at("Magenta").at("C"), ramp(1700, 8));
         }},
        {"black densities", blackWithC,
         [](const Profile& p) {
             EXPECT_EQ(p.channels->at("K").density, 1.0);
             EXPECT_EQ(p.channels->at("LK").density, 0.5);
             EXPECT_EQ(p.channels->at("C").ink, "black");
             EXPECT_FALSE(p.channels->at("C").density);
         }},
        {"all-zero colour component keeps its empty input", zeroYellow,
         [](const Profile& p) {
             ASSERT_TRUE(p.inputs->count("Yellow"));
             EXPECT_TRUE(p.inputs->at("Yellow").empty());
         }},
        {"unknown roles are ignored", withFirst(component("green", {"GR"})),
         [](const Profile& p) { EXPECT_FALSE(p.channels->count("GR")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto p = build(c.components);
        if (!c.check) {
            EXPECT_FALSE(p);
            continue;
        }
        ASSERT_TRUE(p);
        // The unknown "green" role must not add a fifth input, nor may an all-zero yellow reduce
        // the count to three.
        EXPECT_EQ(p->inputs->size(), 4u);
        // Every code of the inputs has its channel and no other channel exists.
        std::set<std::string> codes;
        for (const auto& [input, inks] : *p->inputs)
            for (const auto& [code, curve] : inks) codes.insert(code);
        std::set<std::string> slots;
        for (const auto& [slot, channel] : *p->channels) slots.insert(slot);
        // Set equality checks both directions at once: a curve without a channel fails, and so
        // does a channel that no input drives.
        EXPECT_EQ(codes, slots);
        c.check(*p);
    }
}

TEST(VarnelChromeProfileBuilderTest, NamesAndBlocks) {
    struct NameCase {
        std::string given, expected;
    };
    // The first name loses its outer spaces and its .vcp ending and has the inner spaces replaced;
    // the second starts with a digit and gains a "P". Both name fields must carry the same result.
    for (const auto& [given, expected] : std::vector<NameCase>{{"  my print 2.vcp", "my_print_2"}, {"2024", "P2024"}}) {
        auto p = build(toning(), given);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->profileName, expected);
        EXPECT_EQ(p->name, expected);
    }
    auto plain = build(toning());
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->device);
    EXPECT_FALSE(plain->print);
    // A channel count alone must create the device block, with driver and inks left absent.
    auto counted = build(toning(), "x", 8);
    ASSERT_TRUE(counted && counted->device);
    EXPECT_EQ(counted->device->channels, 8);
    EXPECT_FALSE(counted->device->driver || counted->device->inks);
    // Called directly because build has no resolution parameter. The print block must then hold
    // the resolution and leave the bit depth unset.
    auto withResolution = Profile::fromComponents("x", toning(), std::nullopt, std::nullopt, std::nullopt,
                                                  std::string("1440x720"), {}, std::nullopt, std::nullopt, kClock);
    ASSERT_TRUE(withResolution && withResolution->print);
    EXPECT_EQ(withResolution->print->resolution, "1440x720");
    EXPECT_FALSE(withResolution->print->bits);
}

TEST(VarnelChromeProfileBuilderTest, BuiltProfileMatchesGoldenAndPassesItsHead) {
    auto p = build(toning(), "Warm Tone");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->createdISO8601, "2025-03-01T14:05:09Z");
    EXPECT_EQ(p->version, 2);
    EXPECT_EQ(p->kind, Profile::Kind::quad);
    EXPECT_EQ(p->mode, "cmyk");
    EXPECT_EQ(p->format, "VarnelChromeProfile");
    EXPECT_EQ(p->jsonData(), rip_test::golden("cmyk-built.vcp"));
    // The profile uses six of these eight codes (K, LK, C, LC, M, Y), so a head may offer inks the
    // profile leaves alone.
    EXPECT_EQ(p->varnelRIPIssues(std::vector<std::string>{"K", "C", "M", "Y", "LC", "LM", "LK", "LLK"},
                                 std::string("head-8c"), 8),
              std::vector<std::string>{});
}

}  // namespace
}  // namespace palomir
