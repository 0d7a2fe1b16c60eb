#pragma once

// Helpers for the Qt test programs; included by *_test.cpp files only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLineEdit>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/ui/app_host.h"
#include "platform/ui/screen_factory.h"

namespace palomir::testing {

// Processes events until `done` holds; false when it never does. The deadline only keeps
// a broken test from hanging the suite.
inline bool processEventsUntil(const std::function<bool()>& done, int deadlineMs = 20000) {
    QDeadlineTimer deadline(deadlineMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The modal file dialog once a person could type into it: shown, and its name field holding
// the focus the activated dialog gives it. Until then the dialog behaves differently: selectFile
// fills only a field without the focus, and text set into such a field leaves a file the
// proposed name picked in the list selected, which the dialog then answers. When the window
// system activates the dialog depends on the machine's load, so acting any earlier is a race.
inline QFileDialog* fileDialogReadyForTyping() {
    auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d || !d->isVisible()) return nullptr;
    auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) {
        ADD_FAILURE() << "the file dialog has no name field";
        d->reject();
        return nullptr;
    }
    return name->hasFocus() ? d : nullptr;
}

// Types `text` into the name field of a dialog fileDialogReadyForTyping() answered.
inline void typeFileName(QFileDialog* d, const QString& text) {
    d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(text);
}

// Runs `act` on the modal file dialog as soon as it is ready for typing, polling with
// `poller`; a later call replaces the earlier action.
inline void whenFileDialogShown(QTimer& poller, std::function<void(QFileDialog*)> act) {
    poller.disconnect();
    QObject::connect(&poller, &QTimer::timeout, [&poller, act] {
        QFileDialog* d = fileDialogReadyForTyping();
        if (!d) return;
        poller.stop();
        act(d);
    });
    poller.start(10);
}

// The tooltip a control shows when the pointer rests on it: the help event the platform
// sends first, then its tooltip.
inline QString toolTipAsShown(QWidget* control) {
    QHelpEvent event(QEvent::ToolTip, QPoint(2, 2), control->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(control, &event);
    return control->toolTip();
}

// One QApplication for a whole test program, made the way the application makes it.
// A German locale in the environment shows that C numbers survive Qt's start.
// The screens a test registers go with it: each test starts with the registrations the
// program had before its first test, as it does when it runs alone.
class ScreenRegistrationsPerTest : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override { saved_ = ScreenFactory::shared(); }
    void OnTestEnd(const ::testing::TestInfo&) override { ScreenFactory::shared() = saved_; }

private:
    ScreenFactory saved_;
};

class AppHostEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        host_ = std::make_unique<AppHost>(argc_, argv_);
        static const bool listening = [] {
            ::testing::UnitTest::GetInstance()->listeners().Append(new ScreenRegistrationsPerTest);
            return true;
        }();
        (void)listening;
    }
    void TearDown() override { host_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "palomir-tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<AppHost> host_;
};

}  // namespace palomir::testing
