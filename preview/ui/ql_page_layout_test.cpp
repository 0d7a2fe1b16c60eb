/*
 * Checks page geometry on rectangles alone, without painting. Pages come from sample files or from
 * documents built in the test, and are laid out at a chosen view size. The checks compare
 * rectangles with each other where heights depend on the font, and use fixed numbers for margins
 * and insets. A page is kept in a named variable where the test reads the graphs or lists, because
 * a layout points into it.
 */
#include "preview/ui/ql_page_layout.h"

#include <cmath>

#include <gtest/gtest.h>

namespace palomir {
namespace {

QLPageView quadPage() { return makePageView(QLDocument::load(PALOMIR_PREVIEW_TESTDATA "/k_cmy.quad")); }

TEST(PageLayout, QuadGraphIsFourByThreeAndCentred) {
    const QLPageView page = quadPage();
    const QLPageLayout layout = layoutPage(page, QSizeF(760, 540));
    ASSERT_EQ(layout.graphs.size(), 1u);
    const QRectF g = layout.graphs[0].rect;
    // Item 0 is the header, so item 1 is the row that holds the graph.
    const QRectF row = layout.itemRects[1];
    // The allowed error is half a pixel of width, expressed as a ratio.
    EXPECT_NEAR(g.width() / g.height(), 4.0 / 3.0, 0.5 / g.height());
    EXPECT_NEAR(g.center().x(), row.center().x(), 1e-9);
    // The graph has to touch its row in at least one direction, or it would be smaller than it
    // could be.
    EXPECT_TRUE(std::abs(g.height() - row.height()) < 1e-9 || std::abs(g.width() - row.width()) < 1e-9);
    EXPECT_NEAR(row.bottom(), 540 - 16, 1e-9);

    // Here width is the limit: 300 - 36 = 264 wide and therefore 198 high, with spare room below.
    const QLPageLayout tall = layoutPage(page, QSizeF(300, 900));
    EXPECT_NEAR(tall.graphs[0].rect.width(), tall.pageRect.width(), 1e-9);
    EXPECT_NEAR(tall.graphs[0].rect.height(), tall.pageRect.width() * 0.75, 1e-9);
    // P keeps 26 on the left, 10 on the right, 8 on top and 16 below.
    const QRectF P = tall.graphs[0].plot;
    EXPECT_NEAR(P.left() - tall.graphs[0].rect.left(), 26, 1e-9);
    EXPECT_NEAR(tall.graphs[0].rect.bottom() - P.bottom(), 16, 1e-9);
}

TEST(PageLayout, ViewsAboveTheGraphShareItsWidth) {
    const QLPageView page = makePageView(QLDocument::load(PALOMIR_PREVIEW_TESTDATA "/sepia.plmc"));
    const QLPageLayout layout = layoutPage(page, QSizeF(760, 540));
    const QRectF g = layout.graphs.at(0).rect;
    ASSERT_EQ(layout.texts.size(), 4u);  // title, subtitle, two section labels
    // Texts 0 and 1 span the page; the section labels belong to the graph row and take the graph's
    // left edge and width.
    for (std::size_t i = 2; i < 4; ++i) {
        EXPECT_NEAR(layout.texts[i].rect.left(), g.left(), 1e-9);
        EXPECT_NEAR(layout.texts[i].rect.width(), g.width(), 1e-9);
    }
    EXPECT_EQ(layout.texts[2].text, "COLOR RAMP");
    ASSERT_EQ(layout.ramps.size(), 1u);
    // The ramp is inset like the graph's plot, so both cover the same horizontal range.
    EXPECT_NEAR(layout.ramps[0].rect.left(), g.left() + 26, 1e-9);
    EXPECT_NEAR(layout.ramps[0].rect.right(), g.right() - 10, 1e-9);
    EXPECT_EQ(layout.ramps[0].rect.height(), 18);
    EXPECT_LE(g.bottom(), 540 - 16 + 1e-9);
}

TEST(PageLayout, LongListScrollsAndClamps) {
    QLDocument::PlmV1 v1;
    v1.name = "Many";
    for (int i = 0; i < 40; ++i) v1.components.push_back({"C" + std::to_string(i), {{50, 0, 0}}});
    const QLPageView page = makePageView({v1});
    // A negative offset has to clamp to the start of the list.
    const QLPageLayout top = layoutPage(page, QSizeF(760, 540), -50);
    ASSERT_TRUE(top.scrollList);
    EXPECT_EQ(top.scrollList->offset, 0);
    EXPECT_GT(top.scrollList->contentHeight, top.scrollList->viewport.height());
    ASSERT_TRUE(top.scrollList->indicator);
    EXPECT_EQ(top.scrollList->indicator->width(), 4);
    // Rows outside the viewport are left out of the layout, though contentHeight still counts
    // them.
    EXPECT_LT(top.scrollList->labels.size(), 40u);
    EXPECT_EQ(top.scrollList->labels.front().text, "C0");

    // An offset far past the end clamps to the last position, where the final row is visible.
    const QLPageLayout bottom = layoutPage(page, QSizeF(760, 540), 1e9);
    EXPECT_EQ(bottom.scrollList->offset, bottom.scrollList->contentHeight - bottom.scrollList->viewport.height());
    EXPECT_EQ(bottom.scrollList->labels.back().text, "C39");
    // At the largest offset the knob's top and height add up to the viewport's height, so it ends
    // flush with the bottom.
    EXPECT_NEAR(bottom.scrollList->indicator->bottom(), bottom.scrollList->viewport.bottom(), 1e-9);
}

TEST(PageLayout, LongTitleElides) {
    QLDocument::PlmV3 v3;
    v3.name = std::string(200, 'W');
    const QLPageLayout layout = layoutPage(makePageView({v3}), QSizeF(760, 540));
    // U+2026 is the ellipsis that Qt puts in place of the removed tail; 200 wide letters cannot
    // fit in 724 px.
    EXPECT_TRUE(layout.texts[0].text.endsWith(QChar(0x2026)));
    EXPECT_LT(layout.texts[0].text.size(), 200);
}

TEST(PageLayout, ProcessWithoutCurveLeavesFillerBelowTheTexts) {
    const QLPageView page = makePageView(QLDocument::decode(R"({"correctionCurveArray":[1]})", "p.vdn"));
    const QLPageLayout layout = layoutPage(page, QSizeF(760, 540));
    // The sixth item is the filler, which has no text of its own but stretches the page to the
    // bottom margin.
    ASSERT_EQ(layout.itemRects.size(), 6u);
    EXPECT_NEAR(layout.itemRects.back().bottom(), 540 - 16, 1e-9);
    EXPECT_EQ(layout.texts.back().text, "No correction curve snapshot saved in this file.");
}

}  // namespace
}  // namespace palomir
