#pragma once

#include <QSize>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Views without a window of their own enter through hostView.
#include "app/shell/screenshots/screenshot_host.h"

class QObject;

namespace palomir {

// One window as `make screenshots` shows it: built with fixture data, shown at `size` on
// a virtual X display, and saved as `name`.png.
struct ScreenshotEntry {
    std::string name;
    QSize size;
    // The top-level window: a QWidget or a QWindow. Null, or a throw (a fixture that does
    // not load), fails the run.
    std::function<std::unique_ptr<QObject>()> build;
    // A window that is one colour over most of its area by design (a negative sheet, an
    // empty state); every other picture with one colour over half of it fails the check.
    bool mostlyOneColour = false;
};

// Every window the application has, each with its fixture data. A window issue adds its
// windows here.
const std::vector<ScreenshotEntry>& screenshotCatalog();

}  // namespace palomir
