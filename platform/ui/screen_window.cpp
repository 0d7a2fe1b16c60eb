#include "platform/ui/screen_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QMenuBar>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/foundation/settings.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/window_registry.h"

namespace palomir {

namespace {
std::string geometryKey(const std::string& autosaveName) { return "NSWindow Frame " + autosaveName; }
}  // namespace

ScreenWindow::ScreenWindow(std::unique_ptr<Screen> screen, const ScreenRegistration* registration, MainMenuModel* menu)
    : menu_(menu ? menu : &MainMenuModel::shared()), undoManager_(new UndoManager(this)) {
    if (registration) {
        fixedTitle_ = registration->windowTitle;
        autosaveName_ = registration->frameAutosaveName;
        if (registration->destroysOnClose) setAttribute(Qt::WA_DeleteOnClose);
    }
    if (screen) {
        Screen* raw = screen.release();
        setCentralWidget(raw);
        connect(raw, &Screen::titleChanged, this, &ScreenWindow::updateTitle);
    }
    if (registration && registration->contentSize) resize(*registration->contentSize);
    if (autosaveName_) {
        if (auto saved = Settings::shared().getString(geometryKey(*autosaveName_))) {
            restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
        }
    }
    updateTitle();
    menu_->attach(menuBar());
    WindowRegistry::shared().add(this);
}

ScreenWindow::~ScreenWindow() {
    WindowRegistry::shared().remove(this);
    UndoManager::notifyKeyWindowChanged();
}

Screen* ScreenWindow::screen() const { return qobject_cast<Screen*>(centralWidget()); }

void ScreenWindow::updateTitle() {
    if (fixedTitle_) {
        setWindowTitle(toQString(*fixedTitle_));
    } else if (Screen* s = screen()) {
        setWindowTitle(toQString(s->title()));
    }
}

bool ScreenWindow::askToClose() {
    Screen* s = screen();
    closeAgreed_ = !s || s->windowShouldClose();
    return closeAgreed_;
}

void ScreenWindow::closeEvent(QCloseEvent* event) {
    const bool agreed = std::exchange(closeAgreed_, false);
    if (Screen* s = screen(); !agreed && s && !s->windowShouldClose()) {
        event->ignore();
        return;
    }
    if (autosaveName_) {
        Settings::shared().setString(geometryKey(*autosaveName_), saveGeometry().toBase64().toStdString());
    }
    QMainWindow::closeEvent(event);
}

namespace {

using WindowList = std::vector<QPointer<ScreenWindow>>;

void askFrom(WindowList windows, std::size_t next) {
    auto giveUp = [&] {
        for (auto& w : windows)
            if (w) w->forgetCloseAnswer();
    };
    for (; next < windows.size(); ++next) {
        QPointer<ScreenWindow> window = windows[next];
        if (!window || !window->isVisible() || window->askToClose()) continue;
        Screen* screen = window->screen();
        if (!screen || !screen->isFinishingClose()) {
            giveUp();
            return;
        }
        // Waits for the window to finish its close, then goes on with the next one.
        auto* poll = new QTimer(QCoreApplication::instance());
        QObject::connect(poll, &QTimer::timeout, poll, [poll, windows, next, window] {
            if (window && window->isVisible()) {
                if (window->screen() && window->screen()->isFinishingClose()) return;
                poll->deleteLater();
                for (auto& w : windows)
                    if (w) w->forgetCloseAnswer();
                return;
            }
            poll->deleteLater();
            askFrom(windows, next + 1);
        });
        poll->start(50);
        return;
    }
    QApplication::closeAllWindows();
    const auto tops = QApplication::topLevelWidgets();
    const bool anyVisible =
        std::any_of(tops.begin(), tops.end(), [](QWidget* w) { return w->isVisible() && w->isWindow(); });
    if (anyVisible) {
        giveUp();
        return;
    }
    QCoreApplication::quit();
}

}  // namespace

void quitAfterAskingEveryWindow() {
    WindowList order;
    ScreenWindow* key = WindowRegistry::shared().keyWindow();
    if (key) order.emplace_back(key);
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        if (w != key) order.emplace_back(w);
    askFrom(std::move(order), 0);
}

void ScreenWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        WindowRegistry::shared().noteActivated(this);
        UndoManager::notifyKeyWindowChanged();
        menu_->validateItems();
    }
    QMainWindow::changeEvent(event);
}

}  // namespace palomir
