/*
 * Turns an exception that escaped a queued task into one line on standard error, with a fixed text
 * for anything not derived from std::exception.
 */
#include "platform/dispatch/task_failure.h"

#include <cstdio>
#include <stdexcept>
#include <string>

namespace palomir {

void reportEscapedException(std::string_view queueLabel, std::exception_ptr error) noexcept {
    std::string what = "unknown exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        what = e.what();
    } catch (...) {
    }
    // A string_view need not end in a null, so its length goes along as the precision.
    std::fprintf(stderr, "palomir-pro: a task on %.*s failed: %s\n", static_cast<int>(queueLabel.size()),
                 queueLabel.data(), what.c_str());
}

}  // namespace palomir
