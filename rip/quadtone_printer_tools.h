#pragma once

// What the ink descriptor and QuadToneRIP printer installer windows do, without the windows:
// rerunning quadinstall for a queue and telling the user which curves it installed, and
// finding, running and writing "Install<Model>.command" scripts.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "rip/rip_paths.h"

namespace palomir {

// A printer title in queue-name form: " @ " → "___", " " → "_", and each of ' ‘ ’ → "_9".
std::string queueNameForm(std::string_view title);

// Opens a folder in the file manager through the context's workspace.
void openFolder(const RipContext& ctx, const std::filesystem::path& folder);

// Reruns quadinstall for the queue (every "Quad" removed gives the model) and shows one alert:
// QuadToneRIP missing, no permission, no PPD, the curves it did not install (a name alone
// for a name QuadToneRIP refuses, "name: reason" for a curve the installer refused), no
// curve listed at all, or the curves it installed.
void installQuadCurvesForQueue(const RipContext& ctx, const std::string& queue);

struct InstallerScript {
    std::string name;
    std::filesystem::path path;
    // Inside an "…InstallCommands" folder, run where it lies; otherwise run as a copy.
    bool isolated = false;
    friend bool operator==(const InstallerScript&, const InstallerScript&) = default;
};

// "Install1430-K6=1400.command" → "1430-K6".
std::string installerName(std::string_view fileName);
// The scripts of the resources folder's "…InstallCommands" folders, then those lying in it,
// one per name (the first met wins), in file-manager order of their names.
std::vector<InstallerScript> findResourceInstallers(const std::filesystem::path& resources);

// The script's merged output (empty when not UTF-8); "Could not run <path>:\n<reason>" when it
// cannot start; a script still running after the tool timeout is stopped and the output ends
// with a line saying so.
std::string runInstallerScript(const RipContext& ctx, const std::filesystem::path& path);
// Runs an isolated script in place, any other as a 0755 copy in a private temporary folder
// that is removed afterwards.
std::string runInstaller(const RipContext& ctx, const InstallerScript& script);

// The text of a custom "Install<Model>.command" script calling the context's quadinstall.
std::string customInstallerScript(const RipPaths& paths);
// "Quad P900" → "Install-P900".
std::string customInstallerSuggestedName(std::string_view printerName);

}  // namespace palomir
