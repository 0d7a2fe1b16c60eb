#pragma once

#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/screen.h"
#include "platform/ui/undo_manager.h"

namespace palomir {

class MainMenuModel;
struct ScreenRegistration;

// A top-level window showing one Screen, with the main menu in its menu bar. The screen
// may refuse a close (Screen::windowShouldClose). Closing only hides the window, which stays
// in the WindowRegistry for openers to show again, unless its registration asks for it to be
// destroyed on close.
class ScreenWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit ScreenWindow(std::unique_ptr<Screen> screen, const ScreenRegistration* registration = nullptr,
                          MainMenuModel* menu = nullptr);
    ~ScreenWindow() override;

    Screen* screen() const;
    // The window's undo and redo stacks (UndoManager::of finds them from any child widget).
    UndoManager* undoManager() const { return undoManager_.data(); }
    // The registration's window title when it has one, else the screen's title.
    void updateTitle();

    // Asks the screen now, as closing the window would (windowShouldClose); a yes is kept for
    // the next close, which then does not ask again.
    bool askToClose();
    // Drops a kept yes: the next close asks again.
    void forgetCloseAnswer() { closeAgreed_ = false; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    MainMenuModel* menu_;
    bool closeAgreed_ = false;
    std::optional<std::string> fixedTitle_;
    std::optional<std::string> autosaveName_;
    // Guarded: the screen, destroyed after it among the window's children, may still ask.
    QPointer<UndoManager> undoManager_;
};

// Quit: asks every visible window, the key window first and then the others in the order they
// were opened, before any of them closes. The first refusal ends the quit and every window
// stays as it was; a window that is finishing its close (ScreenWindow's screen says so) is
// waited for. When every window agrees, all windows close without asking again and the
// application quits.
void quitAfterAskingEveryWindow();

}  // namespace palomir
