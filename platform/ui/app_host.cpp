/*
 * Ties a QApplication, the main-thread queue and an application delegate together from command
 * line to shutdown. The constructor prepares Qt and the queue and collects the files;
 * handOverToRunningInstance() may then give them to another process, and otherwise exec() runs the
 * event loop. Files that arrive from later launches wait in pendingHandOver_ until
 * finishLaunching() has told the delegate that the launch is done. launched_ and delegate_
 * together decide whether such an event goes to the delegate or not.
 */
#include "platform/ui/app_host.h"

#include <QApplication>
#include <QTimer>
#include <QUrl>
#include <clocale>
#include <functional>
#include <iostream>
#include <system_error>
#include <utility>

#include "platform/dispatch/main_queue.h"
#include "platform/ui/gui_thread.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/single_instance.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"

namespace palomir {

namespace {
// The latest host; each one keeps its predecessor in previous_ and puts it back when destroyed.
AppHost* currentHost = nullptr;

}  // namespace

// Makes the paths absolute because the process that opens them may run in another folder. From
// /home/u, "a/../b.quad" becomes /home/u/b.quad, worked out on the text alone without touching the
// disk.
std::vector<std::filesystem::path> commandLineFiles(const QStringList& arguments,
                                                    const std::filesystem::path& workingDirectory) {
    std::vector<std::filesystem::path> files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Only the first "--" is dropped; a second one is taken as a file name.
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        std::filesystem::path path;
        if (argument.startsWith(QLatin1String("file://"))) {
            path = pathFromQString(QUrl(argument).toLocalFile());
        } else {
            path = pathFromQString(argument);
        }
        if (path.empty()) continue;
        if (path.is_relative()) path = workingDirectory / path;
        // Whatever the name is, the application's own readers refuse it where the user sees
        // the refusal: this process may only be handing it over.
        files.push_back(path.lexically_normal());
    }
    return files;
}

AppHost::AppHost(int& argc, char** argv) {
    // An application that already exists is borrowed: ownedApp_ stays empty and the host will not
    // destroy it.
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app_ = existing;
    } else {
        // QApplication keeps referring to argc and argv, so both must outlive it.
        ownedApp_ = std::make_unique<QApplication>(argc, argv);
        app_ = ownedApp_.get();
    }
    // Qt adopts the user's locale for C functions; every number the engine writes or
    // parses must not depend on it.
    std::setlocale(LC_NUMERIC, "C");
    QCoreApplication::setApplicationName(QStringLiteral("Palomir-Pro"));
    QGuiApplication::setDesktopFileName(QStringLiteral("palomir-pro"));
    QApplication::setQuitOnLastWindowClosed(true);

    // Whichever thread constructs the host becomes the main one for the queue.
    MainQueue::markCurrentThreadAsMain();
    // Work for the main thread rides on Qt's event queue.
    MainQueue::setPoster([](std::function<void()> fn) { postToGuiThread(std::move(fn)); });
    // Work posted before the event loop existed waits in the drain queue.
    QMetaObject::invokeMethod(
        app_, [] { MainQueue::drain(); }, Qt::QueuedConnection);

    // QApplication has taken its own options out of argv by now.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QFile::decodeName(argv[i]);
    // With the error code a vanished working directory does not throw; relative arguments then
    // simply stay relative.
    std::error_code ec;
    files_ = palomir::commandLineFiles(arguments, std::filesystem::current_path(ec));
    previous_ = currentHost;
    currentHost = this;
}

AppHost::~AppHost() {
    // Goes first, because its callback captures this host and must not fire while the rest is torn
    // down.
    instance_.reset();
    for (const auto& c : connections_) QObject::disconnect(c);
    // With a borrowed application the poster stays in place, as that application's event queue
    // lives on.
    if (ownedApp_) MainQueue::setPoster({});
    if (currentHost == this) currentHost = previous_;
}

AppHost* AppHost::current() { return currentHost; }

// A value is the exit status for a process that has nothing left to do: 0 after a hand-over, 1
// without an answer. Nothing means the launch goes on, with or without serving later launches.
std::optional<int> AppHost::handOverToRunningInstance() {
    instance_ = std::make_unique<SingleInstance>();
    switch (instance_->start(files_, [this](std::vector<std::filesystem::path> paths) { receiveHandOver(paths); })) {
    case SingleInstance::Outcome::handedOver: {
        // Said aloud: a launch from a terminal would otherwise end without a word.
        const std::string& display = instance_->display();
        std::cerr << "palomir-pro: opened in the running instance "
                  << (display.empty() ? std::string("without a display") : "on " + display) << "\n";
        return 0;
    }
    case SingleInstance::Outcome::noAnswer: std::cerr << "palomir-pro: the running instance did not answer\n"; return 1;
    case SingleInstance::Outcome::serving:
    case SingleInstance::Outcome::unavailable: break;
    }
    return std::nullopt;
}

void AppHost::receiveHandOver(const std::vector<std::filesystem::path>& paths) {
    // Too early for the delegate, or exec() has already returned; the files are kept for
    // finishLaunching().
    if (!launched_ || !delegate_) {
        pendingHandOver_.insert(pendingHandOver_.end(), paths.begin(), paths.end());
        return;
    }
    ScreenWindow* front = WindowRegistry::shared().keyWindow();
    // Without a key window the first visible one is raised.
    if (!front) {
        for (ScreenWindow* w : WindowRegistry::shared().windows()) {
            if (w->isVisible()) {
                front = w;
                break;
            }
        }
    }
    if (front) WindowOpener::bringForward(front);
    delegate_->applicationDidBecomeActive();
    // A second launch without files still brings the application forward but opens nothing.
    if (!paths.empty()) delegate_->openURLs(paths);
}

// The delegate is held by plain pointer until the loop ends, so it must outlive this call.
int AppHost::exec(ApplicationDelegate& delegate) {
    delegate_ = &delegate;
    launched_ = false;
    connections_.append(connect(app_, &QGuiApplication::applicationStateChanged, this, &AppHost::stateChanged));
    connections_.append(connect(app_, &QCoreApplication::aboutToQuit, this, [this] {
        if (delegate_) delegate_->applicationWillTerminate();
    }));
    delegate.applicationWillFinishLaunching();
    // A zero timer fires only once the event loop runs, so the delegate hears that launching
    // finished from inside the loop.
    QTimer::singleShot(0, this, &AppHost::finishLaunching);
    int status = QApplication::exec();
    for (const auto& c : connections_) QObject::disconnect(c);
    connections_.clear();
    delegate_ = nullptr;
    return status;
}

void AppHost::finishLaunching() {
    if (launched_ || !delegate_) return;
    // Set before the delegate is told, so a hand-over arriving from here on reaches it directly
    // and is not queued.
    launched_ = true;
    delegate_->applicationDidFinishLaunching();
    if (!files_.empty() && delegate_) delegate_->openURLs(files_);
    // The list is emptied before the delegate sees it, so the same files are not opened twice.
    if (!pendingHandOver_.empty() && delegate_) delegate_->openURLs(std::exchange(pendingHandOver_, {}));
    // stateChanged() ignores an activation that comes before launched_ is set, so it is made up
    // for here.
    if (delegate_ && QGuiApplication::applicationState() == Qt::ApplicationActive) {
        delegate_->applicationDidBecomeActive();
    }
}

void AppHost::stateChanged(Qt::ApplicationState state) {
    if (state == Qt::ApplicationActive && launched_ && delegate_) {
        delegate_->applicationDidBecomeActive();
    }
}

}  // namespace palomir
