/*
 * Hands desktop work to other programs: the file manager over the session bus, or gio, xdg-open
 * and xdg-email as child processes. A tool call waits for the tool, with a 30 second timeout, and
 * comes down to one bool that is true only for exit status 0; failures go to the system log.
 * Revealing files tries the bus first and opens folders only if that gets no proper reply.
 */
#include "platform/ui/qt_workspace_service.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>
#include <set>

#include "platform/foundation/process_runner.h"
#include "platform/foundation/system_log.h"
#include "platform/ui/qt_text.h"

namespace palomir {

namespace {

using namespace std::chrono_literals;

// A ProcessError, like a non-zero exit, becomes a logged false, so callers need no handler for it.
bool runTool(const std::string& executable, std::vector<std::string> arguments) {
    ProcessRunner runner;
    runner.executable = executable;
    runner.arguments = std::move(arguments);
    runner.timeout = 30s;
    try {
        ProcessResult result = runner.run();
        if (result.exitStatus == 0) return true;
        SystemLog::write(LogLevel::error, "workspace",
                         "[Workspace] " + executable +
                             " failed: " + (result.timedOut ? std::string("timed out") : result.standardError));
    } catch (const ProcessError& error) {
        SystemLog::write(LogLevel::error, "workspace", "[Workspace] " + std::string(error.what()));
    }
    return false;
}

}  // namespace

bool QtWorkspaceService::showItemsOverBus(const std::vector<std::filesystem::path>& files) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QStringList uris;
    for (const auto& f : files) uris << QUrl::fromLocalFile(pathToQString(f)).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // Blocks the caller for up to 5000 ms. An error or a timeout gives a message of another type,
    // hence false.
    QDBusMessage reply = bus.call(call, QDBus::Block, 5000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

void QtWorkspaceService::revealInFileManager(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return;
    if (useFileManagerBus_ && showItemsOverBus(files)) return;
    std::set<std::filesystem::path> folders;
    for (const auto& f : files) {
        auto folder = f.parent_path();
        // A bare name such as a.tif has an empty parent, which means the current folder.
        if (folder.empty()) folder = ".";
        // insert().second is false for a folder already seen, so two files in /data/a open it
        // once.
        if (folders.insert(folder).second) runTool("xdg-open", {folder.string()});
    }
}

bool QtWorkspaceService::moveToTrash(const std::filesystem::path& file) {
    // "--" keeps a name that begins with "-" from reading as an option.
    return runTool("gio", {"trash", "--", file.string()});
}

bool QtWorkspaceService::composeMail(const std::string& recipient, const std::string& subject, const std::string& body,
                                     const std::vector<std::filesystem::path>& attachments) {
    std::vector<std::string> arguments{"--utf8"};
    if (!subject.empty()) arguments.insert(arguments.end(), {"--subject", subject});
    if (!body.empty()) arguments.insert(arguments.end(), {"--body", body});
    for (const auto& a : attachments) arguments.insert(arguments.end(), {"--attach", a.string()});
    // The encoding keeps @ and + but turns ? into %3F, so a recipient cannot add mailto fields of
    // its own.
    if (!recipient.empty()) {
        // xdg-email reads any argument beginning with "-" as an option; a mailto: URI never does.
        arguments.push_back("mailto:" +
                            fromQString(QString::fromUtf8(QUrl::toPercentEncoding(toQString(recipient), "@+"))));
    }
    return runTool("xdg-email", std::move(arguments));
}

bool QtWorkspaceService::openURL(const std::string& url) {
    // xdg-open would read a leading "-" as an option.
    if (url.empty() || url.front() == '-') return false;
    return runTool("xdg-open", {url});
}

}  // namespace palomir
