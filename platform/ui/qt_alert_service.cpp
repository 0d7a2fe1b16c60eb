/*
 * Shows alerts in a dialog built here and returns the pressed button's index, the field texts and
 * the check box state. A blocking alert lives on the stack, runs through exec() and is read
 * afterwards. A sheet is allocated under its parent window, gets its callback before it opens, and
 * reports later. Both move to the GUI thread first when called from another one. Open sheets are
 * counted per window handle in a map shared with their callbacks, and the count drops before the
 * caller's completion runs.
 */
#include "platform/ui/qt_alert_service.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "platform/ui/gui_thread.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"

namespace palomir {

namespace {

QStyle::StandardPixmap iconFor(AlertStyle style) {
    switch (style) {
    case AlertStyle::informational: return QStyle::SP_MessageBoxInformation;
    case AlertStyle::critical: return QStyle::SP_MessageBoxCritical;
    case AlertStyle::warning: break;
    }
    return QStyle::SP_MessageBoxWarning;
}

class SwatchDot : public QWidget {
public:
    SwatchDot(const AlertSwatch& swatch, QWidget* parent)
        : QWidget(parent),
          colour_(QColor::fromRgbF(static_cast<float>(std::clamp(swatch.red, 0.0, 1.0)),
                                   static_cast<float>(std::clamp(swatch.green, 0.0, 1.0)),
                                   static_cast<float>(std::clamp(swatch.blue, 0.0, 1.0)))) {
        // Whole pixels, at least 1: 12.5 rounds to 13, while 0.2 rounds to 0 and is lifted to 1.
        const int d = std::max(1, static_cast<int>(std::lround(swatch.diameter)));
        setFixedSize(d, d);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette().color(QPalette::Mid), 1));
        p.setBrush(colour_);
        // The 1-pixel pen is centred on the path, so at 12 pixels the ellipse runs from 0.5 to
        // 11.5 and its stroke stays within 0 to 12.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }

private:
    QColor colour_;
};

// Reduces a button press, Escape, dismissal or destruction to one AlertResponse. answered_ is the
// chosen index, or -1 while undecided. The callback is moved out when it is used, which limits it
// to one call.
class AlertDialog : public QDialog {
public:
    AlertDialog(const Alert& alert, QWidget* parent) : QDialog(parent) {
        std::vector<std::string> titles = alert.buttons.empty() ? std::vector<std::string>{"OK"} : alert.buttons;
        setWindowTitle(QApplication::applicationDisplayName());
        // Grid rows: 0 message, 1 informative text, 2 fields, 3 check box, 4 spare height, 5
        // buttons. The icon spans rows 0 to 3.
        auto* grid = new QGridLayout(this);
        grid->setHorizontalSpacing(16);

        auto* icon = new QLabel(this);
        const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(iconFor(alert.style), nullptr, this).pixmap(iconSize, iconSize));
        grid->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);

        auto* message = new QLabel(toQString(alert.messageText), this);
        message->setObjectName("alertMessage");
        QFont bold = message->font();
        bold.setBold(true);
        message->setFont(bold);
        grid->addWidget(message, 0, 1);
        auto* informative = new QLabel(toQString(alert.informativeText), this);
        informative->setObjectName("alertInformative");
        informative->setVisible(!alert.informativeText.empty());
        grid->addWidget(informative, 1, 1);
        // Plain text format stops Qt from treating a message as rich text, so angle brackets in it
        // appear as written.
        for (QLabel* label : {message, informative}) {
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setMinimumWidth(300);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }

        if (!alert.textFields.empty()) {
            auto* fields = new QGridLayout;
            fields->setHorizontalSpacing(8);
            for (std::size_t i = 0; i < alert.textFields.size(); ++i) {
                const AlertTextField& f = alert.textFields[i];
                const int row = static_cast<int>(i);
                if (!f.label.empty()) fields->addWidget(new QLabel(toQString(f.label), this), row, 0);
                if (f.swatch) fields->addWidget(new SwatchDot(*f.swatch, this), row, 1);
                auto* edit = new QLineEdit(toQString(f.initialText), this);
                edit->setObjectName(QStringLiteral("alertField%1").arg(i));
                edit->setPlaceholderText(toQString(f.placeholder));
                // The requested height is a minimum: 24 becomes 30 when the style needs 30 for a
                // line edit.
                edit->setFixedSize(f.width, std::max(f.height, edit->sizeHint().height()));
                fields->addWidget(edit, row, 2);
                fields_.push_back(edit);
            }
            fields->setColumnStretch(3, 1);
            grid->addLayout(fields, 2, 1);
        }
        if (alert.checkbox) {
            checkbox_ = new QCheckBox(toQString(alert.checkbox->title), this);
            checkbox_->setObjectName("alertCheckbox");
            checkbox_->setChecked(alert.checkbox->on);
            grid->addWidget(checkbox_, 3, 1);
        }

        auto* row = new QHBoxLayout;
        row->addStretch(1);
        for (std::size_t i = 0; i < titles.size(); ++i) {
            // A title is shown as it stands: "Install & Print" marks no shortcut.
            auto* button = new QPushButton(toQString(titles[i]).replace(QLatin1Char('&'), QStringLiteral("&&")), this);
            // Push buttons in a dialog are auto-default unless told otherwise, and a focused one
            // would take Enter from the first button.
            button->setAutoDefault(false);
            if (i == 0) button->setDefault(true);
            // The match is exact. {"Cancel", "OK"} gives escape_ 0 and last_ 1; {"OK", "Details",
            // "Close"} has no match, so escape_ becomes 2 below.
            if (titles[i] == "Cancel") escape_ = static_cast<int>(i);
            connect(button, &QPushButton::clicked, this, [this, i] {
                // Stored before accept(), because accept() leads to done(), which reads the index
                // through response().
                answered_ = static_cast<int>(i);
                accept();
            });
            row->addWidget(button);
        }
        last_ = static_cast<int>(titles.size()) - 1;
        if (escape_ < 0) escape_ = last_;
        grid->addLayout(row, 5, 0, 1, 2);
        // A wider alert widens its texts; the icon column keeps the icon's width, so the
        // texts stay beside it. A taller one puts the room between its texts and its buttons.
        grid->setColumnStretch(1, 1);
        grid->setRowStretch(4, 1);

        if (!fields_.empty()) {
            fields_.front()->selectAll();
            fields_.front()->setFocus(Qt::OtherFocusReason);
        }
    }

    // Closes the dialog unanswered, as if its last button had been pressed.
    void dismiss() {
        if (answered_ < 0) answered_ = last_;
        done(QDialog::Rejected);
    }

    AlertResponse response() const {
        AlertResponse r;
        r.button = answered_ >= 0 ? answered_ : last_;
        for (QLineEdit* edit : fields_) r.texts.push_back(fromQString(edit->text()));
        r.checkboxOn = checkbox_ && checkbox_->isChecked();
        return r;
    }

    // Called once with the answer: when the dialog finishes, or, when its window is
    // destroyed first, with its last button from the event loop.
    void onAnswer(std::function<void(AlertResponse)> answer) { onAnswer_ = std::move(answer); }

    // A callback still held here was not delivered by done(). response() must run in this body,
    // while the child widgets still exist; QWidget's destructor deletes them later. Posting the
    // answer keeps the caller's code out of the destruction itself.
    ~AlertDialog() override {
        if (!onAnswer_ || !qApp) return;
        answered_ = last_;
        QTimer::singleShot(0, qApp, [answer = std::move(onAnswer_), r = response()] { answer(r); });
    }

    // Qt calls this for Escape. An index already stored stays, so a late reject() cannot change an
    // earlier answer.
    void reject() override {
        if (answered_ < 0) answered_ = escape_;
        QDialog::reject();
    }

    void done(int result) override {
        // The base class hides the dialog first, so the callback runs with the alert off the
        // screen. WA_DeleteOnClose defers deletion, which keeps the fields readable below.
        QDialog::done(result);
        if (auto answer = std::move(onAnswer_)) {
            // A moved-from std::function has an unspecified value; clearing it makes sure a second
            // done() or the destructor finds nothing to call.
            onAnswer_ = nullptr;
            answer(response());
        }
    }

private:
    std::vector<QLineEdit*> fields_;
    QCheckBox* checkbox_ = nullptr;
    int answered_ = -1;
    int escape_ = -1;
    int last_ = 0;
    std::function<void(AlertResponse)> onAnswer_;
};

// Dismisses the sheet when its window is closed or hidden (a minimised window stays).
class SheetWindowWatch : public QObject {
public:
    // Owned by the sheet, so the watcher goes with it, and Qt then drops the event filter from the
    // window.
    SheetWindowWatch(QWidget* window, AlertDialog* sheet) : QObject(sheet), window_(window), sheet_(sheet) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // isHidden() is true after an explicit hide or a close, but stays false when the window
        // system hides a minimised window.
        if (watched == window_ && event->type() == QEvent::Hide && window_->isHidden()) sheet_->dismiss();
        return false;
    }

private:
    QWidget* window_;
    AlertDialog* sheet_;
};

AlertResponse showAlert(const Alert& alert) {
    AlertDialog dialog(alert, QApplication::activeWindow());
    dialog.exec();
    return dialog.response();
}

bool onMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

}  // namespace

QtAlertService::QtAlertService() : openSheets_(std::make_shared<std::map<const void*, int>>()) {}

AlertResponse QtAlertService::run(const Alert& alert) {
    if (!onMainThread()) {
        AlertResponse result;
        runOnGuiThread([&] { result = showAlert(alert); });
        return result;
    }
    return showAlert(alert);
}

int QtAlertService::runModal(const Alert& alert) { return run(alert).button; }

void QtAlertService::beginSheet(AlertParent parent, const Alert& alert, std::function<void(AlertResponse)> completion) {
    if (!onMainThread()) {
        // The alert is copied because the caller's reference may be gone when the posted call
        // runs; mutable allows completion to be moved on.
        postToGuiThread([this, parent, alert, completion = std::move(completion)]() mutable {
            beginSheet(parent, alert, std::move(completion));
        });
        return;
    }
    QWidget* window = alertParentWindow(parent);
    if (!window) {
        AlertService::beginSheet(parent, alert, std::move(completion));
        return;
    }
    if (auto* screenWindow = qobject_cast<ScreenWindow*>(window)) {
        WindowOpener::bringForward(screenWindow);
    } else {
        if (window->isMinimized()) window->showNormal();
        window->show();
        window->raise();
        window->activateWindow();
    }

    auto* sheet = new AlertDialog(alert, window);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    new SheetWindowWatch(window, sheet);
    // The address serves as a map key and is not dereferenced, so it stays usable after the window
    // is destroyed.
    const void* key = parent.window();
    ++(*openSheets_)[key];
    sheet->onAnswer([sheets = openSheets_, key, completion = std::move(completion)](AlertResponse response) {
        // Two sheets on one window count 2, then 1, and the entry goes at 0. Counting down before
        // the completion lets it open another sheet or query hasAttachedSheet() with the finished
        // one already gone.
        if (auto it = sheets->find(key); it != sheets->end() && --it->second <= 0) sheets->erase(it);
        if (completion) completion(std::move(response));
    });
    sheet->open();
}

bool QtAlertService::hasAttachedSheet(AlertParent parent) const {
    auto it = openSheets_->find(parent.window());
    return it != openSheets_->end() && it->second > 0;
}

void QtAlertService::beep() { QApplication::beep(); }

std::unique_ptr<QDialog> QtAlertService::makeDialog(const Alert& alert, QWidget* parent) {
    return std::make_unique<AlertDialog>(alert, parent);
}

AlertParent alertParentFor(QWidget* widget) { return AlertParent(widget ? widget->window() : nullptr); }

QWidget* alertParentWindow(AlertParent parent) {
    if (!parent) return nullptr;
    // Only a live top-level window counts: the handle may outlive the window it named.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == parent.window()) return w;
    }
    return nullptr;
}

}  // namespace palomir
