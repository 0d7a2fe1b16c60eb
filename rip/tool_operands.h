#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace palomir {

// Names taken from outside text (a PPD's queue name, a printer's folder name) that reach the
// RIP tools and lpoptions as operands. One beginning with "-" would be read as an option,
// and the tools are not ours, so "--" cannot be relied on to end their options.

// Nothing when `value` may be handed to `tool` as an operand; else why not, naming what it
// is: "the queue name “-x” cannot be passed to varnel-queue". Refuses an empty value and a
// leading "-".
std::optional<std::string> operandRefusal(std::string_view what, const std::string& value, std::string_view tool);

// The same for a queue handed to lpoptions, which also reads a "/" as the start of an
// instance and records options for a name with white space in it.
std::optional<std::string> lpoptionsQueueRefusal(const std::string& queue);

}  // namespace palomir
