#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include "platform/foundation/clock.h"

namespace palomir {

class PLMLog;

// One crash report and its text layout.
struct CrashReportBundle {
    std::string crashText;
    std::string appVersion;
    std::string appBuild;
    std::string osVersion;
    std::string breadcrumbs;
    std::string diagnosticContext;
    std::string source;
    std::optional<std::chrono::system_clock::time_point> crashTime;
    std::optional<std::string> sessionState;

    std::string reportText() const;
};

// "yyyy-MM-dd HH:mm:ss ZZZZZ" in the current zone.
std::string crashTimeText(std::chrono::system_clock::time_point time);
// "crash-yyyy-MM-dd_HH-mm-ss.txt", with "-N" before ".txt" from index 2 on.
std::string crashReportFileName(std::chrono::system_clock::time_point date, int index);

class CrashReportSink {
public:
    using Completion = std::function<void(bool delivered)>;
    virtual ~CrashReportSink() = default;
    virtual void send(const CrashReportBundle& bundle, Completion completion = {}) = 0;
};

// Writes each report as a new file of the "CrashReports" folder; never deletes any.
class DiskSink : public CrashReportSink {
public:
    using FolderProvider = std::function<std::optional<std::filesystem::path>()>;

    // Defaults: crashReportsFolderURL(), the system clock, PLMLog::shared().
    explicit DiskSink(FolderProvider folder = {}, Clock clock = {}, PLMLog* log = nullptr);

    // Writes on the caller's thread; the completion runs before send returns.
    void send(const CrashReportBundle& bundle, Completion completion = {}) override;
    // The first of "crash-<date>.txt", "crash-<date>-2.txt" … "-100" that does not exist yet.
    static std::optional<std::filesystem::path> reportFileURL(const std::filesystem::path& folder,
                                                              std::chrono::system_clock::time_point date);

private:
    FolderProvider folder_;
    Clock clock_;
    PLMLog* log_;
};

// Uploads report texts when enabled with an endpoint. Nothing in the application turns it on.
class HTTPSink : public CrashReportSink {
public:
    explicit HTTPSink(PLMLog* log = nullptr);
    bool isEnabled = false;
    // Reports hold file paths and input data: only an https endpoint is used.
    std::optional<std::string> endpoint;
    // Certificates of the authorities trusted for the endpoint instead of the system's
    // (an endpoint with an authority of its own).
    std::optional<std::filesystem::path> certificateAuthorities;

    // Sends on the global pool; the completion runs there.
    void send(const CrashReportBundle& bundle, Completion completion = {}) override;

private:
    PLMLog* log_;
};

}  // namespace palomir
