#pragma once

#include <functional>

namespace palomir {

// Work for the thread of the Qt application's event loop, from any thread, taken in the order
// it was handed over. Under ThreadSanitizer the work waits in a queue of ours under a mutex and
// Qt's event carries only the turn (Qt's own queue locks where ThreadSanitizer cannot see);
// other builds post the work through Qt alone.
void postToGuiThread(std::function<void()> fn);

// Runs `fn` on that thread and returns when it has; never call it there, it would wait for
// itself.
void runOnGuiThread(const std::function<void()>& fn);

}  // namespace palomir
