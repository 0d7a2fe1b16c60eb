#pragma once

#include <vector>

namespace palomir {

// One patch of a chart page: patch index, level in percent, then the component weights
// (four: K, KC, KM, KY or components 0...3; three in the high-gamut page: Pure C, M, Y).
using ChartLayoutRow = std::vector<double>;
// 256 rows; row i is patch i of every chart printed with the layout. The rows are a
// compatibility contract with printed charts and stored profiles: never change them.
using ChartLayout = std::vector<ChartLayoutRow>;

// The eight layouts of the colour-matching chart, each built once on first use and shared.
struct ChartLayouts {
    static const ChartLayout& dualQuad2LUT();
    static const ChartLayout& dualQuad3LUT();
    static const ChartLayout& page1LUT();
    static const ChartLayout& page1LUTV3();
    static const ChartLayout& highGamutPage2LUT();
    static const ChartLayout& lowGamutPage2LUT();
    static const ChartLayout& lowGamutPage2LUTV2();
    static const ChartLayout& lowGamutPage2LUTV3();
};

// The input index of a 256-entry curve at a layout level: level / 100 × 255 rounded half
// away from zero, held to 0...255 (50 → 128, 62.5 → 159).
int layoutInputIndex(double level);

}  // namespace palomir
