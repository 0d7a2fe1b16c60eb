#pragma once

// Status-line texts of the profile-creation window's test-chart step.

#include <cstddef>
#include <string>
#include <string_view>

#include "predictor/engine/blend_weights.h"

namespace palomir {

inline constexpr std::string_view chartNotOpenedStatus =
    "Could not open the chart in Print Layout — open Print Layout, then try again";

// After at least one chart page's quad was written: two pages for four components, else
// the single blend chart.
std::string testChartsSavedStatus(std::size_t componentCount, Page2Mode page2Mode);

// After the print layout took the page. Page 2 without expected colours says so.
std::string chartOpenedStatus(std::string_view curveName, int page, bool targetEmpty);

}  // namespace palomir
