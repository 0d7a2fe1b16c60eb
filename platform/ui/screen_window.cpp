#include "platform/ui/screen_window.h"

#include <QCloseEvent>
#include <QEvent>
#include <QMenuBar>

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

void ScreenWindow::closeEvent(QCloseEvent* event) {
    if (Screen* s = screen(); s && !s->windowShouldClose()) {
        event->ignore();
        return;
    }
    if (autosaveName_) {
        Settings::shared().setString(geometryKey(*autosaveName_), saveGeometry().toBase64().toStdString());
    }
    QMainWindow::closeEvent(event);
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
