// palomir-screenshots FOLDER: opens every window of the screenshot catalog on the
// display's own platform and writes FOLDER/<name>.png for each. `--list` prints one
// "name width height" line per window instead, without a display.
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/screenshots/screenshot_catalog.h"
#include "app/shell/screenshots/text_fit.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/imagemagick_policy.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/app_host.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"

namespace {

using namespace palomir;

// An alert while a window opens means its fixture did not load; it is recorded, never shown.
class RecordingAlerts : public AlertService {
public:
    int runModal(const Alert& alert) override {
        texts.push_back(alert.messageText + " " + alert.informativeText);
        return 0;
    }
    std::vector<std::string> texts;
};

// Runs the event loop until `done` holds or `limitMs` has passed; answers `done()`.
template <typename Done>
bool waitFor(Done done, int limitMs) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

void settle(int ms) {
    waitFor([] { return false; }, ms);
}

QWindow* show(QObject& object, QSize size) {
    if (auto* widget = qobject_cast<QWidget*>(&object)) {
        widget->resize(size);
        widget->show();
        return widget->windowHandle();
    }
    if (auto* window = qobject_cast<QWindow*>(&object)) {
        window->resize(size);
        window->show();
        return window;
    }
    return nullptr;
}

// The window's picture as the X server holds it, or why there is none; `cut` gets the texts
// the window shows cut, checked before the picture is taken (which is written all the same,
// to be looked at).
std::string capture(const ScreenshotEntry& entry, const std::filesystem::path& folder, RecordingAlerts& alerts,
                    std::vector<CutText>& cut) {
    std::unique_ptr<QObject> object = entry.build();
    if (!object) return "no window was built";
    QWindow* window = show(*object, entry.size);
    if (!window) return "the built object is neither a QWidget nor a QWindow";
    if (!waitFor([window] { return window->isExposed(); }, 10000)) return "the window was never shown";
    settle(300);
    if (auto* widget = qobject_cast<QWidget*>(object.get())) widget->repaint();
    settle(100);
    if (!alerts.texts.empty()) return "it raised the alert \u201c" + alerts.texts.front() + "\u201d";
    if (window->size() != entry.size)
        return "it opened at " + std::to_string(window->width()) + "x" + std::to_string(window->height()) + ", not " +
               std::to_string(entry.size.width()) + "x" + std::to_string(entry.size.height());
    if (auto* widget = qobject_cast<QWidget*>(object.get())) cut = cutTexts(*widget);
    const QPixmap picture = window->screen()->grabWindow(window->winId());
    if (picture.isNull()) return "the display gave no picture of it";
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) return "its picture could not be encoded";
    writeFileAtomically(folder / (entry.name + ".png"), std::string_view(png.constData(), png.size()));
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    confineImageMagick();  // before any thread starts
    if (argc == 2 && std::string(argv[1]) == "--list") {
        for (const ScreenshotEntry& entry : screenshotCatalog())
            std::printf("%s %d %d%s\n", entry.name.c_str(), entry.size.width(), entry.size.height(),
                        entry.mostlyOneColour ? " --mostly-one-colour" : "");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: palomir-screenshots FOLDER | --list\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    std::filesystem::create_directories(folder);

    // Settings, the store and the recent documents go to a private home, never the user's.
    testing::TempHome home;
    // The folder is no file to open.
    int qtArgc = 1;
    AppHost host(qtArgc, argv);
    if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
        std::fprintf(stderr, "palomir-screenshots: needs an X display (platform is %s)\n",
                     qPrintable(QGuiApplication::platformName()));
        return 1;
    }
    {
        // For the picture check: the colours windows and their text and plot areas are
        // filled with here, one per line.
        std::string lines;
        for (const QPalette::ColorRole role : {QPalette::Window, QPalette::Base}) {
            const QColor colour = QApplication::palette().color(role);
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02x%02x%02x", colour.red(), colour.green(), colour.blue());
            lines += std::string(hex) + "\n";
        }
        writeFileAtomically(folder / "window-backgrounds.txt", lines);
    }
    auto alerts = std::make_shared<RecordingAlerts>();
    AlertService::setCurrent(alerts);
    registerEngines();
    registerWindows();
    ShellPorts ports = makeShellPorts();
    // A crash must end this program with its signal, not become a report for the next launch.
    ports.installCrashReporting = nullptr;
    ports.processPendingReport = nullptr;
    AppDelegate delegate(std::move(ports));
    delegate.applicationWillFinishLaunching();
    delegate.applicationDidFinishLaunching();
    // The launch opened a start window; each entry opens its own, one at a time.
    for (ScreenWindow* window : WindowRegistry::shared().windows()) delete window;

    int failures = 0;
    for (const ScreenshotEntry& entry : screenshotCatalog()) {
        alerts->texts.clear();
        std::string failure;
        std::vector<CutText> cut;
        try {
            failure = capture(entry, folder, *alerts, cut);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        if (failure.empty()) {
            std::printf("%s.png\n", entry.name.c_str());
        } else {
            std::fprintf(stderr, "palomir-screenshots: %s did not open: %s\n", entry.name.c_str(), failure.c_str());
            ++failures;
        }
        // A cut text fails the run as a window that did not open does.
        if (!cut.empty()) {
            std::fprintf(stderr, "palomir-screenshots: %s cuts its text:\n%s", entry.name.c_str(),
                         describe(cut).c_str());
            ++failures;
        }
    }
    return failures ? 1 : 0;
}
