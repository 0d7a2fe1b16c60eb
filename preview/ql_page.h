#pragma once

#include <string>
#include <variant>
#include <vector>

#include "preview/ql_document.h"
#include "preview/ql_views.h"

namespace palomir {

// What the preview page shows, top to bottom, as plain data. It keeps its own copies; the
// document can go once the page is built.
struct QLPageView {
    struct Header {
        std::string title;
        std::string subtitle;
    };
    struct SectionLabel {  // shown upper-cased
        std::string text;
    };
    struct Label {  // 12 px, secondary colour
        std::string text;
    };
    struct Ramp {
        std::vector<QLLab> labs;
        double height = 18;
        bool indented = false;
    };
    using AboveItem = std::variant<SectionLabel, Label, Ramp>;
    struct GraphRow {  // views above a 4:3 graph, all as wide as the graph
        std::vector<AboveItem> above;
        QLCurveGraphView graph;
    };
    struct Scatter {
        std::vector<QLLab> labs;
    };
    struct ScrollList {
        std::vector<QLDocument::PlmV1::Component> components;
    };
    struct Filler {};

    using Item = std::variant<Header, SectionLabel, Label, Ramp, GraphRow, Scatter, ScrollList, Filler>;
    std::vector<Item> items;
};

inline constexpr double graphAspectRatio = 4.0 / 3.0;

QLPageView makePageView(const QLDocument& document);

// A correction curve on the 0...100 scale: fractions of 1 times 100, 16-bit values over
// 655.35, percent as it is.
std::vector<double> correctionPercent(const std::vector<double>& values);

}  // namespace palomir
