/*
 * Drives a real PreviewWindow by handing it synthetic Qt events and reading the outcome back
 * through its controller. The drag and wheel helpers aim at rectangles taken from the current
 * layout, so the tests do not depend on font sizes. Further tests paint an error message into an
 * image and run the preview program as a child process. A QGuiApplication has to exist before a
 * window is created.
 */
#include "preview/ui/preview_window.h"

#include <cmath>
#include <fstream>

#include <gtest/gtest.h>
#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>

#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

const std::string testdata = PALOMIR_PREVIEW_TESTDATA;

// sendEvent delivers the event before it returns, so the effect can be checked on the next line
// without an event loop.
void send(QWindow& window, QEvent& event) { QCoreApplication::sendEvent(&window, &event); }

// One press, one move and one release: the whole distance from `from` to `to` reaches the window
// as a single delta.
void drag(QWindow& window, QPointF from, QPointF to) {
    QMouseEvent press(QEvent::MouseButtonPress, from, window.mapToGlobal(from), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    send(window, press);
    // A move has no button that caused it, hence NoButton, while the held left button appears in
    // the button state.
    QMouseEvent move(QEvent::MouseMove, to, window.mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    send(window, move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, window.mapToGlobal(to), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    send(window, release);
}

void wheel(QWindow& window, QPointF at, int notches) {
    // The pixel delta is left null so that the window takes its angle branch, where 120 units make
    // one notch. Positive notches turn the wheel away from the user.
    QWheelEvent event(at, window.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    send(window, event);
}

TEST(PreviewWindow, ShowsAProfileAndOrbitsItsCloud) {
    PreviewWindow window(testdata + "/selenium_v3.plm");
    window.show();
    EXPECT_FALSE(window.failed());
    EXPECT_EQ(window.size(), QSize(760, 540));
    EXPECT_EQ(window.minimumSize(), QSize(320, 240));
    EXPECT_EQ(window.title(), "selenium_v3.plm");

    const auto scatter = window.controller().layout().scatter;
    ASSERT_TRUE(scatter);
    const double azimuth = window.controller().camera().azimuth();
    drag(window, scatter->rect.center(), scatter->rect.center() + QPointF(100, 0));
    // A drag of 100 px to the right lowers the azimuth by 1, or 0.01 per pixel.
    EXPECT_NEAR(window.controller().camera().azimuth(), azimuth - 1, 1e-9);
    const double distance = window.controller().camera().distance();
    wheel(window, scatter->rect.center(), 1);
    // One notch away from the user brings the camera closer, to 0.9 of its distance.
    EXPECT_NEAR(window.controller().camera().distance(), distance * 0.9, 1e-9);
}

TEST(PreviewWindow, WheelScrollsTheComponentList) {
    testing::TempDir dir;
    {
        // The stream lives in its own block so that the file is closed before the window reads it.
        std::ofstream out(dir / "many.plm");
        out << R"({"PLMInkComponents":{)";
        // The comma goes before each entry except the first, which keeps the JSON valid.
        for (int i = 0; i < 40; ++i) out << (i ? "," : "") << "\"C" << i << R"(":{"lab":[[10,0,0],[90,0,0]]})";
        out << "}}";
    }
    PreviewWindow window((dir / "many.plm").string());
    window.show();
    ASSERT_FALSE(window.failed()) << window.errorText().toStdString();
    const QPointF inList = window.controller().layout().scrollList->viewport.center();
    wheel(window, inList, -1);
    EXPECT_EQ(window.controller().scrollOffset(), 40);
    // Two more notches down add 80 px to the 40 already scrolled.
    wheel(window, inList, -2);
    EXPECT_EQ(window.controller().scrollOffset(), 120);
    // Ten notches up ask for 120 - 400 = -280, which clamps to 0.
    wheel(window, inList, 10);
    EXPECT_EQ(window.controller().scrollOffset(), 0);
    // 1000 notches down ask for 40000 px, well past the end of 40 rows, so the offset stops at the
    // maximum.
    wheel(window, inList, -1000);
    EXPECT_EQ(window.controller().scrollOffset(), window.controller().layout().scrollList->maximumOffset);
}

TEST(PreviewWindow, GraphStaysFourByThreeAfterResize) {
    PreviewWindow window(testdata + "/k_cmy.quad");
    window.show();
    window.resize(400, 700);
    // Sent by hand so that the controller learns the new size even if the platform has not
    // delivered its own event yet. The handler reads the window's size, not the event's.
    QResizeEvent resize(QSize(400, 700), QSize(760, 540));
    send(window, resize);
    const QRectF g = window.controller().layout().graphs.at(0).rect;
    // In this narrow, tall window the width is the limit: 400 less two 18 px margins gives 364,
    // and so a height of 273.
    EXPECT_NEAR(g.width(), 400 - 36, 1e-9);
    EXPECT_NEAR(g.width() / g.height(), 4.0 / 3.0, 1e-9);
}

TEST(PreviewWindow, BrokenFileShowsItsTextAndEscapeCloses) {
    testing::TempDir dir;
    // The JSON parses, but "quad" holds a string, so the failure comes from the content and not
    // from the syntax.
    std::ofstream(dir / "broken.plmc") << R"({"quad":"x"})";
    PreviewWindow window((dir / "broken.plmc").string());
    window.show();
    EXPECT_TRUE(window.failed());
    EXPECT_EQ(window.errorText(), "Could not read the file as a PLM ink component.");
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    send(window, escape);
    EXPECT_FALSE(window.isVisible());

    PreviewWindow again(testdata + "/k_cmy.quad");
    again.show();
    QKeyEvent ctrlW(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
    send(again, ctrlW);
    EXPECT_FALSE(again.isVisible());
}

TEST(PreviewWindow, ErrorTextIsPaintedCentred) {
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter painter(&image);
    // The call also fills the background over the whole image, whose pixels start out
    // uninitialised.
    paintPreviewError(painter, QSizeF(400, 300), "The file is not a valid QuadToneRIP .quad curve file.");
    painter.end();
    // The bounds start inside out; if no dark pixel is found, top stays 300 and bottom 0, and the
    // assertion below fails.
    int top = 300, bottom = 0, left = 400, right = 0;
    // Finds the box around pixels with a grey value below 180, which counts as text against the
    // lighter background.
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x)
            if (qGray(image.pixel(x, y)) < 180) {
                top = std::min(top, y), bottom = std::max(bottom, y);
                left = std::min(left, x), right = std::max(right, x);
            }
    ASSERT_LT(top, bottom);
    // The tolerance of 12 px allows for the ink of the glyphs not being centred within their line
    // box.
    EXPECT_NEAR((top + bottom) / 2.0, 150, 12);
    EXPECT_NEAR((left + right) / 2.0, 200, 12);
    EXPECT_GE(left, 18);
    EXPECT_LE(right, 400 - 18);
}

TEST(PreviewProgram, ExitStatus) {
    QProcess usage;
    // Started without arguments, the program has to exit by itself with status 2; the wait is
    // limited to 30 seconds.
    usage.start(PALOMIR_PREVIEW_PROGRAM, {});
    ASSERT_TRUE(usage.waitForFinished(30000));
    EXPECT_EQ(usage.exitCode(), 2);
}

}  // namespace
}  // namespace palomir
