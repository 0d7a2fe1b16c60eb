/*
 * Runs the VarnelRIP command-line tools as child processes and turns their exit status and text
 * into results the app can show. Saving a profile tries varnel-queue first, copies the file
 * directly only when that tool cannot be found, and ends in a single alert. Checking and
 * installing share the same lookup, launch and message clean-up, while the lpoptions preset starts
 * its own process and reports only to the log. No state is kept between calls: paths, timeouts,
 * printers and the alert hook come in through the RipContext.
 */
#include "rip/varnel_rip_tools.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "core/quad/curve_names.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/regular_file.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/unicode_text.h"
#include "platform/printing/cups_printers.h"
#include "rip/rip_text.h"
#include "rip/tool_operands.h"

namespace palomir {

using namespace rip_text;

namespace {

// The cast matters because isalpha is undefined for a negative char, which a byte of UTF-8 text
// can be.
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

// "installed " as a word of its own, never the tail of "uninstalled " or "not installed ".
bool saysInstalled(std::string_view output) {
    // The trailing blank is part of the marker, so output that merely ends in "installed" does not
    // count.
    constexpr std::string_view marker = "installed ";
    for (size_t at = output.find(marker); at != std::string_view::npos; at = output.find(marker, at + 1)) {
        if (at > 0 && isLetter(output[at - 1])) continue;
        // "warm not installed (bad inks)" has the marker at 9 and "not " at 5. The at >= 4 test
        // keeps at - 4 from wrapping round, which would make substr throw.
        if (at >= 4 && output.substr(at - 4, 4) == "not ") continue;
        return true;
    }
    return false;
}

void logLine(std::string_view message) { SystemLog::write(LogLevel::error, "VarnelRIP", message); }

// True for empty text too, so the caller tests for an empty choice separately.
bool isPresetSafe(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '"' || c == '\'' ||
               c == '\\' || c == '=';
    });
}

}  // namespace

std::optional<std::string> VarnelRIPSaveTarget::driverId() const {
    if (auto* q = std::get_if<VarnelRIPQueue>(&value)) return q->driver;
    if (auto* h = std::get_if<VarnelHeadRegistry::Head>(&value)) return h->driver;
    return std::nullopt;
}

// The folders are searched again on each call. A file without execute permission in the bundle
// does not hide a usable one in the fallback folder.
std::optional<std::filesystem::path> VarnelRIPTools::toolPath(const RipContext& ctx, const std::string& name) {
    for (const auto& folder : {ctx.paths.varnelBundleToolsFolder(), ctx.paths.varnelRIPToolsFallbackFolder}) {
        auto candidate = folder / name;
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

// An empty result means only that the lookup failed. A tool that was found but could not be run,
// or ran too long, comes back as status -1 with a readable sentence in output.
std::optional<VarnelRIPTools::ToolRun> VarnelRIPTools::run(const RipContext& ctx, const std::string& tool,
                                                           const std::vector<std::string>& arguments) {
    auto path = toolPath(ctx, tool);
    if (!path) return std::nullopt;
    ProcessRunner runner{*path, arguments};
    runner.mergeOutput = true;
    runner.timeout = ctx.paths.ripToolTimeout;
    runner.outputLimit = ripToolOutputLimit;
    try {
        ProcessResult result = runner.run();
        if (result.timedOut)
            return ToolRun{
                -1, tool + " did not finish within " + std::to_string(ctx.paths.ripToolTimeout.count()) + " seconds."};
        // Text that is not valid UTF-8 is dropped whole, but the tool's exit status is still
        // passed on.
        std::string text = isValidUtf8(result.standardOutput) ? result.standardOutput : std::string();
        return ToolRun{result.exitStatus, std::string(trimAscii(text, kAsciiWhiteSpace))};
    } catch (const ProcessError& e) {
        return ToolRun{-1, e.what()};
    }
}

// Strips tool names and the profile path from each line. Each prefix is taken off at most once and
// in this order, so "varnel-queue: varnel-curves: /a/b c.vcp: bad slot" becomes "bad slot", while
// "varnel-curves: varnel-queue: x" keeps "varnel-queue: x".
std::string VarnelRIPTools::cleanMessage(const std::string& output) {
    std::string out;
    bool first = true;
    for (std::string_view line :
         splitLines(output, {.carriageReturns = CarriageReturns::keep, .dropEmptyLines = true})) {
        if (startsWith(line, "varnel-queue: ")) line.remove_prefix(14);
        if (startsWith(line, "varnel-curves: ")) line.remove_prefix(15);
        if (startsWith(line, "/")) {
            // Searching for ".vcp: " rather than a blank lets the path itself contain blanks. The
            // 6 is the length of that text; a line that starts with "/" but lacks it is kept
            // whole.
            size_t at = line.find(".vcp: ");
            if (at != std::string_view::npos) line.remove_prefix(at + 6);
        }
        // A line that held only a prefix is as empty as one that held nothing.
        if (line.empty()) continue;
        if (!first) out += '\n';
        out += line;
        first = false;
    }
    return out;
}

// Any status but 0 counts as refused, including the -1 from run, so a timeout shows up as a
// refusal whose message is the timeout text.
VarnelRIPTools::LintResult VarnelRIPTools::lint(const RipContext& ctx, const std::filesystem::path& file,
                                                const std::optional<std::string>& driver) {
    std::vector<std::string> args = {"lint", file.string()};
    if (driver) {
        args.push_back("--driver");
        args.push_back(*driver);
    }
    auto result = run(ctx, "varnel-curves", args);
    if (!result) return {LintResult::Kind::toolMissing, {}};
    if (result->status == 0) return {LintResult::Kind::passed, {}};
    return {LintResult::Kind::refused, cleanMessage(result->output)};
}

std::optional<VarnelRIPTools::CurveSetInstall> VarnelRIPTools::installCurves(const RipContext& ctx,
                                                                             const std::filesystem::path& file,
                                                                             const VarnelRIPQueue& queue) {
    // A refusal is returned as a failed install, not as an empty result: installSavedProfile takes
    // an empty one for a missing tool and would go on to copy the file.
    if (auto refused = operandRefusal("queue name", queue.name, "varnel-queue")) {
        logLine("[VarnelRIP] install-curves refused: " + *refused);
        return CurveSetInstall{false, false, *refused};
    }
    // Read before the tool starts, so the later comparison is against the bytes as they were at
    // handover.
    std::string handedOver;
    try {
        handedOver = readFile(file, vcpFileSizeLimit);
    } catch (const std::exception&) {
    }
    auto result = run(ctx, "varnel-queue", {"install-curves", queue.name, file.string()});
    if (!result) return std::nullopt;
    CurveSetInstall install;
    install.message = cleanMessage(result->output);
    if (saysInstalled(result->output)) {
        // Believe the word only when the file is where the tool said it put it.
        if (auto folder = queue.queueFolder().folder) {
            try {
                // A larger file there cannot be the same one: it is refused unread.
                install.installed = readFile(*folder / file.filename(), handedOver.size()) == handedOver;
            } catch (const std::exception&) {
            }
        }
    }
    // "installed warm; refresh needs admin" with status 1 gives installed without refreshed, once
    // the file has been found in place.
    install.refreshed = install.installed && result->status == 0;
    return install;
}

// The source is read completely before the write begins, and both sit in the try block, so an
// unreadable source and a full disk alike come back as a message.
VarnelRIPTools::CopyOutcome VarnelRIPTools::copyIntoQueueFolder(const std::filesystem::path& file,
                                                                const VarnelRIPQueue& queue) {
    auto folder = queue.queueFolder();
    if (!folder.folder) return {false, folder.problem};
    const auto destination = *folder.folder / file.filename();
    try {
        writeFileAtomically(destination, readFile(file, vcpFileSizeLimit));
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
    return {true, "copied to " + destination.string()};
}

// The checks come before the process starts, so a refusal changes none of the queue's defaults.
// They form one chain, and the first that fails supplies the single log line.
void VarnelRIPTools::presetDefaults(const RipContext& ctx, const VarnelRIPQueue& queue, const std::string& curveSet,
                                    bool sixteenBit, const std::optional<std::string>& resolution) {
    std::vector<std::string> options = {"VarnelCurveSet=" + curveSet,
                                        std::string("ColorModel=") + (sixteenBit ? "VarnelGray16" : "VarnelGray8")};
    // The resolution argument is a driver name, while lpoptions needs the matching choice:
    // "1440hq" may stand for "1440x720dpi". A name without an entry simply leaves Resolution out.
    std::optional<std::string> choice;
    if (resolution)
        for (const auto& entry : queue.resolutions)
            if (entry.driverName == *resolution) {
                choice = entry.choice;
                break;
            }
    if (choice) options.push_back("Resolution=" + *choice);

    // lpoptions reads each -o value as option syntax again: a blank, quote, backslash or
    // "=" would smuggle in further options.
    std::string refusal;
    if (!isValidProfileName(curveSet))
        refusal = "the curve set name \u201c" + curveSet + "\u201d is not a profile name";
    else if (choice && (choice->empty() || !isPresetSafe(*choice)))
        refusal = "the resolution choice \u201c" + *choice + "\u201d holds characters lpoptions would misread";
    else if (auto refused = lpoptionsQueueRefusal(queue.name))
        refusal = *refused;
    // The name comes from PPD text; lpoptions would record options for any name it is given.
    else if (!ctx.printers || !ctx.printers->hasQueue(queue.name))
        refusal = "no CUPS destination is named \u201c" + queue.name + "\u201d";
    if (!refusal.empty()) {
        logLine("[VarnelRIP] lpoptions preset refused: " + refusal);
        return;
    }

    std::vector<std::string> args = {"-p", queue.name};
    for (const auto& option : options) {
        args.push_back("-o");
        args.push_back(option);
    }
    ProcessRunner runner{ctx.paths.lpoptions, args};
    runner.timeout = ctx.paths.lpoptionsTimeout;
    runner.outputLimit = ripToolOutputLimit;
    try {
        runner.run();  // its outcome is not examined, as before
    } catch (const ProcessError& e) {
        logLine(std::string("[VarnelRIP] lpoptions preset failed: ") + e.what());
    }
}

// An ink is added only if it is not yet listed. A profile without resolved inputs gives an empty
// list.
std::vector<std::string> VarnelRIPProfileSaver::inkCodes(const VarnelChromeProfile& profile) {
    std::vector<std::string> codes;
    auto inputs = profile.resolvedInputs();
    if (!inputs) return codes;
    for (const auto& [input, inks] : *inputs)
        for (const auto& [ink, curve] : inks)
            if (std::find(codes.begin(), codes.end(), ink) == codes.end()) codes.push_back(ink);
    return codes;
}

// The return value follows whether the file is in the folder, not whether the popup is up to date,
// so an install without a refresh is still true.
bool VarnelRIPProfileSaver::installSavedProfile(const RipContext& ctx, const std::filesystem::path& file,
                                                const VarnelRIPQueue& queue) {
    const std::string& q = queue.name;
    const std::string base = file.stem().string();
    Alert alert;
    alert.buttons = {"OK"};
    bool result = false;
    // Only an empty result, meaning varnel-queue was not found, leads to the copy below. A refusal
    // by the tool is not overridden by copying the rejected profile.
    if (auto install = VarnelRIPTools::installCurves(ctx, file, queue)) {
        if (install->installed) {
            alert.style = AlertStyle::informational;
            alert.messageText = "Installed into " + q;
            if (install->refreshed) {
                alert.informativeText =
                    "\u201c" + base + "\u201d is in the print dialog's Profile popup for " + q + " now.";
            } else {
                alert.informativeText =
                    "The profile is in the queue's folder and prints at once with -o VarnelCurveSet=. Refreshing the "
                    "Profile popup needs an admin user; the folder watcher refreshes it within about 30 seconds.";
                if (!install->message.empty()) alert.informativeText += "\n\n" + install->message;
            }
            result = true;
        } else {
            alert.style = AlertStyle::warning;
            alert.messageText = "Not installed into " + q;
            alert.informativeText =
                install->message.empty() ? "varnel-queue reported a problem without a message." : install->message;
        }
    } else {
        auto copy = VarnelRIPTools::copyIntoQueueFolder(file, queue);
        if (copy.copied) {
            alert.style = AlertStyle::informational;
            alert.messageText = "Copied into " + q;
            auto folder = queue.queueFolder().folder;
            alert.informativeText = "The VarnelRIP tools were not found, so the file was copied into " +
                                    (folder ? folder->string() : std::string()) +
                                    ". The Profile popup follows within about 30 seconds.";
            result = true;
        } else {
            alert.style = AlertStyle::warning;
            alert.messageText = "Could not copy into " + q;
            alert.informativeText = copy.message;
        }
    }
    ctx.runAlert(alert);
    return result;
}

}  // namespace palomir
