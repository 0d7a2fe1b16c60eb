#pragma once

#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QObject;
class QWidget;

namespace palomir {

// One window as `make screenshots` shows it: built with fixture data, shown at `size` on
// a virtual X display, and saved as `name`.png.
struct ScreenshotEntry {
    std::string name;
    QSize size;
    // The top-level window: a QWidget or a QWindow. Null, or a throw (a fixture that does
    // not load), fails the run.
    std::function<std::unique_ptr<QObject>()> build;
};

// Every window the application has, each with its fixture data. A window issue adds its
// windows here.
const std::vector<ScreenshotEntry>& screenshotCatalog();

// A view without a window of its own, in a small plain window titled `title`.
std::unique_ptr<QObject> hostView(std::unique_ptr<QWidget> view, const QString& title);

}  // namespace palomir
