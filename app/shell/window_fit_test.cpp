// Every registered window on the screens users have: its minimum fits the smallest work area,
// it opens wholly on its screen, and it comes back where the last window of its kind was left.

// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "platform/graphics/bitmap_files.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QScrollArea>
#include <cstdlib>
#include <fstream>
#include <memory>

#include "app/shell/app_composition.h"
#include "app/shell/app_delegate.h"
#include "app/shell/test_support/registered_windows_test.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "quadtools/ui/quad_tool_windows.h"

namespace palomir {
namespace {

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// Adds nothing to its base but a suite name of its own. The child process below selects its test
// by that name, so renaming the suite or the test means changing the filter as well.
class WindowFitTest : public testing::RegisteredWindowsTest {};

// Run in a child process whose offscreen display has two screens: a wide one and, to its
// right, one exactly the smallest work area.
const char* const twoScreensVariable = "PALOMIR_WINDOW_FIT_SCREENS";

TEST_F(WindowFitTest, EveryRegisteredWindowFitsTheSmallestWorkAreaAndOpensOnItsScreen) {
    // An ordinary run has no such display and skips here; the variable is set only for the child
    // process.
    if (!std::getenv(twoScreensVariable)) GTEST_SKIP() << "run by TheTableOverRegisteredWindowsOnTwoScreens";
    const auto screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2);
    const auto registrations = ScreenFactory::shared().registrations();
    // A lower bound, so that an empty or nearly empty registry cannot pass by giving the loops
    // nothing to check.
    ASSERT_GT(registrations.size(), 20u);
    for (const ScreenRegistration* r : registrations) {
        for (QScreen* on : screens) {
            SCOPED_TRACE(r->resource + " / " + r->identifier + " on " + on->name().toStdString());
            std::unique_ptr<ScreenWindow> window(WindowOpener::shared().makeWindow(r->resource, r->identifier));
            // Leaves only the loop over screens, since the same pair would answer nothing on the
            // other screen either.
            if (!window) break;  // a pair whose factory answers nothing on its own
            // Takes the larger value in each direction: a hint of 300 by 200 with a set minimum of
            // 400 by 100 gives 400 by 200.
            const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
            EXPECT_LE(minimum.width(), smallestWorkArea.width()) << minimum.width() << "x" << minimum.height();
            EXPECT_LE(minimum.height(), smallestWorkArea.height()) << minimum.width() << "x" << minimum.height();
            // Made where the user works on that screen.
            window->setScreen(on);
            // Has to come before show(), so that the window is already on the screen under test
            // when it opens.
            window->move(on->availableGeometry().topLeft());
            window->show();
            QCoreApplication::processEvents();
            const QRect frame = window->frameGeometry();
            EXPECT_TRUE(on->availableGeometry().contains(frame))
                << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
            // Checked on the wide screen only, as the smallest work area may force a window below
            // its registered size.
            if (r->contentSize && on->name() == QStringLiteral("wide")) {
                // Kept, unless the window's own minimum is larger.
                EXPECT_EQ(window->size(), r->contentSize->expandedTo(minimum))
                    << window->size().width() << "x" << window->size().height();
            }
        }
    }
}

// Runs this same executable again, through /proc/self/exe, with an offscreen display described in
// a file. The second screen starts at x 1920, where the first one ends, so the two touch without
// overlapping.
TEST(WindowFitTableTest, TheTableOverRegisteredWindowsOnTwoScreens) {
    palomir::testing::TempDir dir;
    const auto config = dir / "screens.json";
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the child reads it.
    std::ofstream(config)
        << R"({"screens": [)"
        << R"({"name": "wide", "x": 0, "y": 0, "width": 1920, "height": 1200, "logicalDpi": 96},)"
        << R"({"name": "smallest", "x": 1920, "y": 0, "width": 1280, "height": 680, "logicalDpi": 96})"
        << "]}";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", QString::fromStdString("offscreen:configfile=" + config.string()));
    environment.insert(twoScreensVariable, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral(
                    "--gtest_filter=WindowFitTest.EveryRegisteredWindowFitsTheSmallestWorkAreaAndOpensOnItsScreen")});
    // Waits without a time limit, since the child goes through every registered window twice.
    ASSERT_TRUE(child.waitForFinished(-1));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code is not enough: a run whose only test was skipped, or whose filter matched
    // nothing, also exits with 0. Only a test that really ran and passed prints this line.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

TEST(WindowPlacementTest, FramesAreKeptWhereTheScreenAllowsAndReducedToItsWorkAreaWhereItDoesNot) {
    struct Case {
        const char* name;
        QSize size;
        QRect available;
        // The frame of the window to step aside from; without one the new frame is centred.
        std::optional<QRect> cascadeFrom;
        QRect expected;
    };
    const QRect wide(0, 0, 1920, 1160);      // 1920×1200 less a panel
    const QRect small(0, 0, 1024, 660);      // 1024×700
    const QRect large(0, 40, 2560, 1360);    // 2560×1400, the panel on top
    const QRect laptop(0, 0, 1366, 728);     // 1366×768
    const QRect second(1920, 0, 1280, 680);  // a second screen to the right
    // Centring 1000 by 790 in the wide area gives x (1920 - 1000) / 2 = 460 and y (1160 - 790) / 2
    // = 185. A cascade adds 24 each way, so 100,395 becomes 124,419. Where that would cross an
    // edge, only that direction starts again: on the laptop 64 + 680 passes 728, so y returns to 0
    // while x stays 124. A size larger than the area is cut to it first.
    const std::vector<Case> cases{
        {"layout centred on a wide screen", {1000, 790}, wide, std::nullopt, {460, 185, 1000, 790}},
        {"layout reduced on a small screen", {1000, 790}, small, std::nullopt, {12, 0, 1000, 660}},
        {"history kept on a large screen", {900, 550}, large, std::nullopt, {830, 445, 900, 550}},
        {"queue kept on a laptop", {880, 450}, laptop, std::nullopt, {243, 139, 880, 450}},
        {"linearization no longer off the bottom", {935, 680}, wide, QRect(100, 395, 935, 680), {124, 419, 935, 680}},
        {"cascade past the bottom starts again at the top",
         {935, 680},
         laptop,
         QRect(100, 40, 935, 680),
         {124, 0, 935, 680}},
        {"cascade past the right edge", {1000, 500}, laptop, QRect(400, 100, 1000, 500), {0, 124, 1000, 500}},
        {"on the second screen", {1000, 790}, second, std::nullopt, {2060, 0, 1000, 680}},
        {"too wide and too tall", {3000, 2000}, large, std::nullopt, large},
    };
    for (const Case& c : cases) {
        const QRect frame = placeWindowFrame(c.size, c.available, c.cascadeFrom);
        EXPECT_EQ(frame, c.expected) << c.name << ": " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                     << frame.height();
        EXPECT_TRUE(c.available.contains(frame)) << c.name;
    }
    // A frame left partly off a screen comes back wholly on it.
    EXPECT_EQ(fitFrameInto(QRect(1800, 900, 400, 400), wide), QRect(1520, 760, 400, 400));
    // The position moves and the size stays. Above, 1800 + 400 passes 1920, so x becomes 1520, and
    // y becomes 1160 - 400 = 760. Here y stops at 40, not 0, because this work area begins below
    // its panel.
    EXPECT_EQ(fitFrameInto(QRect(-50, -20, 400, 400), large), QRect(0, 40, 400, 400));
}

TEST_F(WindowFitTest, AWindowComesBackAtTheSizeAndPlaceItsKindWasLeftAndASecondOneStepsAside) {
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    auto* first = WindowOpener::shared().makeWindow(quadEditorScreen);
    ASSERT_TRUE(first);
    first->show();
    QCoreApplication::processEvents();
    // Larger than the minimum in both directions, so the resize is not held back and the restored
    // size cannot be mistaken for the smallest one.
    const QSize size = first->minimumSizeHint() + QSize(40, 30);
    first->resize(size);
    first->move(available.topLeft() + QPoint(30, 20));
    QCoreApplication::processEvents();
    first->close();
    delete first;

    auto* again = WindowOpener::shared().makeWindow(quadEditorScreen);
    again->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(again->size(), size);
    EXPECT_EQ(again->pos(), available.topLeft() + QPoint(30, 20));
    // The earlier window is still open at the remembered place, so this one has to move aside and
    // yet stay wholly inside the work area.
    auto* another = WindowOpener::shared().makeWindow(quadEditorScreen);
    another->show();
    QCoreApplication::processEvents();
    EXPECT_NE(another->pos(), again->pos());
    EXPECT_TRUE(available.contains(another->frameGeometry()));
}

}  // namespace
}  // namespace palomir
