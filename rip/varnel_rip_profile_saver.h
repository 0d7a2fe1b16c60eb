#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rip/varnel_rip_tools.h"

namespace palomir {

// The save panel with its VarnelRIP options (printer, resolution, install checkbox), as
// the saver needs it. The windows provide the Qt form; tests script one.
class VarnelRIPSavePanel {
public:
    struct Spec {
        std::vector<std::string> allowedTypes;
        bool canCreateDirectories = true;
        std::string proposedName;
        std::string message;
        std::optional<std::filesystem::path> directory;
    };
    virtual ~VarnelRIPSavePanel() = default;
    // Once per save, so the choices survive a rejected name.
    virtual void prepareOptions(const std::vector<VarnelRIPQueue>& queues, const std::vector<std::string>& inkCodes,
                                bool allowUnspecified) = 0;
    // One modal pass; nothing when cancelled.
    virtual std::optional<std::filesystem::path> run(const Spec& spec) = 0;
    virtual VarnelRIPSaveTarget selectedTarget() const = 0;
    virtual std::optional<std::string> selectedResolution() const = 0;
    // The install checkbox is enabled and on.
    virtual bool installRequested() const = 0;
};

namespace varnel_rip_saving {

// The whole interactive save of a profile for VarnelRIP. Nothing when nothing was written.
std::optional<VarnelRIPProfileSaver::Outcome> save(const RipContext& ctx, VarnelRIPSavePanel& panel,
                                                   const VarnelRIPProfileSaver::Request& request);
// Saves the prepared profile into the profile library too, unless it was saved there.
void copyToLibraryIfRequested(const VarnelChromeProfile& prepared, const VarnelRIPProfileSaver::Request& request,
                              const std::filesystem::path& url);

struct PrintInstall {
    std::optional<std::filesystem::path> url;  // the installed file in the queue's folder
    std::string message;                       // the reason, or a status sentence
};
// Installs a profile into a queue for printing, without panel or alert.
PrintInstall installForPrinting(const RipContext& ctx, const VarnelChromeProfile& profile, const std::string& name,
                                const VarnelRIPQueue& queue);

}  // namespace varnel_rip_saving

}  // namespace palomir
