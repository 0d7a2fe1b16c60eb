/*
 * Saves a profile for VarnelRIP in two ways. The interactive save asks for a valid name, stamps
 * name and device into a copy, lets the user overrule the issues found, writes the file and only
 * then runs lint, an install if asked for, and the library copy. The install for printing shows no
 * panel or alert: it stops at the first problem, writes the profile into a private working folder
 * and hands that file to the queue. In both, name and profileName are set before the check and
 * match the file's name.
 */
#include "rip/varnel_rip_profile_saver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/quad/curve_names.h"
#include "diagnostics/application_support_folders.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/recent_documents.h"
#include "platform/foundation/regular_file.h"
#include "platform/foundation/system_log.h"

namespace palomir::varnel_rip_saving {

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(separator) : std::string()) + parts[i];
    return out;
}

void logSaveFailure(const std::string& reason) {
    SystemLog::write(LogLevel::error, "VarnelRIP", "VarnelChromeProfile save failed: " + reason);
}

// Gives nothing for text that is empty or only blanks and tabs, and for the exact words "Not
// recorded". Other text is returned untouched, including blanks around it.
std::optional<std::string> recordedResolution(const std::optional<std::string>& resolution) {
    if (!resolution) return std::nullopt;
    const auto first = resolution->find_first_not_of(" \t");
    if (first == std::string::npos || *resolution == "Not recorded") return std::nullopt;
    return resolution;
}

// A fresh folder only we can enter: mkdtemp's own name, checked to be our real 0700
// folder and not something planted in its place.
std::optional<std::filesystem::path> makeWorkingFolder() {
    std::string pattern =
        (privateTemporaryParent() / ("VarnelRIP-install-" + std::to_string(::getpid()) + "-XXXXXX")).string();
    // Fills in the six X in place, so pattern holds the real folder name afterwards.
    if (!::mkdtemp(pattern.data())) return std::nullopt;
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder fails the S_ISDIR test instead of
    // being followed.
    if (::lstat(pattern.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 0777) != 0700)
        return std::nullopt;
    return std::filesystem::path(pattern);
}

// Never through a link and never over an existing file.
bool writeNewFile(const std::filesystem::path& file, const std::string& bytes, std::string& error) {
    // O_EXCL makes the open fail when the name exists, O_NOFOLLOW when it is a link. Mode 0600
    // keeps the file to its owner.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        // One call may take only part of the bytes, so the loop goes on from done. A signal before
        // any byte was taken is simply tried again, while a result of 0 counts as failure because
        // repeating it might never end.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = n < 0 ? std::strerror(errno) : "the disk accepted no more data";
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // A write error can surface as late as the close, so its result decides too.
    if (::close(fd) != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace

std::optional<VarnelRIPProfileSaver::Outcome> save(const RipContext& ctx, VarnelRIPSavePanel& panel,
                                                   const VarnelRIPProfileSaver::Request& request) {
    std::vector<VarnelRIPQueue> queues;
    std::error_code ec;
    // Without the curves folder the panel is prepared with no queues; an error from the test has
    // the same effect.
    if (std::filesystem::exists(ctx.paths.varnelCurvesFolder(), ec)) queues = VarnelRIPQueue::allQueues(ctx);
    panel.prepareOptions(queues, request.inkCodes, !request.requiresPrinter);

    std::string proposed = sanitizedProfileName(request.suggestedName);
    std::filesystem::path url;
    std::string base;
    // Goes round until the name is valid or the user cancels. Each refusal puts the cleaned name
    // into the next panel, and the options stay as chosen because prepareOptions ran before the
    // loop.
    for (;;) {
        VarnelRIPSavePanel::Spec spec;
        spec.allowedTypes = {"vcp"};
        spec.canCreateDirectories = true;
        spec.proposedName = proposed;
        spec.message =
            "VarnelChrome Profile for VarnelRIP. The name is the profile's identity: a letter first, then letters, "
            "digits, - or _, at most 40 characters.";
        spec.directory = request.directoryURL;
        auto chosen = panel.run(spec);
        if (!chosen || chosen->empty()) return std::nullopt;
        url = *chosen;
        base = url.stem().string();
        if (isValidProfileName(base)) break;
        const std::string cleaned = sanitizedProfileName(base);
        ctx.runAlert({AlertStyle::critical,
                      "Invalid Profile Name",
                      "\u201c" + base +
                          "\u201d is not a VarnelRIP profile name. Names start with a letter, then letters, digits, "
                          "underscores or dashes, at most 40 characters, no accents or spaces.\n\nSuggested: " +
                          cleaned,
                      {"OK"}});
        proposed = cleaned;
    }

    // All changes go into a copy, so the caller's profile stays as it was even when the save is
    // cancelled later.
    VarnelChromeProfile prepared = request.profile;
    prepared.profileName = base;
    prepared.name = base;
    // Read only after the panel has closed, when the user's choices are final.
    const VarnelRIPSaveTarget target = panel.selectedTarget();
    const std::optional<std::string> resolution = recordedResolution(panel.selectedResolution());

    std::optional<std::vector<std::string>> checkInks;
    std::optional<std::string> checkDriver;
    std::optional<std::int64_t> checkChannels;
    // A queue or a head supplies both the device block and the facts to check against. With
    // neither, an old device block is dropped and the facts stay empty, so the tests that need a
    // head are skipped.
    if (auto* queue = std::get_if<VarnelRIPQueue>(&target.value)) {
        prepared.device = VarnelChromeProfile::VCPDevice{queue->driver, queue->channels, queue->inkCodes};
        checkInks = queue->inkCodes;
        checkDriver = queue->driver;
        checkChannels = queue->channels;
    } else if (auto* head = std::get_if<VarnelHeadRegistry::Head>(&target.value)) {
        prepared.device = VarnelChromeProfile::VCPDevice{head->driver, head->channels, head->codes};
        checkInks = head->codes;
        checkDriver = head->driver;
        checkChannels = head->channels;
    } else {
        prepared.device.reset();
    }
    prepared.setPrintResolution(resolution);

    const auto issues = prepared.varnelRIPIssues(checkInks, checkDriver, checkChannels);
    if (!issues.empty()) {
        int answer = ctx.runAlert({AlertStyle::warning,
                                   "VarnelRIP would refuse this profile",
                                   joined(issues, "\n"),
                                   {"Save Anyway", "Cancel"}});
        // Answers count from 0 in button order, so anything but "Save Anyway" ends here, before a
        // file is written.
        if (answer != 0) return std::nullopt;
    }

    bool written = false;
    // Two failures meet in one alert: a profile that gives no JSON and a write that throws. Only
    // the second has a reason to log.
    if (auto data = prepared.jsonData()) {
        try {
            writeFileAtomically(url, *data);
            written = true;
        } catch (const std::exception& e) {
            logSaveFailure(e.what());
        }
    }
    if (!written) {
        ctx.runAlert({AlertStyle::critical,
                      "Could Not Save Profile",
                      "The file could not be written to " + url.string() + ".",
                      {"OK"}});
        return std::nullopt;
    }
    if (ctx.recents) ctx.recents->noteNewRecentDocument(url);

    // The file exists from here on, so an outcome is returned whatever lint or the install say.
    // Its installed flag starts false and changes only through the install below.
    VarnelRIPProfileSaver::Outcome outcome{url, target, resolution, false};
    const auto lint = VarnelRIPTools::lint(ctx, url, target.driverId());
    if (lint.kind == VarnelRIPTools::LintResult::Kind::refused) {
        ctx.runAlert({AlertStyle::warning,
                      "The VarnelRIP driver refused the saved profile",
                      lint.message + "\n\nThe file was saved but not installed.",
                      {"OK"}});
    } else if (panel.installRequested()) {
        // A target without a queue has nowhere to install to, and the flag stays false.
        if (const VarnelRIPQueue* queue = target.queue())
            outcome.installed = VarnelRIPProfileSaver::installSavedProfile(ctx, url, *queue);
    }
    copyToLibraryIfRequested(prepared, request, url);
    return outcome;
}

// Does nothing unless the request asks for the copy or when the file already lies in the library
// folder.
void copyToLibraryIfRequested(const VarnelChromeProfile& prepared, const VarnelRIPProfileSaver::Request& request,
                              const std::filesystem::path& url) {
    if (!request.copyToLibrary) return;
    const std::string name = url.stem().string();
    std::error_code ec;
    const auto savedFolder = std::filesystem::weakly_canonical(url.parent_path(), ec);
    if (auto library = profilesFolderURL()) {
        std::error_code libraryError;
        auto canonicalLibrary = std::filesystem::weakly_canonical(*library, libraryError);
        // Both paths are made canonical first, so two spellings of one folder compare equal. If
        // either conversion failed the comparison proves nothing, and the copy is made.
        if (!ec && !libraryError && canonicalLibrary == savedFolder) return;
    }
    prepared.save(name);  // logs its own failure
}

// Returns a url only when the file reached the queue's folder; otherwise the message holds the
// reason.
PrintInstall installForPrinting(const RipContext& ctx, const VarnelChromeProfile& profile, const std::string& name,
                                const VarnelRIPQueue& queue) {
    // There is no panel to ask for a better name, so the name is cleaned without a question.
    const std::string installName = sanitizedProfileName(name);
    VarnelChromeProfile prepared = profile;
    prepared.profileName = installName;
    prepared.name = installName;
    // An existing device block is kept, so a profile made for another driver is refused by the
    // check below instead of being relabelled for this queue.
    if (!prepared.device)
        prepared.device = VarnelChromeProfile::VCPDevice{queue.driver, queue.channels, queue.inkCodes};

    const auto issues = prepared.varnelRIPIssues(queue.inkCodes, queue.driver, queue.channels);
    // Issues are final here, unlike in the interactive save, where the user may go on.
    if (!issues.empty()) return {std::nullopt, joined(issues, "\n")};

    const std::string fileName = installName + ".vcp";
    auto folder = makeWorkingFolder();
    if (!folder) return {std::nullopt, "could not write " + fileName};
    // Removes the working folder on every return below, after the install or copy has used the
    // file. The error code form of remove_all keeps file system errors from being thrown out of
    // the destructor.
    struct RemoveFolder {
        std::filesystem::path path;
        ~RemoveFolder() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    } cleanup{*folder};

    const auto file = *folder / fileName;
    auto data = prepared.jsonData();
    if (!data) return {std::nullopt, "could not write " + fileName};
    std::string error;
    if (!writeNewFile(file, *data, error)) {
        logSaveFailure(error);
        return {std::nullopt, "could not write " + fileName};
    }

    const auto destination = std::filesystem::path(queue.curvesRoot) / queue.name / fileName;
    // An empty result leads to the plain copy further down. A result that reports failure ends the
    // install with its message, and no copy is tried.
    if (auto install = VarnelRIPTools::installCurves(ctx, file, queue)) {
        if (!install->installed) return {std::nullopt, install->message};
        if (install->refreshed) return {destination, "installed into " + queue.name};
        return {destination, "installed into " + queue.name +
                                 "; the Profile popup refreshes within about 30 seconds (an admin user refreshes it at "
                                 "once)"};
    }
    auto copy = VarnelRIPTools::copyIntoQueueFolder(file, queue);
    if (!copy.copied) return {std::nullopt, copy.message};
    return {destination, "copied into " + queue.name + "; the Profile popup refreshes within about 30 seconds"};
}

}  // namespace palomir::varnel_rip_saving
