/*
 * Checks the two encoders against synthetic profiles in which a sample's value tells the
 * component, channel and level it came from, so a wrong index shows up as a wrong number. A test
 * builds a profile with profileOf, passes it to an encoder's make, and compares encodedQuad,
 * headerInfo and the level tables with values worked out by sampleOf. Later tests carry the result
 * on through encodedQuadChannels and QuadDataFile::quadText, and in one case back through the
 * loader, since padding, cutting to 256 rows and the refusal of misplaced ink show only there.
 */
#include "core/quad/encoded_quad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

#include "core/quad/fit_quad_channels.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_data_file.h"
#include "core/quad/test_support/quad_files.h"

namespace palomir {
namespace {

// Component k, channel c holds (k + 1) * 1000 + c * 100 + level / 4 at each level.
QuadCurveSet componentCurves(size_t k, size_t channels, size_t length = 256) {
    // Zero channels gives a set that is present but empty, which is a different case from a
    // component whose curves are missing. The quarter steps are exact in binary, so the tests can
    // compare doubles with EXPECT_EQ.
    QuadCurveSet curves(channels);
    for (size_t c = 0; c < channels; ++c)
        for (size_t level = 0; level < length; ++level)
            curves[c].push_back(static_cast<double>((k + 1) * 1000 + c * 100) + static_cast<double>(level) / 4);
    return curves;
}

// The ink list is independent of the channel count: profileOf(4, 9) still carries four markers
// unless other inks are passed. The stored profile name is there to show that encoders take the
// name given to make instead.
EncodableProfile profileOf(size_t components, size_t channels, std::vector<std::string> inks = {"K", "C", "M", "Y"}) {
    EncodableProfile p;
    p.profileName = "stored name";
    p.inkList = quadChannelMarkers(inks);
    for (size_t k = 0; k < components; ++k)
        p.inkComponents.push_back({"Component " + std::to_string(k), componentCurves(k, channels)});
    return p;
}

// The same formula as componentCurves, for expected values: sampleOf(1, 2, 39) is 2000 + 200 +
// 9.75 = 2209.75. The level must lie in 0 to 255 to match a stored sample.
double sampleOf(size_t k, size_t c, int level) { return static_cast<double>((k + 1) * 1000 + c * 100) + level / 4.0; }

TEST(PLMtoQuadEncoder, SamplesEveryComponentAt21Levels) {
    auto e = PLMtoQuadEncoder::make(profileOf(3, 4), nSteps::n21, std::string("Warm"));
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->encodedQuad);
    ASSERT_EQ(e->encodedQuad->size(), 4u);
    for (size_t c = 0; c < 4; ++c) {
        const auto& ch = (*e->encodedQuad)[c];
        ASSERT_EQ(ch.size(), 256u);
        // Components follow one another within a channel, 21 rows apiece: component 0 fills rows 0
        // to 20, component 1 starts at 21 and component 2 at 42.
        for (size_t k = 0; k < 3; ++k)
            for (size_t i = 0; i < 21; ++i) EXPECT_EQ(ch[k * 21 + i], sampleOf(k, c, e->lut21[i]));
        // Three components at 21 levels fill 63 rows; the rest up to 256 is zero padding.
        for (size_t i = 63; i < 256; ++i) EXPECT_EQ(ch[i], 0);
    }
    EXPECT_EQ(e->headerInfo,
              (std::vector<std::string>{"## QuadToneRIP K,C,M,Y", "# Palomir Encoded Quad Data", "# Profile: Warm",
                                        "# Encoded to nSteps : 21", "# Curve 0: Component 0", "# Curve 1: Component 1",
                                        "# Curve 2: Component 2", "# Begin Quad Data"}));
    // The tables are not rounded even steps of 255: 3 * 255 / 20 is 38.25, yet the entry is 39.
    // Replacing them with a formula would shift the sampled levels.
    EXPECT_EQ(e->lut21[3], 39);
    EXPECT_EQ(e->lut51[5], 26);
}

TEST(PLMtoQuadEncoder, SixComponentsAt51LevelsOverrunAndTheWriterKeeps256) {
    auto profile = profileOf(6, 4);
    auto e = PLMtoQuadEncoder::make(profile, nSteps::n51, std::nullopt);
    ASSERT_TRUE(e);
    // Six components of 51 rows make 306. The encoder keeps them all; the cut to 256 happens when
    // the text is written.
    for (const auto& ch : *e->encodedQuad) EXPECT_EQ(ch.size(), 306u);
    // Without a name the line ends after the colon; the profile's own "stored name" is not used in
    // its place.
    EXPECT_EQ(e->headerInfo[2], "# Profile: ");
    EXPECT_EQ(e->headerInfo[3], "# Encoded to nSteps : 51");
    QuadDataFile q;
    q.inkList = *profile.inkList;
    // Just the first header line goes in, so the expected count is one line plus, for each of four
    // channels, a marker and 256 values: 1029.
    q.printerInfo = e->headerInfo.front();
    auto text = q.quadText(*e->encodedQuad).text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 4 * 257);
}

TEST(PLMtoQuadEncoder, HeaderLineFromTheModelCodeOrTheMarkers) {
    auto coded = profileOf(2, 4);
    // The model code outranks the markers: this profile's inks are K, C, M, Y, yet the header
    // lists the eight inks belonging to the code.
    coded.printerModelCode = 12;
    EXPECT_EQ(PLMtoQuadEncoder::make(coded, nSteps::n21, std::nullopt)->QTRHeader, "## QuadToneRIP MK,C,M,Y,R,B,PK,GL");

    // Order matters when the header comes from the markers. The same four inks reversed do not
    // give the four-ink header but the eight-ink one, as does a profile with no ink list.
    auto reordered = profileOf(2, 4, {"Y", "M", "C", "K"});
    EXPECT_EQ(PLMtoQuadEncoder::make(reordered, nSteps::n21, std::nullopt)->QTRHeader,
              "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
    auto noMarkers = profileOf(2, 4);
    noMarkers.inkList.reset();
    EXPECT_EQ(PLMtoQuadEncoder::make(noMarkers, nSteps::n21, std::nullopt)->headerInfo.front(),
              "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
}

TEST(PLMtoQuadEncoder, NegativeAndNaNSamplesBecomeZero) {
    // Level 0 is the first row of the 21-level table, so changing sample 0 of a channel changes
    // its row 0. The third value, 70000, shows that there is no upper clamp, even above the 16-bit
    // range.
    auto profile = profileOf(1, 4);
    (*profile.inkComponents[0].curveArray)[0][0] = -3;
    (*profile.inkComponents[0].curveArray)[1][0] = std::nan("");
    (*profile.inkComponents[0].curveArray)[2][0] = 70000;
    auto e = PLMtoQuadEncoder::make(profile, nSteps::n21, std::nullopt);
    ASSERT_TRUE(e);
    EXPECT_EQ((*e->encodedQuad)[0][0], 0);
    EXPECT_EQ((*e->encodedQuad)[1][0], 0);
    EXPECT_EQ((*e->encodedQuad)[2][0], 70000);
}

TEST(PLMtoQuadEncoder, OtherComponentsFollowTheFirstsChannelCount) {
    // The first component sets four channels. The wide one loses its channels 4 and 5, and the
    // narrow one adds nothing to channels 2 and 3.
    EncodableProfile p = profileOf(1, 4);
    p.inkComponents.push_back({"wide", componentCurves(1, 6)});
    p.inkComponents.push_back({"narrow", componentCurves(2, 2)});
    auto e = PLMtoQuadEncoder::make(p, nSteps::n21, std::nullopt);
    ASSERT_TRUE(e);
    ASSERT_EQ(e->encodedQuad->size(), 4u);
    // Padding is counted once, from channel 0: 3 * 21 = 63 rows need 193 zeros. Channel 3 has just
    // 42 rows but gets the same 193, ending at 235.
    EXPECT_EQ((*e->encodedQuad)[0].size(), 256u);
    EXPECT_EQ((*e->encodedQuad)[0][62], sampleOf(2, 0, 255));
    EXPECT_EQ((*e->encodedQuad)[3][42], 0);  // "narrow" has no channel 3; the padding follows channel 0
    EXPECT_EQ((*e->encodedQuad)[3].size(), 235u);
}

TEST(InkPredictorEncoder, RampsThenBlends) {
    auto profile = profileOf(4, 3);
    (*profile.inkComponents[1].curveArray)[0][32] = -4000;  // a blend below 0 is not clamped
    auto e = InkPredictorEncoder::make(profile, std::string("Predict"));
    ASSERT_TRUE(e);
    ASSERT_EQ(e->encodedQuad->size(), 8u);
    // The four ramps take 11 + 3 * 10 = 41 rows and the blends 34 * 7 = 238, which makes 279.
    // Eight channels come out whatever the profile has, and those it lacks stay empty.
    for (size_t c = 0; c < 8; ++c) EXPECT_EQ((*e->encodedQuad)[c].size(), c < 3 ? 279u : 0u) << c;
    const auto& k = (*e->encodedQuad)[0];
    EXPECT_EQ(k[0], sampleOf(0, 0, 0));
    EXPECT_EQ(k[10], sampleOf(0, 0, 255));
    // Ramps after the first leave out level 0, so component 1 starts at the table's second level,
    // 26.
    EXPECT_EQ(k[11], sampleOf(1, 0, 26));
    // 0.75 * 1008 + 0.25 * -4000 is 756 - 1000 = -244. Blends start at row 41 and run through the
    // levels of one combination before the next.
    const double blend = 0.75 * sampleOf(0, 0, 32) + 0.25 * -4000;
    EXPECT_EQ(k[41], blend);
    EXPECT_LT(blend, 0);
    EXPECT_EQ(k[42], 0.75 * sampleOf(0, 0, 64) + 0.25 * sampleOf(1, 0, 64));
    EXPECT_EQ(k[41 + 2], 0.75 * sampleOf(0, 0, 99) + 0.25 * sampleOf(1, 0, 99));
    // The header counts the ten intervals of a ramp, not its eleven points.
    EXPECT_EQ(e->headerInfo[3], "# Encoded to nSteps : 10");
    EXPECT_EQ(e->lut8[2], 99);
    EXPECT_EQ(e->lut11[4], 103);
    // These weights add up to 0.99, so code using the table must not assume that a row sums to 1.
    EXPECT_EQ(InkPredictorEncoder::inkCombinations[25], (std::array<double, 4>{0.33, 0.33, 0.33, 0}));

    QuadDataFile q;
    // Three markers suffice for eight channels here because the other five are empty; inked
    // channels beyond the markers would be refused.
    q.inkList = quadChannelMarkers({"K", "C", "M"});
    auto text = q.quadText(*e->encodedQuad).text;
    // The last written value of K is row 31 at its fifth level (160).
    auto beforeC = text.substr(0, text.find("\n# C Curve"));
    // The text was cut just before the newline that precedes the C marker, so the last newline
    // left stands before K's last value.
    auto lastLine = beforeC.substr(beforeC.rfind('\n') + 1);
    // Row 255 is 214 rows past the start of the blends, and 214 = 30 * 7 + 4: thirty whole
    // combinations, then the fifth level. The blend is 260 + 510 + 2020 = 2790.
    double row31 = 0.25 * sampleOf(0, 0, 160) + 0.25 * sampleOf(1, 0, 160) + 0.5 * sampleOf(3, 0, 160);
    EXPECT_EQ(lastLine, std::to_string(static_cast<int>(row31)));
}

TEST(Encoders, ProfilesOfTheWrongShapeGiveNoEncoder) {
    // The defects sit in later components on purpose: a shape check that looked at the first
    // component alone would let these profiles through.
    auto missing = profileOf(4, 4);
    missing.inkComponents[2].curveArray.reset();
    auto shortCurve = profileOf(4, 4);
    (*shortCurve.inkComponents[3].curveArray)[1].resize(200);
    // Nine channels do not fit the predictor's eight output channels, while the other encoder
    // takes its count from the first component.
    auto nine = profileOf(4, 9);
    auto narrowSecond = profileOf(4, 4);
    narrowSecond.inkComponents[1].curveArray->pop_back();
    auto noChannels = profileOf(4, 0);

    const std::vector<std::tuple<const char*, EncodableProfile, bool, bool>> cases = {
        // name, profile, PLMtoQuadEncoder made, InkPredictorEncoder made
        {"no components", EncodableProfile{}, false, false},
        {"missing curves", missing, false, false},
        {"short curve", shortCurve, false, false},
        {"three components", profileOf(3, 4), true, false},
        {"nine channels", nine, true, false},
        {"second narrower", narrowSecond, true, false},
        {"no channels", noChannels, false, false},
        {"four of four", profileOf(4, 4), true, true},
    };
    // Both encoders see the same profile, so a row of the table also records where their demands
    // differ. The predictor needs four components with matching channel counts; the other accepts
    // three, or a narrower second one.
    for (const auto& [name, profile, plm, predictor] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(PLMtoQuadEncoder::make(profile, nSteps::n51, std::nullopt).has_value(), plm);
        EXPECT_EQ(InkPredictorEncoder::make(profile, std::nullopt).has_value(), predictor);
    }
}

// Puts newlines between lines but none after the last, giving the header as the single string that
// printerInfo holds.
std::string joinedLines(const std::vector<std::string>& lines) {
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

TEST(Encoders, AssembledFileMatchesTheGolden) {
    auto profile = profileOf(3, 4);
    auto e = PLMtoQuadEncoder::make(profile, nSteps::n21, std::string("Golden"));
    ASSERT_TRUE(e);
    QuadDataFile q;
    q.printerInfo = joinedLines(e->headerInfo);
    // A profile laid out as its header's ink set is written as it stands.
    auto channels = encodedQuadChannels(q.printerInfo, *profile.inkList, *e->encodedQuad);
    // The inks already stand in the header's order, so laying them out must change neither the
    // markers nor the curves, including their length.
    EXPECT_EQ(channels.inks, *profile.inkList);
    EXPECT_EQ(channels.curves, *e->encodedQuad);
    q.inkList = channels.inks;
    auto text = q.quadText(channels.curves).text;
    // Binary mode keeps line endings untranslated, as the comparison is byte for byte. A golden
    // file that cannot be opened reads as empty and fails the comparison.
    std::ifstream in(std::string(PALOMIR_SOURCE_DIR) + "/core/quad/testdata/encoded_golden.quad", std::ios::binary);
    std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, golden);
}

// Profiles whose inks are not their header's set in order: the file carries every
// channel the header names, so QuadToneRIP and our loader read it.
TEST(Encoders, OtherInkListsAreLaidOutAsTheHeadersSet) {
    const std::vector<std::string> eight = {"K", "C", "M", "Y", "LC", "LM", "LK", "LLK"};
    struct Case {
        std::vector<std::string> inks;
        std::vector<int> placeOfInk;  // channel of each profile ink in the written file
    };
    const Case cases[] = {
        {{"K", "LK"}, {0, 6}},
        {{"Y", "M", "C", "K"}, {3, 2, 1, 0}},
        {{"LLK", "K", "C"}, {7, 0, 1}},
    };
    // For LLK, K, C the profile's channel 0 belongs in slot 7, channel 1 in slot 0 and channel 2
    // in slot 1; the five remaining slots must be written as zeros.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inks.front() + "+" + std::to_string(c.inks.size()));
        auto profile = profileOf(2, c.inks.size(), c.inks);
        profile.printerModelCode = 8;  // what a profile of an unknown ink list carries
        auto e = PLMtoQuadEncoder::make(profile, nSteps::n21, std::string("P"));
        ASSERT_TRUE(e);
        QuadDataFile q;
        q.printerInfo = joinedLines(e->headerInfo);
        auto channels = encodedQuadChannels(q.printerInfo, *profile.inkList, *e->encodedQuad);
        EXPECT_EQ(channels.inks, quadChannelMarkers(eight));
        ASSERT_EQ(channels.curves.size(), 8u);
        for (size_t slot = 0; slot < 8; ++slot) {
            // Looks the table up backwards: the position found in placeOfInk is the profile
            // channel that belongs in this slot, and no match means the profile lacks that ink.
            auto it = std::find(c.placeOfInk.begin(), c.placeOfInk.end(), static_cast<int>(slot));
            if (it == c.placeOfInk.end()) {
                EXPECT_EQ(channels.curves[slot], std::vector<double>(256, 0.0)) << slot;
            } else {
                EXPECT_EQ(channels.curves[slot], (*e->encodedQuad)[static_cast<size_t>(it - c.placeOfInk.begin())]);
            }
        }
        q.inkList = channels.inks;
        const std::string text = q.quadText(channels.curves).text;
        std::vector<std::string> lines;
        // Running while start is at most the size keeps the empty piece after a final newline. At
        // the last piece, find gives npos, which min turns into the size, so start moves past the
        // end and the loop stops.
        for (size_t start = 0; start <= text.size();) {
            size_t end = std::min(text.find('\n', start), text.size());
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        const QuadDataFile back = quad_test::loadedQuad(lines);
        ASSERT_TRUE(back.inputQuadCurveArray);
        EXPECT_EQ(back.inkList, quadChannelMarkers(eight));
        // Row 21 is the first row of the second component, level 0 of its channel 0, so 2000 must
        // come back from the slot that ink was moved to. The file holds whole numbers, hence the
        // trunc.
        EXPECT_EQ((*back.inputQuadCurveArray)[static_cast<size_t>(c.placeOfInk[0])][21],
                  std::trunc(sampleOf(1, 0, e->lut21[0])));
    }

    // Ink the header's set has no place for is refused rather than dropped.
    auto violet = profileOf(1, 2, {"K", "V"});
    violet.printerModelCode = 8;
    auto e = PLMtoQuadEncoder::make(violet, nSteps::n21, std::nullopt);
    ASSERT_TRUE(e);
    try {
        encodedQuadChannels(joinedLines(e->headerInfo), *violet.inkList, *e->encodedQuad);
        // Without this line the test would pass when nothing is thrown.
        ADD_FAILURE() << "no problem reported";
    } catch (const QuadCurveProblem& problem) {
        EXPECT_EQ(problem.kind(), QuadCurveProblem::Case::inksNotOnPrinter);
        EXPECT_EQ(problem.inkNames(), std::vector<std::string>{"V"});
    }
}

// A profile without an ink list: its channels are the header's inks in their places; more
// inked channels than the header names are refused, never dropped.
TEST(Encoders, WithoutAnInkListTheChannelsAreTheHeadersInks) {
    const std::vector<double> ramp(256, 1000.0);
    // Eight curves of which two hold ink. The empty ones count as unused, so the markers worked
    // out from the header are K and C alone.
    const QuadCurveSet twoOfEight = {ramp, ramp, {}, {}, {}, {}, {}, {}};
    const std::string eightInks = "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK\n# Palomir Encoded Quad Data";
    EXPECT_EQ(encodedQuadMarkers(eightInks, std::nullopt, twoOfEight), quadChannelMarkers({"K", "C"}));
    const std::vector<std::string> own = {"# K Curve", "# LK Curve"};
    // A list the profile does have is returned unchanged, even where it names LK for the channel
    // that the header calls C.
    EXPECT_EQ(encodedQuadMarkers(eightInks, own, twoOfEight), own);

    auto laidOut = encodedQuadChannels(eightInks, encodedQuadMarkers(eightInks, std::nullopt, twoOfEight), twoOfEight);
    EXPECT_EQ(laidOut.inks, quadChannelMarkers({"K", "C", "M", "Y", "LC", "LM", "LK", "LLK"}));
    EXPECT_EQ(laidOut.curves[1], ramp);
    EXPECT_EQ(laidOut.curves[7], std::vector<double>(256, 0.0));

    const std::string fourInks = "## QuadToneRIP K,C,M,Y";
    const QuadCurveSet eight(8, ramp);
    QuadDataFile q;
    q.printerInfo = fourInks;
    // This stands outside the try because laying out eight inked channels under a four-ink header
    // is not where the refusal comes; quadText must raise it.
    auto fit = encodedQuadChannels(fourInks, encodedQuadMarkers(fourInks, std::nullopt, eight), eight);
    q.inkList = fit.inks;
    try {
        q.quadText(fit.curves);
        ADD_FAILURE() << "the inks beyond the header were dropped";
    } catch (const QuadCurveProblem& problem) {
        EXPECT_EQ(problem.kind(), QuadCurveProblem::Case::extraInkedChannels);
    }
}

}  // namespace
}  // namespace palomir
