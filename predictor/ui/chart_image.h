#pragma once

// The profile-creation window's test-chart page: 256 grey patches in a 16 × 16 grid,
// printed through the page's encoded curve, with an optional caption band below.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QImage>

#include "core/colour/cielab.h"
#include "measurements/located_lab_sample.h"
#include "platform/ui/print_layout_handover.h"

class QDateTime;

namespace palomir {

inline constexpr int chartPatchCount = 256;
inline constexpr int chartGridSide = 16;
inline constexpr int chartPatchPixels = 96;
inline constexpr int chartWidthPixels = chartGridSide * chartPatchPixels;

inline constexpr std::string_view untitledChartProfileName = "Untitled Profile";
inline constexpr std::string_view chartAttribution = "Created in Palomir-Pro with VarnelChrome Color Matching System";

// "A1" for patch 0, "P1" for 15, "A2" for 16 … "P16" for 255: the patches run down columns.
std::string chartPatchName(int index);

// One sample per patch, named as on the chart, for the measured-patch grid.
std::vector<LocatedLabSample> expectedChartPatches(const std::vector<CIELab>& expected);

// The three caption lines of a rendered chart: profile, curve and page with the time it was
// made, attribution. An empty profile name reads as "Untitled Profile".
std::vector<std::string> chartCaptionLines(std::string_view profileName, std::string_view curveName, int page,
                                           const QDateTime& now);

// The caption the print layout draws under a library chart (which has none of its own): the
// same three lines, with the profile's name ("Untitled Profile" when empty) as title.
ChartPageCaption chartPageCaption(std::string_view profileName, std::string_view curveName, int page);

// The chart as 8-bit grey: the patch grid on top, the caption band (48 px a line + 32) below.
QImage makeChartImage(const std::vector<std::string>& lines);

// Renders the chart and writes it as a Gray Gamma 2.2 PNG, replacing any earlier one, to
// "<profile>-chart-P<page>.png" ("TestChart" without a profile name) in the edition's
// "TestCharts" folder. None when there is no such folder or the file cannot be written.
std::optional<std::filesystem::path> writeChartImage(std::string_view profileName, int page,
                                                     const std::vector<std::string>& lines);

}  // namespace palomir
