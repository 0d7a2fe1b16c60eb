#include "platform/foundation/system_log.h"

#include <syslog.h>

#include <mutex>
#include <string>

namespace palomir {

namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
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
    Sink sink;
    {
        std::lock_guard lock(sinkMutex());
        sink = installedSink();
    }
    if (sink)
        sink(level, category, message);
    else
        writeToSyslog(level, category, message);
}

void SystemLog::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    installedSink() = std::move(sink);
}

}  // namespace palomir
