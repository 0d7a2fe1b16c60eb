#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "platform/foundation/clock.h"

namespace palomir {

class PLMLog;

// "Report a Problem…": gathers the system description, the breadcrumb files, the
// diagnostic snapshot and the newest crash reports into one zip archive and hands it to the
// user's mail program; when that cannot take it, opens the archive's folder and names the
// file. Without a support address (the build's default is none) the alerts ask the user to
// attach the file to a message of their choosing. The menu item itself is installed by the
// application shell.
class SupportReporter {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    using FolderProvider = std::function<std::optional<std::filesystem::path>()>;

    static constexpr std::string_view menuItemTitle = "Report a Problem…";
    static constexpr std::string_view supportAddressKey = "PLMSupportAddress";

    struct Environment {
        Clock clock;                                         // default: the system clock
        FolderProvider logsFolder;                           // default: logsFolderURL()
        FolderProvider editionFolder;                        // default: the edition folder
        FolderProvider crashReportsFolder;                   // default: crashReportsFolderURL()
        std::function<std::filesystem::path()> stagingBase;  // default: stagingBaseFolder()
        PLMLog* log = nullptr;                               // default: PLMLog::shared()
    };

    static SupportReporter& shared();
    SupportReporter();
    explicit SupportReporter(Environment environment);

    // The setting PLMSupportAddress, else the build's default address; empty for none.
    static std::string supportAddress();

    // The menu action; main thread.
    void reportProblem();
    // The archive's path, or none (logged) when it could not be built.
    std::optional<std::filesystem::path> buildDiagnosticsArchive();

    std::string systemInfoText() const;
    std::string diagnosticsFolderStamp() const;  // "Palomir-Diagnostics-yyyy-MM-dd_HH-mm-ss"
    std::string reportDateString() const;        // "yyyy-MM-dd HH:mm:ss"
    std::string mailSubject() const;
    std::string mailBody() const;
    void showEmailUnavailable(const std::filesystem::path& archive);
    void showBuildFailure();

    // The per-user folder requests are staged in: $XDG_RUNTIME_DIR/Palomir-Pro/support when
    // that is a private folder of this user, else $XDG_CACHE_HOME/Palomir-Pro/support.
    static std::filesystem::path stagingBaseFolder();

private:
    PLMLog& log() const;
    std::optional<std::filesystem::path> zipFolder(const std::filesystem::path& folder,
                                                   const std::vector<std::string>& members);

    Environment environment_;
    TimePoint requestTime_{};
};

}  // namespace palomir
