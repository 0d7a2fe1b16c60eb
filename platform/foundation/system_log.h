#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace palomir {

// The system log (syslog with identifier "palomir-pro"). Lower-level code may write
// tagged lines here directly; the application's own logger (PLMLog) also ends here.
enum class LogLevel { debug, info, defaultLevel, error, fault };

struct SystemLog {
    using Sink = std::function<void(LogLevel, std::string_view category, std::string_view message)>;

    static void write(LogLevel level, std::string_view category, std::string_view message);
    // Replaces where lines go (tests capture them); an empty sink restores syslog.
    static void setSink(Sink sink);
};

}  // namespace palomir
