/*
 * Finds out which inks a printer queue declares in its PPD, and installs a saved curve by running
 * quadinstall and reading what it prints. An install goes from the folder check to the model name,
 * the tool run and the parsing of its text into one outcome, which picks the alert the user sees.
 * That text is the sole evidence: the exit status is not consulted, and a launch failure or
 * timeout also comes back as text. RipContext carries the paths and services, and no state is kept
 * between calls.
 */
#include "rip/quadtone_rip_installer.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/unicode_text.h"
#include "platform/foundation/url.h"
#include "platform/foundation/workspace_service.h"
#include "platform/printing/ppd_source.h"

#include "rip/rip_text.h"
#include "rip/tool_operands.h"

namespace palomir {

using namespace rip_text;

namespace {

std::string removeAll(std::string text, std::string_view what) {
    // An empty pattern would be found at every position and erase nothing, so the loop would never
    // end.
    if (what.empty()) return text;
    size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) text.erase(pos, what.size());
    return text;
}

bool contains(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }
// The tool's output cut at line feeds alone, each line as it stands.
constexpr LineSplitting kOutputLines{.carriageReturns = CarriageReturns::keep, .keepEmptyLastLine = true};

// The spaces are part of the match. Removing the marker from "    Curve abc" leaves "abc", and
// putting it before a name rebuilds the exact line that curveInstallOutcome looks for.
const char* const kCurveMarker = "    Curve ";
const char* const kDownloadsAdvice =
    "Please download and run the latest version of the QuadToneRIP istaller .pkg file.\n\nClick OK to go to the "
    "QuadToneRIP Downloads page and then download and run the .pkg file";

void openDownloads(const RipContext& ctx) {
    if (ctx.workspace) ctx.workspace->openURL(ctx.paths.quadToneRIPDownloadsURL);
}

}  // namespace

std::optional<std::vector<std::string>> printerInksFromPPD(const RipContext& ctx, const std::string& queue) {
    if (!ctx.ppds) return std::nullopt;
    auto bytes = ctx.ppds->ppdBytes(queue);
    if (!bytes) return std::nullopt;
    // Latin-1 has a character for every byte, so a stray 0xE9 in a nickname does not make the
    // whole file undecodable.
    auto text = decodeText(*bytes, TextEncoding::isoLatin1);
    if (!text) return std::nullopt;
    return printerInksFromPPDText(*text);
}

std::optional<std::vector<std::string>> printerInksFromPPDText(std::string_view text) {
    // Lines end at LF, VT, FF, CR, NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR.
    std::optional<std::string> inksLine;
    size_t i = 0, lineStart = 0;
    // Keeps the first matching line even if it turns out unusable. Empty lines are passed over,
    // which covers the gap between the CR and LF of a CRLF pair.
    auto take = [&](size_t end) {
        if (!inksLine && end > lineStart) {
            std::string_view line = text.substr(lineStart, end - lineStart);
            if (startsWith(line, "*%Inks")) inksLine = std::string(line);
        }
    };
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes in the line break at i, or zero. NEL is C2 85 in UTF-8 and the two separators are
        // E2 80 A8 and E2 80 A9; the size checks prevent reading past a sequence cut off at the
        // end.
        size_t breakLength = 0;
        if (c == '\n' || c == '\v' || c == '\f' || c == '\r')
            breakLength = 1;
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85)
            breakLength = 2;
        else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                 (static_cast<unsigned char>(text[i + 2]) == 0xA8 || static_cast<unsigned char>(text[i + 2]) == 0xA9))
            breakLength = 3;
        if (breakLength) {
            take(i);
            i += breakLength;
            lineStart = i;
        } else {
            ++i;
        }
    }
    take(text.size());
    if (!inksLine) return std::nullopt;

    // Six is the length of "*%Inks". From "*%Inks   PhotoCMYK  " this leaves "PhotoCMYK", which
    // the table turns into "K,C,M,Y,LC,LM" and the split into six entries.
    std::string value(trimAscii(std::string_view(*inksLine).substr(6), kAsciiBlanks));
    static const std::pair<const char*, const char*> aliases[] = {
        {"PhotoCMYK8", "MK,C,M,Y,R,B,PK,GL"},
        {"PhotoCMYK7", "K,C,M,Y,LC,LM,LK"},
        {"PhotoCMYK", "K,C,M,Y,LC,LM"},
        {"CMYK", "K,C,M,Y"},
    };
    // A value that equals no alias, case included, is read as a list of codes.
    for (const auto& [alias, list] : aliases)
        if (value == alias) {
            value = list;
            break;
        }
    std::vector<std::string> entries;
    size_t start = 0;
    // Empty pieces are kept, so "K,C,M,Y," yields five entries and is refused below for the empty
    // last one.
    for (;;) {
        size_t comma = value.find(',', start);
        entries.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (entries.size() < 4 || entries.size() > 10) return std::nullopt;
    for (const auto& entry : entries) {
        if (entry.empty()) return std::nullopt;
        // Only the ends of the value were trimmed, so "K, C, M, Y" fails here on " C".
        if (containsWhiteSpaceOrNewline(entry)) return std::nullopt;
    }
    return entries;
}

bool isQuadToneRIPInstalled(const RipContext& ctx) {
    std::error_code ec;
    return std::filesystem::is_directory(ctx.paths.quadToneRIPRoot, ec);
}

void showQuadToneRIPMissingAlert(const RipContext& ctx) {
    // runAlert gives the index of the chosen button, so 0 is "OK".
    if (ctx.runAlert({AlertStyle::warning, "QuadToneRIP has not been installed", kDownloadsAdvice, {"OK", "Cancel"}}) ==
        0)
        openDownloads(ctx);
}

void showPPDMissingAlert(const RipContext& ctx, const std::string& printer) {
    if (ctx.runAlert({AlertStyle::warning,
                      "Printer Description File (PPD) has not been found for " + printer,
                      kDownloadsAdvice,
                      {"OK", "Cancel"}}) == 0)
        openDownloads(ctx);
}

std::string runQuadInstall(const RipContext& ctx, const std::string& model) {
    const auto installer = ctx.paths.quadInstaller();
    // The model becomes a command-line argument, so one such as "--help" is turned away before a
    // process starts.
    if (auto refused = operandRefusal("printer model", model, "quadinstall"))
        return "Could not run quadinstall: " + *refused + ".";
    ProcessRunner runner{installer, {model}};
    // Error output has to be in the same text, since installQuadCurve searches it for messages
    // such as "Operation not permitted".
    runner.mergeOutput = true;
    runner.timeout = ctx.paths.ripToolTimeout;
    runner.outputLimit = ripToolOutputLimit;
    try {
        ProcessResult result = runner.run();
        // Invalid UTF-8 becomes U+FFFD, so the ASCII markers stay findable.
        std::string output = repairedUtf8(result.standardOutput);
        if (result.timedOut)
            output +=
                "\nquadinstall did not finish within " + std::to_string(ctx.paths.ripToolTimeout.count()) + " seconds.";
        return output;
    } catch (const ProcessError& e) {
        return "Could not run " + installer.string() + ": " + e.what();
    }
}

// Pairs each mismatch line with the line just before it, which names the curve. After "    Curve
// a", the line "Inks mismatch: K,C" gives a report for a with the text "K,C", and a is left out of
// listedCurves.
InstallerListing installerListing(const std::vector<std::string>& lines) {
    InstallerListing listing;
    std::vector<std::string> mismatched;
    std::vector<std::string> listed;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (i > 0 && contains(line, "Inks mismatch:")) {
            std::string name = removeAll(lines[i - 1], kCurveMarker);
            mismatched.push_back(name);
            listing.mismatchReports.push_back("Inks mismatch in " + name + "\n" + removeAll(line, "Inks mismatch: ") +
                                              "\n");
            continue;
        }
        if (contains(line, kCurveMarker)) listed.push_back(removeAll(line, kCurveMarker));
    }
    // The filter waits until the end because a curve's own line is read before the mismatch line
    // that rules it out. It goes by name, so one mismatch drops every listing of that name.
    for (auto& name : listed)
        if (std::find(mismatched.begin(), mismatched.end(), name) == mismatched.end())
            listing.listedCurves.push_back(std::move(name));
    return listing;
}

// Checks go from wide to narrow: first the message that stops the whole run, then whether the
// curve is listed at all, then the reasons against this curve. It counts as installed when its
// exact line is present and no such reason is found.
QuadCurveInstallOutcome curveInstallOutcome(const std::string& curveName, std::string_view output) {
    const auto lines = splitLines(output, kOutputLines);
    for (const auto& line : lines)
        if (contains(line, "Could not find valid inks"))
            return QuadCurveInstallOutcome::stopped(std::string(trimAscii(line, kAsciiBlanks)));
    const std::string curveLine = kCurveMarker + curveName;
    size_t index = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == curveLine) {
            index = i;
            break;
        }
    if (index == lines.size()) return QuadCurveInstallOutcome::notListed();
    const auto listing = installerListing(lines);
    // The line feed closes the name, so a report for "abcd" is not taken for one about "abc".
    const std::string reportStart = "Inks mismatch in " + curveName + "\n";
    for (const auto& report : listing.mismatchReports)
        if (startsWith(report, reportStart))
            return QuadCurveInstallOutcome::skipped(std::string(trimWhiteSpaceAndNewlines(report)));
    // These complaints count only on the line right after the curve's first listing, which may be
    // the last line of all.
    if (index + 1 < lines.size()) {
        const std::string& next = lines[index + 1];
        if (startsWith(next, "Illegal") || startsWith(next, "Couldn't")) return QuadCurveInstallOutcome::skipped(next);
    }
    for (const auto& name : listing.listedCurves)
        if (name == curveName) return QuadCurveInstallOutcome::installed();
    return QuadCurveInstallOutcome::notListed();
}

std::string quadToneRIPModel(std::string_view printerFolder) { return removeAll(std::string(printerFolder), "Quad"); }

bool installQuadCurve(const RipContext& ctx, const std::string& printerFolder, const std::string& curveName) {
    // Comes first so that a missing installation offers the downloads page and no tool is run.
    if (!isQuadToneRIPInstalled(ctx)) {
        showQuadToneRIPMissingAlert(ctx);
        return false;
    }
    const std::string model = quadToneRIPModel(printerFolder);
    const std::string output = runQuadInstall(ctx, model);
    const std::string curvesFolder = ctx.paths.quadToneCurvesFolder().string();

    // Checked ahead of the curve lines, so a refused operation leads to manual installation
    // whatever curves the output lists.
    if (contains(output, "Operation not permitted")) {
        const auto manualFolder = ctx.paths.quadToneRIPProfilesFolder / model;
        ctx.runAlert({AlertStyle::warning,
                      "Please install curves manually",
                      "Run the install" + model + ".command file using the tranditional method from the " +
                          ctx.paths.quadToneRIPProfilesFolder.string() + "/" + model + " folderl",
                      {"OK"}});
        if (ctx.workspace) ctx.workspace->openURL(URL::fileURL(manualFolder).absoluteString());
        return false;
    }
    if (contains(output, "ALERT! **** Printer Description File (PPD) not found")) {
        showPPDMissingAlert(ctx, printerFolder);
        return false;
    }

    // Every other listed curve is judged by the same rules. These names only feed the success
    // alert and do not affect the result.
    std::vector<std::string> otherFailures;
    for (const auto& line : splitLines(output, kOutputLines)) {
        if (!contains(line, kCurveMarker)) continue;
        std::string name = removeAll(line, kCurveMarker);
        if (name != curveName && !curveInstallOutcome(name, output).isInstalled()) otherFailures.push_back(name);
    }

    const auto outcome = curveInstallOutcome(curveName, output);
    const std::string notInstalledTitle =
        "QuadToneRIP did not install \u201c" + curveName + "\u201d for " + printerFolder + ".";
    if (outcome.isInstalled()) {
        std::string note;
        if (!otherFailures.empty()) {
            note = "\n\nQuadToneRIP skipped these other curves in the folder:\n";
            for (size_t i = 0; i < otherFailures.size(); ++i) note += (i ? "\n" : "") + otherFailures[i];
        }
        ctx.runAlert({AlertStyle::informational,
                      "Installed \u201c" + curveName + "\u201d for " + printerFolder + ".",
                      "It is now in the QuadToneRIP curve list for this printer." + note,
                      {"OK"}});
        return true;
    }
    if (auto* stopped = std::get_if<QuadCurveInstallOutcome::Stopped>(&outcome.value)) {
        ctx.runAlert(
            {AlertStyle::warning,
             "QuadToneRIP did not install any curves for " + printerFolder + ".",
             stopped->reason + "\n\nA .quad file in " + curvesFolder + "/" + printerFolder +
                 " has a first line QuadToneRIP can't read. Move that file out of the folder, then save again.",
             {"OK"}});
        return false;
    }
    if (auto* skipped = std::get_if<QuadCurveInstallOutcome::Skipped>(&outcome.value)) {
        std::string text = skipped->reason;
        // The reason's wording selects the advice; a "Couldn't" reason is shown by itself.
        if (contains(skipped->reason, "Inks mismatch"))
            text +=
                "\n\nThe curve's inks don't match this printer's, so it can't print with them. Save the curve into "
                "the Quad folder of the printer it was made for.";
        else if (startsWith(skipped->reason, "Illegal curve name"))
            text +=
                "\n\nCurve names must be fewer than 40 characters, start with a letter, and only contain letters, "
                "numbers, underscores or dashes.";
        ctx.runAlert({AlertStyle::warning, notInstalledTitle, text, {"OK"}});
        return false;
    }
    // Launch failures and refused models can end up here too, as their text lists no curve. The
    // tail of the output then shows the user the reason.
    ctx.runAlert({AlertStyle::warning,
                  notInstalledTitle,
                  "The installer did not list the curve. Its output ends with:\n" + lastCharacters(output, 600),
                  {"OK"}});
    return false;
}

bool QuadToneRIPInstaller::installQuadCurve(const std::string& printerFolder, const std::string& curveName) {
    // The namespace is spelled out because the member's own name hides the free function.
    return palomir::installQuadCurve(RipContext::live(), printerFolder, curveName);
}

}  // namespace palomir
