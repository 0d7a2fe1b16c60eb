#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "preview/ql_colour.h"

namespace palomir {

// A rounded strip showing Lab colours as a left-to-right gradient.
struct QLColorRampView {
    std::vector<QLLab> labs;
};

// A small card plotting curves on a 0...100 by 0...100 grid.
struct QLCurveGraphView {
    struct Series {
        std::optional<std::string> name;  // shown in the legend when present and not empty
        std::vector<double> values;       // 0...100, equally spaced across the width
        QLColor color;
    };
    std::vector<Series> series;
    bool showLegend = true;
};

// One series from a curve on the 0...65535 scale.
QLCurveGraphView::Series makeSeries(std::size_t index, const std::vector<double>& curve,
                                    const std::vector<std::string>& names);
std::vector<QLCurveGraphView::Series> makeSeriesList(const std::vector<std::vector<double>>& curves,
                                                     const std::vector<std::string>& names);

}  // namespace palomir
