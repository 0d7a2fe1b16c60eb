#pragma once

#include <QCoreApplication>
#include <QSize>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"

namespace palomir {

// A new window of the registered screen, shown and laid out at the size it is photographed in.
template <class ScreenType>
std::pair<std::unique_ptr<QObject>, ScreenType*> shownWindow(const ScreenName& name, QSize size) {
    ScreenWindow* window = WindowOpener::shared().makeWindow(name);
    auto* screen = window ? dynamic_cast<ScreenType*>(window->screen()) : nullptr;
    if (!screen) throw std::runtime_error(std::string(name.resource) + " is not registered");
    window->resize(size);
    window->show();
    QCoreApplication::processEvents();
    return {std::unique_ptr<QObject>(window), screen};
}

}  // namespace palomir
