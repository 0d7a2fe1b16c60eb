/*
 * Works out where everything on a preview page goes, as rectangles and elided strings, without
 * painting. layoutPage first adds up the fixed heights and the gaps, gives what is left to the
 * flexible items, and then walks down the page while a Builder appends texts, ramps and graphs to
 * the layout. A graph row fits its graph first and gives the views above it the same width. A
 * scroll list clamps the requested offset and keeps just the rows that meet its viewport.
 */
#include "preview/ui/ql_page_layout.h"

#include <algorithm>
#include <cmath>

#include <QtGui/QFontMetricsF>

#include "preview/ql_text.h"
#include "preview/ui/ql_style.h"
#include "preview/ui/ql_view_painters.h"

namespace palomir {

namespace {

using Page = QLPageView;
constexpr double spacing = 8;

// Rounded up to whole pixels, so a line is not placed in less height than its font asks for.
double lineHeight(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

// These items take the height left over by the others. An item type that belongs here must also
// get 0 from heightOf, or its height would be counted twice.
bool isFlexible(const Page::Item& item) {
    return std::holds_alternative<Page::GraphRow>(item) || std::holds_alternative<Page::Scatter>(item) ||
           std::holds_alternative<Page::ScrollList>(item) || std::holds_alternative<Page::Filler>(item);
}

// The natural height of a view; flexible types fall through to 0 and so add nothing but their gap
// to the page's fixed total. The 2 in the header is the gap between title and subtitle, which
// place() has to repeat.
template <typename T>
double heightOf(const T& v) {
    if constexpr (std::is_same_v<T, Page::Header>)
        return lineHeight(QLStyle::titleFont()) + 2 + lineHeight(QLStyle::subtitleFont());
    else if constexpr (std::is_same_v<T, Page::SectionLabel>)
        return lineHeight(QLStyle::sectionFont());
    else if constexpr (std::is_same_v<T, Page::Label>)
        return lineHeight(QLStyle::subtitleFont());
    else if constexpr (std::is_same_v<T, Page::Ramp>)
        return v.height;
    else
        return 0;
}

template <typename Variant>
double fixedHeight(const Variant& item) {
    return std::visit([](const auto& v) { return heightOf(v); }, item);
}

// Elides against the rect's own width, so the stored string already fits and the painter needs no
// further cutting.
QLPageLayout::Text text(const QRectF& rect, const std::string& content, const QFont& font, const QColor& color) {
    return {rect, elidedLine(content, font, rect.width()), font, color};
}

// Appends to a layout owned by the caller, which must outlive the builder.
struct Builder {
    QLPageLayout& layout;

    // Places a view that is not flexible; returns its rect.
    template <typename T>
    void place(const T& item, const QRectF& rect) {
        if constexpr (std::is_same_v<T, Page::Header>) {
            const double title = lineHeight(QLStyle::titleFont());
            layout.texts.push_back(text(QRectF(rect.x(), rect.y(), rect.width(), title), item.title,
                                        QLStyle::titleFont(), QLStyle::label()));
            layout.texts.push_back(
                text(QRectF(rect.x(), rect.y() + title + 2, rect.width(), lineHeight(QLStyle::subtitleFont())),
                     item.subtitle, QLStyle::subtitleFont(), QLStyle::secondaryLabel()));
        } else if constexpr (std::is_same_v<T, Page::SectionLabel>) {
            layout.texts.push_back(
                text(rect, uppercased(item.text), QLStyle::sectionFont(), QLStyle::secondaryLabel()));
        } else if constexpr (std::is_same_v<T, Page::Label>) {
            layout.texts.push_back(text(rect, item.text, QLStyle::subtitleFont(), QLStyle::secondaryLabel()));
        } else if constexpr (std::is_same_v<T, Page::Ramp>) {
            // The insets of 26 and 10 equal the left and right margins of a graph's plot, so an
            // indented ramp lines up with the curves below it.
            const QRectF r = item.indented ? rect.adjusted(26, 0, -10, 0) : rect;
            // In a rect narrower than 36 px the insets would leave a negative width, so it is cut
            // to 0. The labs are stored as a pointer, so `item` must be a reference into the page
            // and not a temporary.
            layout.ramps.push_back({QRectF(r.x(), r.y(), std::max(0.0, r.width()), r.height()), &item.labs});
        }
    }

    void placeGraphRow(const Page::GraphRow& row, const QRectF& container) {
        double above = 0;
        for (const auto& item : row.above) above += fixedHeight(item) + spacing;
        // The graph is as wide as the row unless the height runs out first. With a 4:3 ratio, a
        // row 724 wide and 400 high with 50 taken above leaves 350, so the graph is 466.7 by 350
        // and starts 128.7 px in.
        const double gw = std::min(container.width(), std::max(0.0, container.height() - above) * graphAspectRatio);
        const double gh = gw / graphAspectRatio;
        const double x = container.x() + (container.width() - gw) / 2;
        double y = container.y();
        for (const auto& item : row.above) {
            std::visit(
                [&](const auto& v) {
                    const double h = heightOf(v);
                    place(v, QRectF(x, y, gw, h));
                    y += h + spacing;
                },
                item);
        }
        const QRectF graph(x, y, gw, gh);
        // Recorded after the views above, when y has moved past them and their gaps.
        layout.graphs.push_back({graph, plotRect(graph), &row.graph});
    }

    // Lays out rows of a label, a 10 px gap and a 30 px ramp, with another 10 px between rows.
    void placeScrollList(const Page::ScrollList& list, const QRectF& viewport, double requestedOffset) {
        QLPageLayout::ScrollList scroll;
        scroll.viewport = viewport;
        const double labelHeight = lineHeight(QLStyle::componentFont());
        const std::size_t n = list.components.size();
        double content = 4;
        // There are 2n stacked views with 2n - 1 gaps between them, plus 2 px of padding at each
        // end. Two rows with 16 px labels take 4 + 2 * 46 + 3 * 10 = 126. The test for n > 0
        // matters because 2n - 1 is unsigned and would wrap for an empty list.
        if (n > 0) content += static_cast<double>(n) * (labelHeight + 30) + 10 * static_cast<double>(2 * n - 1);
        scroll.contentHeight = content;
        scroll.maximumOffset = std::max(0.0, content - viewport.height());
        // maximumOffset is never negative, which std::clamp needs for its upper bound. A list
        // shorter than the viewport always ends up at offset 0.
        scroll.offset = std::clamp(requestedOffset, 0.0, scroll.maximumOffset);
        if (content > viewport.height() && viewport.height() > 0) {
            // The knob covers the same share of the viewport as the viewport does of the content.
            // With 400 of 1600 visible it is 100 high, and at the largest offset, 1200, it starts
            // at 300 and so ends exactly at the bottom.
            const double h = viewport.height() * viewport.height() / content;
            const double top = viewport.top() + scroll.offset / content * viewport.height();
            scroll.indicator = QRectF(viewport.right() - 4, top, 4, h);
        }
        double y = viewport.top() + 2 - scroll.offset;
        for (const auto& component : list.components) {
            const QRectF label(viewport.x(), y, viewport.width(), labelHeight);
            const QRectF ramp(viewport.x(), y + labelHeight + 10, viewport.width(), 30);
            // Rows cut by an edge are kept whole, so the painter has to clip to the viewport.
            if (ramp.bottom() >= viewport.top() && label.top() <= viewport.bottom()) {
                scroll.labels.push_back(text(label, component.name, QLStyle::componentFont(), QLStyle::label()));
                scroll.ramps.push_back({ramp, &component.ramp});
            }
            y = ramp.bottom() + 10;
            // Rows run downwards, so once one starts below the viewport the rest cannot be
            // visible.
            if (y > viewport.bottom()) break;
        }
        layout.scrollList = std::move(scroll);
    }
};

}  // namespace

QString elidedLine(const std::string& content, const QFont& font, double width) {
    // Cut before measuring, so that a huge name from a file does not have to be shaped in full.
    const QString text = QString::fromStdString(std::string(prefixCodePoints(content, maximumLabelCodePoints)));
    return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, width));
}

QLPageLayout layoutPage(const QLPageView& page, QSizeF view, double scrollOffset) {
    QLPageLayout layout;
    layout.pageRect = QRectF(18, 16, std::max(0.0, view.width() - 36), std::max(0.0, view.height() - 32));
    const QRectF& P = layout.pageRect;
    double fixed = 0;
    for (const auto& item : page.items) fixed += fixedHeight(item);
    // One gap fewer than items; the test for an empty page keeps the unsigned size() - 1 from
    // wrapping.
    if (!page.items.empty()) fixed += spacing * static_cast<double>(page.items.size() - 1);
    // For a 540 px view the page rect is 508 high; two items with 60 px of fixed height and one 8
    // px gap leave 440. Each flexible item gets this full remainder, so a page fills the view
    // exactly when it has one of them. If the fixed items alone are too tall, the remainder is 0
    // and they run past the bottom.
    const double flexible = std::max(0.0, P.height() - fixed);

    Builder builder{layout};
    double y = P.top();
    for (const auto& item : page.items) {
        const double h = isFlexible(item) ? flexible : fixedHeight(item);
        const QRectF rect(P.x(), y, P.width(), h);
        // Recorded for fillers too, so the indices match those of page.items.
        layout.itemRects.push_back(rect);
        std::visit(
            [&](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                // Fillers match no branch: they take up height but add nothing to paint.
                if constexpr (std::is_same_v<T, Page::GraphRow>)
                    builder.placeGraphRow(v, rect);
                else if constexpr (std::is_same_v<T, Page::Scatter>)
                    layout.scatter = QLPageLayout::Scatter{rect, &v.labs};
                else if constexpr (std::is_same_v<T, Page::ScrollList>)
                    builder.placeScrollList(v, rect, scrollOffset);
                else if constexpr (!std::is_same_v<T, Page::Filler>)
                    builder.place(v, rect);
            },
            item);
        y += h + spacing;
    }
    return layout;
}

}  // namespace palomir
