/*
 * Turns a decoded document into the ordered list of items that the preview shows. makePageView
 * visits the document's variant, and overload resolution picks the build function for the kind it
 * holds, which appends a Header first and the content after it. What belongs above a graph travels
 * inside that graph's row, so the kinds that may lack a curve gather those items in a list first
 * and decide later where it goes. Correction curves pass through correctionPercent, which picks
 * their scale from the largest value.
 */
#include "preview/ql_page.h"

#include <algorithm>

#include "preview/ql_text.h"

namespace palomir {

namespace {

// Just a count of 1 stays singular, so 0 gives "0 components". The plural is a bare "s", so pass
// nouns that form it that way.
std::string counted(std::size_t count, const std::string& noun) {
    return std::to_string(count) + " " + noun + (count == 1 ? "" : "s");
}

using Page = QLPageView;

// A variant of fewer types does not convert to Item by itself, so each held value is unpacked and
// moved in. The source list is left with moved-from items.
template <typename Item>
void addAll(Page& page, std::vector<Item>& items) {
    for (auto& item : items) std::visit([&](auto& v) { page.items.emplace_back(std::move(v)); }, item);
}

void build(Page& page, const QLDocument::PlmV1& d) {
    page.items.push_back(Page::Header{
        d.name, "PLM Ink Profile (V1)" + std::string(subtitleSeparator) + counted(d.components.size(), "component")});
    page.items.push_back(Page::ScrollList{d.components});
}

void build(Page& page, const QLDocument::PlmV3& d) {
    std::string subtitle =
        "PLM Profile (V3)" + std::string(subtitleSeparator) + counted(d.componentNames.size(), "component");
    // Without names the parentheses are left out, so the subtitle goes straight on to the sample
    // count.
    if (!d.componentNames.empty()) subtitle += "  (" + joined(d.componentNames, ", ") + ")";
    subtitle += std::string(subtitleSeparator) + std::to_string(d.labs.size()) + " color samples";
    page.items.push_back(Page::Header{d.name, subtitle});
    page.items.push_back(Page::Scatter{d.labs});
}

void build(Page& page, const QLDocument::Plmc& d) {
    page.items.push_back(Page::Header{
        d.name, "PLM Ink Component" + std::string(subtitleSeparator) + counted(d.curves.size(), "channel")});
    Page::GraphRow row;
    // The ramp goes in even when d.ramp is empty, so the row has three items above the graph in
    // either case.
    row.above = {Page::SectionLabel{"Color Ramp"}, Page::Ramp{d.ramp, 18, true}, Page::SectionLabel{"Quad Curves"}};
    row.graph.series = makeSeriesList(d.curves, d.channelNames);
    page.items.push_back(std::move(row));
}

void build(Page& page, const QLDocument::Quad& d) {
    page.items.push_back(Page::Header{d.name, "QuadToneRIP Curve" + std::string(subtitleSeparator) +
                                                  counted(d.file.inkNames.size(), "ink") + "  (" +
                                                  joined(d.file.inkNames, ", ") + ")"});
    Page::GraphRow row;
    row.graph.series = makeSeriesList(d.file.curves, d.file.inkNames);
    page.items.push_back(std::move(row));
}

// The control accent colour (#3584E4).
const QLColor accentColor{0x35 / 255.0, 0x84 / 255.0, 0xE4 / 255.0, 1};

void build(Page& page, const QLDocument::Vdn& d) {
    page.items.push_back(Page::Header{
        d.name, d.subtitle.empty() ? "VDN Linearization Process"
                                   : "VDN Linearization Process" + std::string(subtitleSeparator) + d.subtitle});
    std::vector<Page::AboveItem> list;
    list.push_back(Page::SectionLabel{d.softProofLabel});
    if (!d.softProof.empty())
        list.push_back(Page::Ramp{d.softProof, 18, true});
    else
        list.push_back(Page::Label{"No soft-proof data saved in this file."});
    list.push_back(Page::SectionLabel{"Correction Curve"});
    // A graph needs two points here: a curve of one value, such as [5], takes the same path as a
    // missing one.
    if (d.correctionCurve && d.correctionCurve->size() >= 2) {
        Page::GraphRow row;
        row.above = std::move(list);
        row.graph.showLegend = false;
        row.graph.series.push_back({std::nullopt, correctionPercent(*d.correctionCurve), accentColor});
        page.items.push_back(std::move(row));
        // The list has been moved into the row, so the fallback below must not run after this.
        return;
    }
    addAll(page, list);
    page.items.push_back(Page::Label{"No correction curve snapshot saved in this file."});
    page.items.push_back(Page::Filler{});
}

void build(Page& page, const QLDocument::Vcp& d) {
    page.items.push_back(Page::Header{
        d.name, d.subtitle.empty() ? "VarnelChrome Profile"
                                   : "VarnelChrome Profile" + std::string(subtitleSeparator) + d.subtitle});
    std::vector<Page::AboveItem> list;
    if (!d.ramp.empty()) {
        list.push_back(Page::SectionLabel{"Soft Proof"});
        list.push_back(Page::Ramp{d.ramp, 18, true});
    }
    Page::GraphRow row;
    // Ink curves win over a correction curve. Unlike the Vdn page, one correction value is enough
    // for a graph.
    if (!d.curves.empty()) {
        list.push_back(Page::SectionLabel{"Ink Curves"});
        row.graph.series = makeSeriesList(d.curves, d.channelNames);
    } else if (d.correctionCurve && !d.correctionCurve->empty()) {
        list.push_back(Page::SectionLabel{"Correction Curve"});
        std::vector<double> curve = correctionPercent(*d.correctionCurve);
        // makeSeriesList takes curves on the 16-bit scale, so the percent values go back to it
        // first: 0.5 becomes 50, then 32767.5, and shows as 50 again.
        for (double& v : curve) v *= 655.35;
        row.graph.series = makeSeriesList({curve}, {"Correction"});
    } else {
        list.push_back(Page::Label{"No curves saved in this profile."});
        addAll(page, list);
        return;
    }
    row.above = std::move(list);
    page.items.push_back(std::move(row));
}

}  // namespace

std::vector<double> correctionPercent(const std::vector<double>& values) {
    // max_element would return end() here, which must not be dereferenced.
    if (values.empty()) return values;
    const double m = *std::max_element(values.begin(), values.end());
    // Written as a negation so that a NaN maximum leaves the values alone too, as a zero or
    // negative one does.
    if (!(m > 0)) return values;
    std::vector<double> out = values;
    // One scale holds for the whole curve. A maximum up to 1.5 means fractions, with room for
    // overshoot: {0, 0.5, 1} gives {0, 50, 100}. Above 110 it means 16-bit values, where 65535
    // gives 100. Anything between is percent already.
    if (m <= 1.5) {
        for (double& v : out) v *= 100;
    } else if (m > 110) {
        for (double& v : out) v /= 655.35;
    }
    return out;
}

QLPageView makePageView(const QLDocument& document) {
    QLPageView page;
    // A kind added to the document's variant needs its own build overload, or this call does not
    // compile.
    std::visit([&](const auto& d) { build(page, d); }, document.value);
    return page;
}

}  // namespace palomir
