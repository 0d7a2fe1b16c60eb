/*
 * Sends Qt drag events to a real window and checks that the overlay pinned over its content
 * answers them, passes them to a delegate and logs the steps. The fixture builds the window
 * through a screen factory, attaches a fake delegate and shows the window before any event goes
 * out. The helpers send to the window's QWindow, the object the overlay watches, and turn
 * acceptance into a return value. Tests then compare two records: the calls kept by the fake
 * delegate and the log lines caught by a temporary sink.
 */
#include "views/controls/forwarding_drop_overlay_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/system_log.h"
#include "platform/ui/screen.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"

namespace palomir {
namespace {

// A window's content with the overlay pinned over all of it.
class OverlaidScreen : public Screen {
public:
    // The overlay is created after the other children and stays out of the layout, so it lies
    // above them and takes no space from them.
    OverlaidScreen() : field(new QLineEdit(this)), button(new QPushButton("Press", this)) {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(field);
        layout->addWidget(button);
        overlay = new ForwardingDropOverlayView(this);
    }
    QLineEdit* const field;
    QPushButton* const button;
    ForwardingDropOverlayView* overlay = nullptr;

protected:
    // No layout sizes the overlay, so each resize has to stretch it over the whole content;
    // raise() keeps it above its siblings.
    void resizeEvent(QResizeEvent* event) override {
        Screen::resizeEvent(event);
        overlay->setGeometry(rect());
        overlay->raise();
    }
};

// The answers come from `operation` and `takes`, which a test may change between events; the
// counters and vectors keep what the overlay asked for, in call order.
struct FakeDropDelegate : DropOverlayDelegate {
    ForwardingDropOverlayView* shown = nullptr;
    Qt::DropAction operation = Qt::CopyAction;
    bool takes = true;
    int operations = 0;
    std::vector<QStringList> drops;
    std::vector<bool> visibility;
    Qt::DropAction dropOperation(const QMimeData&) override {
        ++operations;
        return operation;
    }
    bool performDrop(const QMimeData& data) override {
        // Keeps the format names and not the data, so the record does not depend on the event's
        // mime object.
        drops.push_back(data.formats());
        return takes;
    }
    ForwardingDropOverlayView* overlay() override { return shown; }
    void setOverlayVisible(bool visible, DropAnimationContext& context) override {
        context.duration = 0.2;
        visibility.push_back(visible);
    }
};

// The sink holds `this`, so an instance must stay where it was built. The prefix filter keeps
// other log messages out of the exact comparisons.
struct LogLines {
    std::vector<std::string> lines;
    LogLines() {
        SystemLog::setSink([this](LogLevel, std::string_view, std::string_view message) {
            if (message.starts_with("[DND Overlay]")) lines.emplace_back(message);
        });
    }
    // Runs before `lines` is destroyed, so the sink is gone before the vector it writes to.
    ~LogLines() { SystemLog::setSink({}); }
};

class ForwardingDropOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        factory.add({"Overlay", "", "OverlaidScreen", [] { return std::make_unique<OverlaidScreen>(); }, {}, {}, {}});
        // The cast below relies on the factory entry above, which makes an OverlaidScreen.
        window.reset(WindowOpener(factory).makeWindow("Overlay", ""));
        ASSERT_TRUE(window);
        screen = static_cast<OverlaidScreen*>(window->screen());
        delegate.shown = screen->overlay;
        screen->overlay->delegate = &delegate;
        window->resize(300, 200);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The helpers send their events to this handle; if the overlay watched another one, the
        // drag tests would check nothing of it.
        ASSERT_EQ(screen->overlay->watchedWindow(), window->windowHandle());
        // URLs go in before the text, and the expected log lines list the two formats in that
        // order.
        data.setUrls({QUrl::fromLocalFile("/tmp/a.quad")});
        data.setText("dropped text");
    }
    // Events sent to the window carry window coordinates, so the field's centre is mapped from the
    // field's own.
    QPoint fieldCentre() const { return screen->field->mapTo(window.get(), screen->field->rect().center()); }

    // What the window system sends the window during a drag, with the answers.
    Qt::DropAction enter(QPoint at) {
        QDragEnterEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window->windowHandle(), &event);
        // A drag event can carry a drop action without being accepted, so an unaccepted one counts
        // as IgnoreAction.
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    }
    Qt::DropAction move(QPoint at) {
        QDragMoveEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window->windowHandle(), &event);
        return event.isAccepted() ? event.dropAction() : Qt::IgnoreAction;
    }
    bool drop(QPoint at) {
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(window->windowHandle(), &event);
        return event.isAccepted();
    }
    void leave() {
        QDragLeaveEvent event;
        QCoreApplication::sendEvent(window->windowHandle(), &event);
    }

    // Declared before the window and so destroyed after it.
    ScreenFactory factory;
    std::unique_ptr<ScreenWindow> window;
    OverlaidScreen* screen = nullptr;
    FakeDropDelegate delegate;
    QMimeData data;
};

TEST_F(ForwardingDropOverlayTest, TakesEveryDragOverTheWindowAndLogsEachStep) {
    // Installed after SetUp has built the screen, so the overlay's creation line is not among the
    // lines compared below.
    LogLines log;
    EXPECT_EQ(enter(fieldCentre()), Qt::CopyAction);
    EXPECT_EQ(move(fieldCentre()), Qt::CopyAction);
    EXPECT_TRUE(drop(fieldCentre()));
    // The entry and the move ask the delegate once each; the drop does not ask again.
    EXPECT_EQ(delegate.operations, 2);
    ASSERT_EQ(delegate.drops.size(), 1u);
    EXPECT_EQ(screen->field->text(), "");                               // the line edit under the pointer got nothing
    EXPECT_EQ(delegate.visibility, (std::vector<bool>{false, false}));  // perform and conclude
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "[DND Overlay] draggingEntered -> op: 1",
                             "[DND Overlay] draggingUpdated -> op: 1",
                             "[DND Overlay] prepareForDragOperation -> true",
                             "[DND Overlay] performDragOperation - pasteboard types: [\"text/uri-list\", "
                             "\"text/plain\"]",
                             "[DND Overlay] performDragOperation - processedAny: true",
                             "[DND Overlay] concludeDragOperation",
                         }));

    log.lines.clear();
    enter(fieldCentre());
    leave();
    EXPECT_EQ(log.lines.back(), "[DND Overlay] draggingExited");
    // Two entries come from the drop above and the third from the leave; the second entry of the
    // drag adds none.
    EXPECT_EQ(delegate.visibility.size(), 3u);
}

TEST_F(ForwardingDropOverlayTest, ClicksReachTheViewsBeneath) {
    int clicks = 0;
    QObject::connect(screen->button, &QPushButton::clicked, [&] { ++clicks; });
    const QPoint centre = screen->button->mapTo(window.get(), screen->button->rect().center());
    // The click goes to the window and not to the button, so Qt's own hit testing has to look
    // through the overlay to find the button.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(screen->overlay->dragActive);
}

TEST_F(ForwardingDropOverlayTest, RefusedAndUndelegatedDropsAnswerFalse) {
    LogLines log;
    delegate.takes = false;
    delegate.operation = Qt::IgnoreAction;
    EXPECT_EQ(enter(fieldCentre()), Qt::IgnoreAction);
    EXPECT_FALSE(drop(fieldCentre()));
    // With no move sent, the order is entered (0), prepare (1), pasteboard types (2) and
    // processedAny (3).
    EXPECT_EQ(log.lines[3], "[DND Overlay] performDragOperation - processedAny: false");
    EXPECT_EQ(delegate.visibility, (std::vector<bool>{false, false}));

    // Without a delegate the drop is still prepared and concluded, but there is no processedAny
    // line and no visibility change, so the count below stays at 2.
    screen->overlay->delegate = nullptr;
    log.lines.clear();
    EXPECT_EQ(enter(fieldCentre()), Qt::IgnoreAction);
    EXPECT_FALSE(drop(fieldCentre()));
    EXPECT_EQ(log.lines, (std::vector<std::string>{
                             "[DND Overlay] draggingEntered -> op: 0",
                             "[DND Overlay] prepareForDragOperation -> true",
                             "[DND Overlay] performDragOperation - pasteboard types: [\"text/uri-list\", "
                             "\"text/plain\"]",
                             "[DND Overlay] concludeDragOperation",
                         }));
    EXPECT_EQ(delegate.visibility.size(), 2u);
    // Called directly, since the fixture's events carry `data`, which has two formats; an empty
    // object gives an empty list in the log.
    QMimeData empty;
    EXPECT_FALSE(screen->overlay->performDragOperation(empty));
    EXPECT_EQ(log.lines.back(), "[DND Overlay] performDragOperation - pasteboard types: []");
}

TEST(ForwardingDropOverlay, LogsItsCreation) {
    // The sink has to be in place before the overlay is constructed, because the expected line is
    // written during construction. That is why this test does without the fixture.
    LogLines log;
    ForwardingDropOverlayView overlay;
    EXPECT_EQ(log.lines, std::vector<std::string>{"[DND Overlay] commonInit - registered for dragged types"});
    EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace
}  // namespace palomir
