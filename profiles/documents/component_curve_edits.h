#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/quad/encoded_quad.h"
#include "profiles/documents/plm_profile.h"

namespace palomir {

// One channel whose curve held values above 100 % ink (65535) when it was capped.
struct CappedChannel {
    std::string ink;       // the channel's ink as written, or "Channel N" (from 1) past the ink list
    int steps = 0;         // values above 65535
    bool atEnd = false;    // those values are exactly the curve's last `steps`
    bool byBoost = false;  // Black Boost was away from neutral at the time
    friend bool operator==(const CappedChannel&, const CappedChannel&) = default;

    // "K was above 100% in the last 3 steps; saved at 100%." and its boost form.
    std::string message() const;
};

struct CappedCurves {
    QuadCurveSet curves;
    std::vector<CappedChannel> records;
};

// Every value clamped to 0...65535 (NaN to 0); one record per channel with values above 65535.
CappedCurves capChannels(const QuadCurveSet& curves, const std::vector<std::string>& inkList, bool byBoost);

// True when any value is negative, above 65535 or NaN.
bool needsCapping(const QuadCurveSet& curves);

// Channel-by-channel sum; the first non-empty set fixes the shape, later sets add within it.
QuadCurveSet sumCurves(const std::vector<QuadCurveSet>& sets);

// Per step, the sum over all channels of value / 655.35 (percent of full ink).
std::vector<double> inkLoad(const QuadCurveSet& curves);

// A name from the most chromatic Lab sample ("Black", "Yellow", "Cyan", "Magenta"), or the
// component's own name when it has no Lab values.
std::string suggestedComponentName(const PLM_InkComponent& component);

// The "## QuadToneRIP" line of a .quad holding these channels: a known marker list gets its own
// printer layout's line, so the header names the file's channels in their order; any other list
// gets the line for its length.
std::string componentQuadHeaderLine(const std::vector<std::string>& inkList);

// name + "." + extension as one file name, or nullopt when the name cannot be one
// (empty, holds "/" or NUL, or is "." or "..").
std::optional<std::string> componentFileName(const std::string& name, const std::string& extension);

// The message shown for a component whose name cannot be a file name.
inline constexpr const char* kUnusableComponentFileNameText = "This name cannot be used as a file name.";

// The report lines of the records, component by component in index order, prefixed with the
// component's name when the profile has several; the second result is whether any was by boost.
std::pair<std::vector<std::string>, bool> cappedChannelLines(const std::map<int, std::vector<CappedChannel>>& records,
                                                             const std::vector<std::string>& componentNames);

}  // namespace palomir
