#pragma once

// Helpers shared by the diagnostics tests (header only, no test framework needed).

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/system_log.h"

namespace palomir::testing {

// Captures every system-log line for the lifetime of the object.
class CapturingSystemLog {
public:
    struct Line {
        LogLevel level;
        std::string category;
        std::string message;
    };
    CapturingSystemLog() {
        SystemLog::setSink([this](LogLevel level, std::string_view category, std::string_view message) {
            std::unique_lock lock(mutex_);
            resumed_.wait(lock, [this] { return !stalled_; });
            lines_.push_back({level, std::string(category), std::string(message)});
        });
    }
    ~CapturingSystemLog() {
        resume();
        SystemLog::setSink({});
    }
    // A stalled log blocks every writer until it resumes, as a hung disk would.
    void stall() {
        std::lock_guard lock(mutex_);
        stalled_ = true;
    }
    void resume() {
        {
            std::lock_guard lock(mutex_);
            stalled_ = false;
        }
        resumed_.notify_all();
    }
    std::vector<Line> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    // The message parts after "time | LABEL | category | ".
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& line : lines()) {
            std::size_t at = 0;
            for (int bars = 0; bars < 3 && at != std::string::npos; ++bars) {
                at = line.message.find(" | ", at);
                if (at != std::string::npos) at += 3;
            }
            out.push_back(at == std::string::npos ? line.message : line.message.substr(at));
        }
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable resumed_;
    bool stalled_ = false;
    std::vector<Line> lines_;
};

// Sets TZ for the lifetime of the object.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~ScopedTimeZone() {
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::optional<std::string> old_;
};

}  // namespace palomir::testing
