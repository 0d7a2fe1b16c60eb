/*
 * Drives real alert dialogs through the event loop and checks what they show and answer. Blocking
 * alerts are handled by a timer armed before the call: it fires inside the alert's own event loop,
 * inspects the dialog and clicks a button so that the call can return. Sheets need no such timer,
 * because beginSheet returns at once and the test can click directly. Layout and title tests build
 * the dialog without running it.
 */
#include "platform/ui/qt_alert_service.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <functional>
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

QDialog* shownAlert() {
    // The message label's object name tells an alert from other modal dialogs; null means that no
    // alert is up yet.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    return dialog && dialog->isVisible() && dialog->findChild<QLabel*>("alertMessage") ? dialog : nullptr;
}

// The alert's buttons in the order they are laid out.
QList<QPushButton*> buttonsOf(QDialog* dialog) {
    auto buttons = dialog->findChildren<QPushButton*>();
    // findChildren() follows the object tree, not the screen, so the x position within the dialog
    // decides the order.
    std::sort(buttons.begin(), buttons.end(), [dialog](QPushButton* a, QPushButton* b) {
        return a->mapTo(dialog, QPoint()).x() < b->mapTo(dialog, QPoint()).x();
    });
    return buttons;
}

// Waits for the modal alert, lets `act` look at it and edit it, then presses button `press`.
void whenShown(std::function<void(QDialog*)> act, int press) {
    // Retries every 10 ms until an alert is visible. Both arguments are captured by value, since
    // this function has returned by the time the timer fires. act runs before the click, because
    // the click ends the alert.
    QTimer::singleShot(10, [act, press] {
        QDialog* dialog = shownAlert();
        if (!dialog) {
            whenShown(act, press);
            return;
        }
        act(dialog);
        buttonsOf(dialog)[press]->click();
    });
}

// Reads the alert's buttons, default and texts, then presses one.
void pressWhenShown(Seen& seen, int press) {
    // seen is held by reference, so it must stay alive until the alert has been answered.
    whenShown(
        [&seen](QDialog* dialog) {
            for (QPushButton* b : buttonsOf(dialog)) {
                seen.buttons << b->text();
                if (b->isDefault()) seen.defaultButton = b->text();
            }
            seen.text = dialog->findChild<QLabel*>("alertMessage")->text();
            seen.informative = dialog->findChild<QLabel*>("alertInformative")->text();
        },
        press);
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
        // Armed before runModal(), which blocks until a button is pressed.
        pressWhenShown(seen, c.press);
        int answer = service.runModal({AlertStyle::informational, "Open “x.tif” in…", "Choose one.", c.buttons});
        QStringList expected;
        for (const auto& b : c.buttons) expected << QString::fromStdString(b);
        // An alert without buttons gets a single "OK", whose index is 0.
        if (expected.isEmpty()) expected << "OK";
        EXPECT_EQ(seen.buttons, expected);
        EXPECT_EQ(seen.defaultButton, expected.first());
        EXPECT_EQ(seen.text, "Open “x.tif” in…");
        EXPECT_EQ(seen.informative, "Choose one.");
        EXPECT_EQ(answer, c.press);
    }
}

// A button's text as drawn: "&&" is an ampersand, a lone "&" marks the next letter as a
// shortcut and is not drawn.
QString drawnText(const QAbstractButton& button) {
    QString drawn;
    const QString text = button.text();
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Skips the first ampersand of a pair and keeps what follows: "Install && Print" gives
        // "Install & Print", and "&Open" gives "Open". An ampersand at the very end has nothing
        // after it and is kept.
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        drawn += text[i];
    }
    return drawn;
}

TEST(QtAlertService, ButtonTitlesAreDrawnAsTheyStand) {
    const auto dialog = QtAlertService::makeDialog(
        {AlertStyle::informational, "Name This Curve", "", {"Install & Print", "Save && Close", "Cancel"}});
    QStringList drawn;
    for (QPushButton* button : buttonsOf(dialog.get())) drawn << drawnText(*button);
    // "Save && Close" is the harder case: the dialog doubles it to four ampersands, which are
    // drawn as the original two.
    EXPECT_EQ(drawn, (QStringList{"Install & Print", "Save && Close", "Cancel"}));
}

TEST(QtAlertService, ALargerAlertKeepsItsTextsBesideAndLevelWithTheIcon) {
    const auto dialog = QtAlertService::makeDialog(
        {AlertStyle::warning, "Delete failed", "\u201cWarm Selenium.vcp\u201d could not be moved to the trash.", {}});
    dialog->show();
    // Lets the layout settle, so that the positions recorded next are final ones.
    QApplication::processEvents();
    auto* message = dialog->findChild<QLabel*>("alertMessage");
    auto* informative = dialog->findChild<QLabel*>("alertInformative");
    const QPoint messageAt = message->mapTo(dialog.get(), QPoint());
    const QPoint informativeAt = informative->mapTo(dialog.get(), QPoint());
    const int left = messageAt.x();
    const int width = informative->width();
    dialog->resize(dialog->width() + 300, dialog->height() + 100);
    QApplication::processEvents();
    EXPECT_EQ(message->mapTo(dialog.get(), QPoint()), messageAt);
    EXPECT_EQ(informative->mapTo(dialog.get(), QPoint()).y(), informativeAt.y());
    EXPECT_EQ(informative->mapTo(dialog.get(), QPoint()).x(), left);
    // The text column is the one that stretches, so it takes all 300 extra pixels. The extra 100
    // of height go to the empty row above the buttons, which is why neither text moves down.
    EXPECT_EQ(informative->width(), width + 300);
}

TEST(QtAlertService, RunsOnTheGuiThreadWhenCalledFromAWorker) {
    QtAlertService service;
    Seen seen;
    pressWhenShown(seen, 1);
    // -1 marks "not answered yet", as button indexes start at 0.
    std::atomic<int> answer = -1;
    std::thread worker([&] { answer = service.runModal({AlertStyle::critical, "Failed", "", {"A", "B"}}); });
    // The worker is blocked until the alert is answered on this thread, so events must be
    // processed here before join(); joining first would leave both threads waiting.
    ASSERT_TRUE(testing::processEventsUntil([&] { return answer.load() != -1; }));
    worker.join();
    EXPECT_EQ(answer.load(), 1);
    EXPECT_EQ(seen.buttons, (QStringList{"A", "B"}));
}

TEST(QtAlertService, TextFieldsStartFocusedOnTheFirstAndAnswerTheirEditedTextsAndTheCheckBox) {
    QtAlertService service;
    Alert alert;
    alert.messageText = "Rename “Warm”";
    alert.buttons = {"Rename", "Cancel"};
    alert.textFields = {{"", std::nullopt, "", "Cyan", 220, 24},
                        {"Columns:", AlertSwatch{1, 0, 0}, "e.g. 1", "", 90, 24}};
    alert.checkbox = AlertCheckbox{"Don't show this again", false};

    QString focusedText, placeholder;
    int width = 0;
    bool boxShown = false;
    whenShown(
        [&](QDialog* dialog) {
            auto* first = dialog->findChild<QLineEdit*>("alertField0");
            auto* second = dialog->findChild<QLineEdit*>("alertField1");
            // A failed assertion leaves just this lambda. whenShown still presses the button, so
            // run() returns and the test does not hang.
            ASSERT_TRUE(first && second);
            if (dialog->focusWidget() == first) focusedText = first->text();
            width = first->width();
            placeholder = second->placeholderText();
            first->setText("Cyan Toner");
            second->setText("3");
            auto* box = dialog->findChild<QCheckBox*>("alertCheckbox");
            boxShown = box && !box->isChecked() && box->text() == "Don't show this again";
            if (box) box->setChecked(true);
        },
        0);
    AlertResponse response = service.run(alert);
    EXPECT_EQ(focusedText, "Cyan");
    EXPECT_EQ(width, 220);
    EXPECT_EQ(placeholder, "e.g. 1");
    EXPECT_TRUE(boxShown);
    EXPECT_EQ(response.button, 0);
    EXPECT_EQ(response.texts, (std::vector<std::string>{"Cyan Toner", "3"}));
    EXPECT_TRUE(response.checkboxOn);

    // Escape picks Cancel and still answers what the fields hold.
    QTimer::singleShot(10, [] {
        if (QDialog* dialog = shownAlert()) dialog->reject();
    });
    // The second run builds a new dialog from the same Alert, so the fields are back to "Cyan" and
    // empty, and the box is unchecked again.
    AlertResponse cancelled = service.run(alert);
    EXPECT_EQ(cancelled.button, 1);
    EXPECT_EQ(cancelled.texts, (std::vector<std::string>{"Cyan", ""}));
    EXPECT_FALSE(cancelled.checkboxOn);
}

TEST(QtAlertService, SheetsAreModalForTheirWindowCompleteOnceAndAnswerTheLastButtonWhenTheWindowCloses) {
    QtAlertService service;
    QWidget window, other;
    window.show();
    other.show();
    const AlertParent parent = alertParentFor(&window);
    EXPECT_EQ(alertParentWindow(parent), &window);
    Alert alert{AlertStyle::warning, "Lab Curve is not available for this profile", "", {"OK", "Details", "Close"}};

    std::vector<int> answers;
    service.beginSheet(parent, alert, [&](AlertResponse r) { answers.push_back(r.button); });
    auto* sheet = window.findChild<QDialog*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(service.hasAttachedSheet(parent));
    EXPECT_FALSE(service.hasAttachedSheet(alertParentFor(&other)));
    EXPECT_TRUE(answers.empty());  // beginSheet does not wait
    buttonsOf(sheet)[1]->click();
    // The sheet can still be used here because its deletion waits for the event loop. Its callback
    // was used up by the click, so answers keeps the single 1.
    sheet->reject();  // a second answer is not delivered
    EXPECT_EQ(answers, std::vector<int>{1});
    EXPECT_FALSE(service.hasAttachedSheet(parent));

    service.beginSheet(parent, alert, [&](AlertResponse r) { answers.push_back(r.button); });
    EXPECT_TRUE(service.hasAttachedSheet(parent));
    window.close();
    // Closing hides the window, the sheet's watcher sees that and dismisses the sheet at once. No
    // events need processing, and index 2 is "Close", the last of three.
    EXPECT_EQ(answers, (std::vector<int>{1, 2}));
    EXPECT_FALSE(service.hasAttachedSheet(parent));

    // A window destroyed under its sheet answers the last button from the event loop.
    auto* doomed = new QWidget;
    doomed->show();
    const AlertParent gone = alertParentFor(doomed);
    service.beginSheet(gone, alert, [&](AlertResponse r) { answers.push_back(r.button); });
    delete doomed;
    // The handle still holds the old address, which no longer matches a live top-level window.
    EXPECT_EQ(alertParentWindow(gone), nullptr);
    ASSERT_TRUE(testing::processEventsUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers.back(), 2);
    EXPECT_FALSE(service.hasAttachedSheet(gone));
}

}  // namespace
}  // namespace palomir
