/*
 * Runs QuadToneRIP's curve installer for a print queue and turns its text output into a single
 * alert, and also finds, runs and writes standalone install scripts. installQuadCurvesForQueue
 * looks for failures of the whole run first and judges the curves one by one after that. Scripts
 * found by findResourceInstallers carry an isolated flag, which runInstaller uses to run them in
 * place or from a temporary copy. A script that cannot be prepared or started yields explanatory
 * text in place of its output, so callers show one string either way.
 */
#include "rip/quadtone_printer_tools.h"

#include <sys/stat.h>

#include <algorithm>
#include <regex>
#include <set>
#include <system_error>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/standard_compare.h"
#include "platform/foundation/unicode_text.h"
#include "platform/foundation/url.h"
#include "platform/foundation/workspace_service.h"
#include "rip/quadtone_rip_installer.h"
#include "rip/rip_text.h"

namespace palomir {

using rip_text::lastCharacters;

namespace {

// The search resumes after the inserted text, so a replacement that contains the searched text, as
// in the shell quoting below, is not replaced again. The searched text must not be empty, since an
// empty string is found at every position.
std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
    std::size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        pos += with.size();
    }
    return text;
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

const char* const kCurveMarker = "    Curve ";

// Allows one letter followed by at most 38 letters, digits, underscores or hyphens. The size is
// tested first, so the regex never runs on a long name.
bool passesNameRule(const std::string& name) {
    static const std::regex rule("^[a-zA-Z][a-zA-Z0-9_-]*$");
    return name.size() <= 39 && std::regex_match(name, rule);
}

// An outcome that is neither Skipped nor Stopped keeps the general wording. Line breaks become
// spaces so that each refused curve stays on one line of the alert.
std::string refusalReason(const QuadCurveInstallOutcome& outcome) {
    std::string reason = "not installed";
    if (auto* s = std::get_if<QuadCurveInstallOutcome::Skipped>(&outcome.value)) reason = s->reason;
    if (auto* s = std::get_if<QuadCurveInstallOutcome::Stopped>(&outcome.value)) reason = s->reason;
    return replaceAll(reason, "\n", " ");
}

// A folder that cannot be read gives an empty list instead of an exception. Sorting makes the
// result independent of directory order, which matters because findResourceInstallers keeps the
// first script of each name.
std::vector<std::string> sortedEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::string queueNameForm(std::string_view title) {
    std::string s(title);
    // This has to run before the single spaces are replaced: otherwise " @ " would already be
    // "_@_" and no longer match.
    s = replaceAll(s, " @ ", "___");
    s = replaceAll(s, " ", "_");
    for (const char* quote : {"'", "\u2018", "\u2019"}) s = replaceAll(s, quote, "_9");
    return s;
}

void openFolder(const RipContext& ctx, const std::filesystem::path& folder) {
    if (ctx.workspace) ctx.workspace->openURL(URL::fileURL(folder).absoluteString());
}

void installQuadCurvesForQueue(const RipContext& ctx, const std::string& queue) {
    if (!isQuadToneRIPInstalled(ctx)) {
        showQuadToneRIPMissingAlert(ctx);
        return;
    }
    const std::string model = quadToneRIPModel(queue);
    const std::string output = runQuadInstall(ctx, model);
    // Failures of the whole run are tested before the curve list, because the output may list
    // curves even though the run was refused.
    if (contains(output, "Could not open temp ppd file: Operation not permitted")) {
        const auto root = ctx.paths.quadToneRIPRoot;
        // Button 0 is OK; any other answer leaves the folder closed.
        if (ctx.runAlert({AlertStyle::warning,
                          "Application needs to permission for full disk access to install curves.",
                          "Please allow this user to read and write the QuadToneRIP folders under " + root.string() +
                              ", then try again.",
                          {"OK", "Cancel"}}) == 0)
            openFolder(ctx, root);
        return;
    }
    if (contains(output, "ALERT! **** Printer Description File (PPD) not found")) {
        showPPDMissingAlert(ctx, queue);
        return;
    }

    std::vector<std::string> installed;
    std::vector<std::string> refused;
    // Set by a single name that breaks the rule, and then the naming advice follows the whole
    // list, even if the installer refused other curves for reasons of its own.
    bool ruleRefusal = false;
    bool anyListed = false;
    for (const auto& line : splitLines(output, {.carriageReturns = CarriageReturns::keep})) {
        if (!contains(line, kCurveMarker)) continue;
        anyListed = true;
        const std::string name = replaceAll(line, kCurveMarker, "");
        if (!passesNameRule(name)) {
            ruleRefusal = true;
            refused.push_back(name);
            continue;
        }
        // The whole output is passed along with the name because the reason for a refusal can
        // stand on a different line from the curve.
        const auto outcome = curveInstallOutcome(name, output);
        if (outcome.isInstalled()) {
            installed.push_back(name);
        } else {
            refused.push_back(name + ": " + refusalReason(outcome));
        }
    }
    // With no curve listed, both lists are empty and the success alert would name nothing, so the
    // end of the output is shown instead.
    if (!anyListed) {
        ctx.runAlert({AlertStyle::warning,
                      "QuadToneRIP did not list any curves for " + queue + ".",
                      "The installer did not list any curve. Its output ends with:\n" + lastCharacters(output, 600),
                      {"OK"}});
        return;
    }
    // One refusal is enough for the warning, and the curves that did install are not mentioned in
    // it.
    if (!refused.empty()) {
        std::string text = joinedText(refused, "\n");
        text += ruleRefusal ? "\n\nCurve names must be fewer than 40 characters, start with a letter, and only contain "
                              "letters, numbers, underscores or dahses.\n"
                            : "\n";
        ctx.runAlert({AlertStyle::warning, "Did not install following curves for " + queue + ".", text, {"OK"}});
        return;
    }
    ctx.runAlert({AlertStyle::informational,
                  "Sucessfully installed the following curves for " + queue + ".",
                  joinedText(installed, "\n") + "\n",
                  {"OK"}});
}

// "Install1430-K6=1400.command" loses ".command", then the seven characters of "Install", then
// everything from "=", leaving "1430-K6". The prefix is matched in any letter case, while the rest
// of the name keeps its own.
std::string installerName(std::string_view fileName) {
    std::string name = replaceAll(std::string(fileName), ".command", "");
    if (asciiLowerCased(name).starts_with("install")) name = name.substr(7);
    if (auto eq = name.find('='); eq != std::string::npos) name = name.substr(0, eq);
    return name;
}

std::vector<InstallerScript> findResourceInstallers(const std::filesystem::path& resources) {
    std::vector<InstallerScript> found;
    std::set<std::string> taken;
    auto add = [&](const std::string& fileName, const std::filesystem::path& path, bool isolated) {
        std::string name = installerName(fileName);
        // The insert fails for a name already taken, so the order of the add calls decides which
        // script wins.
        if (taken.insert(name).second) found.push_back({std::move(name), path, isolated});
    };
    if (resources.empty()) return found;
    const auto entries = sortedEntries(resources);
    for (const auto& entry : entries) {
        if (!contains(entry, "InstallCommands")) continue;
        std::error_code ec;
        // A plain file can have "InstallCommands" in its name as well; it is passed over, and so
        // is an entry whose type cannot be read.
        if (!std::filesystem::is_directory(resources / entry, ec)) continue;
        for (const auto& file : sortedEntries(resources / entry))
            if (file.ends_with(".command")) add(file, resources / entry / file, true);
    }
    // This second pass comes after the folders, so a script lying loose loses to a folder script
    // of the same name.
    for (const auto& entry : entries)
        if (asciiLowerCased(entry).starts_with("install") && entry.ends_with(".command"))
            add(entry, resources / entry, false);
    // Sorting waits until duplicates are settled, since it would otherwise change which script is
    // met first.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return standardCompare(a.name, b.name) < 0; });
    return found;
}

std::string runInstallerScript(const RipContext& ctx, const std::filesystem::path& path) {
    ProcessRunner runner{path, {}};
    runner.mergeOutput = true;
    runner.standardInput = std::string();
    runner.timeout = ctx.paths.ripToolTimeout;
    runner.outputLimit = ripToolOutputLimit;
    try {
        const ProcessResult result = runner.run();
        // Output that is not valid UTF-8 is dropped as a whole, yet the timeout line below is
        // still added to it.
        std::string output = isValidUtf8(result.standardOutput) ? result.standardOutput : std::string();
        if (result.timedOut)
            output += "\n" + path.filename().string() + " did not finish within " +
                      std::to_string(ctx.paths.ripToolTimeout.count()) + " seconds.";
        return output;
    } catch (const ProcessError& e) {
        return "Could not run " + path.string() + ":\n" + e.what();
    }
}

std::string runInstaller(const RipContext& ctx, const InstallerScript& script) {
    if (script.isolated) return runInstallerScript(ctx, script.path);
    // Declared outside the try block because the run and the removal after it need both paths.
    std::filesystem::path folder;
    std::filesystem::path copy;
    try {
        folder = makePrivateTemporaryDirectory("QTRInstall-");
        // The copy keeps its file name because a script may read the printer model from "$0", as
        // the text from customInstallerScript does.
        copy = folder / script.path.filename();
        std::filesystem::copy_file(script.path, copy);
        // The copy is made executable whatever mode the original has.
        std::filesystem::permissions(copy, static_cast<std::filesystem::perms>(0755));
    } catch (const std::exception& e) {
        return std::string("Could not prepare the installer:\n") + e.what();
    }
    std::string output = runInstallerScript(ctx, copy);
    // A failed removal is ignored so that the caller still gets the script's output.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return output;
}

std::string customInstallerScript(const RipPaths& paths) {
    std::string installer = paths.quadInstaller().string();
    // A path made of these characters goes into the script bare; anything else, such as a space,
    // gets it quoted. The cast is needed because std::isalnum is undefined for negative values.
    const bool plain = std::all_of(installer.begin(), installer.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               std::string_view("/._+-").find(c) != std::string_view::npos;
    });
    // Inside single quotes an apostrophe is written by closing the quotes, adding an escaped one
    // and opening them again: /opt/my QTR's becomes '/opt/my QTR'\''s'.
    if (!plain) installer = "'" + replaceAll(installer, "'", "'\\''") + "'";
    return "#!/bin/sh\n"
           "# call the main install script -- $0 contains directory and printer name\n"
           "#   as in Install1430-K6=1400\n"
           "\n" +
           installer + " \"$0\"";
}

// Spaces turn into hyphens before "Quad" is removed: "Quad P900" becomes "Quad-P900", then
// "-P900", and finally "Install-P900".
std::string customInstallerSuggestedName(std::string_view printerName) {
    return "Install" + replaceAll(replaceAll(std::string(printerName), " ", "-"), "Quad", "");
}

}  // namespace palomir
