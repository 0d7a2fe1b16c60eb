/*
 * Turns raw curves into plot series, matching each curve with its name and colour by position in
 * the lists.
 */
#include "preview/ql_views.h"

#include "preview/ql_text.h"

namespace palomir {

QLCurveGraphView::Series makeSeries(std::size_t index, const std::vector<double>& curve,
                                    const std::vector<std::string>& names) {
    QLCurveGraphView::Series series;
    // `names` may be shorter than the curve list: a missing name leaves series.name unset, an
    // empty one leaves it empty, and both take a palette colour that wraps round.
    if (index < names.size() && !names[index].empty()) {
        series.color = channelColor(names[index]);
        series.name = uppercased(channelKey(names[index]));
    } else {
        series.color = seriesPalette[index % seriesPalette.size()];
        if (index < names.size()) series.name = std::string();
    }
    series.values.reserve(curve.size());
    // 65535 / 655.35 = 100, the top of the plot.
    for (const double v : curve) series.values.push_back(v / 655.35);
    return series;
}

std::vector<QLCurveGraphView::Series> makeSeriesList(const std::vector<std::vector<double>>& curves,
                                                     const std::vector<std::string>& names) {
    std::vector<QLCurveGraphView::Series> list;
    list.reserve(curves.size());
    for (std::size_t i = 0; i < curves.size(); ++i) list.push_back(makeSeries(i, curves[i], names));
    return list;
}

}  // namespace palomir
