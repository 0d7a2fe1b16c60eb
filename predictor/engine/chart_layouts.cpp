/*
 * Builds the chart layouts as tables of numbered rows. Each make function appends groups of rows,
 * one group per ink mix and one row per level, and the position at which a row is appended becomes
 * its patch number. The order of the groups, mixes and levels is therefore part of the result, and
 * the group sizes are chosen to fill 256 rows. The public accessors run their make function on the
 * first call and hand out the same table afterwards. The last function turns a level into a curve
 * index and does not depend on the tables.
 */
#include "predictor/engine/chart_layouts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

namespace palomir {

namespace {

using Mix = std::array<double, 4>;

// Collects rows and numbers them by arrival, so inserting or moving a call renumbers all rows
// after it.
class LayoutBuilder {
public:
    // Appends one row per level in the order given, all with the same mix.
    void group(const Mix& mix, std::initializer_list<double> levels) {
        for (double level : levels) row(level, mix);
    }
    void group(const Mix& mix, const std::vector<double>& levels) {
        for (double level : levels) row(level, mix);
    }
    void row(double level, const Mix& mix) {
        // The size before the append is the new row's index, so numbering starts at 0 and has no
        // gaps.
        rows.push_back({static_cast<double>(rows.size()), level, mix[0], mix[1], mix[2], mix[3]});
    }
    // Rows of three components have five columns instead of six but are numbered in the same way.
    void colourRow(double level, double c, double m, double y) {
        rows.push_back({static_cast<double>(rows.size()), level, c, m, y});
    }
    ChartLayout rows;
};

// The 21 levels 0, 5, 10 and so on up to 100, both ends included.
std::vector<double> ramp21() {
    std::vector<double> levels;
    for (int s = 0; s <= 20; ++s) levels.push_back(s * 5.0);
    return levels;
}

// L7 has no level in common with L8, so mixes printed with either list sample different points of
// the scale. L10to90 leaves out both ends, and V7 is V9 without 6.25 and 87.5. The length of a
// list counts towards the 256 rows of each layout that uses it.
const std::vector<double> L8 = {7, 15, 30, 45, 60, 75, 90, 100};
const std::vector<double> L7 = {10, 25, 40, 55, 70, 85, 95};
const std::vector<double> L10to90 = {10, 20, 30, 40, 50, 60, 70, 80, 90};
const std::vector<double> V9 = {6.25, 12.5, 25, 37.5, 50, 62.5, 75, 87.5, 100};
const std::vector<double> V7 = {12.5, 25, 37.5, 50, 62.5, 75, 100};

// A two-way mix of components p and q.
Mix pair(int p, double wp, int q, double wq) {
    Mix mix{0, 0, 0, 0};
    // The indices run from 0 to 3 and must differ: with p equal to q the second write would
    // replace the first, and the shares would no longer add up to 1.
    mix[p] = wp;
    mix[q] = wq;
    return mix;
}

// Nine steps from pure K to pure KC, each with 28 levels from 0 to 100, give 252 rows. Row 29 is j
// = 1, k = 1: level 100/27, K 0.875, KC 0.125.
ChartLayout makeDualQuad2() {
    ChartLayout rows;
    for (int j = 0; j <= 8; ++j)
        for (int k = 0; k <= 27; ++k)
            rows.push_back({static_cast<double>(28 * j + k), k / 27.0 * 100, 1 - j * 0.125, j * 0.125, 0, 0});
    // Four rows of pure K at level 0 fill the table up to 256.
    for (int i = 252; i <= 255; ++i) rows.push_back({static_cast<double>(i), 0, 1, 0, 0, 0});
    return rows;
}

// Walks all mixes of K, KC and KM in quarter steps. The bound 4 − i keeps the KM share from going
// below 0 and leaves 15 mixes, which at 17 levels each make 255 rows. Row 85 is the first with i =
// 1: K 0.25, KC 0, KM 0.75.
ChartLayout makeDualQuad3() {
    ChartLayout rows;
    int n = 0;
    for (int i = 0; i <= 4; ++i)
        for (int j = 0; j <= 4 - i; ++j)
            for (int k = 0; k <= 16; ++k)
                rows.push_back({static_cast<double>(n++), k * 6.25, i * 0.25, j * 0.25, 1 - i * 0.25 - j * 0.25, 0});
    // One row of pure K at level 0 brings the count to 256.
    rows.push_back({255, 0, 1, 0, 0, 0});
    return rows;
}

ChartLayout makePage1() {
    LayoutBuilder b;
    // Rows 0 to 83: each component alone on the 21-step ramp.
    for (int c = 0; c < 4; ++c) {
        Mix single{0, 0, 0, 0};
        single[c] = 1;
        b.group(single, ramp21());
    }
    const std::array<std::array<int, 2>, 3> pairs = {{{1, 2}, {2, 3}, {1, 3}}};
    // Rows 84 to 155: three pairs, three ratios and eight levels make 72 rows.
    for (const auto& p : pairs)
        for (const auto& w : std::vector<std::array<double, 2>>{{0.75, 0.25}, {0.5, 0.5}, {0.25, 0.75}})
            b.group(pair(p[0], w[0], p[1], w[1]), L8);
    // Rows 156 to 239: three pairs, four ratios and seven levels make 84 rows.
    for (const auto& p : pairs)
        for (const auto& w : std::vector<std::array<double, 2>>{{0.9, 0.1}, {0.6, 0.4}, {0.4, 0.6}, {0.1, 0.9}})
            b.group(pair(p[0], w[0], p[1], w[1]), L7);
    const std::vector<double> four = {25, 50, 75, 100};
    // The last 16 rows bring K in: half K with each toner set in turn, then all four in equal
    // parts.
    b.group(pair(0, 0.5, 1, 0.5), four);
    b.group(pair(0, 0.5, 2, 0.5), four);
    b.group(pair(0, 0.5, 3, 0.5), four);
    b.group({0.25, 0.25, 0.25, 0.25}, four);
    return b.rows;
}

// Follows the scheme of makePage1 with three components, but the groups together hold 267 rows: 63
// + 72 + 84 + 48. The size check in colourGroup drops the last 11.
ChartLayout makeHighGamutPage2() {
    LayoutBuilder b;
    auto colourGroup = [&](const std::array<double, 3>& mix, const std::vector<double>& levels) {
        for (double level : levels)
            if (b.rows.size() < 256) b.colourRow(level, mix[0], mix[1], mix[2]);
    };
    for (int c = 0; c < 3; ++c) {
        std::array<double, 3> single{0, 0, 0};
        single[c] = 1;
        colourGroup(single, ramp21());
    }
    const std::array<std::array<int, 2>, 3> pairs = {{{0, 1}, {1, 2}, {0, 2}}};
    auto pairMix = [](const std::array<int, 2>& p, double wp, double wq) {
        std::array<double, 3> mix{0, 0, 0};
        mix[p[0]] = wp;
        mix[p[1]] = wq;
        return mix;
    };
    for (const auto& p : pairs)
        for (const auto& w : std::vector<std::array<double, 2>>{{0.75, 0.25}, {0.5, 0.5}, {0.25, 0.75}})
            colourGroup(pairMix(p, w[0], w[1]), L8);
    for (const auto& p : pairs)
        for (const auto& w : std::vector<std::array<double, 2>>{{0.9, 0.1}, {0.6, 0.4}, {0.4, 0.6}, {0.1, 0.9}})
            colourGroup(pairMix(p, w[0], w[1]), L7);
    // Starts at row 219 and has room for 37 of its 48 rows. The last one kept is row 255, level 5
    // of the 0.65 to 0.35 mix of components 0 and 2.
    for (const auto& p : pairs)
        for (const auto& w : std::vector<std::array<double, 2>>{{0.85, 0.15}, {0.65, 0.35}, {0.35, 0.65}, {0.15, 0.85}})
            colourGroup(pairMix(p, w[0], w[1]), {5, 20, 50, 80});
    return b.rows;
}

ChartLayout makeLowGamutPage2() {
    LayoutBuilder b;
    // Level 0 appears in this group alone, because the other groups start at 10 or above.
    b.group(pair(0, 0.9, 1, 0.1), {0, 10, 20, 30, 40, 50, 60, 70, 80, 90});
    const std::vector<std::array<double, 2>> eight = {{0.9, 0.1}, {0.8, 0.2}, {0.7, 0.3}, {0.6, 0.4},
                                                      {0.5, 0.5}, {0.4, 0.6}, {0.3, 0.7}, {0.2, 0.8}};
    // Starts at 1 because the group above has already placed the 0.9 to 0.1 mix.
    for (std::size_t i = 1; i < eight.size(); ++i) b.group(pair(0, eight[i][0], 1, eight[i][1]), L10to90);
    for (const auto& w : eight) b.group(pair(0, w[0], 2, w[1]), L10to90);
    for (const auto& w : std::vector<std::array<double, 2>>{{0.7, 0.3}, {0.5, 0.5}, {0.3, 0.7}})
        b.group(pair(0, w[0], 3, w[1]), L10to90);
    // Computed rather than typed as a decimal, so that three of them add up to 1 within rounding.
    const double third = 1.0 / 3.0;
    const std::vector<std::array<double, 3>> triples = {{0.5, 0.4, 0.1},   {0.5, 0.1, 0.4},   {third, third, third},
                                                        {0.6, 0.25, 0.15}, {0.6, 0.15, 0.25}, {0.25, 0.5, 0.25},
                                                        {0.25, 0.25, 0.5}, {0.4, 0.4, 0.2},   {0.4, 0.2, 0.4}};
    for (const auto& t : triples) b.group({t[0], t[1], t[2], 0}, L10to90);
    // Rows 253 to 255, after 10 + 63 + 72 + 27 + 81 rows.
    b.group({0.25, 0.25, 0.25, 0.25}, {20, 50, 80});
    return b.rows;
}

ChartLayout makeLowGamutPage2V2() {
    LayoutBuilder b;
    b.group(pair(0, 0.875, 1, 0.125), {0, 10, 20, 30, 40, 50, 60, 70, 80, 90});
    const std::vector<std::array<double, 2>> four = {{0.875, 0.125}, {0.75, 0.25}, {0.625, 0.375}, {0.375, 0.625}};
    // Skips the first ratio, which the opening group holds together with the single level 0 row.
    // The KM and KY loops below use all four ratios.
    for (std::size_t i = 1; i < four.size(); ++i) b.group(pair(0, four[i][0], 1, four[i][1]), L10to90);
    for (const auto& w : four) b.group(pair(0, w[0], 2, w[1]), L10to90);
    for (const auto& w : four) b.group(pair(0, w[0], 3, w[1]), L10to90);
    const std::vector<std::array<double, 3>> triples = {{0.7, 0.2, 0.1},      {0.7, 0.1, 0.2}, {0.6, 0.25, 0.15},
                                                        {0.6, 0.15, 0.25},    {0.5, 0.3, 0.2}, {0.5, 0.2, 0.3},
                                                        {0.75, 0.125, 0.125}, {0.6, 0.2, 0.2}};
    for (const auto& t : triples) b.group({t[0], t[1], t[2], 0}, L10to90);
    // The same triples again with KY in place of KC: the second share goes to KM and the third to
    // KY. The first such row is 181.
    for (const auto& t : triples) b.group({t[0], 0, t[1], t[2]}, L10to90);
    b.group({0.25, 0.25, 0.25, 0.25}, {20, 50, 80});
    return b.rows;
}

// The V3 layouts are fixed data: mixes K, KC, KM, KY, group by group.
ChartLayout makePage1V3() {
    LayoutBuilder b;
    // The only group with level 0. V9 starts at 6.25, so the 27 groups that follow add 9 rows each
    // and end at row 251.
    b.group({1, 0, 0, 0}, {0, 12.5, 25, 37.5, 50, 62.5, 75, 87.5, 100});
    const std::vector<Mix> groups = {
        {0, 1, 0, 0},
        {0, 0, 1, 0},
        {0, 0, 0, 1},
        {0, 0.875, 0.125, 0},
        {0, 0.75, 0.25, 0},
        {0, 0.625, 0.375, 0},
        {0, 0.5, 0.5, 0},
        {0, 0.375, 0.625, 0},
        {0, 0.25, 0.75, 0},
        {0, 0.125, 0.875, 0},
        {0, 0, 0.75, 0.25},
        {0, 0, 0.5, 0.5},
        {0, 0.75, 0, 0.25},
        {0, 0.5, 0, 0.5},
        {0.75, 0.25, 0, 0},
        {0.625, 0.375, 0, 0},
        {0.5, 0.5, 0, 0},
        {0.375, 0.625, 0, 0},
        {0.75, 0, 0.25, 0},
        {0.625, 0, 0.375, 0},
        {0.5, 0, 0.5, 0},
        {0.75, 0, 0, 0.25},
        {0, 0.75, 0.125, 0.125},
        {0, 0.5, 0.25, 0.25},
        {0, 0.25, 0.625, 0.125},
        {0.5, 0.375, 0.125, 0},
        {0.375, 0.5, 0.125, 0},
    };
    for (const auto& mix : groups) b.group(mix, V9);
    b.group({0.25, 0.25, 0.25, 0.25}, {25, 37.5, 62.5, 87.5});
    return b.rows;
}

ChartLayout makeLowGamutPage2V3() {
    LayoutBuilder b;
    // V9 with a level 0 in front, which gives this group 10 rows.
    b.group({0.75, 0.25, 0, 0}, {0, 6.25, 12.5, 25, 37.5, 50, 62.5, 75, 87.5, 100});
    const std::vector<Mix> v9Groups = {
        {0.625, 0.375, 0, 0},    {0.375, 0.625, 0, 0},    {0.75, 0, 0.25, 0},      {0.625, 0, 0.375, 0},
        {0.375, 0, 0.625, 0},    {0.75, 0, 0, 0.25},      {0.625, 0, 0, 0.375},    {0.375, 0.375, 0.25, 0},
        {0.25, 0.375, 0.375, 0}, {0.375, 0.25, 0.375, 0}, {0.375, 0.5, 0.125, 0},  {0.25, 0.625, 0.125, 0},
        {0.25, 0.5, 0.25, 0},    {0.125, 0.75, 0.125, 0}, {0.125, 0.625, 0.25, 0},
    };
    for (const auto& mix : v9Groups) b.group(mix, V9);
    const std::vector<Mix> v7Groups = {
        {0.75, 0.125, 0.125, 0}, {0.625, 0.25, 0.125, 0},      {0.5, 0.375, 0.125, 0},    {0.625, 0.125, 0.25, 0},
        {0.5, 0.25, 0.25, 0},    {0.5, 0.125, 0.375, 0},       {0.75, 0.125, 0, 0.125},   {0.625, 0.25, 0, 0.125},
        {0.5, 0.375, 0, 0.125},  {0.75, 0, 0.125, 0.125},      {0.625, 0, 0.25, 0.125},   {0.625, 0, 0.125, 0.25},
        {0.5, 0, 0.25, 0.25},    {0.625, 0.125, 0.125, 0.125}, {0.5, 0.25, 0.125, 0.125},
    };
    // Rows 145 to 249: 15 mixes with the seven levels of V7. Moving a mix between the two lists
    // would change the row count by two.
    for (const auto& mix : v7Groups) b.group(mix, V7);
    b.group({0.25, 0.25, 0.25, 0.25}, {12.5, 25, 37.5, 62.5, 75, 87.5});
    return b.rows;
}

}  // namespace

// A local static is initialised once, even when several threads make the first call together, and
// the returned reference stays valid until the program's static objects are destroyed. The other
// accessors work in the same way.
const ChartLayout& ChartLayouts::dualQuad2LUT() {
    static const ChartLayout layout = makeDualQuad2();
    return layout;
}
const ChartLayout& ChartLayouts::dualQuad3LUT() {
    static const ChartLayout layout = makeDualQuad3();
    return layout;
}
const ChartLayout& ChartLayouts::page1LUT() {
    static const ChartLayout layout = makePage1();
    return layout;
}
const ChartLayout& ChartLayouts::page1LUTV3() {
    static const ChartLayout layout = makePage1V3();
    return layout;
}
const ChartLayout& ChartLayouts::highGamutPage2LUT() {
    static const ChartLayout layout = makeHighGamutPage2();
    return layout;
}
const ChartLayout& ChartLayouts::lowGamutPage2LUT() {
    static const ChartLayout layout = makeLowGamutPage2();
    return layout;
}
const ChartLayout& ChartLayouts::lowGamutPage2LUTV2() {
    static const ChartLayout layout = makeLowGamutPage2V2();
    return layout;
}
const ChartLayout& ChartLayouts::lowGamutPage2LUTV3() {
    static const ChartLayout layout = makeLowGamutPage2V3();
    return layout;
}

int layoutInputIndex(double level) {
    const double index = std::round(level / 100 * 255);
    // Written as a negated comparison so that NaN, which fails every ordering test, also gives 0.
    if (!(index >= 0)) return 0;
    // The cap is applied before the cast, because converting a double too large for int is
    // undefined.
    return static_cast<int>(std::min(index, 255.0));
}

}  // namespace palomir
