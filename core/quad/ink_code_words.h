#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace palomir {

// The QuadToneRIP ink codes and the words Gutenprint and VarnelRIP use for the same
// channel slots, in their fixed order. The one table for both lookups.
const std::vector<std::pair<std::string, std::string>>& inkCodeWords();

// The slot word of an ink code, matched exactly (case-sensitive).
std::optional<std::string> inkWord(std::string_view code);

// The ink code a .quad curve comment names ("# K Curve" gives "K"), or nullopt.
std::optional<std::string> channelName(std::string_view fromCurveComment);

}  // namespace palomir
