#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/quad/quad_curve_installer.h"

namespace palomir {

// A .quad of up to eight 256-value curves is a few dozen KiB; the loaders refuse anything larger
// than this.
inline constexpr std::uint64_t quadFileSizeLimit = 1u << 20;

// One QuadToneRIP ink set: its inks in channel order and its exact header line.
struct QuadInkSet {
    std::vector<std::string> inks;
    std::string headerLine;  // "## QuadToneRIP " + inks joined by ","
};

// The eight ink sets a .quad header may name, in matching order.
const std::vector<QuadInkSet>& knownQuadInkSets();
// The whole lines that end the comment block, in testing order.
const std::vector<std::string>& quadFirstChannelMarkers();

// A value line: the whole line as strtod reads it in the C locale (hex, inf and nan
// included); nullopt when it is empty, starts with white space or has anything left over.
std::optional<double> parseQuadValue(std::string_view line);

// How the writer stores a value: NaN and negatives give 0, 65535 and above give 65535,
// anything else is truncated toward zero.
std::uint16_t quadValueUInt16(double value);
// Whether the writer counts the value as capped (NaN, or 65536 and above).
bool quadValueIsCapped(double value);
// A curve carries ink when any value would be written as something other than 0.
bool curveHasInk(const std::vector<double>& curve);
// One system-log line about values the writer had to cap.
void logCappedQuadValues(int count);

// Why a .quad text gives no curves: one sentence (no header, an unknown ink set, a channel
// short of its 256 values, a value outside 0...65535 with its line).
class QuadReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct QuadTextResult {
    std::string text;
    int cappedCount = 0;
};

// The application's one in-memory .quad: header line, notes, marker lines, curves.
// Shared between a window and the models that edit it through std::shared_ptr.
class QuadDataFile {
public:
    using Curves = std::vector<std::vector<double>>;
    using CurveInstallOutcome = QuadCurveInstallOutcome;

    std::vector<std::string> rawQuadData;
    std::vector<std::string> quadCurveCopy;
    std::string quadHeaders;
    std::optional<std::string> quadNotes = std::string();
    std::optional<Curves> inputQuadCurveArray;
    std::optional<Curves> outputQuadCurveArray;
    int numInks = 0;
    bool isQuad = false;
    std::string fileName;
    std::vector<std::string> inkList;
    std::string printerInfo;
    bool autoInstall = false;
    std::function<void(const std::filesystem::path&)> onQuadSaved;
    // After a load: why it gave no curves, or, when it did, what the reading had to decide
    // (a marker naming another ink than the header's at its place), one sentence each.
    std::optional<std::string> readProblem;
    std::vector<std::string> readNotices;

    bool hasQuadHeader() const;
    int headerChannelCount() const;

    // Each reader takes its lines off the front of quadCurveCopy. When the text runs
    // out, or a channel's first value does not parse, it gives nullopt and changes nothing.
    std::optional<std::string> readHeaderBlock();
    std::optional<std::vector<double>> readChannel();
    std::optional<Curves> readChannels();

    // Loads the lines as QuadToneRIP reads them: the header's inks, 256 values for each in
    // header order, "#" lines comments wherever they stand; a channel without a marker line
    // gets "# <ink> Curve". All or nothing: when the header is not one of the known ink
    // sets, a channel runs short or a value lies outside 0...65535, only quadCurveCopy
    // (it keeps the given lines) and readProblem change. On success inkList is appended to.
    void load(const std::vector<std::string>& lines);

    // The .quad text of the curves under this model's header, notes and markers.
    // Throws QuadCurveProblem when the curves do not fit the marker list.
    QuadTextResult quadText(const Curves& curves) const;

private:
    struct HeaderBlock {
        std::string header;
        std::string notes;
    };
    struct Channel {
        std::string marker;
        std::vector<double> values;
    };
    class Scanner;
    std::optional<HeaderBlock> scanHeaderBlock(size_t& pos) const;
    std::optional<Channel> scanChannel(size_t& pos, std::size_t index, bool first) const;
    void dropConsumed(size_t count);
};

}  // namespace palomir
