/*
 * Runs profiles through varnelRIPIssues and compares the whole list of sentences, so wording,
 * order and number all count. The cases sit in one table: each builds its own profile, mostly by
 * changing one of two well-formed starting profiles, and names the head facts to check it against.
 * A second test covers resolvedInputs by itself, with stored inputs, derived ones and those that
 * give nothing.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "rip/test_support/rip_test_support.h"
#include "rip/varnel_chrome_profile.h"

namespace palomir {
namespace {

using Profile = VarnelChromeProfile;
using Codes = std::optional<std::vector<std::string>>;
using rip_test::ramp;

// Must repeat the roles in the order the check prints them, or the case with a wrong role fails.
const std::string kRoles = "black, cyan, magenta, yellow, red, blue, orange, green, violet, gloss";

// Has neither name nor channels, so only the inputs and what a case adds can raise an issue.
Profile grayscale(InkCurves gray) {
    Profile p;
    p.kind = Profile::Kind::quad;
    p.mode = "grayscale";
    p.inputs = std::map<std::string, InkCurves>{{"Gray", std::move(gray)}};
    return p;
}

// Passes every test on a K,C,M,Y head, so any sentence in a case built on it comes from what that
// case changed. Each input uses one ink, and each of those inks has its slot in channels.
Profile cmyk() {
    Profile p;
    p.kind = Profile::Kind::quad;
    p.mode = "cmyk";
    p.name = "Split_tone";
    p.inputs = std::map<std::string, InkCurves>{{"Black", {{"K", ramp(1, 4)}}},
                                                {"Cyan", {{"C", ramp(1, 4)}}},
                                                {"Magenta", {{"M", ramp(1, 4)}}},
                                                {"Yellow", {{"Y", ramp(1, 4)}}}};
    p.channels = std::map<std::string, Profile::VCPChannel>{
        {"K", {"black", 1.0}}, {"C", {"cyan", std::nullopt}}, {"M", {"magenta", std::nullopt}}, {"Y", {"yellow", {}}}};
    return p;
}

// One row of the table. The profile is a function so that each row can alter a fresh copy. Empty
// braces for inkCodes, driver or channels mean the fact is unknown, which is different from an ink
// list that is present but empty.
struct IssueCase {
    const char* label;
    std::function<Profile()> profile;
    Codes inkCodes;
    std::optional<std::string> driver;
    std::optional<std::int64_t> channels;
    std::vector<std::string> expected;
};

TEST(VarnelRIPChecksTest, Sentences) {
    const Codes kcmy = std::vector<std::string>{"K", "C", "M", "Y"};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<IssueCase> cases = {
        {"clean cmyk profile", cmyk, kcmy, std::string("q"), 4, {}},
        {"mode in capitals ends the check",
         [] {
             Profile p = cmyk();
             p.mode = "CMYK";
             // The bad name stays out of the expected list because the mode is tested first and
             // ends the check.
             p.name = "1 bad";
             return p;
         },
         kcmy,
         {},
         {},
         {"mode \"CMYK\" is not supported (grayscale or cmyk)"}},
        {"correction profile without inputs", [] { return Profile(); }, {}, {}, {}, {"inputs is missing or empty"}},
        {"name, driver, device",
         [] {
             Profile p = cmyk();
             p.name = "my print";
             // Only name is held to the naming rule; this field may contain blanks without an
             // issue.
             p.profileName = "also bad but not checked";
             // Differs from the queue in three ways: another driver, 6 channels against 4, and LK,
             // which the head lacks. K and C are on the head and raise nothing.
             p.device = Profile::VCPDevice{std::string("made-for"), 6, std::vector<std::string>{"K", "LK", "C"}};
             return p;
         },
         kcmy,
         std::string("this-queue"),
         4,
         {"name \"my print\" is not valid (letter first, then letters, digits, - or _, max 40)",
          "made for made-for, this queue is this-queue", "no 6-channel head for this-queue",
          "device.inks names \"LK\", which this-queue (4 channels) does not have"}},
        {"device inks without a channel count or driver",
         [] {
             Profile p = cmyk();
             // With no driver on either side the sentence says "the printer", and the unknown
             // channel count shows as "?".
             p.device = Profile::VCPDevice{std::nullopt, std::nullopt, std::vector<std::string>{"OR"}};
             return p;
         },
         kcmy,
         {},
         {},
         {"device.inks names \"OR\", which the printer (? channels) does not have"}},
        {"device driver names the head",
         [] {
             Profile p = grayscale({{"Q", ramp(1, 4)}});
             // The caller gives no driver, so the head's name in the sentence comes from the
             // device. The driver comparison is skipped, as it needs both.
             p.device = Profile::VCPDevice{std::string("head-4"), std::nullopt, std::nullopt};
             return p;
         },
         kcmy,
         {},
         {},
         {"input Gray: ink \"Q\" is not on head-4 (K,C,M,Y)"}},
        {"K and Black given twice, foreign ink, short and broken curves",
         [] {
             auto bad = ramp(1, 6);
             // Two broken values in a row, yet only index 3 is expected, since the search stops at
             // the first.
             bad[3] = std::numeric_limits<double>::infinity();
             bad[4] = std::numeric_limits<double>::quiet_NaN();
             // The expected order follows the sorted ink names: Black, C, K, LightBlack, M. Black
             // therefore claims the code K first and "K" is the repeat. The empty LightBlack curve
             // is too short but has no value to call broken.
             return grayscale({{"K", ramp(1, 4)}, {"Black", ramp(1, 4)}, {"LightBlack", {}}, {"C", {0.5}}, {"M", bad}});
         },
         kcmy,
         {},
         {},
         {"inputs.Gray.C: needs an array of at least 2 numbers", "input Gray: ink \"K\" given twice",
          "input Gray: ink \"LightBlack\" is not on the printer (K,C,M,Y)",
          "inputs.Gray.LightBlack: needs an array of at least 2 numbers", "inputs.Gray.M: value 3 is not a number"}},
        {"no head facts skip the head tests",
         [nan] {
             // Q would be foreign on a known head but passes here. The values of a curve are
             // tested with or without a head.
             return grayscale({{"Q", ramp(1, 4)}, {"R", {nan, 1}}});
         },
         {},
         {},
         {},
         {"inputs.Gray.R: value 0 is not a number"}},
        {"inputs of the other mode",
         [] {
             // Gray itself is fine, so only the two added inputs are reported, in sorted order and
             // not in the order they were added.
             Profile p = grayscale({{"K", ramp(1, 4)}});
             (*p.inputs)["Black"] = {{"K", ramp(1, 4)}};
             (*p.inputs)["Apple"] = {};
             return p;
         },
         {},
         {},
         {},
         {"input \"Apple\" does not belong to a grayscale profile",
          "input \"Black\" does not belong to a grayscale profile"}},
        {"grayscale without Gray",
         [] {
             // With no mode set the profile counts as grayscale. The lack of Gray gets no sentence
             // of its own; the foreign Black input already tells it.
             Profile p;
             p.inputs = std::map<std::string, InkCurves>{{"Black", {}}};
             return p;
         },
         {},
         {},
         {},
         {"input \"Black\" does not belong to a grayscale profile"}},
        {"cmyk missing inputs and channels",
         [] {
             Profile p = cmyk();
             p.inputs->erase("Magenta");
             p.inputs->erase("Yellow");
             // Without channels the check stops at that sentence, so the inks of Black and Cyan
             // are not reported as undescribed.
             p.channels.reset();
             return p;
         },
         {},
         {},
         {},
         {"a cmyk profile needs the Magenta input", "a cmyk profile needs the Yellow input",
          "a cmyk profile needs a channels block naming the black and color slots"}},
        {"channel slots, roles and densities",
         [] {
             // Black sorts before K and takes its code, so K is reported as the repeat although
             // its density of 1.0 is allowed. The values 1.01, -0.1 and NaN all fall outside the
             // range. LightBlack breaks three rules at once and gets three sentences, the role
             // failing on its capital letter.
             Profile p = cmyk();
             (*p.channels)["Black"] = {"black", 1.01};
             (*p.channels)["LightBlack"] = {"Black", -0.1};
             (*p.channels)["C"].density = std::numeric_limits<double>::quiet_NaN();
             (*p.channels)["K"].density = 1.0;
             return p;
         },
         kcmy,
         {},
         {},
         {"channels.Black: density must be between 0 and 1", "channels.C: density must be between 0 and 1",
          "channels: slot K given twice", "channels: \"LightBlack\" is not a slot of the printer (K,C,M,Y)",
          "channels.LightBlack: ink role \"Black\" is not one of " + kRoles,
          "channels.LightBlack: density must be between 0 and 1"}},
        {"empty head list: every slot is foreign",
         [] {
             Profile p = cmyk();
             p.channels = std::map<std::string, Profile::VCPChannel>{{"K", {"black", {}}}};
             // The inputs stay in place but lose their inks. Otherwise each ink would be foreign
             // to the empty head and add its own sentence.
             p.inputs->at("Black") = {};
             p.inputs->at("Cyan") = {};
             p.inputs->at("Magenta") = {};
             p.inputs->at("Yellow") = {};
             return p;
         },
         std::vector<std::string>{},
         {},
         {},
         {"channels: \"K\" is not a slot of the printer ()"}},
        {"inputs using undescribed slots",
         [] {
             // Head inks are unknown, so LC is not foreign, and only the last test, inks against
             // described slots, can speak. Cyan comes before Magenta because that test follows the
             // order of the required inputs.
             Profile p = cmyk();
             p.channels->erase("M");
             p.inputs->at("Cyan")["LC"] = ramp(1, 4);
             return p;
         },
         {},
         {},
         {},
         {"input Cyan uses slot LC, which the channels block does not describe",
          "input Magenta uses slot M, which the channels block does not describe"}},
        {"PK-first head makes Black PK",
         [] {
             // The head lists PK before K, and "Black" has to resolve to PK. If it became K, the
             // ink would lack a slot in channels and the expected list would not be empty.
             Profile p = cmyk();
             p.inputs->at("Black") = {{"Black", ramp(1, 4)}};
             p.channels = std::map<std::string, Profile::VCPChannel>{
                 {"PK", {"black", 1.0}}, {"C", {"cyan", {}}}, {"M", {"magenta", {}}}, {"Y", {"yellow", {}}}};
             return p;
         },
         std::vector<std::string>{"PK", "C", "M", "Y", "K"},
         {},
         {},
         {}},
        {"quad profile checked through its derived Gray input",
         [] {
             // No inputs are stored, so Gray is built from the four curves. The C curve is all
             // zeros and drops out. "Not Used" is kept as an ink name because its curve lays down
             // ink, and it is then foreign to the head.
             Profile p;
             p.kind = Profile::Kind::quad;
             p.inkList = std::vector<std::string>{"# K Curve", "# Not Used", "# LLK Curve", "# C Curve"};
             p.quadCurves = std::vector<std::vector<double>>{ramp(1), ramp(1), ramp(1), std::vector<double>(256, 0)};
             return p;
         },
         kcmy,
         {},
         {},
         {"input Gray: ink \"LLK\" is not on the printer (K,C,M,Y)",
          "input Gray: ink \"Not Used\" is not on the printer (K,C,M,Y)"}},
    };
    for (const auto& c : cases) {
        // Adds the label to a failure message, as all rows share the one comparison below.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.profile().varnelRIPIssues(c.inkCodes, c.driver, c.channels), c.expected);
    }
}

TEST(VarnelRIPChecksTest, ResolvedInputs) {
    // Curves and a matching ink list are not enough: kind is not set to quad here, so nothing is
    // derived.
    Profile correction;
    correction.quadCurves = std::vector<std::vector<double>>{ramp(1)};
    correction.inkList = std::vector<std::string>{"# K Curve"};
    EXPECT_FALSE(correction.resolvedInputs());

    Profile quad = correction;
    quad.kind = Profile::Kind::quad;
    quad.inkList = std::vector<std::string>{"# K Curve"};
    quad.quadCurves = std::vector<std::vector<double>>{ramp(1)};
    quad.inkList->push_back("K curve");  // a later channel of the same label replaces the first
    quad.quadCurves->push_back(ramp(2));
    auto resolved = quad.resolvedInputs();
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->at("Gray").at("K"), ramp(2));

    // An empty stored map comes back as an empty map and not as nothing.
    Profile empty;
    empty.inputs = std::map<std::string, InkCurves>{};
    EXPECT_EQ(empty.resolvedInputs(), (std::map<std::string, InkCurves>{}));
    // Leaves one curve for two ink names.
    quad.quadCurves->pop_back();
    EXPECT_FALSE(quad.resolvedInputs());  // lists of unequal length
}

}  // namespace
}  // namespace palomir
