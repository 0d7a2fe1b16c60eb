#pragma once

#include "platform/ui/screen.h"

namespace palomir {

// The start window's content, titled with the product name.
class StartupViewController : public Screen {
    Q_OBJECT
public:
    explicit StartupViewController(QWidget* parent = nullptr);
};

}  // namespace palomir
