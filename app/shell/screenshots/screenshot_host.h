#pragma once

#include <QString>
#include <memory>

class QObject;
class QWidget;

namespace palomir {

// A view without a window of its own, in a small plain window titled `title` that it fills
// but for a 12-pixel margin.
std::unique_ptr<QObject> hostView(std::unique_ptr<QWidget> view, const QString& title);

}  // namespace palomir
