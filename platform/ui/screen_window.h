#pragma once

#include <QMainWindow>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/screen.h"
#include "platform/ui/undo_manager.h"

namespace palomir {

class MainMenuModel;
struct ScreenRegistration;

// The smallest screen every window fits: 1280×720 less a 40-pixel panel. A screen whose own
// minimum is larger is shown in a scroll area.
inline constexpr QSize smallestWorkArea{1280, 680};

// Where a window of `size` (its frame, title bar included) opens in a screen's work area
// `available`: centred, or cascaded from `cascadeFrom` (another window's frame) when given; never
// larger than the work area and always wholly inside it.
QRect placeWindowFrame(QSize size, const QRect& available, const std::optional<QRect>& cascadeFrom);
// `frame` made no larger than `available` and moved the least to lie wholly inside it.
QRect fitFrameInto(QRect frame, const QRect& available);

// A top-level window showing one Screen, with the main menu in its menu bar. The screen
// may refuse a close (Screen::windowShouldClose). Closing only hides the window, which stays
// in the WindowRegistry for openers to show again, unless its registration asks for it to be
// destroyed on close. The window opens wholly on its screen, at the size and place last left
// by a window of its kind (the registration's frame name, else the screen's type), else at its
// registered content size reduced to the work area, cascaded from the key window or centred.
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
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void placeOnFirstShow();

    MainMenuModel* menu_;
    QPointer<Screen> screen_;
    bool placed_ = false;
    bool restored_ = false;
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
