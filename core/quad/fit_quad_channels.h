#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace palomir {

struct FittedQuadChannels {
    std::vector<std::string> inks;
    std::vector<std::vector<double>> curves;
};

// Turns channel markers and curves into a QuadToneRIP ink set, or into the given
// printer's ink list, reordering the curves to match. Throws QuadCurveProblem.
// Pure: logs and shows nothing.
FittedQuadChannels fitQuadChannels(const std::vector<std::string>& markers,
                                   const std::vector<std::vector<double>>& curves,
                                   const std::optional<std::vector<std::string>>& printerInks = std::nullopt);

// The header line when the markers are already in the order of the set they fit.
std::optional<std::string> quadHeaderLine(const std::vector<std::string>& markers,
                                          const std::vector<std::vector<double>>& curves);

// "# " + ink + " Curve" for each ink.
std::vector<std::string> quadChannelMarkers(const std::vector<std::string>& inks);

// The inks of a "## QuadToneRIP" line; empty pieces stay.
std::optional<std::vector<std::string>> quadHeaderInks(std::string_view line);

// The marker's ink as written, for messages ("# LC Curve" gives "LC").
std::string quadInkName(const std::string& marker);

// The marker's ink as the fitter compares it: upper-cased, or nullopt when the name
// is empty or holds white space.
std::optional<std::string> quadChannelName(std::string_view marker);

}  // namespace palomir
