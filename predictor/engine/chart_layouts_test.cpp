/*
 * Guards the layout tables, whose rows must stay as they are. One test walks every row of all
 * eight layouts and checks the rules they share: count, numbering, level range and shares that add
 * up to 1. A second compares chosen rows with written-out values, mostly at the borders between
 * groups, where a changed group length or order shows first. The last covers the conversion from
 * level to curve index.
 */
#include "predictor/engine/chart_layouts.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace palomir {
namespace {

struct Named {
    const char* name;
    // A function pointer rather than a reference to the table, so the layout is built when the
    // test calls it and a second call can be compared with the first.
    const ChartLayout& (*layout)();
    // Expected columns per row: index and level plus four shares, or plus three for the high-gamut
    // page.
    std::size_t width;
};

const Named layouts[] = {
    {"dualQuad2LUT", &ChartLayouts::dualQuad2LUT, 6},
    {"dualQuad3LUT", &ChartLayouts::dualQuad3LUT, 6},
    {"page1LUT", &ChartLayouts::page1LUT, 6},
    {"page1LUTV3", &ChartLayouts::page1LUTV3, 6},
    {"highGamutPage2LUT", &ChartLayouts::highGamutPage2LUT, 5},
    {"lowGamutPage2LUT", &ChartLayouts::lowGamutPage2LUT, 6},
    {"lowGamutPage2LUTV2", &ChartLayouts::lowGamutPage2LUTV2, 6},
    {"lowGamutPage2LUTV3", &ChartLayouts::lowGamutPage2LUTV3, 6},
};

TEST(ChartLayouts, EveryLayoutHas256NumberedRowsOfWholeMixes) {
    for (const auto& named : layouts) {
        const auto& layout = named.layout();
        // ASSERT rather than EXPECT, since checking the rows of a table with the wrong length
        // would only bury the cause in follow-up failures.
        ASSERT_EQ(layout.size(), 256u) << named.name;
        for (std::size_t i = 0; i < layout.size(); ++i) {
            const auto& row = layout[i];
            ASSERT_EQ(row.size(), named.width) << named.name << " row " << i;
            EXPECT_EQ(row[0], static_cast<double>(i)) << named.name;
            EXPECT_GE(row[1], 0);
            EXPECT_LE(row[1], 100);
            double sum = 0;
            for (std::size_t k = 2; k < row.size(); ++k) {
                EXPECT_GE(row[k], 0) << named.name << " row " << i;
                sum += row[k];
            }
            // Shares such as 0.7, 0.2 and 0.1 have no exact binary form, so their sum may miss 1
            // by a rounding error.
            EXPECT_NEAR(sum, 1, 1e-12) << named.name << " row " << i;
        }
        // Compares addresses, not contents: a table rebuilt on each call would be equal but would
        // fail here.
        EXPECT_EQ(&layout, &named.layout()) << "built once and shared";
    }
}

TEST(ChartLayouts, SpotRows) {
    struct Spot {
        const ChartLayout& (*layout)();
        std::size_t row;
        ChartLayoutRow expected;
    };
    // Rows 84 and 85 of dualQuad3LUT, for example, are the last row with no K and the first with a
    // quarter of K. Row 255 of highGamutPage2LUT shows where that layout is cut off.
    const Spot spots[] = {
        {&ChartLayouts::dualQuad2LUT, 29, {29, 100.0 / 27, 0.875, 0.125, 0, 0}},
        {&ChartLayouts::dualQuad2LUT, 251, {251, 100, 0, 1, 0, 0}},
        {&ChartLayouts::dualQuad2LUT, 252, {252, 0, 1, 0, 0, 0}},
        {&ChartLayouts::dualQuad2LUT, 255, {255, 0, 1, 0, 0, 0}},
        {&ChartLayouts::dualQuad3LUT, 84, {84, 100, 0, 1, 0, 0}},
        {&ChartLayouts::dualQuad3LUT, 85, {85, 0, 0.25, 0, 0.75, 0}},
        {&ChartLayouts::dualQuad3LUT, 254, {254, 100, 1, 0, 0, 0}},
        {&ChartLayouts::page1LUT, 84, {84, 7, 0, 0.75, 0.25, 0}},
        {&ChartLayouts::page1LUT, 240, {240, 25, 0.5, 0.5, 0, 0}},
        {&ChartLayouts::page1LUT, 255, {255, 100, 0.25, 0.25, 0.25, 0.25}},
        {&ChartLayouts::highGamutPage2LUT, 255, {255, 5, 0.65, 0, 0.35}},
        {&ChartLayouts::highGamutPage2LUT, 251, {251, 5, 0.85, 0, 0.15}},
        {&ChartLayouts::page1LUTV3, 0, {0, 0, 1, 0, 0, 0}},
        {&ChartLayouts::page1LUTV3, 9, {9, 6.25, 0, 1, 0, 0}},
        {&ChartLayouts::page1LUTV3, 252, {252, 25, 0.25, 0.25, 0.25, 0.25}},
        {&ChartLayouts::page1LUTV3, 253, {253, 37.5, 0.25, 0.25, 0.25, 0.25}},
        {&ChartLayouts::page1LUTV3, 254, {254, 62.5, 0.25, 0.25, 0.25, 0.25}},
        {&ChartLayouts::page1LUTV3, 255, {255, 87.5, 0.25, 0.25, 0.25, 0.25}},
        {&ChartLayouts::page1LUTV3, 251, {251, 100, 0.375, 0.5, 0.125, 0}},
        {&ChartLayouts::lowGamutPage2LUTV3, 144, {144, 100, 0.125, 0.625, 0.25, 0}},
        {&ChartLayouts::lowGamutPage2LUTV3, 249, {249, 100, 0.5, 0.25, 0.125, 0.125}},
        {&ChartLayouts::lowGamutPage2LUTV3, 255, {255, 87.5, 0.25, 0.25, 0.25, 0.25}},
        {&ChartLayouts::lowGamutPage2LUT, 252, {252, 90, 0.4, 0.2, 0.4, 0}},
        {&ChartLayouts::lowGamutPage2LUTV2, 180, {180, 90, 0.6, 0.2, 0.2, 0}},
        {&ChartLayouts::lowGamutPage2LUTV2, 181, {181, 10, 0.7, 0, 0.2, 0.1}},
    };
    for (const auto& spot : spots) {
        const auto& row = spot.layout()[spot.row];
        // The widths must agree before the loop below indexes both rows with the same k.
        ASSERT_EQ(row.size(), spot.expected.size());
        for (std::size_t k = 0; k < row.size(); ++k) EXPECT_NEAR(row[k], spot.expected[k], 1e-12) << "row " << spot.row;
    }
    for (const auto* layout : {&ChartLayouts::lowGamutPage2LUT(), &ChartLayouts::lowGamutPage2LUTV2()}) {
        // These two layouts stop at level 90 and hold level 0 once, in row 0. A level list that
        // gained either end would be caught here.
        EXPECT_TRUE(std::none_of(layout->begin(), layout->end(), [](const ChartLayoutRow& r) { return r[1] == 100; }));
        EXPECT_EQ((*layout)[0][1], 0);
        EXPECT_EQ(std::count_if(layout->begin(), layout->end(), [](const ChartLayoutRow& r) { return r[1] == 0; }), 1);
    }
}

TEST(ChartLayouts, LayoutInputIndexRoundsHalvesAwayFromZero) {
    struct Case {
        double level;
        int index;
    };
    // 50 gives 127.5 and goes up to 128, while 62.5 gives 159.375 and goes down to 159. The last
    // two cases are held to the ends of the range.
    const Case cases[] = {{6.25, 16}, {12.5, 32}, {50, 128}, {62.5, 159}, {87.5, 223},
                          {100, 255}, {0, 0},     {-5, 0},   {150, 255}};
    for (const auto& c : cases) EXPECT_EQ(layoutInputIndex(c.level), c.index) << c.level;
}

}  // namespace
}  // namespace palomir
