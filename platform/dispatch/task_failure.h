#pragma once

#include <exception>
#include <string_view>

namespace palomir {

// A task handed to a queue has no caller left to receive its exception; it is reported
// on standard error with the queue's name, and the queue carries on.
void reportEscapedException(std::string_view queueLabel, std::exception_ptr error) noexcept;

}  // namespace palomir
