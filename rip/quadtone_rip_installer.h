#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/quad/quad_curve_installer.h"
#include "rip/rip_paths.h"

namespace palomir {

// The ink list a QuadToneRIP queue declares on its first "*%Inks" line (4 to 10 codes),
// read from the queue's PPD as ISO Latin-1; none when unreadable or unusable.
std::optional<std::vector<std::string>> printerInksFromPPD(const RipContext& ctx, const std::string& queue);
std::optional<std::vector<std::string>> printerInksFromPPDText(std::string_view text);

bool isQuadToneRIPInstalled(const RipContext& ctx);
// "QuadToneRIP has not been installed" and "Printer Description File (PPD) has not been found
// for <printer>", each with "OK" (opens the configured downloads page) and "Cancel".
void showQuadToneRIPMissingAlert(const RipContext& ctx);
void showPPDMissingAlert(const RipContext& ctx, const std::string& printer);

// quadinstall's merged output for the model. A launch failure gives "Could not run
// <path>: <reason>"; a run cut off by the tool timeout ends with a line saying so.
std::string runQuadInstall(const RipContext& ctx, const std::string& model);

struct InstallerListing {
    std::vector<std::string> mismatchReports;
    std::vector<std::string> listedCurves;
};
InstallerListing installerListing(const std::vector<std::string>& lines);
QuadCurveInstallOutcome curveInstallOutcome(const std::string& curveName, std::string_view output);

// The printer folder name without every "Quad".
std::string quadToneRIPModel(std::string_view printerFolder);

// Runs the installer for the folder's printer and tells the user what became of the
// curve. True only when it was installed.
bool installQuadCurve(const RipContext& ctx, const std::string& printerFolder, const std::string& curveName);

// The registered form for the quad save of core/quad.
class QuadToneRIPInstaller : public QuadCurveInstaller {
public:
    bool installQuadCurve(const std::string& printerFolder, const std::string& curveName) override;
};

}  // namespace palomir
