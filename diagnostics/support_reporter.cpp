/*
 * Gathers diagnostic files into a zip archive and offers it to the user's mail program.
 * reportProblem drives the flow: buildDiagnosticsArchive stages copies in a fresh folder,
 * zipFolder packs them, and the result goes to composeMail or, failing that, to an alert naming
 * the file. A missing source is skipped, whereas a staging folder or zip that cannot be made is
 * logged and returned as nullopt, which leads to showBuildFailure. The folder name, the zip name
 * and the date in the system text share requestTime_, which each build sets first.
 */
#include "diagnostics/support_reporter.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "diagnostics/app_info_values.h"
#include "diagnostics/application_support_folders.h"
#include "diagnostics/plm_log.h"
#include "diagnostics/version_strings.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/dates.h"
#include "platform/foundation/folders.h"
#include "platform/foundation/settings.h"
#include "platform/foundation/workspace_service.h"

namespace palomir {

namespace fs = std::filesystem;

namespace {

// A folder of this user only: a real directory (not a symlink), owned by us, mode 0700.
bool isPrivateFolder(const fs::path& folder) {
    struct stat st {};
    // A failed lstat, for instance on a missing folder, counts as not private. The mask keeps just
    // the group and other bits: 0750 & 0077 is 0050 and is refused, while 0700 gives 0.
    return ::lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 0077) == 0;
}

// Creates each missing component with mode 0700 and checks the result; never removes or
// follows anything that is in the way.
void makePrivateFolder(const fs::path& folder) {
    fs::path built;
    for (const auto& part : folder) {
        built /= part;
        // For /a/b this calls mkdir on /, /a and /a/b. EEXIST is accepted whatever the existing
        // object is, because the last component is inspected after the loop; a regular file
        // further up makes the next mkdir fail with ENOTDIR.
        if (::mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            throw std::runtime_error("cannot create " + built.string() + ": " + std::strerror(errno));
        }
    }
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) {
        throw std::runtime_error("cannot inspect " + folder.string() + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(st.st_mode)) throw std::runtime_error(folder.string() + " is not a folder");
    if (st.st_uid != ::geteuid()) throw std::runtime_error(folder.string() + " belongs to another user");
    // A folder of ours with a looser mode is tightened, not refused: 0755 & 0077 is 0055, so chmod
    // sets 0700. The type and owner checks come first so that chmod is reached only for our own
    // directory.
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        throw std::runtime_error("cannot make " + folder.string() + " private: " + std::strerror(errno));
    }
}

// Adds a name to staged only after its copy succeeded, so zipFolder is not asked for a file that
// isn't in the folder. Errors are dropped, which makes every source optional. With
// copy_options::none a name that is already staged fails to copy and is not listed twice.
void copyIfPresent(const fs::path& file, const fs::path& folder, std::vector<std::string>& staged) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return;
    const fs::path target = folder / file.filename();
    if (fs::copy_file(file, target, fs::copy_options::none, error)) staged.push_back(file.filename().string());
}

fs::file_time_type modificationDate(const fs::path& file) {
    std::error_code error;
    const auto time = fs::last_write_time(file, error);
    // A file whose time cannot be read counts as the oldest, so it sorts behind the readable ones.
    return error ? fs::file_time_type::min() : time;
}

}  // namespace

SupportReporter& SupportReporter::shared() {
    // Created on first use and deliberately not deleted, so it stays usable while other static
    // objects are being destroyed at exit.
    static SupportReporter* instance = new SupportReporter();
    return *instance;
}

SupportReporter::SupportReporter() : SupportReporter(Environment{}) {}

// Fills in only the providers the caller left empty, so a test can replace some or all of them.
SupportReporter::SupportReporter(Environment environment) : environment_(std::move(environment)) {
    if (!environment_.logsFolder) environment_.logsFolder = logsFolderURL;
    if (!environment_.editionFolder)
        environment_.editionFolder = [] { return applicationSupportFolder({editionName()}); };
    if (!environment_.crashReportsFolder) environment_.crashReportsFolder = crashReportsFolderURL;
    if (!environment_.stagingBase) environment_.stagingBase = stagingBaseFolder;
    // Gives the text methods a usable time before the first build; buildDiagnosticsArchive
    // replaces it.
    requestTime_ = environment_.clock.now();
}

PLMLog& SupportReporter::log() const { return environment_.log ? *environment_.log : PLMLog::shared(); }

// An unset setting, an empty one and a lookup that throws all end at the build's default, so
// callers need to handle an empty result but no exception from the settings.
std::string SupportReporter::supportAddress() {
    try {
        if (auto address = Settings::shared().getString(std::string(supportAddressKey)); address && !address->empty()) {
            return *address;
        }
    } catch (...) {
    }
    return PALOMIR_SUPPORT_ADDRESS;
}

fs::path SupportReporter::stagingBaseFolder() {
    // Testing the first character for '/' rejects both an empty value and a relative path. A
    // runtime folder with mode 0755 fails isPrivateFolder, and staging moves to the cache
    // directory.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/' && isPrivateFolder(runtime)) {
        return fs::path(runtime) / "Palomir-Pro" / "support";
    }
    return cacheDirectory() / "Palomir-Pro" / "support";
}

std::string SupportReporter::diagnosticsFolderStamp() const {
    return "Palomir-Diagnostics-" + formatDate(requestTime_, DatePattern::fileStamp);
}

std::string SupportReporter::reportDateString() const {
    // "yyyy-MM-dd HH:mm:ss": the seconds-and-zone form without its zone.
    return formatDate(requestTime_, DatePattern::secondsZone).substr(0, 19);
}

std::string SupportReporter::systemInfoText() const {
    // Each label is padded to 11 characters so that the values line up; a new line should keep
    // that width.
    std::string text = "Palomir Diagnostic Report\n";
    text += "Generated: " + reportDateString() + "\n";
    text += "Variant:   " + editionName() + "\n";
    text += "App:       " + appVersionString() + " (" + appBuildString() + ")\n";
    text += "Linux:     " + osVersionString() + "\n";
    text += "Hardware:  " + hardwareModel() + "\n";
    return text;
}

std::string SupportReporter::mailSubject() const {
    return "Palomir Problem Report (" + editionName() + " " + appVersionString() + ")";
}

std::string SupportReporter::mailBody() const {
    return "Please describe what you were doing when the problem happened.\n\nA diagnostic report is attached (recent "
           "activity log, the data being worked on, and any crash report). It contains file paths but no personal "
           "information beyond that.\n\n"
           "\xE2\x80\x94 Palomir " +
           editionName() + " " + appVersionString() + " (" + appBuildString() + ")\n";
}

std::optional<fs::path> SupportReporter::buildDiagnosticsArchive() {
    // Must come before diagnosticsFolderStamp and systemInfoText, which both read it; otherwise
    // they would carry the time of the previous request.
    requestTime_ = environment_.clock.now();
    fs::path staging;
    try {
        const fs::path base = environment_.stagingBase();
        makePrivateFolder(base);
        // A fresh private parent per request: two requests in one second never share files.
        std::string pattern = (base / "req-XXXXXX").string();
        // mkdtemp replaces the X characters inside pattern itself and creates the folder with mode
        // 0700, so from here on pattern holds the real path.
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("cannot create a folder in " + base.string() + ": " + std::strerror(errno));
        }
        // The stamped folder sits inside the req- folder, which leaves room for the zip beside it,
        // outside the folder being packed.
        staging = fs::path(pattern) / diagnosticsFolderStamp();
        if (::mkdir(staging.c_str(), 0700) != 0) {
            throw std::runtime_error("cannot create " + staging.string() + ": " + std::strerror(errno));
        }
    } catch (const std::exception& e) {
        log().log(PLMLogLevel::error, PLMLogCategory::app,
                  std::string("SupportReporter: could not create staging folder: ") + e.what());
        return std::nullopt;
    }

    std::vector<std::string> staged;
    try {
        // A failed write only costs this one member: the name is recorded after the write, and the
        // build goes on. The order of the steps from here on is the order of the entries in the
        // archive.
        writeFileAtomically(staging / "system-info.txt", systemInfoText());
        staged.push_back("system-info.txt");
    } catch (...) {
    }
    if (const auto logs = environment_.logsFolder()) {
        copyIfPresent(*logs / "breadcrumbs.log", staging, staged);
        copyIfPresent(*logs / "breadcrumbs.1.log", staging, staged);
    }
    if (const auto edition = environment_.editionFolder()) {
        copyIfPresent(*edition / "diagnostic-context.txt", staging, staged);
    }
    if (const auto crashes = environment_.crashReportsFolder()) {
        std::vector<fs::path> reports;
        std::error_code error;
        // The error_code forms keep an unreadable or missing folder from throwing; the loop ends
        // and the reports found so far are used.
        for (fs::directory_iterator it(*crashes, error), end; !error && it != end; it.increment(error)) {
            // The comparison is case-sensitive, so "crash.TXT" is left out.
            if (it->path().extension() == ".txt") reports.push_back(it->path());
        }
        // Newest first; reports with equal times keep the order in which the directory listed
        // them.
        std::stable_sort(reports.begin(), reports.end(), [](const fs::path& a, const fs::path& b) {
            return modificationDate(a) > modificationDate(b);
        });
        // The size test matters: resize on a shorter list would add empty paths.
        if (reports.size() > 3) reports.resize(3);
        for (const auto& report : reports) copyIfPresent(report, staging, staged);
    }
    return zipFolder(staging, staged);
}

std::optional<fs::path> SupportReporter::zipFolder(const fs::path& folder, const std::vector<std::string>& members) {
    // For req-XXXXXX/NAME the archive becomes req-XXXXXX/NAME.zip, and its entries start with
    // NAME/.
    const fs::path destination = folder.parent_path() / (folder.filename().string() + ".zip");
    const std::string top = folder.filename().string() + "/";
    int errorCode = 0;
    // ZIP_EXCL makes the open fail if the file already exists, so an earlier archive is not
    // modified.
    zip_t* archive = zip_open(destination.c_str(), ZIP_CREATE | ZIP_EXCL, &errorCode);
    if (!archive) {
        // Without an archive handle the reason exists only as a number, so an error object is
        // built from it. Its text must be used before zip_error_fini releases it.
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        log().log(PLMLogLevel::error, PLMLogCategory::app,
                  std::string("SupportReporter: zip coordination failed: ") + zip_error_strerror(&error));
        zip_error_fini(&error);
        return std::nullopt;
    }
    auto fail = [&](const char* prefix) {
        // The message is read from the archive, so it has to be logged before zip_discard frees
        // the handle.
        log().log(PLMLogLevel::error, PLMLogCategory::app, std::string(prefix) + zip_strerror(archive));
        zip_discard(archive);
        return std::nullopt;
    };
    if (zip_dir_add(archive, top.c_str(), ZIP_FL_ENC_UTF_8) < 0)
        return fail("SupportReporter: zip coordination failed: ");
    for (const auto& name : members) {
        // Start 0 and length -1 mean the whole file. libzip reads the data when zip_close runs, so
        // the staged files must stay in place until then.
        zip_source_t* source = zip_source_file(archive, (folder / name).c_str(), 0, -1);
        if (!source) return fail("SupportReporter: zip coordination failed: ");
        if (zip_file_add(archive, (top + name).c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // zip_file_add takes over the source only on success; after a failure it is still ours
            // to free.
            zip_source_free(source);
            return fail("SupportReporter: zip coordination failed: ");
        }
    }
    // The archive is written here. If that fails the handle stays open, which is why fail can
    // still read its error and discard it.
    if (zip_close(archive) != 0) return fail("SupportReporter: failed to copy zip out: ");
    return destination;
}

void SupportReporter::showBuildFailure() {
    const std::string address = supportAddress();
    std::string advice = "Please try again, or email " + address + " directly.";
    if (address.empty()) {
        advice = "Please try again, or describe the problem in a message of your choosing";
        const auto logs = environment_.logsFolder();
        std::error_code error;
        // The log is named only if it exists, so the user is not sent looking for a missing file.
        if (logs && fs::is_regular_file(*logs / "breadcrumbs.log", error)) {
            advice += " and attach the activity log \u201C" + (*logs / "breadcrumbs.log").string() + "\u201D";
        }
        advice += ".";
    }
    Alert alert;
    alert.messageText = "Could Not Build Report";
    alert.informativeText = "Something went wrong gathering the diagnostic files. " + advice;
    alert.buttons = {"OK"};
    if (AlertService* alerts = AlertService::current()) alerts->runModal(alert);
}

void SupportReporter::showEmailUnavailable(const fs::path& archive) {
    // Done before the alert, whose text speaks of the folder as already opened.
    if (WorkspaceService* workspace = WorkspaceService::current()) workspace->revealInFileManager({archive});
    const std::string address = supportAddress();
    Alert alert;
    alert.messageText = "Email Not Available";
    alert.informativeText =
        "No email account is set up in your email program, so the report couldn't be attached automatically.\n\n"
        "The report was saved as \u201C" +
        archive.string() + "\u201D, and its folder has been opened in the file manager. " +
        (address.empty() ? std::string("Please attach it to a message of your choosing.")
                         : "Please email it to:\n" + address);
    alert.buttons = {"OK"};
    if (AlertService* alerts = AlertService::current()) alerts->runModal(alert);
}

void SupportReporter::reportProblem() {
    log().log(PLMLogLevel::info, PLMLogCategory::app, "SupportReporter: building problem report");
    const auto archive = buildDiagnosticsArchive();
    if (!archive) {
        showBuildFailure();
        return;
    }
    WorkspaceService* workspace = WorkspaceService::current();
    // A missing workspace service and a composeMail that returns false take the same way out,
    // through showEmailUnavailable. The address may be empty, which gives a draft without a
    // recipient.
    if (workspace && workspace->composeMail(supportAddress(), mailSubject(), mailBody(), {*archive})) {
        log().log(PLMLogLevel::info, PLMLogCategory::app, "SupportReporter: opened compose-email with attachment");
        return;
    }
    showEmailUnavailable(*archive);
}

}  // namespace palomir
