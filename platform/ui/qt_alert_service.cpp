#include "platform/ui/qt_alert_service.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "platform/ui/qt_text.h"

namespace palomir {

namespace {

QMessageBox::Icon iconFor(AlertStyle style) {
    switch (style) {
    case AlertStyle::informational: return QMessageBox::Information;
    case AlertStyle::critical: return QMessageBox::Critical;
    case AlertStyle::warning: break;
    }
    return QMessageBox::Warning;
}

int showAlert(const Alert& alert) {
    std::vector<std::string> titles = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
    QMessageBox box(iconFor(alert.style), QString(), toQString(alert.messageText), QMessageBox::NoButton,
                    QApplication::activeWindow());
    box.setInformativeText(toQString(alert.informativeText));
    // One role for every button: the button box then keeps them in insertion order
    // instead of sorting them by role.
    std::vector<QPushButton*> buttons;
    for (const auto& title : titles) {
        buttons.push_back(box.addButton(toQString(title), QMessageBox::ActionRole));
    }
    box.setDefaultButton(buttons.front());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (titles[i] == "Cancel") box.setEscapeButton(buttons[i]);
    }
    if (buttons.size() == 1) box.setEscapeButton(buttons.front());
    box.exec();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        if (box.clickedButton() == buttons[i]) return static_cast<int>(i);
    }
    // Dismissed without a button: answer as the last button, where "Cancel" usually sits.
    return static_cast<int>(buttons.size()) - 1;
}

}  // namespace

int QtAlertService::runModal(const Alert& alert) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        int result = 0;
        QMetaObject::invokeMethod(
            app, [&] { result = showAlert(alert); }, Qt::BlockingQueuedConnection);
        return result;
    }
    return showAlert(alert);
}

void QtAlertService::beep() { QApplication::beep(); }

}  // namespace palomir
