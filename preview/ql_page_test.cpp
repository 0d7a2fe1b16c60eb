/*
 * Checks the pages built from small inline documents: subtitles, item order and the fallbacks for
 * absent data. The tests mostly run text through QLDocument::decode with a file name whose
 * extension fits the kind, build the page and pick items out with std::get, which throws when an
 * item has another type. They therefore depend on the decoder as well as on the page code, and a
 * change in either can fail them.
 */
#include "preview/ql_page.h"

#include <gtest/gtest.h>

namespace palomir {
namespace {

using Page = QLPageView;

// The first argument need not be JSON: the quad case passes curve text through here.
QLPageView page(std::string_view json, std::string_view fileName) {
    return makePageView(QLDocument::decode(json, fileName));
}

// Relies on the Header being the first item; std::get throws if another type stands there.
std::string subtitle(const QLPageView& p) { return std::get<Page::Header>(p.items.front()).subtitle; }

// The comma after the last name leaves an empty piece in the header, which the parser drops. The
// first name has to be K or MK, since the parser looks for such a line to start from.
std::string quadText(const std::vector<std::string>& names) {
    std::string text = "## QuadToneRIP ";
    for (const auto& name : names) text += name + ",";
    text += "\n";
    for (const auto& name : names) {
        text += "# " + name + " curve\n";
        for (int i = 0; i < 256; ++i) text += std::to_string(i * 100) + "\n";
    }
    return text;
}

TEST(PageModel, Subtitles) {
    // Spelled out instead of taken from subtitleSeparator, so a change to that constant shows up
    // here.
    const std::string dot = "  \u00B7  ";
    const std::pair<QLPageView, std::string> cases[] = {
        {page(
             R"({"version":3,"samples":[{"L":1,"a":0,"b":0},{"L":2,"a":0,"b":0}],"inkComponents":[{"name":"K"},{"name":"KC"},{"name":"KM"}]})",
             "a.plm"),
         "PLM Profile (V3)" + dot + "3 components  (K, KC, KM)" + dot + "2 color samples"},
        {page(R"({"version":3})", "a.plm"), "PLM Profile (V3)" + dot + "0 components" + dot + "0 color samples"},
        {page(R"({"version":3,"samples":[{"L":1,"a":0,"b":0}]})", "a.plm"),
         "PLM Profile (V3)" + dot + "0 components" + dot + "1 color samples"},
        {page(R"({"PLMInkComponents":{"K":{}}})", "a.plm"), "PLM Ink Profile (V1)" + dot + "1 component"},
        {page(R"({"inkList":["K","C"],"quad":[[1],[2],[3],[4]]})", "a.plmc"), "PLM Ink Component" + dot + "4 channels"},
        {page(quadText({"K", "C", "M", "Y"}), "a.quad"), "QuadToneRIP Curve" + dot + "4 inks  (K, C, M, Y)"},
        {page(R"({})", "a.vdn"), "VDN Linearization Process"},
        {page(R"({"paper":"Baryta"})", "a.vdn"), "VDN Linearization Process" + dot + "Baryta"},
        {page(R"({"mode":"gray","inputs":{}})", "a.vcp"), "VarnelChrome Profile" + dot + "VarnelRIP gray profile"},
    };
    for (const auto& [p, text] : cases) EXPECT_EQ(subtitle(p), text);

    // The parser throws when it reads no channel, so a quad without inks has to be built by hand.
    QLDocument::Quad empty;
    empty.name = "x";
    EXPECT_EQ(subtitle(makePageView({empty})), "QuadToneRIP Curve" + dot + "0 inks  ()");
}

TEST(PageModel, ProcessWithoutCurve) {
    // One value is too few for a graph, so the labels and messages become direct page items:
    // header, two label and message pairs, filler.
    const QLPageView p = page(R"({"correctionCurveArray":[5]})", "a.vdn");
    ASSERT_EQ(p.items.size(), 6u);
    EXPECT_EQ(std::get<Page::SectionLabel>(p.items[1]).text, "Soft Proof");
    EXPECT_EQ(std::get<Page::Label>(p.items[2]).text, "No soft-proof data saved in this file.");
    EXPECT_EQ(std::get<Page::SectionLabel>(p.items[3]).text, "Correction Curve");
    EXPECT_EQ(std::get<Page::Label>(p.items[4]).text, "No correction curve snapshot saved in this file.");
    EXPECT_TRUE(std::holds_alternative<Page::Filler>(p.items[5]));

    // A single Lab sample is enough to put a ramp in place of the message.
    const QLPageView withRamp = page(R"({"correctionCurveArray":[5],"targetCIELab":[{"L":1,"a":0,"b":0}]})", "a.vdn");
    EXPECT_TRUE(std::get<Page::Ramp>(withRamp.items[2]).indented);

    // With three values the same list moves into the row above the graph: two labels and the
    // soft-proof message. The maximum is 1, so the values count as fractions and are multiplied by
    // 100.
    const QLPageView graph = page(R"({"correctionCurveArray":[0,0.5,1]})", "a.vdn");
    const auto& row = std::get<Page::GraphRow>(graph.items[1]);
    EXPECT_EQ(row.above.size(), 3u);
    EXPECT_FALSE(row.graph.showLegend);
    EXPECT_EQ(row.graph.series[0].values, (std::vector<double>{0, 50, 100}));
    EXPECT_FALSE(row.graph.series[0].name);
}

TEST(PageModel, ProfileWithoutCurves) {
    // A ramp without curves stays outside a GraphRow: header, label, ramp and message are four
    // direct items.
    const QLPageView p = page(R"({"softProofLab":[{"L":1,"a":0,"b":0}]})", "a.vcp");
    ASSERT_EQ(p.items.size(), 4u);
    EXPECT_EQ(std::get<Page::SectionLabel>(p.items[1]).text, "Soft Proof");
    EXPECT_EQ(std::get<Page::Ramp>(p.items[2]).labs.size(), 1u);
    EXPECT_EQ(std::get<Page::Label>(p.items[3]).text, "No curves saved in this profile.");

    // A single value does make a graph on this page, unlike in the process test above.
    const QLPageView correction = page(R"({"correctionCurve":[0.5]})", "a.vcp");
    const auto& row = std::get<Page::GraphRow>(correction.items[1]);
    EXPECT_EQ(std::get<Page::SectionLabel>(row.above.back()).text, "Correction Curve");
    ASSERT_EQ(row.graph.series.size(), 1u);
    // The page code passes "Correction"; makeSeriesList returns it in upper case.
    EXPECT_EQ(row.graph.series[0].name, "CORRECTION");
    EXPECT_EQ(row.graph.series[0].color, seriesPalette[0]);
    ASSERT_EQ(row.graph.series[0].values.size(), 1u);
    // The value goes from 0.5 to percent, to the 16-bit scale and back, so rounding may leave it
    // slightly off 50.
    EXPECT_NEAR(row.graph.series[0].values[0], 50, 1e-9);
    EXPECT_TRUE(row.graph.showLegend);
}

TEST(PageModel, KindsAndFlexibleItems) {
    const auto v1 = page(R"({"PLMInkComponents":{"K":{"lab":[[1,2,3]]}}})", "a.plm");
    EXPECT_EQ(std::get<Page::ScrollList>(v1.items[1]).components.size(), 1u);
    const auto v3 = page(R"({"version":3,"samples":[{"L":1,"a":0,"b":0}]})", "a.plm");
    EXPECT_EQ(std::get<Page::Scatter>(v3.items[1]).labs.size(), 1u);
    // There is no ramp data here, yet the row keeps an empty Ramp between its two labels. The top
    // value 65535 must come out as 100.
    const auto plmc = page(R"({"inkList":["K"],"quad":[[0,65535]]})", "a.plmc");
    const auto& row = std::get<Page::GraphRow>(plmc.items[1]);
    EXPECT_EQ(std::get<Page::SectionLabel>(row.above[0]).text, "Color Ramp");
    EXPECT_TRUE(std::get<Page::Ramp>(row.above[1]).labs.empty());
    EXPECT_EQ(std::get<Page::SectionLabel>(row.above[2]).text, "Quad Curves");
    EXPECT_EQ(row.graph.series[0].values.back(), 100);
}

}  // namespace
}  // namespace palomir
