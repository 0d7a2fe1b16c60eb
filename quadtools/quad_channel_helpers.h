#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/quad/quad_data_file.h"
#include "platform/foundation/alert_service.h"

namespace palomir {

// What the ink-channel remapping and printer-model migration windows share: channel
// names, printer families, moving curves between channels, the notes recorded in the
// saved file, the proposed file name, and the snapshot of the opened file.

using QuadCurves = std::vector<std::vector<double>>;
// Entry j names the source channel that output channel j receives; empty leaves it empty.
using ChannelMapping = std::vector<std::optional<int>>;

// "# LLK Curve" gives "LLK"; the case is kept.
std::string inkChannelName(std::string_view marker);
// The first family whose marker list equals `inkList` exactly.
std::optional<std::string> printerFamily(const std::vector<std::string>& inkList,
                                         const std::vector<std::string>& families);
// The ten printer families the windows offer, in menu order.
const std::vector<std::string>& quadPrinterFamilies();

// One curve per mapping entry; an empty entry, or one past the source curves, gives zeros.
QuadCurves remapCurves(const QuadCurves& curves, const ChannelMapping& mapping);
// "Ink channels remapped: LC from C, …", or none for the identity mapping.
std::optional<std::string> remapNote(const ChannelMapping& mapping, const std::vector<std::string>& sourceInkList);

// Ten markers with MK as the tenth ink.
bool hasMatteBlackInSlot9(const std::vector<std::string>& inkList);
// The curves fitted by position to the target layout: trailing curves dropped or zero
// curves appended, with the black moved between channels 0 and 9 of a ten-channel layout
// whose tenth ink is MK.
QuadCurves migrateCurves(const QuadCurves& curves, const std::vector<std::string>& sourceInkList,
                         const std::vector<std::string>& targetInkList, bool blackInMatteSlot);
// Asks which black slot to use when the target has MK tenth; true for Matte Black.
bool askBlackCartridge(const std::vector<std::string>& targetInkList, const std::string& family);
std::string migrationNote(const std::string& family, const std::vector<std::string>& sourceInkList,
                          const std::vector<std::string>& targetInkList, bool blackInMatteSlot);

// Accents folded; ASCII letters, digits, "_" and "-" kept; every other run becomes one "-".
std::string curveNamePart(std::string_view text);
// A QuadToneRIP curve name for the save panel: a letter first, then letters, digits, "_"
// and "-", at most 40 characters while the suffix has at most 39.
std::string suggestedCurveName(std::string_view fileName, std::string_view suffix);

// The opened .quad as it was read, for reset, graphs and notes.
struct QuadFileSnapshot {
    QuadCurves curves;
    std::vector<std::string> inkList;
    std::string header;
    std::optional<std::string> notes;
    std::string text;

    // None unless the file has one 256-value input curve per marker line, at least one.
    static std::optional<QuadFileSnapshot> make(const QuadDataFile& quadFile);
};
// Curves (input and output), markers, channel count, header and notes back from the
// snapshot; the raw lines and the file name stay.
void restoreQuadFile(QuadDataFile& quadFile, const QuadFileSnapshot& snapshot);

// A modal alert with one "OK".
void showQuadToolAlert(const std::string& message, const std::string& informativeText,
                       AlertStyle style = AlertStyle::warning);
// The reader's reason, when it gave one, before what a .quad holds.
void showNotAQuadCurveAlert(const std::string& fileName, const std::optional<std::string>& reason = std::nullopt);

struct QuadInverting {
    QuadInverting() = delete;
    // Each channel reversed, in the same channel order.
    static QuadCurves invert(const QuadCurves& curves);
};

}  // namespace palomir
