#pragma once

// The selected printer as a RIP destination: a QuadToneRIP curve folder or a VarnelRIP queue.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "rip/varnel_rip_queue.h"

namespace palomir {

struct RipContext;
struct RipPaths;

struct QuadToneRIPTarget {
    std::filesystem::path folder;
    friend bool operator==(const QuadToneRIPTarget&, const QuadToneRIPTarget&) = default;
};

using RIPTarget = std::variant<QuadToneRIPTarget, VarnelRIPQueue>;

// The queue's QuadToneRIP curve folder, <root>/quadtone/<queue>. The queue name may come
// from a restored ticket, so it must be one path component naming an existing folder whose
// real path lies directly inside the real curves folder; curves are written there and the
// name goes on to quadinstall and lpoptions.
std::optional<std::filesystem::path> quadToneFolder(const RipPaths& paths, const std::string& queueName);

// The queue's name as the user knows it (its CUPS description); the queue name itself when
// there is no printer list or the queue is not in it.
std::string printerDisplayName(const RipContext& ctx, const std::string& queueName);

// A VarnelRIP queue wins over a QuadToneRIP folder of the same name.
std::optional<RIPTarget> ripTarget(const RipContext& ctx, const std::string& queueName);

}  // namespace palomir
