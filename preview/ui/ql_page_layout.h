#pragma once

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include "preview/ql_page.h"
#include "preview/ui/ql_view_painters.h"

namespace palomir {

// Where everything on a preview page goes at one view size. Pointers refer into the page,
// which must outlive the layout.
struct QLPageLayout {
    struct Text {
        QRectF rect;
        QString text;  // elided to the rect's width
        QFont font;
        QColor color;
    };
    struct Ramp {
        QRectF rect;
        const std::vector<QLLab>* labs = nullptr;
    };
    struct Graph {
        QRectF rect;
        QRectF plot;  // P
        const QLCurveGraphView* view = nullptr;
    };
    struct Scatter {
        QRectF rect;
        const std::vector<QLLab>* labs = nullptr;
    };
    struct ScrollList {
        QRectF viewport;
        double contentHeight = 0;
        double offset = 0;  // clamped
        double maximumOffset = 0;
        std::optional<QRectF> indicator;
        std::vector<Text> labels;  // only rows meeting the viewport
        std::vector<Ramp> ramps;
    };

    QRectF pageRect;
    std::vector<QRectF> itemRects;  // one per page item
    std::vector<Text> texts;
    std::vector<Ramp> ramps;
    std::vector<Graph> graphs;
    std::optional<Scatter> scatter;
    std::optional<ScrollList> scrollList;
};

QLPageLayout layoutPage(const QLPageView& page, QSizeF view, double scrollOffset = 0);

// One line of text, cut to a sane length and elided at the tail to `width`.
QString elidedLine(const std::string& text, const QFont& font, double width);

}  // namespace palomir
