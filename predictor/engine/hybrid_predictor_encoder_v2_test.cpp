/*
 * Checks how a toning profile becomes colour-matching chart pages, from building the encoder to
 * the text of saved .quad files. The tests take a synthetic profile from profileOf, change what
 * they need, pass it to make, and compare the curves, headers and names with values worked out
 * from the chart layouts. Saving runs through callbacks that record offers and problems or write
 * files, so no panel or alert is needed. The last test goes through the shared table of writers
 * and has to put back the entry it replaces.
 */
#include "predictor/engine/hybrid_predictor_encoder_v2.h"

#include <gtest/gtest.h>

#include <regex.h>

#include <algorithm>
#include <sstream>

#include "core/printers/printer_models.h"
#include "core/quad/fit_quad_channels.h"
#include "core/quad/test_support/quad_channels_in_place.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/temp_home.h"
#include "predictor/engine/predictor_writers.h"
#include "predictor/engine/test_support/synthetic_chart.h"

namespace palomir {
namespace {

const synthetic::SyntheticPrinter printer;

std::shared_ptr<PLM_Profile> profileOf(int components) { return printer.profile(components); }

TEST(HybridPredictorEncoderV2, RefusesProfilesOfTheWrongShape) {
    EXPECT_FALSE(HybridPredictorEncoderV2::make(*profileOf(1), "One"));
    // The fifth component repeats a valid one, so the count is the one thing that can make this
    // profile fail.
    auto five = profileOf(4);
    five->inkComponents.push_back(five->inkComponents[1]);
    EXPECT_FALSE(HybridPredictorEncoderV2::make(*five, "Five"));

    auto missing = profileOf(3);
    // The profile holds its components by pointer, so the test edits a copy and swaps the pointer,
    // leaving the original component as it was. The cases below do the same.
    auto component = std::make_shared<PLM_InkComponent>(*missing->inkComponents[2]);
    component->curveArray.reset();
    missing->inkComponents[2] = component;
    EXPECT_FALSE(HybridPredictorEncoderV2::make(*missing, "Missing"));

    auto shortChannel = profileOf(4);
    component = std::make_shared<PLM_InkComponent>(*shortChannel->inkComponents[3]);
    (*component->curveArray)[5].pop_back();
    shortChannel->inkComponents[3] = component;
    EXPECT_FALSE(HybridPredictorEncoderV2::make(*shortChannel, "Short"));

    auto fewer = profileOf(2);
    component = std::make_shared<PLM_InkComponent>(*fewer->inkComponents[1]);
    // The channel is taken from component 1 because component 0 sets the number of channels that
    // the others must reach.
    component->curveArray->pop_back();
    fewer->inkComponents[1] = component;
    EXPECT_FALSE(HybridPredictorEncoderV2::make(*fewer, "Fewer"));
}

TEST(HybridPredictorEncoderV2, SmallSetsGetOneBlendChartPage) {
    const auto encoder = HybridPredictorEncoderV2::make(*profileOf(2), "Duo Tone");
    ASSERT_TRUE(encoder);
    EXPECT_TRUE(encoder->encodedQuadPage1);
    EXPECT_FALSE(encoder->encodedQuadPage2);
    EXPECT_TRUE(encoder->headerInfoPage1.empty());
    EXPECT_TRUE(encoder->grayInkChannelIndices.empty());
    // Spaces in the profile name become underscores and the suffix gives the component count. A
    // blend chart is a single page, so asking for page 2 gives the same name.
    EXPECT_EQ(encoder->fileName(1), "Duo_Tone-2c");
    EXPECT_EQ(encoder->fileName(2), "Duo_Tone-2c");
    EXPECT_EQ(HybridPredictorEncoderV2::make(*profileOf(3), "Trio")->fileName(1), "Trio-3c");

    // dualQuad2LUT: row 0 is component 0 at index 0, row 251 component 1 at index 255.
    const auto& page = *encoder->encodedQuadPage1;
    const auto& c0 = encoder->componentCurves[0];
    const auto& c1 = encoder->componentCurves[1];
    for (std::size_t ch = 0; ch < page.size(); ++ch) {
        EXPECT_EQ(page[ch][0], c0[ch][0]);
        EXPECT_EQ(page[ch][251], c1[ch][255]);
        // The blend layout's last patch is row 251, yet a curve needs 256 values. The remaining
        // four repeat row 0, which is component 0 at index 0.
        for (std::size_t r = 252; r < 256; ++r) EXPECT_EQ(page[ch][r], c0[ch][0]);
    }
}

TEST(HybridPredictorEncoderV2, FourComponentsFindGrayChannelsAndPureColours) {
    const auto encoder = HybridPredictorEncoderV2::make(*profileOf(4), "Quad Tone");
    ASSERT_TRUE(encoder);
    EXPECT_EQ(encoder->grayInkChannelIndices, (std::vector<int>{0, 6}));
    // The pure sets start at component 1, so pureColorCurves[0] belongs to componentCurves[1]. It
    // is that component with gray channels 0 and 6 set to zero and the other channels unchanged.
    auto pureC = encoder->componentCurves[1];
    pureC[0].assign(256, 0);
    pureC[6].assign(256, 0);
    EXPECT_EQ(encoder->pureColorCurves[0], pureC);
    EXPECT_EQ(encoder->headerInfoPage1[4], "# Gray ink channels: 0:K, 6:LK");
    EXPECT_EQ(encoder->headerInfoPage1.back(), "# Begin Quad Data - Page 1");
    EXPECT_EQ(encoder->headerInfoPage2[4], "# Gray channels zeroed: 0:K, 6:LK");
    EXPECT_EQ(encoder->fileName(1), "Quad_Tone-P1");
    EXPECT_EQ(encoder->fileName(2), "Quad_Tone-P2");

    // page1LUTV3 rows 13 and 14: KC alone at 50 and 62.5.
    const auto v3 = encoder->encodePage1V3();
    // The layout gives inputs in percent, and the curve index is the nearest step of 255: 50 gives
    // 127.5, which becomes 128, and 62.5 gives 159.375, which becomes 159. As KC stands alone in
    // these rows, the patch equals its curve value with no blending.
    EXPECT_EQ(v3[1][13], encoder->componentCurves[1][1][128]);
    EXPECT_EQ(v3[1][14], encoder->componentCurves[1][1][159]);

    EXPECT_EQ(encoder->QTRHeader, *encodedQuadHeader(encoder->chartInkList(), encoder->componentCurves));
    auto coded = *profileOf(4);
    // With a printer model code set, the header comes from the model and not from the curves: code
    // 4 names four inks although the components still carry eight channels.
    coded.printerModelCode = 4;
    EXPECT_EQ(HybridPredictorEncoderV2::make(coded, "Q")->QTRHeader, "## QuadToneRIP K,C,M,Y");
    EXPECT_EQ(encoder->chartInkList(),
              (std::vector<std::string>{"# K", "# C", "# M", "# Y", "# LC", "# LM", "# LK", "# LLK"}));
    // The K in front of C, M or Y is dropped wherever it occurs in an entry, so KMKY becomes MY. A
    // K followed by a space is the black ink itself and stays.
    coded.inkList = std::vector<std::string>{"# K Curve", "# KC Curve", "# KMKY"};
    EXPECT_EQ(HybridPredictorEncoderV2::make(coded, "Q")->chartInkList(),
              (std::vector<std::string>{"# K Curve", "# C Curve", "# MY"}));
}

TEST(HybridPredictorEncoderV2, ExpectedPatchColours) {
    const auto encoder = HybridPredictorEncoderV2::make(*profileOf(4), "Quad Tone");
    // Page 2 in high gamut mode has no expected colours, so callers must handle an empty result
    // there even for a complete profile.
    EXPECT_FALSE(encoder->encodedCurves(2, Page2Mode::highGamut));
    const auto page1 = encoder->encodedCurves(1, Page2Mode::highGamut);
    ASSERT_TRUE(page1);
    ASSERT_EQ(page1->size(), 256u);
    const auto& kc = printer.ramps()[1];
    // An input of 37.5 lies midway between samples 7 and 8 of the ramp, as 37.5 / 5 = 7.5, so the
    // expected colour is their mean. The tolerance covers rounding in the interpolation.
    EXPECT_NEAR((*page1)[12].L, (kc[7].L + kc[8].L) / 2, 1e-12);  // KC alone at 37.5
    EXPECT_NEAR((*page1)[12].b, (kc[7].b + kc[8].b) / 2, 1e-12);
    EXPECT_EQ(encoder->encodedCurves(2, Page2Mode::lowGamutV3)->size(), 256u);

    auto poor = *profileOf(4);
    auto component = std::make_shared<PLM_InkComponent>(*poor.inkComponents[2]);
    // A single Lab sample is too little to predict colours from. make still accepts the profile,
    // since encoding needs the curves alone, and the shortage shows up first in encodedCurves.
    component->labArray = std::vector<CIELab>{CIELab(50, 0, 0)};
    poor.inkComponents[2] = component;
    EXPECT_FALSE(HybridPredictorEncoderV2::make(poor, "Poor")->encodedCurves(1, Page2Mode::lowGamut));
}

// POSIX extended regular expressions: the whole text must match.
bool matchesExtendedRegex(const std::string& text, const char* pattern) {
    regex_t compiled;
    // A pattern that does not compile counts as no match. There is nothing to free on this path,
    // as regfree is for a successful regcomp.
    if (regcomp(&compiled, pattern, REG_EXTENDED | REG_NOSUB) != 0) return false;
    // regexec accepts a match anywhere in the text, so it is the ^ and $ in the pattern that make
    // it cover the whole of it.
    const bool matched = regexec(&compiled, text.c_str(), 0, nullptr, 0) == 0;
    regfree(&compiled);
    return matched;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(HybridPredictorEncoderV2, PageFilesRoundTripThroughTheQuadReader) {
    // The reader finds the first channel by its "# K Curve" marker, as real profiles name it.
    auto profile = *profileOf(4);
    profile.inkList = PLM_Profile::inkListfor8Ink;
    auto encoder = *HybridPredictorEncoderV2::make(profile, "Quad Tone");
    EXPECT_EQ(encoder.QTRHeader, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
    // The clock has to be set before the pages below are made, because the notes with their date
    // are written at that point.
    encoder.clock = [] { return std::chrono::system_clock::from_time_t(1760000000); };
    // Vertical bars are escaped to stand for themselves. The LUT part is optional, and the date is
    // checked by its shape alone, so the local time zone does not matter.
    const char* const notes =
        "^Created in Palomir-Pro with VarnelChrome Color Matching System \\| Page [12] \\| Profile: .+"
        "( \\| LUT: [[:alnum:]_]+)? \\| Date: [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}$";
    struct Page {
        QuadDataFile file;
        const ChartLayout& layout;
        const std::vector<QuadCurveSet>& sets;
    };
    // Each entry pairs a page with the layout and curve sets it should have been made from. High
    // gamut page 2 draws on the pure sets, the others on the full components. The checks after the
    // loop pick pages by position, so keep the order.
    const Page pages[] = {
        {encoder.makePage1QuadFile(), ChartLayouts::page1LUT(), encoder.componentCurves},
        {encoder.makePage2QuadFile(), ChartLayouts::highGamutPage2LUT(), encoder.pureColorCurves},
        {encoder.makeLowGamutPage2QuadFile(), ChartLayouts::lowGamutPage2LUT(), encoder.componentCurves},
        {encoder.makeLowGamutPage2V2QuadFile(), ChartLayouts::lowGamutPage2LUTV2(), encoder.componentCurves},
        {encoder.makePage1V3QuadFile(), ChartLayouts::page1LUTV3(), encoder.componentCurves},
        {encoder.makeLowGamutPage2V3QuadFile(), ChartLayouts::lowGamutPage2LUTV3(), encoder.componentCurves},
    };
    for (const auto& page : pages) {
        ASSERT_TRUE(page.file.quadNotes);
        EXPECT_TRUE(matchesExtendedRegex(*page.file.quadNotes, notes)) << *page.file.quadNotes;
        const auto text = page.file.quadText(*page.file.outputQuadCurveArray).text;
        QuadDataFile read;
        read.rawQuadData = linesOf(text);
        read.load(read.rawQuadData);
        ASSERT_TRUE(read.outputQuadCurveArray) << *page.file.quadNotes;
        EXPECT_EQ(read.printerInfo, encoder.QTRHeader);
        EXPECT_EQ(read.quadNotes, page.file.quadNotes);
        EXPECT_EQ(read.inkList, encoder.chartInkList());
        const auto& curves = *read.outputQuadCurveArray;
        ASSERT_EQ(curves.size(), 8u);
        for (std::size_t i = 0; i < 256; ++i) {
            const auto& row = page.layout[i];
            const auto index = static_cast<std::size_t>(layoutInputIndex(row[1]));
            for (std::size_t ch = 0; ch < 8; ++ch) {
                double value = 0;
                // Column 1 of a row is the input and the weights start at column 2, one for each
                // curve set. KC alone at 50 has weight 1 in column 3, so the sum is
                // componentCurves[1][ch][128]. For the pure sets column 2 already means component
                // 1.
                for (std::size_t s = 0; s < page.sets.size(); ++s) value += row[s + 2] * page.sets[s][ch][index];
                // The sum is converted as the file's values are before comparing. Asserting stops
                // at the first mismatch instead of reporting up to 2048 per page.
                ASSERT_EQ(curves[ch][i], quadValueUInt16(value)) << *page.file.quadNotes << " row " << i;
            }
        }
    }
    EXPECT_NE(pages[4].file.quadNotes->find(" | LUT: page1LUTV3 | "), std::string::npos);
    // One trailing space must break the match, which proves that the pattern really is tied to the
    // end of the notes.
    EXPECT_FALSE(matchesExtendedRegex(*pages[0].file.quadNotes + " ", notes));
}

struct Offer {
    std::string name;
    std::string notes;
    bool autoInstall;
};

TEST(HybridPredictorEncoderV2, SaveOffersPagesInOrderAndShowsProblems) {
    const auto encoder = *HybridPredictorEncoderV2::make(*profileOf(4), "Quad Tone");
    std::vector<Offer> offers;
    std::vector<std::string> problems;
    EncodedQuadSaving saving;
    saving.saveQuadWithPanel = [&](const QuadDataFile& file, const std::string& text, const std::string& name) {
        EXPECT_FALSE(text.empty());
        offers.push_back({name, file.quadNotes.value_or(""), file.autoInstall});
        // Stands in for the panel, whose duty it is to call onQuadSaved. Without this call the
        // onPageSaved callback passed below would never run and saved would stay empty.
        if (file.onQuadSaved) file.onQuadSaved("/tmp/" + name + ".quad");
    };
    saving.presentProblem = [&](const QuadCurveProblem& p) { problems.push_back(p.message()); };
    std::vector<std::string> saved;
    encoder.saveEncodedQuads(Page2Mode::lowGamutV2, saving,
                             [&](const std::filesystem::path& p) { saved.push_back(p); });
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].name, "Quad_Tone-P1");
    EXPECT_NE(offers[0].notes.find("LUT: page1LUTV3"), std::string::npos);
    EXPECT_EQ(offers[1].name, "Quad_Tone-P2");
    EXPECT_NE(offers[1].notes.find("LUT: lowGamutPage2LUTV2"), std::string::npos);
    EXPECT_TRUE(offers[0].autoInstall && offers[1].autoInstall);
    EXPECT_EQ(saved, (std::vector<std::string>{"/tmp/Quad_Tone-P1.quad", "/tmp/Quad_Tone-P2.quad"}));
    EXPECT_TRUE(problems.empty());

    // A blend chart without an ink list: nothing offered, nothing shown.
    offers.clear();
    HybridPredictorEncoderV2::make(*profileOf(3), "Trio")->saveEncodedQuads(Page2Mode::lowGamut, saving);
    EXPECT_TRUE(offers.empty());
    EXPECT_TRUE(problems.empty());

    // A marker list shorter than the inked channels: page 1 shows its problem, page 2 is still offered.
    auto narrow = *profileOf(4);
    narrow.inkList = std::vector<std::string>{"# K", "# C", "# M", "# Y"};
    narrow.printerModelCode = 4;
    auto narrowEncoder = *HybridPredictorEncoderV2::make(narrow, "Narrow");
    offers.clear();
    // The mode matters here: high gamut page 2 is built from the pure sets, where channel 6 is
    // zero. A low gamut page 2 reads the full component curves instead.
    narrowEncoder.saveEncodedQuads(Page2Mode::highGamut, saving);
    ASSERT_EQ(problems.size(), 1u);  // page 1 inks LK, which the marker list lacks
    ASSERT_EQ(offers.size(), 1u);    // page 2 zeroes the gray channels, so it fits
    EXPECT_EQ(offers[0].name, "Narrow-P2");
}

// A four-component profile of the given inks, in that order, without a printer model: every
// channel of every component a ramp of its own.
std::shared_ptr<PLM_Profile> profileOfInks(const std::vector<std::string>& inks) {
    auto profile = profileOf(4);
    profile->inkList = quadChannelMarkers(inks);
    for (std::size_t c = 0; c < 4; ++c) {
        auto component = std::make_shared<PLM_InkComponent>(*profile->inkComponents[c]);
        QuadCurveSet curves(inks.size(), std::vector<double>(256, 0.0));
        // The slope 40 + 10k + c differs for every pair of channel and component, as c stays below
        // 10, so a curve in the wrong place cannot pass unnoticed. Channel 1 of component 2 has
        // slope 52 and ends at 255 * 52 = 13260.
        for (std::size_t k = 0; k < inks.size(); ++k)
            for (int i = 0; i < 256; ++i) curves[k][static_cast<std::size_t>(i)] = i * (40.0 + 10 * k + c);
        component->curveArray = curves;
        profile->inkComponents[c] = component;
    }
    return profile;
}

TEST(HybridPredictorEncoderV2, SavedPagesHoldEachInkWhereTheirHeaderPutsIt) {
    palomir::testing::TempDir dir;
    // One list leaves out the colour inks and the other runs from Y to K, so a page that assumed
    // the usual ink order would put curves under the wrong ink.
    for (const auto& inks : {std::vector<std::string>{"K", "LK"}, std::vector<std::string>{"Y", "M", "C", "K"}}) {
        SCOPED_TRACE(inks.front() + " + " + std::to_string(inks.size()));
        const auto profile = profileOfInks(inks);
        const auto encoder = *HybridPredictorEncoderV2::make(*profile, "Order");
        std::vector<std::filesystem::path> written;
        EncodedQuadSaving saving;
        saving.saveQuadWithPanel = [&](const QuadDataFile&, const std::string& text, const std::string& name) {
            // Both rounds share one directory and the same page names. Adding the ink count keeps
            // them apart: page 1 becomes Order-P12.quad with two inks and Order-P14.quad with
            // four.
            written.push_back(dir / (name + std::to_string(inks.size()) + ".quad"));
            writeFileAtomically(written.back(), text);
        };
        saving.presentProblem = [&](const QuadCurveProblem& p) { ADD_FAILURE() << p.message(); };
        encoder.saveEncodedQuads(Page2Mode::lowGamutV3, saving);
        ASSERT_EQ(written.size(), 2u);
        // These are the pages that lowGamutV3 saving offers, in the same order, so written[p] and
        // pages[p] describe the same page.
        const QuadDataFile pages[] = {encoder.makePage1V3QuadFile(), encoder.makeLowGamutPage2V3QuadFile()};
        for (std::size_t p = 0; p < 2; ++p) {
            const auto byInk = quad_test::expectChannelsInPlace(written[p]);
            ASSERT_FALSE(byInk.empty());
            for (const auto& [ink, values] : byInk) {
                const auto at = std::find(inks.begin(), inks.end(), ink);
                // An ink found in the file but not in the profile must be blank, so the expected
                // values start at zero and are filled in only when the profile has that ink.
                std::vector<double> expected(256, 0.0);
                if (at != inks.end())
                    for (std::size_t i = 0; i < 256; ++i)
                        expected[i] = quadValueUInt16(
                            (*pages[p].outputQuadCurveArray)[static_cast<std::size_t>(at - inks.begin())][i]);
                EXPECT_EQ(values, expected) << "page " << p + 1 << " " << ink;
            }
        }
    }
}

TEST(PredictorWriters, ChartPageEntryGivesTheLegacyPages) {
    const auto saved = linearizationWriters().chartPages;
    registerPredictorWriters();
    MultiChannelProfileData data;
    data.profileName = "Quad Tone";
    const auto profile = profileOf(4);
    for (const auto& c : profile->inkComponents)
        data.components.push_back({c->name, c->inkList, c->curveArray, c->labArray});
    const auto pages = linearizationWriters().chartPages(data, "Quad Tone");
    // The old entry goes back before the first assertion, so a failure there cannot leave the
    // replaced writer in place for other tests.
    updateLinearizationWriters([&](LinearizationWriters& writers) { writers.chartPages = saved; });
    ASSERT_TRUE(pages && pages->page1 && pages->page2);
    const auto encoder = *HybridPredictorEncoderV2::make(*profile, "Quad Tone");
    // The entry has to return the pages built by make, which use the older layouts, and not the V3
    // pages that saveEncodedQuads offers.
    EXPECT_EQ(pages->page1->curves, *encoder.encodedQuadPage1);
    EXPECT_EQ(pages->page2->curves, *encoder.encodedQuadPage2);
    EXPECT_EQ(pages->page1->file.inkList, encoder.chartInkList());
    EXPECT_EQ(pages->page1->file.printerInfo, encoder.QTRHeader);
    // Three removals leave one component, fewer than the two that make needs, so the entry has to
    // return nothing.
    data.components.pop_back();
    data.components.pop_back();
    data.components.pop_back();
    // The earlier entry was put back above, so the predictor's own has to be registered again
    // before this call.
    registerPredictorWriters();
    EXPECT_FALSE(linearizationWriters().chartPages(data, "Solo"));
    updateLinearizationWriters([&](LinearizationWriters& writers) { writers.chartPages = saved; });
}

}  // namespace
}  // namespace palomir
