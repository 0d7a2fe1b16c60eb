/*
 * Holds the process-wide installer that curve saving fetches for each install, and works out where
 * QuadToneRIP lives on disk.
 */
#include "core/quad/quad_curve_installer.h"

#include <cstdlib>

#include "platform/foundation/port.h"
#include "platform/foundation/settings.h"

namespace palomir {

void registerQuadCurveInstaller(std::shared_ptr<QuadCurveInstaller> installer) {
    Port<QuadCurveInstaller>::shared().set(std::move(installer));
}

std::shared_ptr<QuadCurveInstaller> currentQuadCurveInstaller() {
    return Port<QuadCurveInstaller>::shared().currentShared();
}

std::filesystem::path quadToneRIPRoot() {
    // A variable that is set but empty counts as unset and falls through to the setting, which is
    // treated the same way.
    if (const char* root = std::getenv("PALOMIR_QTR_ROOT"); root && *root) return root;
    if (auto root = Settings::shared().getString("QuadToneRIPRoot"); root && !root->empty()) return *root;
    return "/Library/Printers/QTR";
}

}  // namespace palomir
