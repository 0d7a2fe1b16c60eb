#pragma once

#include <QObject>

#include "platform/ui/app_host.h"

namespace palomir {

class ScreenWindow;

// The application's one delegate: the launch sequence and what happens on activation.
class AppDelegate : public QObject, public ApplicationDelegate {
    Q_OBJECT
public:
    AppDelegate();
    ~AppDelegate() override;

    static std::string productName() { return "Palomir-Pro"; }

    void applicationWillFinishLaunching() override;
    void applicationDidFinishLaunching() override;
    void openURLs(const std::vector<std::filesystem::path>& paths) override;

    // A new start window, brought forward.
    ScreenWindow* showStartWindow();
};

}  // namespace palomir
