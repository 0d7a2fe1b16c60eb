#pragma once

#include <functional>
#include <string>

class QWidget;

namespace palomir {

// What the shell calls in subsystems that it may not include directly, or that are not
// part of every build. makeShellPorts() fills the members from the subsystems' own headers;
// tests fill them with fakes. An empty member skips its launch step without a line and
// disables its menu item.
struct ShellPorts {
    // Early launch steps.
    std::function<void()> installCrashReporting;
    std::function<void()> processPendingReport;
    std::function<void()> obtainMetricKitCollector;

    // Main launch sequence.
    std::function<void()> installSheetLayoutDomainFactory;
    // Throws when the store cannot be opened; the shell logs it and goes on.
    std::function<void(const std::string& sourceApp)> configureStore;
    std::function<void(bool addMenuItem)> installPrintHistory;
    std::function<void()> installProfileLibraryMenuItem;
    std::function<void()> installHelpMenuItem;

    // Menu actions.
    std::function<void()> showProfileLibrary;
    std::function<void()> showPrintHistory;
    std::function<void(QWidget* keyWindow)> exportPrintHistory;
    std::function<void(QWidget* keyWindow)> importPrintHistory;
    std::function<void()> showInkChannelRemapping;
    std::function<void()> showPrinterModelMigration;
};

}  // namespace palomir
