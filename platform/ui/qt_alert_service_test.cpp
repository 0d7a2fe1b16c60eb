#include "platform/ui/qt_alert_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

struct Seen {
    QStringList buttons;  // left to right, as drawn
    QString defaultButton;
    QString text;
    QString informative;
};

// Waits for the alert, reads its buttons in the order they are laid out, then presses one.
void pressWhenShown(Seen& seen, int press) {
    QTimer::singleShot(10, [&seen, press] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            pressWhenShown(seen, press);
            return;
        }
        auto buttons = box->findChildren<QPushButton*>();
        std::sort(buttons.begin(), buttons.end(), [box](QPushButton* a, QPushButton* b) {
            return a->mapTo(box, QPoint()).x() < b->mapTo(box, QPoint()).x();
        });
        for (QPushButton* b : buttons) seen.buttons << b->text();
        if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text();
        seen.text = box->text();
        seen.informative = box->informativeText();
        buttons[press]->click();
    });
}

TEST(QtAlertService, ShowsButtonsInTheGivenOrderAndAnswersTheIndexPressed) {
    struct Case {
        std::vector<std::string> buttons;
        int press;
    };
    // Titles that a role-sorting button box would move about.
    const Case cases[] = {
        {{"Linearization", "Print Layout", "Cancel"}, 2},
        {{"Cancel", "OK"}, 0},
        {{"Don't Save", "Save", "Cancel"}, 1},
        {{}, 0},
    };
    QtAlertService service;
    for (const auto& c : cases) {
        Seen seen;
        pressWhenShown(seen, c.press);
        int answer = service.runModal({AlertStyle::informational, "Open “x.tif” in…", "Choose one.", c.buttons});
        QStringList expected;
        for (const auto& b : c.buttons) expected << QString::fromStdString(b);
        if (expected.isEmpty()) expected << "OK";
        EXPECT_EQ(seen.buttons, expected);
        EXPECT_EQ(seen.defaultButton, expected.first());
        EXPECT_EQ(seen.text, "Open “x.tif” in…");
        EXPECT_EQ(seen.informative, "Choose one.");
        EXPECT_EQ(answer, c.press);
    }
}

TEST(QtAlertService, RunsOnTheGuiThreadWhenCalledFromAWorker) {
    QtAlertService service;
    Seen seen;
    pressWhenShown(seen, 1);
    std::atomic<int> answer = -1;
    std::thread worker([&] { answer = service.runModal({AlertStyle::critical, "Failed", "", {"A", "B"}}); });
    ASSERT_TRUE(testing::processEventsUntil([&] { return answer.load() != -1; }));
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(seen.buttons, (QStringList{"A", "B"}));
}

}  // namespace
}  // namespace palomir
