/*
 * Turns a profile's two to four ink component curves into the quad curves that print measurement
 * charts. make checks the curves and then fills the encoder in a fixed order, with later steps
 * reading what earlier ones stored. Each chart page comes from a layout table whose rows give an
 * input level and one weight per component, and the same kind of row also blends component Lab
 * values into expected patch colours. Saving wraps the curves with a header, ink names and notes,
 * then hands each page to the caller's callbacks. Four-component profiles have two pages, smaller
 * ones a single page.
 */
#include "predictor/engine/hybrid_predictor_encoder_v2.h"

#include <algorithm>
#include <ctime>

#include "core/printers/printer_models.h"
#include "platform/foundation/numbers.h"
#include "predictor/engine/debug_trace.h"
#include "predictor/engine/short_profile_name.h"

namespace palomir {

namespace {

// The number of input levels in a channel. make refuses any other length, so zeroed channels have
// to use it too.
constexpr std::size_t kCurveLength = 256;

const std::vector<std::string>& defaultChartMarkers() {
    static const std::vector<std::string> markers = {"# K", "# C", "# M", "# Y", "# LC", "# LM", "# LK", "# LLK"};
    return markers;
}

// The search resumes after the inserted text, so a replacement is not itself replaced. from must
// not be empty, because an empty string matches at every position and the loop would not end.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::string::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
    return text;
}

}  // namespace

// Returns either a fully prepared encoder or nullopt, with the cause of a refusal written to the
// debug trace.
std::optional<HybridPredictorEncoderV2> HybridPredictorEncoderV2::make(const PLM_Profile& profile,
                                                                       std::string profileName) {
    const auto& components = profile.inkComponents;
    if (components.size() < 2 || components.size() > 4) {
        PLM_DEBUG_TRACE("HybridPredictorEncoderV2 requires 2\u20134 ink components");
        return std::nullopt;
    }
    HybridPredictorEncoderV2 encoder;
    encoder.profile = profile;
    encoder.profileName = std::move(profileName);
    // This is a provisional header when the profile has no printer model code. It may be replaced
    // further down, once the curves have been checked.
    encoder.QTRHeader = qtrHeaderLine(profile.printerModelCode.value_or(8));
    encoder.inkList = profile.inkList.value_or(std::vector<std::string>{});
    for (const auto& component : components) {
        if (!component || !component->curveArray) {
            PLM_DEBUG_TRACE("Component " + (component ? component->name : std::string()) + " missing curve array");
            return std::nullopt;
        }
        // Curves and names are added together, so one index serves both lists. Index 0 is the
        // component that later supplies the gray channels.
        encoder.componentCurves.push_back(*component->curveArray);
        encoder.curveNames.push_back(component->name);
    }
    // Encoding reads index 0...255 of every channel, and of the toners by component 0's
    // channel count: curves of another shape (from a damaged .plm) are refused here.
    const std::size_t channels = encoder.componentCurves.front().size();
    for (std::size_t c = 0; c < encoder.componentCurves.size(); ++c) {
        const auto& curves = encoder.componentCurves[c];
        // More channels than component 0 has are accepted. The extra ones are not read when
        // component 0 sets the channel count.
        if (curves.size() < channels) {
            PLM_DEBUG_TRACE("HybridPredictorEncoderV2: component " + encoder.curveNames[c] +
                            " has fewer channels than " + encoder.curveNames.front());
            return std::nullopt;
        }
        for (const auto& channel : curves)
            if (channel.size() != kCurveLength) {
                PLM_DEBUG_TRACE("HybridPredictorEncoderV2: component " + encoder.curveNames[c] + " has a channel of " +
                                std::to_string(channel.size()) + " values, not 256");
                return std::nullopt;
            }
    }
    // A profile without a model code gets its header from its ink names and curves when one can be
    // found. This has to come before the header pages are made, since they copy QTRHeader.
    if (!profile.printerModelCode) {
        const auto markers = components.size() == 4 ? encoder.chartInkList() : encoder.inkList;
        if (auto header = encodedQuadHeader(markers, encoder.componentCurves)) encoder.QTRHeader = *header;
    }
    if (components.size() == 4) {
        // The order matters here: the pure colours and both header pages need the gray channel
        // list, and page 2 is encoded from the pure colours.
        encoder.detectGrayInkChannels();
        encoder.makePureColorCurves();
        encoder.makePage1HeaderInfo();
        encoder.makePage2HeaderInfo();
        encoder.encodedQuadPage1 = encoder.encodePage1Legacy();
        encoder.encodedQuadPage2 = encoder.encodePage2HighGamut();
    } else {
        // Two and three components fit on one page, so encodedQuadPage2 is not filled.
        encoder.encodedQuadPage1 = encoder.encodeSmallComponentSet();
    }
    return encoder;
}

// A channel counts as gray if component 0 puts any ink in it at any level. Even a single tiny
// value above 0 is enough.
void HybridPredictorEncoderV2::detectGrayInkChannels() {
    grayInkChannelIndices.clear();
    const auto& k = componentCurves.front();
    for (std::size_t i = 0; i < k.size(); ++i) {
        const double peak = k[i].empty() ? 0 : *std::max_element(k[i].begin(), k[i].end());
        if (peak > 0) grayInkChannelIndices.push_back(static_cast<int>(i));
    }
    if (grayInkChannelIndices.empty())
        PLM_DEBUG_TRACE("HybridPredictorEncoderV2: WARNING - No gray ink channels found in K component!");
}

// Channels are set to zero but not removed, so channel numbers and lengths stay the same as in the
// other curve sets.
HybridPredictorEncoderV2::Curves HybridPredictorEncoderV2::zeroingGrayInkChannels(const Curves& curves) const {
    Curves out = curves;
    for (int index : grayInkChannelIndices)
        if (static_cast<std::size_t>(index) < out.size())
            out[static_cast<std::size_t>(index)].assign(kCurveLength, 0.0);
    return out;
}

// Component 0 is left out, so entry 0 here comes from component 1, entry 1 from component 2 and
// entry 2 from component 3.
void HybridPredictorEncoderV2::makePureColorCurves() {
    pureColorCurves.clear();
    for (std::size_t c = 1; c <= 3 && c < componentCurves.size(); ++c)
        pureColorCurves.push_back(zeroingGrayInkChannels(componentCurves[c]));
}

// The profile's own ink name comes first, with its decoration removed: "# LK Curve" becomes "LK".
// Channels past the end of that list use the fixed labels, and from 10 on a plain number such as
// "Ch10".
std::string HybridPredictorEncoderV2::channelLabel(std::size_t i) const {
    if (i < inkList.size()) return replaced(replaced(inkList[i], "# ", ""), " Curve", "");
    static const char* const labels[] = {"K", "C", "M", "Y", "LC", "LM", "LK", "LLK", "OR/V", "GR/MK"};
    if (i <= 9) return labels[i];
    return "Ch" + std::to_string(i);
}

namespace {
// Gives index and label pairs such as "0:K, 6:LK", or empty text when no gray channel was found.
std::string grayChannelList(const HybridPredictorEncoderV2& encoder) {
    std::string list;
    for (std::size_t n = 0; n < encoder.grayInkChannelIndices.size(); ++n) {
        const int index = encoder.grayInkChannelIndices[n];
        if (n > 0) list += ", ";
        list += std::to_string(index) + ":" + encoder.channelLabel(static_cast<std::size_t>(index));
    }
    return list;
}
}  // namespace

// Reads QTRHeader, the component names and the gray channel list, so all three have to be final
// before this is called.
void HybridPredictorEncoderV2::makePage1HeaderInfo() {
    headerInfoPage1 = {QTRHeader, "# VarnelChrome Color Matching System - Page 1", "# Profile: " + profileName,
                       "# Patches: 256 (K, KC, KM, KY components)", "# Gray ink channels: " + grayChannelList(*this)};
    for (std::size_t i = 0; i < curveNames.size(); ++i)
        headerInfoPage1.push_back("# Component " + std::to_string(i) + ": " + curveNames[i]);
    headerInfoPage1.push_back("# Begin Quad Data - Page 1");
}

void HybridPredictorEncoderV2::makePage2HeaderInfo() {
    headerInfoPage2 = {QTRHeader,
                       "# VarnelChrome Color Matching System - Page 2",
                       "# Profile: " + profileName,
                       "# Patches: 256 (Pure C, M, Y and combinations)",
                       "# Gray channels zeroed: " + grayChannelList(*this),
                       "# Pure C = KC with gray zeroed, Pure M = KM with gray zeroed, Pure Y = KY with gray zeroed",
                       "# Begin Quad Data - Page 2"};
}

// The page number matters just for four components, where anything up to 1 is page 1. Smaller sets
// get "-3c" or "-2c" whatever the page.
std::string HybridPredictorEncoderV2::fileName(int page) const {
    const char* suffix;
    if (componentCurves.size() == 4)
        suffix = page <= 1 ? "-P1" : "-P2";
    else
        suffix = componentCurves.size() == 3 ? "-3c" : "-2c";
    return makeShortProfileName(profileName, suffix);
}

HybridPredictorEncoderV2::Curves HybridPredictorEncoderV2::encodeThroughLayout(
    const ChartLayout& table, const std::vector<const Curves*>& sets) const {
    if (sets.empty()) return {};
    // The first set decides the channel count, so every other set needs at least as many channels.
    // make checks this for the component curves, and zeroing does not change it.
    const std::size_t channels = sets.front()->size();
    Curves page(channels);
    for (auto& channel : page) channel.reserve(table.size());
    for (const auto& row : table) {
        const auto index = static_cast<std::size_t>(layoutInputIndex(row[1]));
        for (std::size_t ch = 0; ch < channels; ++ch) {
            double value = 0;
            // Weights start at column 2. A row with fewer weights than there are sets counts the
            // rest as zero, and surplus columns are ignored.
            for (std::size_t s = 0; s < sets.size() && s + 2 < row.size(); ++s)
                value += row[s + 2] * (*sets[s])[ch][index];
            page[ch].push_back(value);
        }
    }
    return page;
}

HybridPredictorEncoderV2::Curves HybridPredictorEncoderV2::encodeFourComponentPage(const ChartLayout& table) const {
    std::vector<const Curves*> sets;
    for (std::size_t c = 0; c < 4 && c < componentCurves.size(); ++c) sets.push_back(&componentCurves[c]);
    return encodeThroughLayout(table, sets);
}

HybridPredictorEncoderV2::Curves HybridPredictorEncoderV2::encodeSmallComponentSet() const {
    std::vector<const Curves*> sets;
    for (const auto& curves : componentCurves) sets.push_back(&curves);
    return encodeThroughLayout(
        componentCurves.size() == 3 ? ChartLayouts::dualQuad3LUT() : ChartLayouts::dualQuad2LUT(), sets);
}

// The weight columns apply to the pure colours here, so column 2 weighs component 1 with its gray
// channels zeroed, not component 0.
HybridPredictorEncoderV2::Curves HybridPredictorEncoderV2::encodePage2HighGamut() const {
    std::vector<const Curves*> sets;
    for (const auto& curves : pureColorCurves) sets.push_back(&curves);
    return encodeThroughLayout(ChartLayouts::highGamutPage2LUT(), sets);
}

// Adds up the component colours at the row's input level, each multiplied by its weight. The
// weights are not normalised, so the patch is a true average just when they add up to 1.
CIELab HybridPredictorEncoderV2::blendedPatchLab(const ChartLayoutRow& row,
                                                 const std::vector<std::vector<CIELab>>& componentLabs) {
    CIELab patch(0, 0, 0);
    for (std::size_t c = 0; c < componentLabs.size() && c + 2 < row.size(); ++c) {
        const double weight = row[c + 2];
        if (!(weight > 0)) continue;
        const auto& lab = componentLabs[c];
        const std::size_t n = lab.size();
        if (n < 2) continue;
        // Places the input level on the component's Lab list. With 5 entries, level 30 gives f =
        // 1.2, which lies a fifth of the way from entry 1 to entry 2.
        const double f = row[1] / 100 * static_cast<double>(n - 1);
        // Stopping at n - 2 keeps the upper neighbour inside the list. At level 100 the lower
        // entry is the last but one and t is 1, which gives the last entry exactly.
        const double g = std::clamp(std::floor(f), 0.0, static_cast<double>(n - 2));
        const double t = std::clamp(f - g, 0.0, 1.0);
        const auto& p = lab[static_cast<std::size_t>(g)];
        const auto& q = lab[static_cast<std::size_t>(g) + 1];
        patch.L += weight * (p.L + t * (q.L - p.L));
        patch.a += weight * (p.a + t * (q.a - p.a));
        patch.b += weight * (p.b + t * (q.b - p.b));
    }
    return patch;
}

// Gives the expected Lab colour of every patch on a page, in table order. The high-gamut page has
// no result here, and profiles without four components ignore both arguments.
std::optional<std::vector<CIELab>> HybridPredictorEncoderV2::encodedCurves(int page, Page2Mode page2Mode) const {
    const ChartLayout* table = nullptr;
    const auto count = profile.inkComponents.size();
    if (count == 4) {
        if (page <= 1) {
            table = &ChartLayouts::page1LUTV3();
        } else {
            switch (page2Mode) {
            case Page2Mode::highGamut: return std::nullopt;
            case Page2Mode::lowGamut: table = &ChartLayouts::lowGamutPage2LUT(); break;
            case Page2Mode::lowGamutV2: table = &ChartLayouts::lowGamutPage2LUTV2(); break;
            case Page2Mode::lowGamutV3: table = &ChartLayouts::lowGamutPage2LUTV3(); break;
            }
        }
    } else {
        table = count == 3 ? &ChartLayouts::dualQuad3LUT() : &ChartLayouts::dualQuad2LUT();
    }
    std::vector<std::vector<CIELab>> labs;
    for (std::size_t c = 0; c < 4 && c < count; ++c) {
        const auto& component = profile.inkComponents[c];
        labs.push_back(component && component->labArray ? *component->labArray : std::vector<CIELab>{});
        // One component without at least two Lab values rules out the whole page, because a blend
        // that left it out would give wrong colours.
        if (labs.back().size() < 2) return std::nullopt;
    }
    std::vector<CIELab> patches;
    patches.reserve(table->size());
    for (const auto& row : *table) patches.push_back(blendedPatchLab(row, labs));
    return patches;
}

// Names the toner inks by colour for the chart, so "# KC Curve" becomes "# C Curve". The default
// names are used when the profile has no list at all; an empty list stays empty.
std::vector<std::string> HybridPredictorEncoderV2::chartInkList() const {
    auto markers = profile.inkList.value_or(defaultChartMarkers());
    for (auto& marker : markers) marker = replaced(replaced(replaced(marker, "KC", "C"), "KM", "M"), "KY", "Y");
    return markers;
}

std::string HybridPredictorEncoderV2::quadNotes(int page, const std::optional<std::string>& lutName) const {
    // The time comes from the clock member and is shown in the local time zone. The formatted date
    // takes 16 characters plus the terminator, well within the buffer.
    const std::time_t seconds = std::chrono::system_clock::to_time_t(clock.now());
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M", &local);
    std::string notes = "Created in Palomir-Pro with VarnelChrome Color Matching System | Page " +
                        std::to_string(page) + " | Profile: " + profileName;
    if (lutName) notes += " | LUT: " + *lutName;
    return notes + " | Date: " + date;
}

QuadDataFile HybridPredictorEncoderV2::pageFile(const std::vector<std::string>& markers, int page,
                                                const std::optional<std::string>& lutName,
                                                std::optional<Curves> curves) const {
    QuadDataFile file;
    file.printerInfo = QTRHeader;
    file.inkList = markers;
    file.quadNotes = quadNotes(page, lutName);
    file.outputQuadCurveArray = std::move(curves);
    return file;
}

// Uses the curves stored by make. The builders for the low-gamut pages, the V3 page and the small
// set encode theirs again on every call.
QuadDataFile HybridPredictorEncoderV2::makePage1QuadFile() const {
    return pageFile(chartInkList(), 1, std::nullopt, encodedQuadPage1);
}
QuadDataFile HybridPredictorEncoderV2::makePage2QuadFile() const {
    return pageFile(chartInkList(), 2, std::nullopt, encodedQuadPage2);
}
QuadDataFile HybridPredictorEncoderV2::makeLowGamutPage2QuadFile() const {
    return pageFile(chartInkList(), 2, "lowGamutPage2LUT", encodeLowGamutPage2());
}
QuadDataFile HybridPredictorEncoderV2::makeLowGamutPage2V2QuadFile() const {
    return pageFile(chartInkList(), 2, "lowGamutPage2LUTV2", encodeLowGamutPage2V2());
}
QuadDataFile HybridPredictorEncoderV2::makePage1V3QuadFile() const {
    return pageFile(chartInkList(), 1, "page1LUTV3", encodePage1V3());
}
QuadDataFile HybridPredictorEncoderV2::makeLowGamutPage2V3QuadFile() const {
    return pageFile(chartInkList(), 2, "lowGamutPage2LUTV3", encodeLowGamutPage2V3());
}
// Uses the profile's ink names as they are, without the renaming done for four-component charts.
QuadDataFile HybridPredictorEncoderV2::makeSmallSetQuadFile() const {
    return pageFile(inkList, 1, componentCurves.size() == 3 ? "dualQuad3LUT" : "dualQuad2LUT",
                    encodeSmallComponentSet());
}

// Offers each page of the chart set to the save callback in turn, page 1 first. The encoder itself
// is not changed, and either callback may be left empty.
void HybridPredictorEncoderV2::saveEncodedQuads(Page2Mode page2Mode, const EncodedQuadSaving& saving,
                                                std::function<void(const std::filesystem::path&)> onPageSaved) const {
    if (!encodedQuadPage1) {
        PLM_DEBUG_TRACE("No Page 1 encoded quad to save");
        return;
    }
    // Takes the file by value, so the install flag, save callback and fitted ink names are set on
    // a copy that belongs to this page.
    auto offer = [&](QuadDataFile file, const std::string& suggestedName) {
        file.autoInstall = true;
        file.onQuadSaved = onPageSaved;
        // Without ink names there is nothing to place the channels by, so the page is skipped
        // without a message.
        if (file.inkList.empty()) return;
        try {
            // The channel blocks the header names, each ink in its place, as QuadToneRIP reads them.
            FittedQuadChannels placed =
                encodedQuadChannels(file.printerInfo, file.inkList, file.outputQuadCurveArray.value_or(Curves{}));
            // The fitted names have to be in the file before its text is made, so that names and
            // curves follow the same channel order.
            file.inkList = std::move(placed.inks);
            const auto text = file.quadText(placed.curves);
            if (saving.saveQuadWithPanel) saving.saveQuadWithPanel(file, text.text, suggestedName);
        } catch (const QuadCurveProblem& problem) {
            // The problem is reported for this page alone. As it is caught inside offer, a failure
            // on page 1 does not stop page 2 from being offered.
            if (saving.presentProblem) saving.presentProblem(problem);
        }
    };
    if (componentCurves.size() != 4) {
        offer(makeSmallSetQuadFile(), fileName(1));
        return;
    }
    // The page 1 offered uses the V3 layout, encoded now. encodedQuadPage1 acts just as the check
    // at the top of this function.
    offer(makePage1V3QuadFile(), fileName(1));
    switch (page2Mode) {
    case Page2Mode::lowGamut: offer(makeLowGamutPage2QuadFile(), fileName(2)); break;
    case Page2Mode::lowGamutV2: offer(makeLowGamutPage2V2QuadFile(), fileName(2)); break;
    case Page2Mode::lowGamutV3: offer(makeLowGamutPage2V3QuadFile(), fileName(2)); break;
    case Page2Mode::highGamut:
        // Page 1 has already been offered by this point, so returning here leaves out page 2
        // alone.
        if (!encodedQuadPage2) {
            PLM_DEBUG_TRACE("No Page 2 (high gamut) encoded quad to save");
            return;
        }
        offer(makePage2QuadFile(), fileName(2));
        break;
    }
}

}  // namespace palomir
