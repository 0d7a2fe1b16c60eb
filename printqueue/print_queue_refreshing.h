#pragma once

#include "platform/foundation/screen_name.h"

namespace palomir {

// The batch print queue window.
inline constexpr ScreenName printQueueScreen = ScreenName::byType("PrintQueueScene", "PrintQueueViewController");

// What a window that has just put a job into the queue asks of the queue window it brought
// forward (through WindowOpener): read the queue again so the new job shows.
class PrintQueueRefreshing {
public:
    virtual ~PrintQueueRefreshing() = default;
    virtual void reload() = 0;
};

}  // namespace palomir
