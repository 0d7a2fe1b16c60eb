/*
 * Resolves a print queue's name to the RIP behind it. The name is first looked up among the
 * VarnelRIP queues, and only a miss leads to the QuadToneRIP folder check, which reads the file
 * system on each call.
 */
#include "printlayout/rip/rip_target.h"

#include <system_error>

#include "platform/printing/cups_printers.h"
#include "rip/rip_paths.h"

namespace palomir {

namespace fs = std::filesystem;

std::optional<fs::path> quadToneFolder(const RipPaths& paths, const std::string& queueName) {
    if (queueName.empty() || queueName == "." || queueName == "..") return std::nullopt;
    // A slash would span several path components, and a NUL would cut the path short in system
    // calls.
    if (queueName.find('/') != std::string::npos || queueName.find('\0') != std::string::npos) return std::nullopt;
    const fs::path folder = paths.quadToneCurvesFolder() / queueName;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return std::nullopt;
    const fs::path real = fs::canonical(folder, ec);
    if (ec) return std::nullopt;
    // The root is resolved too, since it may itself be reached through a symlink and would then
    // never equal the folder's real parent.
    const fs::path root = fs::canonical(paths.quadToneCurvesFolder(), ec);
    if (ec || real.parent_path() != root) return std::nullopt;
    return folder;
}

std::string printerDisplayName(const RipContext& ctx, const std::string& queueName) {
    return ctx.printers ? ctx.printers->displayName(queueName) : queueName;
}

std::optional<RIPTarget> ripTarget(const RipContext& ctx, const std::string& queueName) {
    // The VarnelRIP lookup goes by the name the user sees.
    if (auto queue = VarnelRIPQueue::matching(ctx, printerDisplayName(ctx, queueName)))
        return RIPTarget{std::move(*queue)};
    if (auto folder = quadToneFolder(ctx.paths, queueName)) return RIPTarget{QuadToneRIPTarget{std::move(*folder)}};
    return std::nullopt;
}

}  // namespace palomir
