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

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    MainMenuModel* menu_;
    std::optional<std::string> fixedTitle_;
    std::optional<std::string> autosaveName_;
    // Guarded: the screen, destroyed after it among the window's children, may still ask.
    QPointer<UndoManager> undoManager_;
};

}  // namespace palomir
