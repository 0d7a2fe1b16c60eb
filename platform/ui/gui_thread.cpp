#include "platform/ui/gui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/dispatch/hand_over.h"

namespace palomir {

#if defined(__SANITIZE_THREAD__)
namespace {

// Made before main, so no thread ever sees it half made.
auto* const waiting = new std::pair<std::mutex, std::deque<std::function<void()>>>;

// The event is a plain QEvent made before the release and freed inside Qt, so no functor of
// ours is made on one thread and destroyed on the other unordered.
class TurnTaker : public QObject {
public:
    bool event(QEvent* event) override {
        handOverAcquire(waiting);
        if (event->type() != QEvent::User) return QObject::event(event);
        std::function<void()> next;
        {
            std::lock_guard lock(waiting->first);
            next = std::move(waiting->second.front());
            waiting->second.pop_front();
        }
        next();
        return true;
    }
};

// Lives on the event loop's thread, whichever thread asks first; kept for the process.
TurnTaker* turnTaker() {
    static TurnTaker* const taker = [] {
        auto* made = new TurnTaker;
        made->moveToThread(QCoreApplication::instance()->thread());
        return made;
    }();
    return taker;
}

}  // namespace

void postToGuiThread(std::function<void()> fn) {
    auto* turn = new QEvent(QEvent::User);
    {
        std::lock_guard lock(waiting->first);
        waiting->second.push_back(std::move(fn));
    }
    handOverRelease(waiting);
    QCoreApplication::postEvent(turnTaker(), turn);
}

void runOnGuiThread(const std::function<void()>& fn) {
    // The wait is on a lock of ours, so what `fn` wrote is ordered before the return.
    std::mutex mutex;
    std::condition_variable ran;
    bool done = false;
    postToGuiThread([&] {
        fn();
        std::lock_guard lock(mutex);
        done = true;
        ran.notify_one();
    });
    std::unique_lock lock(mutex);
    ran.wait(lock, [&] { return done; });
}

#else

void postToGuiThread(std::function<void()> fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

void runOnGuiThread(const std::function<void()>& fn) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), fn, Qt::BlockingQueuedConnection);
}

#endif

}  // namespace palomir
