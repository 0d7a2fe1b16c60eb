#pragma once

#include <QObject>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QApplication;

namespace palomir {

class SingleInstance;

// The application's lifecycle as the rest of the system sees it. Every callback runs
// on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // Before the event loop starts.
    virtual void applicationWillFinishLaunching() {}
    // Once, from the event loop, after it started.
    virtual void applicationDidFinishLaunching() {}
    // Each time the application becomes the active one (after launch).
    virtual void applicationDidBecomeActive() {}
    // Files handed to the application: the command line's after launch, in order.
    virtual void openURLs(const std::vector<std::filesystem::path>& paths) { (void)paths; }
    virtual void applicationWillTerminate() {}
};

// The files named on a command line (arguments after the program name, Qt's own
// options already removed). "--" ends the options; file:// URIs become paths; relative
// names are made absolute against `workingDirectory`. Every name is kept, also one that is
// no regular file: the application's readers refuse it in the window, with the alert a file
// chosen in a panel gets, whichever process it was named to.
std::vector<std::filesystem::path> commandLineFiles(const QStringList& arguments,
                                                    const std::filesystem::path& workingDirectory);

// Owns the QApplication and maps its events to an ApplicationDelegate. Creating it
// puts LC_NUMERIC back to "C" (Qt sets the user's locale) and routes MainQueue::post
// into the Qt event loop. When a QApplication already exists (tests) it is reused; the
// files still come from `argv`.
class AppHost : public QObject {
    Q_OBJECT
public:
    AppHost(int& argc, char** argv);
    ~AppHost() override;

    static AppHost* current();
    QApplication* application() const { return app_; }
    const std::vector<std::filesystem::path>& commandLineFiles() const { return files_; }
    ApplicationDelegate* delegate() const { return delegate_; }

    // Hands the command-line files to an instance already running for this user on this
    // display, says so on standard error, and answers the exit status this process should end
    // with; or, when none runs, becomes the instance that later launches hand their files to,
    // and answers nullopt.
    std::optional<int> handOverToRunningInstance();

    // Runs the delegate's launch, then the event loop; returns the exit status. The
    // application quits when its last visible window closes.
    int exec(ApplicationDelegate& delegate);

    // Files from a later launch: the key (or first visible) window comes forward, the
    // delegate sees an activation, then the files, in order.
    void receiveHandOver(const std::vector<std::filesystem::path>& paths);

private:
    void finishLaunching();
    void stateChanged(Qt::ApplicationState state);

    std::unique_ptr<QApplication> ownedApp_;
    QApplication* app_ = nullptr;
    std::vector<std::filesystem::path> files_;
    ApplicationDelegate* delegate_ = nullptr;
    bool launched_ = false;
    std::vector<std::filesystem::path> pendingHandOver_;
    std::unique_ptr<SingleInstance> instance_;
    AppHost* previous_ = nullptr;
    QList<QMetaObject::Connection> connections_;
};

}  // namespace palomir
