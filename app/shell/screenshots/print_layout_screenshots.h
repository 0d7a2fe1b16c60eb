#pragma once

#include <memory>

class QObject;

namespace palomir {

// The print layout window as the shell opens it for six photographs handed over from the
// file manager: the sheet arranged, one image selected.
std::unique_ptr<QObject> printLayoutWindow();

}  // namespace palomir
