#pragma once

// Helpers for the Qt test programs; included by *_test.cpp files only.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileDialog>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <memory>

#include "platform/ui/app_host.h"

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

// Runs `act` on the modal file dialog as soon as one shows, polling with `poller`; a later
// call replaces the earlier action.
inline void whenFileDialogShown(QTimer& poller, std::function<void(QFileDialog*)> act) {
    poller.disconnect();
    QObject::connect(&poller, &QTimer::timeout, [&poller, act] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) return;
        poller.stop();
        act(d);
    });
    poller.start(10);
}

// One QApplication for a whole test program, made the way the application makes it.
// A German locale in the environment shows that C numbers survive Qt's start.
class AppHostEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        setenv("LC_ALL", "de_DE.UTF-8", 1);
        host_ = std::make_unique<AppHost>(argc_, argv_);
    }
    void TearDown() override { host_.reset(); }

private:
    int argc_ = 1;
    char name_[16] = "palomir-tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<AppHost> host_;
};

}  // namespace palomir::testing
