/*
 * Refuses operand text that a command-line tool could misread, answering with the reason or with
 * nothing.
 */
#include "rip/tool_operands.h"

namespace palomir {

std::optional<std::string> operandRefusal(std::string_view what, const std::string& value, std::string_view tool) {
    // The empty test comes first because front() on an empty string is undefined.
    if (value.empty() || value.front() == '-')
        return "the " + std::string(what) + " \u201c" + value + "\u201d cannot be passed to " + std::string(tool);
    return std::nullopt;
}

std::optional<std::string> lpoptionsQueueRefusal(const std::string& queue) {
    if (queue.find('/') != std::string::npos || queue.find_first_of(" \t\n\r\v\f") != std::string::npos)
        return "the queue name \u201c" + queue + "\u201d cannot be passed to lpoptions";
    return operandRefusal("queue name", queue, "lpoptions");
}

}  // namespace palomir
