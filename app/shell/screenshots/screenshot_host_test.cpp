/*
 * Checks on a live QApplication that hostView gives a view a titled window, becomes its parent and
 * lays it out inside the margin.
 */
#include "app/shell/screenshots/screenshot_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QWidget>

namespace palomir {
namespace {

TEST(ScreenshotHost, AViewFillsItsOwnTitledWindow) {
    int argc = 1;
    char name[] = "palomir-tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    auto label = std::make_unique<QLabel>(QStringLiteral("Curve"));
    // The raw pointer is taken before the move, since the host owns the label afterwards.
    QLabel* view = label.get();
    const std::unique_ptr<QObject> object = hostView(std::move(label), QStringLiteral("Curve Graph"));
    auto* host = qobject_cast<QWidget*>(object.get());
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->isWindow());
    EXPECT_EQ(host->windowTitle(), QStringLiteral("Curve Graph"));
    EXPECT_EQ(view->parentWidget(), host);
    host->resize(300, 200);
    host->show();
    // 300 - 2 * 12 = 276 wide and 200 - 2 * 12 = 176 high.
    EXPECT_EQ(view->geometry(), QRect(12, 12, 276, 176));
}

}  // namespace
}  // namespace palomir
