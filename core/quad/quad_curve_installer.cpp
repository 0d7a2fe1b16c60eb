#include "core/quad/quad_curve_installer.h"

#include <cstdlib>
#include <mutex>

#include "platform/foundation/settings.h"

namespace palomir {

namespace {
std::mutex installerMutex;
std::shared_ptr<QuadCurveInstaller>& installerSlot() {
    static std::shared_ptr<QuadCurveInstaller> slot;
    return slot;
}
}  // namespace

void registerQuadCurveInstaller(std::shared_ptr<QuadCurveInstaller> installer) {
    std::lock_guard lock(installerMutex);
    installerSlot() = std::move(installer);
}

std::shared_ptr<QuadCurveInstaller> currentQuadCurveInstaller() {
    std::lock_guard lock(installerMutex);
    return installerSlot();
}

std::filesystem::path quadToneRIPRoot() {
    if (const char* root = std::getenv("PALOMIR_QTR_ROOT"); root && *root) return root;
    if (auto root = Settings::shared().getString("QuadToneRIPRoot"); root && !root->empty()) return *root;
    return "/Library/Printers/QTR";
}

}  // namespace palomir
