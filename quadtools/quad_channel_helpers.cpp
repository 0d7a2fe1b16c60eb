/*
 * Works on ink channels by position: a marker list names the channels and a parallel list of
 * curves holds their values. Remapping copies curves as a mapping says, and migration fits them to
 * another printer's layout and may move the black; each has a matching function that words the
 * change for the file's notes. The snapshot keeps the opened file's values apart from the working
 * QuadDataFile, so edits can be undone. Questions and warnings go through the current
 * AlertService.
 */
#include "quadtools/quad_channel_helpers.h"

#include <algorithm>

#include "core/printers/ink_list.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

// One value above zero is enough; an empty curve or one of zeros counts as unused.
bool carriesInk(const std::vector<double>& curve) {
    return std::any_of(curve.begin(), curve.end(), [](double v) { return v > 0; });
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

// Trims again after each cut, since removing the "#" or the word leaves spaces behind: "# LLK
// Curve" becomes "LLK Curve", then "LLK ", then "LLK". A bare "# Curve" gives an empty name.
std::string inkChannelName(std::string_view marker) {
    std::string_view text = trimWhiteSpaceAndNewlines(marker);
    if (!text.empty() && text.front() == '#') text = trimWhiteSpaceAndNewlines(text.substr(1));
    if (endsWithIgnoringAsciiCase(text, "curve")) text.remove_suffix(5);
    return std::string(trimWhiteSpaceAndNewlines(text));
}

std::optional<std::string> printerFamily(const std::vector<std::string>& inkList,
                                         const std::vector<std::string>& families) {
    const InkList layouts;
    for (const auto& family : families) {
        if (layouts.inkList(family) == inkList) return family;
    }
    return std::nullopt;
}

const std::vector<std::string>& quadPrinterFamilies() {
    static const std::vector<std::string> families{
        "1400-1430",         "P400", "x800-x890",         "P600-P800", "P700-P900",
        "P4000-P6000-P8000", "x900", "P5000-P7000-P9000", "x600",      "R1800"};
    return families;
}

QuadCurves remapCurves(const QuadCurves& curves, const ChannelMapping& mapping) {
    // Empty channels take the length of the first source curve, or 256 values when there is no
    // source.
    const std::vector<double> zero(curves.empty() ? 256 : curves.front().size(), 0.0);
    QuadCurves result;
    result.reserve(mapping.size());
    for (const auto& entry : mapping) {
        const bool inside = entry && *entry >= 0 && static_cast<std::size_t>(*entry) < curves.size();
        result.push_back(inside ? curves[static_cast<std::size_t>(*entry)] : zero);
    }
    return result;
}

std::optional<std::string> remapNote(const ChannelMapping& mapping, const std::vector<std::string>& sourceInkList) {
    std::vector<std::string> parts;
    for (std::size_t j = 0; j < mapping.size(); ++j) {
        const auto& entry = mapping[j];
        // A channel that keeps its own curve is not worth a note, so an identity mapping leaves
        // parts empty.
        if (entry && *entry == static_cast<int>(j)) continue;
        const std::string label =
            j < sourceInkList.size() ? inkChannelName(sourceInkList[j]) : "channel " + std::to_string(j + 1);
        // The range is checked against the markers here but against the curves in remapCurves, so
        // note and result agree only while there is one marker per curve.
        if (entry && *entry >= 0 && static_cast<std::size_t>(*entry) < sourceInkList.size()) {
            parts.push_back(label + " from " + inkChannelName(sourceInkList[static_cast<std::size_t>(*entry)]));
        } else {
            parts.push_back(label + " left empty");
        }
    }
    if (parts.empty()) return std::nullopt;
    return "Ink channels remapped: " + joinedText(parts, ", ");
}

bool hasMatteBlackInSlot9(const std::vector<std::string>& inkList) {
    return inkList.size() == 10 && asciiUpperCased(inkChannelName(inkList[9])) == "MK";
}

QuadCurves migrateCurves(const QuadCurves& curves, const std::vector<std::string>& sourceInkList,
                         const std::vector<std::string>& targetInkList, bool blackInMatteSlot) {
    if (curves.empty() || targetInkList.empty()) return curves;
    const std::vector<double> zero(curves.front().size(), 0.0);
    QuadCurves result = curves;
    const bool targetMatte = hasMatteBlackInSlot9(targetInkList);
    // Moves a curve only into an unused channel, so ink already there is never overwritten, and
    // clears the old place so the black is not printed twice.
    auto moveBlack = [&](std::size_t from, std::size_t to) {
        if (carriesInk(result[from]) && !carriesInk(result[to])) {
            result[to] = result[from];
            result[from] = zero;
        }
    };
    // Must come before the resize: going from ten channels to eight drops channel 9, and a black
    // still there would be lost.
    if (hasMatteBlackInSlot9(sourceInkList) && result.size() == 10 && !targetMatte) moveBlack(9, 0);
    result.resize(targetInkList.size(), zero);
    // The target has ten markers here, so after the resize channels 0 and 9 both exist.
    if (targetMatte) {
        if (blackInMatteSlot) {
            moveBlack(0, 9);
        } else {
            moveBlack(9, 0);
        }
    }
    return result;
}

// Returns false, meaning Photo Black, without asking when the target has no MK tenth or no alert
// service is installed.
bool askBlackCartridge(const std::vector<std::string>& targetInkList, const std::string& family) {
    if (!hasMatteBlackInSlot9(targetInkList)) return false;
    AlertService* alerts = AlertService::current();
    if (!alerts) return false;
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = "Which black cartridge should the " + family + " curve use?";
    alert.informativeText =
        "The P700 and P900 keep Photo Black and Matte Black in separate slots. Choose Matte Black for matte-paper "
        "curves, for older P700/P900 curves made before QuadToneRIP 2.8.2, or for Matte Black curves from other "
        "printer models. Otherwise the black curve stays in the Photo Black slot.";
    alert.buttons = {"Photo Black", "Matte Black"};
    // The answer is the button's index, so this 1 depends on "Matte Black" staying second in the
    // list.
    return alerts->runModal(alert) == 1;
}

std::string migrationNote(const std::string& family, const std::vector<std::string>& sourceInkList,
                          const std::vector<std::string>& targetInkList, bool blackInMatteSlot) {
    std::vector<std::string> inks;
    inks.reserve(targetInkList.size());
    for (const auto& marker : targetInkList) inks.push_back(inkChannelName(marker));
    std::string note = "Migrated to " + family + " (" + joinedText(inks, ",") + ") from a " +
                       std::to_string(sourceInkList.size()) + "-ink curve";
    // blackInMatteSlot has no effect on the note for layouts without MK as the tenth ink.
    if (hasMatteBlackInSlot9(targetInkList)) {
        note += blackInMatteSlot ? ", black in the Matte Black slot" : ", black in the Photo Black slot";
    }
    return note;
}

std::string curveNamePart(std::string_view text) {
    std::string result;
    for (char32_t c : codePoints(foldedDiacritics(text))) {
        // The range test comes before the narrowing cast; without it U+0141 would shrink to 0x41
        // and pass as "A".
        const bool kept =
            (c < 0x80 && isAsciiLetter(static_cast<char>(c))) || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (kept) {
            // A replaced character adds no second "-" after an existing one, so "a  b" gives
            // "a-b". A run at the start still gives one, which suggestedCurveName trims off.
            result.push_back(static_cast<char>(c));
        } else if (result.empty() || result.back() != '-') {
            result.push_back('-');
        }
    }
    return result;
}

std::string suggestedCurveName(std::string_view fileName, std::string_view suffix) {
    if (endsWithIgnoringAsciiCase(fileName, ".quad")) fileName.remove_suffix(5);
    std::string base = curveNamePart(fileName);
    const std::string tail = curveNamePart(suffix);
    // The suffix is kept whole and the base gives way: "-remap" takes 6 of 39 characters and
    // leaves 33.
    const std::size_t limit = tail.size() < 38 ? 39 - tail.size() : 1;
    if (base.size() > limit) base.resize(limit);
    // Trimming follows the cut, because the cut may end on a "-" that would double up with the
    // suffix.
    base = std::string(trimAscii(base, "-_"));
    if (base.empty()) base = "curve";
    // The added "q" may push the base one past the limit, hence the second cut.
    if (!isAsciiLetter(base.front())) {
        base = "q" + base;
        if (base.size() > limit) base.resize(limit);
    }
    return base + tail;
}

// Rejects curves that do not pair one to one with the markers, since the functions above match the
// two by index.
std::optional<QuadFileSnapshot> QuadFileSnapshot::make(const QuadDataFile& quadFile) {
    const auto& curves = quadFile.inputQuadCurveArray;
    if (!curves || curves->empty() || curves->size() != quadFile.inkList.size()) return std::nullopt;
    for (const auto& curve : *curves) {
        if (curve.size() != 256) return std::nullopt;
    }
    return QuadFileSnapshot{*curves, quadFile.inkList, quadFile.printerInfo, quadFile.quadNotes,
                            joinedText(quadFile.rawQuadData, "\n")};
}

void restoreQuadFile(QuadDataFile& quadFile, const QuadFileSnapshot& snapshot) {
    quadFile.inputQuadCurveArray = snapshot.curves;
    // The output is set to the input curves as well, so no result of an earlier edit survives the
    // reset.
    quadFile.outputQuadCurveArray = snapshot.curves;
    quadFile.inkList = snapshot.inkList;
    quadFile.numInks = static_cast<int>(snapshot.inkList.size());
    quadFile.printerInfo = snapshot.header;
    quadFile.quadNotes = snapshot.notes;
}

void showQuadToolAlert(const std::string& message, const std::string& informativeText, AlertStyle style) {
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    alerts->runModal({style, message, informativeText, {"OK"}});
}

// An empty file name reads as "This file" in the message.
void showNotAQuadCurveAlert(const std::string& fileName, const std::optional<std::string>& reason) {
    showQuadToolAlert((fileName.empty() ? std::string("This file") : fileName) + " is not a QuadToneRIP curve",
                      (reason ? *reason + " " : std::string()) +
                          "A .quad file starts with a \"## QuadToneRIP\" line naming its ink channels, followed by 256 "
                          "values for each channel. Open a curve saved by QuadToneRIP or by Palomir.");
}

// Swaps the value for input 0 with the one for the last input, and so on inward; inverting twice
// gives back the original.
QuadCurves QuadInverting::invert(const QuadCurves& curves) {
    QuadCurves result = curves;
    for (auto& channel : result) std::reverse(channel.begin(), channel.end());
    return result;
}

}  // namespace palomir
