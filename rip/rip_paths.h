#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace palomir {

class AlertService;
class CupsPrinters;
class PpdSource;
class RecentDocuments;
class Settings;
class WorkspaceService;
struct Alert;

// The most output kept from a RIP tool or lpoptions: they answer in a few KiB.
inline constexpr std::size_t ripToolOutputLimit = 1024 * 1024;

// Where both RIPs live and how long their tools may run. Neither RIP is packaged for
// Linux, so every location is a setting, and tests point them at temporary folders.
struct RipPaths {
    std::filesystem::path quadToneRIPRoot = "/Library/Printers/QTR";
    std::filesystem::path quadToneRIPProfilesFolder = "/Applications/QuadToneRIP/Profiles";
    std::string quadToneRIPDownloadsURL = "https://www.quadtonerip.com/";
    std::filesystem::path varnelRIPRoot = "/Library/Printers/VarnelRIP";
    std::filesystem::path varnelRIPToolsFallbackFolder = "/usr/local/bin/";
    std::filesystem::path lpoptions = "/usr/bin/lpoptions";
    std::chrono::seconds ripToolTimeout{120};
    std::chrono::seconds lpoptionsTimeout{30};

    std::filesystem::path quadInstaller() const { return quadToneRIPRoot / "bin" / "quadinstall"; }
    std::filesystem::path quadToneCurvesFolder() const { return quadToneRIPRoot / "quadtone"; }
    // VarnelRIP counts as installed when this folder exists; also the default curves root.
    std::filesystem::path varnelCurvesFolder() const { return varnelRIPRoot / "Curves"; }
    std::filesystem::path varnelBundleToolsFolder() const {
        return varnelRIPRoot / "VarnelRIP.bundle" / "Contents" / "MacOS";
    }

    // The settings "QuadToneRIPRoot", "QuadToneRIPProfilesFolder", "QuadToneRIPDownloadsURL",
    // "VarnelRIPRoot", "VarnelRIPToolsFallbackFolder", "RIPToolTimeoutSeconds" and
    // "LpoptionsTimeoutSeconds"; PALOMIR_QTR_ROOT and PALOMIR_VARNELRIP_ROOT win over theirs.
    static RipPaths fromSettings(const Settings& settings);
};

// Everything outside the process that the RIP operations touch. The shell builds the
// live one; tests fill in fakes. Absent services make the operations skip that step
// (no alert shown, nothing revealed).
struct RipContext {
    RipPaths paths;
    std::shared_ptr<CupsPrinters> printers;
    std::shared_ptr<PpdSource> ppds;
    // POSTs an IPP request to the CUPS server; the reply body on HTTP 200 only.
    std::function<std::optional<std::string>(std::string_view request, double timeoutSeconds)> postIpp;
    std::shared_ptr<AlertService> alerts;
    std::shared_ptr<WorkspaceService> workspace;
    RecentDocuments* recents = nullptr;

    // Settings::shared(), the current CUPS sources and the registered services.
    static RipContext live();

    // Shows the alert when an alert service is present; the index of the button pressed,
    // or -1 when nothing could be shown.
    int runAlert(const Alert& alert) const;
};

}  // namespace palomir
