/*
 * Runs the reporter against temporary folders, a fixed clock and fake workspace and alert
 * services, and reads the archives back with the external unzip program, which must be installed.
 * The fixture creates the source folders, and makeReporter points every provider below its
 * temporary directory. Tests that call reportProblem queue the fakes' answers first and then
 * inspect the recorded calls, alerts and log messages. The last test stands apart: it checks the
 * choice made by stagingBaseFolder, which the fixture otherwise replaces.
 */
#include "diagnostics/support_reporter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "diagnostics/app_info_values.h"
#include "diagnostics/application_support_folders.h"
#include "diagnostics/plm_log.h"
#include "diagnostics/test_support/diagnostics_test_support.h"
#include "diagnostics/version_strings.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/settings.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

system_clock::time_point requestTime() {
    // This is 2025-03-07 14:05:09 UTC. Single-digit month, day, minute and second values show that
    // the stamps are padded with zeros.
    return system_clock::time_point(sys_days{year{2025} / 3 / 7} + hours{14} + minutes{5} + seconds{9});
}

std::vector<std::string> zipMembers(const fs::path& archive) {
    ProcessRunner list;
    list.executable = "unzip";
    // -Z1 prints one bare entry name per line in archive order, which lets callers check the order
    // as well as the names.
    list.arguments = {"-Z1", archive.string()};
    const auto result = list.run();
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    std::vector<std::string> members;
    std::string line;
    // A name is stored when its newline arrives, so empty output gives an empty list rather than
    // one empty name.
    for (char c : result.standardOutput) {
        if (c == '\n') {
            members.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return members;
}

std::string unzipMember(const fs::path& archive, const std::string& member) {
    ProcessRunner extract;
    extract.executable = "unzip";
    // -p writes the member's bytes to standard output without any headers. The exit status is not
    // checked here, so a failed extraction shows up in the caller's text comparison.
    extract.arguments = {"-p", archive.string(), member};
    return extract.run().standardOutput;
}

class SupportReporterTest : public ::testing::Test {
protected:
    SupportReporterTest() : log(std::nullopt) {
        // The folders start out empty; each test adds the files it needs or removes the folders
        // altogether.
        for (const char* sub : {"Logs", "Pro", "CrashReports"}) fs::create_directories(dir / sub);
    }

    // The providers capture this and the environment holds a pointer to log, so the reporter must
    // not outlive the fixture. Each provider returns its path without checking that the folder
    // exists.
    SupportReporter makeReporter() {
        SupportReporter::Environment e;
        e.clock = requestTime;
        e.logsFolder = [this] { return std::optional<fs::path>(dir / "Logs"); };
        e.editionFolder = [this] { return std::optional<fs::path>(dir / "Pro"); };
        e.crashReportsFolder = [this] { return std::optional<fs::path>(dir / "CrashReports"); };
        e.stagingBase = [this] { return dir / "staging" / "support"; };
        e.log = &log;
        return SupportReporter(e);
    }

    void writeCrashReport(const std::string& name, int ageInMinutes) {
        const fs::path file = dir / "CrashReports" / name;
        writeFileAtomically(file, "report " + name);
        // Set after the write, which would otherwise leave the current time. The reporter ranks by
        // modification time, so a larger age means an older report.
        fs::last_write_time(file, fs::file_time_type::clock::now() - minutes(ageInMinutes));
    }

    std::vector<std::string> appMessages() {
        // The empty task goes through the log's queue so that entries queued earlier get their
        // turn before the messages are read.
        log.queue()->sync([] {});
        return syslog.messages();
    }

    // Members are built in this order and destroyed in reverse, so log goes first, while syslog
    // and dir still exist. The UTC zone keeps the expected stamps independent of the machine's own
    // zone.
    testing::ScopedTimeZone utc{"UTC"};
    testing::TempDir dir;
    testing::CapturingSystemLog syslog;
    PLMLog log;
};

TEST_F(SupportReporterTest, ArchiveHoldsEverySourceUnderTheStagingFolder) {
    writeFileAtomically(dir / "Logs" / "breadcrumbs.log", "newer\n");
    writeFileAtomically(dir / "Logs" / "breadcrumbs.1.log", "older\n");
    writeFileAtomically(dir / "Pro" / "diagnostic-context.txt", "snapshot\n");
    // Of the ages 50, 40, 30 and 20 minutes the three newest stay, so d, c and b are archived and
    // a is dropped.
    writeCrashReport("crash-a.txt", 50);
    writeCrashReport("crash-b.txt", 40);
    writeCrashReport("crash-c.txt", 30);
    writeCrashReport("crash-d.txt", 20);
    // The newest entry of all, so it would come first among the reports if the extension were
    // matched without regard to case.
    writeCrashReport("crash-e.TXT", 1);
    fs::create_directories(dir / "CrashReports" / "folder.txt");
    // At 100 minutes the folder is older than the four .txt reports, so it falls outside the
    // newest three.
    fs::last_write_time(dir / "CrashReports" / "folder.txt", fs::file_time_type::clock::now() - minutes(100));

    SupportReporter reporter = makeReporter();
    const auto archive = reporter.buildDiagnosticsArchive();
    ASSERT_TRUE(archive);
    EXPECT_EQ(archive->filename(), "Palomir-Diagnostics-2025-03-07_14-05-09.zip");
    const std::string top = "Palomir-Diagnostics-2025-03-07_14-05-09/";
    // Comparing whole vectors fixes the order too: the folder entry, the system text, the two
    // logs, the snapshot, then the crash reports from newest to oldest.
    EXPECT_EQ(zipMembers(*archive),
              (std::vector<std::string>{top, top + "system-info.txt", top + "breadcrumbs.log",
                                        top + "breadcrumbs.1.log", top + "diagnostic-context.txt", top + "crash-d.txt",
                                        top + "crash-c.txt", top + "crash-b.txt"}));
    ProcessRunner test;
    test.executable = "unzip";
    // -t unpacks every member in memory and compares checksums, which a listing of names would not
    // do.
    test.arguments = {"-t", archive->string()};
    EXPECT_EQ(test.run().exitStatus, 0);
    EXPECT_EQ(unzipMember(*archive, top + "breadcrumbs.1.log"), "older\n");

    EXPECT_EQ(unzipMember(*archive, top + "system-info.txt"),
              "Palomir Diagnostic Report\n"
              "Generated: 2025-03-07 14:05:09\n"
              "Variant:   Pro\n"
              "App:       " +
                  appVersionString() + " (" + appBuildString() +
                  ")\n"
                  "Linux:     " +
                  osVersionString() +
                  "\n"
                  "Hardware:  " +
                  hardwareModel() + "\n");
}

TEST_F(SupportReporterTest, EachRequestGetsItsOwnPrivateStaging) {
    // The providers still name these folders, so this covers sources that are configured but
    // absent: the archive is built all the same, with the system text alone.
    fs::remove_all(dir / "Logs");
    fs::remove_all(dir / "Pro");
    fs::remove_all(dir / "CrashReports");
    SupportReporter reporter = makeReporter();
    const auto first = reporter.buildDiagnosticsArchive();
    const auto second = reporter.buildDiagnosticsArchive();
    ASSERT_TRUE(first && second);
    // The fixed clock gives both requests the same stamp, so the file names match and only the
    // parent made by mkdtemp tells the two archives apart.
    EXPECT_NE(first->parent_path(), second->parent_path());
    EXPECT_EQ(first->filename(), second->filename());
    for (const auto& archive : {*first, *second}) {
        const std::string top = "Palomir-Diagnostics-2025-03-07_14-05-09/";
        EXPECT_EQ(zipMembers(archive), (std::vector<std::string>{top, top + "system-info.txt"}));
        struct stat st {};
        ASSERT_EQ(::lstat(archive.parent_path().c_str(), &st), 0);
        // The mask 0777 removes the file type bits, leaving the permissions to be compared with
        // exactly 0700.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(archive.parent_path().parent_path(), dir / "staging" / "support");
    }
    struct stat base {};
    // The base did not exist beforehand, so its mode comes from the mkdir calls in
    // makePrivateFolder.
    ASSERT_EQ(::lstat((dir / "staging" / "support").c_str(), &base), 0);
    EXPECT_EQ(base.st_mode & 0777, 0700u);
}

TEST_F(SupportReporterTest, MailIsComposedWithTheArchive) {
    testing::InstalledWorkspaceService workspace;
    testing::InstalledAlertService alerts;
    SupportReporter reporter = makeReporter();
    // This is the answer composeMail will give, so it has to be queued before reportProblem runs.
    workspace->enqueueResult(true);
    reporter.reportProblem();
    // A single call means the archive was not also revealed in the file manager.
    ASSERT_EQ(workspace->calls().size(), 1u);
    const auto& mail = workspace->calls()[0];
    EXPECT_EQ(mail.kind, testing::WorkspaceCall::Kind::composeMail);
    // The build names no address: the draft goes to whoever the user chooses.
    EXPECT_EQ(std::string(PALOMIR_SUPPORT_ADDRESS), "");
    EXPECT_EQ(SupportReporter::supportAddress(), "");
    EXPECT_EQ(mail.recipient, "");
    EXPECT_EQ(mail.subject, "Palomir Problem Report (Pro " + appVersionString() + ")");
    EXPECT_EQ(mail.body,
              "Please describe what you were doing when the problem happened.\n\nA diagnostic report is attached "
              "(recent activity log, the data being worked on, and any crash report). It contains file paths but no "
              "personal information beyond that.\n\n\xE2\x80\x94 Palomir Pro " +
                  appVersionString() + " (" + appBuildString() + ")\n");
    ASSERT_EQ(mail.files.size(), 1u);
    // The file must still be there after reportProblem returns, since the mail program may read it
    // later.
    EXPECT_TRUE(fs::is_regular_file(mail.files[0]));
    EXPECT_TRUE(alerts->alerts().empty());
    const auto messages = appMessages();
    // Only the first and last messages are checked, so other entries may come between them.
    EXPECT_EQ(messages.front(), "SupportReporter: building problem report");
    EXPECT_EQ(messages.back(), "SupportReporter: opened compose-email with attachment");
}

TEST_F(SupportReporterTest, NoMailProgramRevealsTheArchive) {
    testing::InstalledWorkspaceService workspace;
    testing::InstalledAlertService alerts;
    Settings::shared().setString("PLMSupportAddress", "help@example.org");
    SupportReporter reporter = makeReporter();
    // The refusal by composeMail sends reportProblem into showEmailUnavailable.
    workspace->enqueueResult(false);
    alerts->enqueueResponse(0);
    reporter.reportProblem();
    // The setting lives in the shared Settings, so it is removed before the first ASSERT: a
    // failing one leaves the test at once and would pass the address on to later tests.
    Settings::shared().remove("PLMSupportAddress");
    ASSERT_EQ(workspace->calls().size(), 2u);
    EXPECT_EQ(workspace->calls()[0].recipient, "help@example.org");
    EXPECT_EQ(workspace->calls()[1].kind, testing::WorkspaceCall::Kind::reveal);
    // The file shown in the file manager must be the very one that was offered to the mail
    // program.
    EXPECT_EQ(workspace->calls()[1].files, workspace->calls()[0].files);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Email Not Available");
    const fs::path archive = workspace->calls()[0].files.at(0);
    // The archive lies at support/req-XXXXXX/NAME.zip, so two steps up lead to the staging base.
    EXPECT_EQ(archive.parent_path().parent_path(), dir / "staging" / "support");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "No email account is set up in your email program, so the report couldn't be attached automatically.\n\n"
              "The report was saved as \u201C" +
                  archive.string() +
                  "\u201D, and its folder has been opened in the file manager. Please email it to:\nhelp@example.org");
    EXPECT_EQ(alerts->alerts()[0].buttons, std::vector<std::string>{"OK"});
}

TEST_F(SupportReporterTest, WithoutAnAddressTheUserAttachesTheNamedFile) {
    testing::InstalledWorkspaceService workspace;
    testing::InstalledAlertService alerts;
    SupportReporter reporter = makeReporter();
    workspace->enqueueResult(false);
    alerts->enqueueResponse(0);
    reporter.reportProblem();
    ASSERT_EQ(workspace->calls().size(), 2u);
    // With no address set, a draft is still tried first, with an empty recipient.
    EXPECT_EQ(workspace->calls()[0].recipient, "");
    const fs::path archive = workspace->calls()[0].files.at(0);
    EXPECT_TRUE(fs::is_regular_file(archive));
    EXPECT_EQ(workspace->calls()[1].kind, testing::WorkspaceCall::Kind::reveal);
    EXPECT_EQ(workspace->calls()[1].files, std::vector<fs::path>{archive});
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "No email account is set up in your email program, so the report couldn't be attached automatically.\n\n"
              "The report was saved as \u201C" +
                  archive.string() +
                  "\u201D, and its folder has been opened in the file manager. Please attach it to a message of your "
                  "choosing.");
    // No address of any kind may appear in the text, whatever its wording.
    EXPECT_EQ(alerts->alerts()[0].informativeText.find('@'), std::string::npos);
}

TEST_F(SupportReporterTest, FileInPlaceOfStagingBaseFailsTheReport) {
    testing::InstalledWorkspaceService workspace;
    testing::InstalledAlertService alerts;
    fs::create_directories(dir / "staging");
    // A regular file where the folder belongs: mkdir reports EEXIST, which is accepted, and the
    // S_ISDIR check then throws.
    writeFileAtomically(dir / "staging" / "support", "mine");
    SupportReporter reporter = makeReporter();
    alerts->enqueueResponse(0);
    reporter.reportProblem();
    // Without an archive, neither a draft nor a reveal may be attempted.
    EXPECT_TRUE(workspace->calls().empty());
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could Not Build Report");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "Something went wrong gathering the diagnostic files. Please try again, or describe the problem in a "
              "message of your choosing.");
    // rfind with position 0 can match only at the start, so a result of 0 means the message begins
    // with this prefix. The rest depends on the temporary path.
    EXPECT_EQ(appMessages().back().rfind("SupportReporter: could not create staging folder: ", 0), 0u);
    // The file in the way must keep its content; the reporter neither replaces nor removes it.
    EXPECT_EQ(readFile(dir / "staging" / "support"), "mine");

    // With an activity log on disk, the advice names it; with an address, the address.
    writeFileAtomically(dir / "Logs" / "breadcrumbs.log", "line\n");
    alerts->enqueueResponse(0);
    reporter.reportProblem();
    Settings::shared().setString("PLMSupportAddress", "help@example.org");
    alerts->enqueueResponse(0);
    reporter.reportProblem();
    Settings::shared().remove("PLMSupportAddress");
    // The alerts of all three failed requests add up, so indexes 1 and 2 belong to the second and
    // third.
    ASSERT_EQ(alerts->alerts().size(), 3u);
    EXPECT_EQ(alerts->alerts()[1].informativeText,
              "Something went wrong gathering the diagnostic files. Please try again, or describe the problem in a "
              "message of your choosing and attach the activity log \u201C" +
                  (dir / "Logs" / "breadcrumbs.log").string() + "\u201D.");
    // The activity log still exists at this point, yet it is not mentioned: the address takes
    // precedence over it.
    EXPECT_EQ(alerts->alerts()[2].informativeText,
              "Something went wrong gathering the diagnostic files. Please try again, or email help@example.org "
              "directly.");
}

TEST(SupportReporterStaging, PrefersAPrivateRuntimeFolder) {
    testing::TempHome home;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(runtime);
    fs::create_directories(runtime);
    // replace drops whatever group and other bits the folder was created with, leaving 0700, the
    // mode isPrivateFolder accepts.
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_EQ(SupportReporter::stagingBaseFolder(), fs::path(runtime) / "Palomir-Pro" / "support");
    // The mode is now 0777, and 0777 & 0077 is 0077, so the same folder is refused and the cache
    // directory takes its place.
    fs::permissions(runtime, fs::perms::all, fs::perm_options::replace);
    EXPECT_EQ(SupportReporter::stagingBaseFolder().filename(), "support");
    // Two steps up from "support" lead past "Palomir-Pro" to the chosen root, which must no longer
    // be the runtime folder.
    EXPECT_NE(SupportReporter::stagingBaseFolder().parent_path().parent_path(), fs::path(runtime));
}

}  // namespace
}  // namespace palomir
