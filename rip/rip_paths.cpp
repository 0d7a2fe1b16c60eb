/*
 * Works out where the RIPs live and gathers the services their operations use. A path starts as
 * the default in RipPaths, is replaced by a setting that holds a usable value, and for the two RIP
 * roots last by an environment variable. RipContext::live() builds on this and adds the
 * process-wide printing sources and services.
 */
#include "rip/rip_paths.h"

#include <cstdlib>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/recent_documents.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/workspace_service.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ipp_post.h"
#include "platform/printing/ppd_source.h"

namespace palomir {

namespace {
// A missing or empty setting leaves the path as it was, so the caller's default survives.
void readPath(const Settings& settings, const char* key, std::filesystem::path& into) {
    if (auto v = settings.getString(key); v && !v->empty()) into = *v;
}
void readSeconds(const Settings& settings, const char* key, std::chrono::seconds& into) {
    // Zero and negative numbers are ignored: a RIPToolTimeoutSeconds of 0 keeps the default of 120
    // seconds.
    if (auto v = settings.getInt(key); v && *v > 0) into = std::chrono::seconds(*v);
}
}  // namespace

RipPaths RipPaths::fromSettings(const Settings& settings) {
    RipPaths paths;
    readPath(settings, "QuadToneRIPRoot", paths.quadToneRIPRoot);
    readPath(settings, "QuadToneRIPProfilesFolder", paths.quadToneRIPProfilesFolder);
    if (auto v = settings.getString("QuadToneRIPDownloadsURL"); v && !v->empty()) paths.quadToneRIPDownloadsURL = *v;
    readPath(settings, "VarnelRIPRoot", paths.varnelRIPRoot);
    readPath(settings, "VarnelRIPToolsFallbackFolder", paths.varnelRIPToolsFallbackFolder);
    readSeconds(settings, "RIPToolTimeoutSeconds", paths.ripToolTimeout);
    readSeconds(settings, "LpoptionsTimeoutSeconds", paths.lpoptionsTimeout);
    // Read after the settings so that the environment wins. A variable that is set but empty
    // counts as not set.
    if (const char* root = std::getenv("PALOMIR_QTR_ROOT"); root && *root) paths.quadToneRIPRoot = root;
    if (const char* root = std::getenv("PALOMIR_VARNELRIP_ROOT"); root && *root) paths.varnelRIPRoot = root;
    return paths;
}

RipContext RipContext::live() {
    RipContext ctx;
    ctx.paths = RipPaths::fromSettings(Settings::shared());
    ctx.printers = CupsPrinters::current();
    ctx.ppds = PpdSource::current();
    ctx.postIpp = [](std::string_view request, double timeout) { return palomir::postIpp(request, timeout); };
    ctx.alerts = AlertService::currentShared();
    ctx.workspace = WorkspaceService::currentShared();
    // A plain pointer to the shared object; the context does not own it.
    ctx.recents = &RecentDocuments::shared();
    return ctx;
}

int RipContext::runAlert(const Alert& alert) const {
    if (!alerts) return -1;
    return alerts->runModal(alert);
}

}  // namespace palomir
