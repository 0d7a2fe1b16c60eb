#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rip/rip_paths.h"

namespace palomir {

class PrinterDirectory;

// A VarnelRIP print queue as its PPD describes it.
struct VarnelRIPQueue {
    struct Resolution {
        std::string choice;      // the PPD's Resolution keyword (what lpoptions takes)
        std::string text;        // its human-readable text
        std::string driverName;  // the driver's name, as profiles record it
        bool operator==(const Resolution&) const = default;
    };
    struct InstalledCurveFile {
        std::string name;  // the base name made into a profile name
        std::filesystem::path location;
        bool operator==(const InstalledCurveFile&) const = default;
    };

    std::string name;
    std::string driver;
    std::int64_t channels = 0;
    std::vector<std::string> inkCodes;
    std::vector<std::string> slotOrder;
    std::vector<Resolution> resolutions;
    std::optional<std::string> defaultResolutionChoice;
    std::string curvesRoot;
    // The configured VarnelRIP root; PPD text may not place the curves root outside it.
    std::string varnelRIPRoot;

    bool operator==(const VarnelRIPQueue&) const = default;

    // Nothing without a non-empty "*VarnelDriverId" value. The curves root is the PPD's
    // "*VarnelCurvesRoot", else `varnelRIPRoot`/Curves.
    static std::optional<VarnelRIPQueue> parse(
        std::string_view ppdText, const std::string& queueName,
        const std::filesystem::path& varnelRIPRoot = "/Library/Printers/VarnelRIP");
    static std::vector<Resolution> resolutionEntries(
        const std::vector<std::string>& order, const std::vector<std::pair<std::string, std::string>>& texts,
        const std::vector<std::pair<std::string, std::string>>& driverNames);

    // Every VarnelRIP queue of the CUPS server, each PPD asked for afresh, sorted by name.
    static std::vector<VarnelRIPQueue> allQueues(const RipContext& ctx);
    // The queue behind a printer's display name; nothing when VarnelRIP is not installed or
    // the printer is no VarnelRIP queue.
    static std::optional<VarnelRIPQueue> matching(const RipContext& ctx, const PrinterDirectory& directory,
                                                  const std::string& printerName);
    // Over the context's printers and the process-wide PPD header cache.
    static std::optional<VarnelRIPQueue> matching(const RipContext& ctx, const std::string& printerName);

    // The queue's curve folder, curvesRoot/name, only when the PPD's values make it a
    // folder directly inside an absolute curves root that lies inside the VarnelRIP root;
    // otherwise the reason, in words.
    struct QueueFolder {
        std::optional<std::filesystem::path> folder;
        std::string problem;
    };
    QueueFolder queueFolder() const;

    // The .vcp, .quad and .trc files of the queue's folder (any case), sorted by name.
    std::vector<InstalledCurveFile> installedCurveFiles() const;
};

}  // namespace palomir
