/*
 * Puts one screen in a top-level window with the main menu and carries it from placement to close
 * and quit. The constructor wraps the screen in a scroll area if it is too large and restores a
 * saved frame; the first show then fits that frame into a work area. An accepted close saves the
 * frame under the same settings key. A quit asks the visible windows before closing them and
 * leaves each yes in closeAgreed_, which closeEvent uses up instead of asking again.
 */
#include "platform/ui/screen_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>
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
// Written on close and read in the constructor, so a change to the prefix would orphan the frames
// already saved.
std::string geometryKey(const std::string& autosaveName) { return "NSWindow Frame " + autosaveName; }

// The size a widget's layout lets it shrink to.
QSize effectiveMinimum(const QWidget& widget) {
    // Each axis is decided alone: a set minimum of (0, 400) with a hint of (300, 200) gives (300,
    // 400). A widget without a layout may hint -1, which counts as 0.
    const QSize set = widget.minimumSize();
    const QSize hint = widget.minimumSizeHint();
    return {set.width() > 0 ? set.width() : std::max(hint.width(), 0),
            set.height() > 0 ? set.height() : std::max(hint.height(), 0)};
}

constexpr int cascadeStep = 24;
}  // namespace

QRect fitFrameInto(QRect frame, const QRect& available) {
    // Shrinking comes first: std::clamp needs its lower bound no greater than its upper one, which
    // a frame wider than the work area would break.
    frame.setSize(frame.size().boundedTo(available.size()));
    // QRect::right() is the last pixel inside, hence the + 1. In a work area from 0 to 1279 a
    // frame 300 wide may start at 980 at most and then ends at 1279.
    frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() - frame.width() + 1));
    frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() - frame.height() + 1));
    return frame;
}

QRect placeWindowFrame(QSize size, const QRect& available, const std::optional<QRect>& cascadeFrom) {
    QRect frame(QPoint(0, 0), size.boundedTo(available.size()));
    frame.moveCenter(available.center());
    if (cascadeFrom) {
        // Only the corner of the other frame is used: one at (100, 80) puts this one at (124,
        // 104). The two axes start again separately, so a frame past the bottom alone keeps its
        // cascaded left.
        frame.moveTopLeft(cascadeFrom->topLeft() + QPoint(cascadeStep, cascadeStep));
        // Past the work area's far edges: the cascade starts again at its top left.
        if (frame.right() > available.right()) frame.moveLeft(available.left());
        if (frame.bottom() > available.bottom()) frame.moveTop(available.top());
    }
    return fitFrameInto(frame, available);
}

ScreenWindow::ScreenWindow(std::unique_ptr<Screen> screen, const ScreenRegistration* registration, MainMenuModel* menu)
    : menu_(menu ? menu : &MainMenuModel::shared()), undoManager_(new UndoManager(this)) {
    if (registration) {
        fixedTitle_ = registration->windowTitle;
        autosaveName_ = registration->frameAutosaveName;
        if (registration->destroysOnClose) setAttribute(Qt::WA_DeleteOnClose);
    }
    if (screen) {
        Screen* raw = screen.release();
        // The window's widget tree owns the screen from here on; the guarded pointer turns null if
        // the screen is destroyed first.
        screen_ = raw;
        connect(raw, &Screen::titleChanged, this, &ScreenWindow::updateTitle);
        // Windows of one screen type thus share a saved frame, for example under "NSWindow Frame
        // Palomir ProbeViewController".
        if (!autosaveName_) autosaveName_ = "Palomir " + raw->typeName();
        const QSize minimum = effectiveMinimum(*raw);
        // Measured before the window polishes it: its layout measures again once it is.
        if (raw->layout()) raw->layout()->invalidate();
        const int barHeight = menuBar()->sizeHint().height();
        // The menu bar counts against the height: with a bar of 24, a screen at least 660 high
        // needs 684 of the 680 and scrolls.
        if (minimum.width() > smallestWorkArea.width() || minimum.height() + barHeight > smallestWorkArea.height()) {
            // More than the smallest screen holds: the screen scrolls in its window.
            auto* scroll = new QScrollArea(this);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setWidget(raw);
            setCentralWidget(scroll);
        } else {
            setCentralWidget(raw);
        }
    }
    if (registration && registration->contentSize) {
        resize(*registration->contentSize);
    } else if (screen_ && centralWidget() != screen_) {
        // A scroll area asks for little; the window wants the whole screen.
        resize(screen_->sizeHint().expandedTo(effectiveMinimum(*screen_)) + QSize(0, menuBar()->sizeHint().height()));
    }
    if (autosaveName_) {
        // This follows the resizing above, so a saved frame wins over the content size. Data that
        // restoreGeometry cannot read leaves restored_ false, and the window is placed like a new
        // one.
        if (auto saved = Settings::shared().getString(geometryKey(*autosaveName_))) {
            restored_ = restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
        }
    }
    // The screen may have set its title before the signal was connected, in its own constructor
    // for instance, so it is read once here.
    updateTitle();
    menu_->attach(menuBar());
    WindowRegistry::shared().add(this);
}

ScreenWindow::~ScreenWindow() {
    // The window leaves the registry before the notification goes out, so nobody reacting to it
    // finds a window that is being destroyed.
    WindowRegistry::shared().remove(this);
    UndoManager::notifyKeyWindowChanged();
}

Screen* ScreenWindow::screen() const { return screen_.data(); }

void ScreenWindow::showEvent(QShowEvent* event) {
    // Later shows leave the window where the user last put it.
    if (!placed_) {
        placed_ = true;
        placeOnFirstShow();
    }
    QMainWindow::showEvent(event);
}

void ScreenWindow::placeOnFirstShow() {
    ScreenWindow* key = WindowRegistry::shared().keyWindow();
    // A hidden key window is no guide to where the user is looking, and a window cannot cascade
    // from itself.
    if (key == this || (key && !key->isVisible())) key = nullptr;
    // The screen the window appears on: where it was left, else the key window's, else its own.
    QScreen* target = nullptr;
    if (restored_) {
        // Null when the saved centre is on no present screen, for instance after a monitor was
        // unplugged; the fallbacks below then choose one.
        target = QGuiApplication::screenAt(geometry().center());
    } else if (key) {
        target = key->QWidget::screen();
    }
    if (!target) target = QWidget::screen();
    if (!target) target = QGuiApplication::primaryScreen();
    if (!target) return;
    const QRect available = target->availableGeometry();
    // The window manager's frame, when it is known before the window is mapped; else the key
    // window's, which it decorated the same way.
    QMargins decoration = windowHandle() ? windowHandle()->frameMargins() : QMargins();
    if (decoration.isNull() && key) {
        const QRect outer = key->frameGeometry();
        const QRect inner = key->geometry();
        decoration = QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                              outer.bottom() - inner.bottom());
    }
    QRect frame;
    if (restored_) {
        // pos() is the corner of the outer frame but size() leaves the frame out, so the
        // decoration is added to get the whole rectangle.
        frame = QRect(pos(), size().grownBy(decoration));
        // Where a window of the same kind already stands, this one steps aside.
        for (int step = 0; step < 32; ++step) {
            const auto windows = WindowRegistry::shared().windows();
            // Any visible window with exactly this corner counts, whatever screen it shows.
            const bool taken = std::any_of(windows.begin(), windows.end(), [&](ScreenWindow* other) {
                return other != this && other->isVisible() && other->pos() == frame.topLeft();
            });
            if (!taken) break;
            // With windows at (200, 150) and (224, 174), a frame restored to (200, 150) ends at
            // (248, 198). The 32 steps move it 768 pixels at most, and the fit below brings back
            // what runs past an edge.
            frame.translate(cascadeStep, cascadeStep);
        }
        frame = fitFrameInto(frame, available);
    } else {
        std::optional<QRect> cascadeFrom;
        if (key) cascadeFrom = key->frameGeometry();
        frame = placeWindowFrame(size().grownBy(decoration), available, cascadeFrom);
    }
    // resize() takes the size without the decoration, while move() takes the corner with it.
    resize(frame.size().shrunkBy(decoration));
    move(frame.topLeft());
}

void ScreenWindow::updateTitle() {
    if (fixedTitle_) {
        setWindowTitle(toQString(*fixedTitle_));
    } else if (Screen* s = screen()) {
        setWindowTitle(toQString(s->title()));
    }
}

bool ScreenWindow::askToClose() {
    Screen* s = screen();
    // A window whose screen is gone has nobody to refuse and agrees.
    closeAgreed_ = !s || s->windowShouldClose();
    return closeAgreed_;
}

void ScreenWindow::closeEvent(QCloseEvent* event) {
    // Taking the yes also clears it, so it serves one close and a window shown again later is
    // asked afresh.
    const bool agreed = std::exchange(closeAgreed_, false);
    if (Screen* s = screen(); !agreed && s && !s->windowShouldClose()) {
        event->ignore();
        return;
    }
    if (autosaveName_) {
        // Reached only by an accepted close, and before the window hides; a refused close leaves
        // the saved frame alone.
        Settings::shared().setString(geometryKey(*autosaveName_), saveGeometry().toBase64().toStdString());
    }
    QMainWindow::closeEvent(event);
}

namespace {

using WindowList = std::vector<QPointer<ScreenWindow>>;

// Walks the list from `next`. A yes or a window that is hidden or gone moves on, a plain refusal
// ends the quit, and a screen finishing its close hands the rest of the walk to a timer that calls
// this again with next + 1.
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
            // The windows asked earlier still hold their yes, which would let a later close pass
            // without a question.
            giveUp();
            return;
        }
        // Waits for the window to finish its close, then goes on with the next one.
        auto* poll = new QTimer(QCoreApplication::instance());
        // The application owns the timer and the lambda holds copies of the list and position,
        // because this call returns long before the wait is over.
        QObject::connect(poll, &QTimer::timeout, poll, [poll, windows, next, window] {
            // A window gone or hidden has finished its close. One still visible whose screen is no
            // longer finishing has stayed open, and that ends the quit like a refusal.
            if (window && window->isVisible()) {
                if (window->screen() && window->screen()->isFinishingClose()) return;
                // Deleted later because this lambda, which belongs to the timer's connection, is
                // still running.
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
    // Each window that agreed uses up its yes in closeEvent, so its screen is not asked a second
    // time.
    QApplication::closeAllWindows();
    const auto tops = QApplication::topLevelWidgets();
    // Looks at every top-level widget, not just ScreenWindows: a dialog that stayed open also
    // stops the quit.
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
    // Hidden windows are listed too, but askFrom passes over them. Without a key window the list
    // is simply in registry order.
    for (ScreenWindow* w : WindowRegistry::shared().windows())
        if (w != key) order.emplace_back(w);
    askFrom(std::move(order), 0);
}

void ScreenWindow::changeEvent(QEvent* event) {
    // The event also comes when a window loses activation, so the second test lets only the newly
    // active one through. The registry is told first so that the undo notification and the menu
    // validation follow the new key window.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        WindowRegistry::shared().noteActivated(this);
        UndoManager::notifyKeyWindowChanged();
        menu_->validateItems();
    }
    QMainWindow::changeEvent(event);
}

}  // namespace palomir
