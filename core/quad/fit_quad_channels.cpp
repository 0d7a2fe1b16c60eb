/*
 * Decides which inks a set of curves belongs to and puts the curves in that order. Markers are
 * reduced to plain ink names, matched without regard to order against the known ink sets, and then
 * checked against the printer's own list when a usable one is given. Curves without ink may be
 * left out and absent inks become zero curves, but a channel with ink that has no place raises a
 * QuadCurveProblem. quadHeaderLine runs the same fit to decide whether a header can be written for
 * the markers as they stand.
 */
#include "core/quad/fit_quad_channels.h"

#include <algorithm>
#include <map>

#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_data_file.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

const std::vector<std::string> kEightInkBase = {"K", "C", "M", "Y", "LC", "LM", "LK", "LLK"};
const std::vector<std::string> kOrangeGreen = {"OR", "GR"};

// Expects trimmed text. No space is needed before the word, so "LKcurve" gives "LK", and "Curve"
// alone gives an empty name that callers must handle.
std::string_view withoutTrailingCurve(std::string_view text) {
    if (endsWithIgnoringAsciiCase(text, "curve")) {
        text.remove_suffix(5);
        text = trimWhiteSpaceAndNewlines(text);
    }
    return text;
}

// A list that fails this is ignored, not reported: fitQuadChannels then goes by the known sets
// alone. "K,,M,Y" fails because of its empty second name.
bool isValidPrinterList(const std::vector<std::string>& inks) {
    if (inks.size() < 4 || inks.size() > 10) return false;
    return std::none_of(inks.begin(), inks.end(),
                        [](const std::string& ink) { return ink.empty() || containsWhiteSpaceOrNewline(ink); });
}

std::vector<std::string> displayNames(const std::vector<std::string>& markers) {
    std::vector<std::string> names;
    names.reserve(markers.size());
    for (const auto& m : markers) names.push_back(quadInkName(m));
    return names;
}

}  // namespace

// The name used for matching: "# lk Curve" gives "LK". All '#' characters go, wherever they stand,
// and a name with white space inside gives nullopt.
std::optional<std::string> quadChannelName(std::string_view marker) {
    std::string stripped;
    stripped.reserve(marker.size());
    for (char c : marker)
        if (c != '#') stripped += c;
    std::string_view name = withoutTrailingCurve(trimWhiteSpaceAndNewlines(stripped));
    if (name.empty() || containsWhiteSpaceOrNewline(name)) return std::nullopt;
    return upperCased(name);
}

// The name for messages: unlike quadChannelName it keeps the case, and it falls back to the whole
// marker when nothing is left, so the user has something to recognise.
std::string quadInkName(const std::string& marker) {
    std::string_view name = withoutTrailingCurve(trimWhiteSpaceAndNewlines(marker, "#"));
    if (name.empty()) return marker;
    return std::string(name);
}

std::vector<std::string> quadChannelMarkers(const std::vector<std::string>& inks) {
    std::vector<std::string> markers;
    markers.reserve(inks.size());
    for (const auto& ink : inks) markers.push_back("# " + ink + " Curve");
    return markers;
}

std::optional<std::vector<std::string>> quadHeaderInks(std::string_view line) {
    constexpr std::string_view prefix = "## QuadToneRIP";
    if (line.substr(0, prefix.size()) != prefix) return std::nullopt;
    line.remove_prefix(prefix.size());
    line = trimAsciiStart(line, kAsciiBlanks);
    // The list ends at the first white space, so text after it is ignored. Empty names between
    // commas are kept: "K,,M" gives three entries.
    std::string_view list = line.substr(0, findWhiteSpaceOrNewline(line));
    if (list.empty()) return std::nullopt;
    std::vector<std::string> inks;
    size_t start = 0;
    while (true) {
        size_t comma = list.find(',', start);
        inks.emplace_back(list.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return inks;
}

FittedQuadChannels fitQuadChannels(const std::vector<std::string>& markers,
                                   const std::vector<std::vector<double>>& curves,
                                   const std::optional<std::vector<std::string>>& printerInks) {
    if (markers.empty()) throw QuadCurveProblem::noInkChannels();
    if (curves.size() < markers.size())
        throw QuadCurveProblem::missingChannels(static_cast<int>(markers.size()), static_cast<int>(curves.size()));
    // Curves beyond the markers have no name to go by. Blank ones are ignored, but a single inked
    // one stops the fit, as its ink would be lost.
    int inkedExtras = 0;
    for (size_t i = markers.size(); i < curves.size(); ++i)
        if (curveHasInk(curves[i])) ++inkedExtras;
    if (inkedExtras > 0)
        throw QuadCurveProblem::extraInkedChannels(static_cast<int>(curves.size()), static_cast<int>(markers.size()),
                                                   inkedExtras);

    std::vector<std::string> names;
    std::map<std::string, size_t> curveOf;
    for (size_t i = 0; i < markers.size(); ++i) {
        auto name = quadChannelName(markers[i]);
        // One unreadable or repeated name makes the whole naming ambiguous, so both collections
        // are emptied. Every later match then fails and the call ends in unknownInks.
        if (!name || curveOf.count(*name)) {
            names.clear();
            curveOf.clear();
            break;
        }
        curveOf.emplace(*name, i);
        names.push_back(std::move(*name));
    }
    auto inkHasInk = [&](const std::string& ink) {
        auto it = curveOf.find(ink);
        return it != curveOf.end() && curveHasInk(curves[it->second]);
    };
    auto curvesFor = [&](const std::vector<std::string>& inks) {
        std::vector<std::vector<double>> out;
        out.reserve(inks.size());
        for (const auto& ink : inks) {
            auto it = curveOf.find(ink);
            // An ink of the target set that the file does not name gets 256 zeros, so the result
            // has one curve for each ink.
            out.push_back(it != curveOf.end() ? curves[it->second] : std::vector<double>(256, 0.0));
        }
        return out;
    };

    std::optional<std::vector<std::string>> fitted;
    if (!names.empty()) {
        for (const auto& set : knownQuadInkSets()) {
            // The names are unique, so equal size plus each ink of the set being found means the
            // two are the same set, in whatever order the markers come.
            if (set.inks.size() != names.size()) continue;
            bool same = std::all_of(set.inks.begin(), set.inks.end(),
                                    [&](const std::string& ink) { return curveOf.count(ink) > 0; });
            if (!same) continue;
            bool startsWithBase = set.inks.size() >= kEightInkBase.size() &&
                                  std::equal(kEightInkBase.begin(), kEightInkBase.end(), set.inks.begin());
            // The offset of 8 is valid because startsWithBase has already established at least
            // eight inks.
            bool extrasInked = startsWithBase && std::any_of(set.inks.begin() + 8, set.inks.end(), inkHasInk);
            // A set that begins with the eight base inks shrinks to them when its further channels
            // are blank; with ink in one of those, the whole set stays.
            fitted = startsWithBase && !extrasInked ? kEightInkBase : set.inks;
            break;
        }
    }

    if (printerInks && isValidPrinterList(*printerInks) && !names.empty()) {
        const auto& printer = *printerInks;
        if (fitted) {
            auto withOrangeGreen = *fitted;
            withOrangeGreen.insert(withOrangeGreen.end(), kOrangeGreen.begin(), kOrangeGreen.end());
            // A printer list equal to the fit, or to the fit plus OR and GR, keeps the fit, so no
            // blank orange and green channels are added.
            if (printer == *fitted || printer == withOrangeGreen) return {*fitted, curvesFor(*fitted)};
        }
        std::vector<std::string> stray;
        // A name missing from the printer's list matters only if its curve has ink: with a printer
        // of K, C, M, Y, a blank LC is dropped and an inked LC is refused.
        for (const auto& name : names)
            if (std::find(printer.begin(), printer.end(), name) == printer.end() && inkHasInk(name))
                stray.push_back(name);
        if (!stray.empty()) throw QuadCurveProblem::inksNotOnPrinter(std::move(stray), printer);
        return {printer, curvesFor(printer)};
    }
    if (fitted) return {*fitted, curvesFor(*fitted)};
    throw QuadCurveProblem::unknownInks(displayNames(markers));
}

std::optional<std::string> quadHeaderLine(const std::vector<std::string>& markers,
                                          const std::vector<std::vector<double>>& curves) {
    FittedQuadChannels fit;
    try {
        fit = fitQuadChannels(markers, curves, std::nullopt);
    } catch (const QuadCurveProblem&) {
        return std::nullopt;
    }
    // Keeps the loop below from indexing past the markers.
    if (markers.size() < fit.inks.size()) return std::nullopt;
    for (size_t i = 0; i < fit.inks.size(); ++i)
        if (quadChannelName(markers[i]).value_or(std::string()) != fit.inks[i]) return std::nullopt;
    return "## QuadToneRIP " + joinedText(fit.inks, ",");
}

}  // namespace palomir
