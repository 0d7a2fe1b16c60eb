#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "rip/rip_paths.h"
#include "rip/varnel_chrome_profile.h"
#include "rip/varnel_head_registry.h"
#include "rip/varnel_rip_queue.h"

namespace palomir {

// The printer a .vcp is saved for: a queue of this computer, a registry head, or none.
struct VarnelRIPSaveTarget {
    struct Unspecified {
        bool operator==(const Unspecified&) const = default;
    };
    std::variant<VarnelRIPQueue, VarnelHeadRegistry::Head, Unspecified> value = Unspecified{};

    std::optional<std::string> driverId() const;
    const VarnelRIPQueue* queue() const { return std::get_if<VarnelRIPQueue>(&value); }
    bool operator==(const VarnelRIPSaveTarget&) const = default;
};

// VarnelRIP's command-line tools: varnel-curves checks a profile, varnel-queue installs it.
struct VarnelRIPTools {
    struct ToolRun {
        int status = -1;  // -1 when the tool could not be started or was stopped
        std::string output;
    };
    struct CurveSetInstall {
        bool installed = false;
        bool refreshed = false;
        std::string message;
    };
    struct CopyOutcome {
        bool copied = false;
        std::string message;  // "copied to <path>", or the failure's description
    };
    struct LintResult {
        enum class Kind { passed, refused, toolMissing };
        Kind kind = Kind::passed;
        std::string message;
    };

    // The first of the bundle's tool folder and the fallback folder holding an executable
    // regular file of that name.
    static std::optional<std::filesystem::path> toolPath(const RipContext& ctx, const std::string& name);
    // Nothing when the tool is missing. Merged output, stdin /dev/null, the tool timeout.
    static std::optional<ToolRun> run(const RipContext& ctx, const std::string& tool,
                                      const std::vector<std::string>& arguments);
    static std::string cleanMessage(const std::string& output);
    static LintResult lint(const RipContext& ctx, const std::filesystem::path& file,
                           const std::optional<std::string>& driver);
    // Nothing when varnel-queue is missing. "installed" counts only as a word the tool
    // said, and only when the queue's folder then holds the very bytes handed over.
    static std::optional<CurveSetInstall> installCurves(const RipContext& ctx, const std::filesystem::path& file,
                                                        const VarnelRIPQueue& queue);
    // Into the queue's folder through a temporary file and a rename: a failed copy keeps
    // the profile installed before.
    static CopyOutcome copyIntoQueueFolder(const std::filesystem::path& file, const VarnelRIPQueue& queue);

    // Sets the queue's default curve set, colour model and resolution with lpoptions.
    // Names that lpoptions would read as further options, and queue names no CUPS destination
    // has, are refused (one log line).
    static void presetDefaults(const RipContext& ctx, const VarnelRIPQueue& queue, const std::string& curveSet,
                               bool sixteenBit, const std::optional<std::string>& resolution);
};

struct VarnelRIPProfileSaver {
    struct Request {
        VarnelChromeProfile profile;
        std::string suggestedName;
        std::vector<std::string> inkCodes;
        bool requiresPrinter = false;
        bool copyToLibrary = false;
        std::optional<std::filesystem::path> directoryURL;
    };
    struct Outcome {
        std::filesystem::path url;
        VarnelRIPSaveTarget target;
        std::optional<std::string> resolution;
        bool installed = false;
        bool operator==(const Outcome&) const = default;
    };

    // Every ink name the profile's inputs drive, once each, in first-met order.
    static std::vector<std::string> inkCodes(const VarnelChromeProfile& profile);
    // Installs (or copies when the tool is missing) and shows one outcome alert. True when
    // the profile is now in the queue's folder.
    static bool installSavedProfile(const RipContext& ctx, const std::filesystem::path& file,
                                    const VarnelRIPQueue& queue);
};

}  // namespace palomir
