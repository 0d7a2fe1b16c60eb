#include "platform/foundation/system_log.h"

#include <syslog.h>

#include <mutex>
#include <string>

namespace palomir {

namespace {

// Held while a sink runs, so replacing a sink waits for lines already inside it: a
// capturing sink can then be destroyed right after it is removed. Recursive so a sink
// may itself log.
std::recursive_mutex& sinkMutex() {
    static std::recursive_mutex m;
    return m;
}

SystemLog::Sink& installedSink() {
    static SystemLog::Sink sink;
    return sink;
}

int syslogPriority(LogLevel level) {
    switch (level) {
    case LogLevel::debug: return LOG_DEBUG;
    case LogLevel::info: return LOG_INFO;
    case LogLevel::defaultLevel: return LOG_NOTICE;
    case LogLevel::error: return LOG_ERR;
    case LogLevel::fault: return LOG_CRIT;
    }
    return LOG_NOTICE;
}

void writeToSyslog(LogLevel level, std::string_view category, std::string_view message) {
    static std::once_flag opened;
    std::call_once(opened, [] { openlog("palomir-pro", LOG_PID, LOG_USER); });
    std::string line;
    line.reserve(category.size() + message.size() + 3);
    if (!category.empty()) {
        line += '[';
        line += category;
        line += "] ";
    }
    line += message;
    syslog(syslogPriority(level), "%s", line.c_str());
}

}  // namespace

void SystemLog::write(LogLevel level, std::string_view category, std::string_view message) {
    {
        std::lock_guard lock(sinkMutex());
        if (const auto& sink = installedSink()) {
            sink(level, category, message);
            return;
        }
    }
    writeToSyslog(level, category, message);
}

void SystemLog::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    installedSink() = std::move(sink);
}

}  // namespace palomir
