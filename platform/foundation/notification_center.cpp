/*
 * Keeps observers by name in a mutex-guarded table and calls them on the main thread. Subscribing
 * returns a token whose deleter takes the entry out again. A post from the main thread delivers
 * before it returns, and one from another thread queues the same delivery on MainQueue.
 */
#include "platform/foundation/notification_center.h"

#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "platform/dispatch/main_queue.h"

namespace palomir {

namespace {
struct Subscription {
    std::string name;
    NotificationCenter::Observer observer;
    std::atomic<bool> active{true};
};
}  // namespace

struct NotificationCenter::Impl : std::enable_shared_from_this<NotificationCenter::Impl> {
    std::mutex mutex;
    std::multimap<std::string, std::shared_ptr<Subscription>> observers;

    void remove(const std::shared_ptr<Subscription>& s) {
        // Cleared before the lock is taken, so a delivery that has already copied this
        // subscription skips it.
        s->active = false;
        std::lock_guard lock(mutex);
        auto [first, last] = observers.equal_range(s->name);
        for (auto it = first; it != last; ++it) {
            if (it->second == s) {
                observers.erase(it);
                return;
            }
        }
    }

    void deliver(const std::string& name, const std::any& payload) {
        // The copied references keep subscriptions alive while observers run without the lock. The
        // mutex is not recursive, so calling them under it would deadlock an observer that
        // subscribes, posts or drops a token. An observer added meanwhile waits for the next post.
        std::vector<std::shared_ptr<Subscription>> targets;
        {
            std::lock_guard lock(mutex);
            auto [first, last] = observers.equal_range(name);
            for (auto it = first; it != last; ++it) targets.push_back(it->second);
        }
        // An observer removed by an earlier one during this delivery is not called.
        for (const auto& s : targets)
            if (s->active) s->observer(payload);
    }
};

NotificationCenter::NotificationCenter() : impl_(std::make_shared<Impl>()) {}

NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::Token NotificationCenter::observe(const std::string& name, Observer observer) {
    auto s = std::make_shared<Subscription>();
    s->name = name;
    s->observer = std::move(observer);
    {
        std::lock_guard lock(impl_->mutex);
        impl_->observers.emplace(name, s);
    }
    // Held weakly, so a token does not keep the table alive. A shared_ptr runs its deleter even
    // for a null pointer, so a live token still compares equal to nullptr.
    std::weak_ptr<Impl> center = impl_;
    // The token owns nothing but the unsubscription.
    return std::shared_ptr<void>(nullptr, [center, s](void*) {
        if (auto c = center.lock()) c->remove(s);
    });
}

void NotificationCenter::post(const std::string& name, std::any payload) {
    if (MainQueue::isMainThread()) {
        impl_->deliver(name, payload);
        return;
    }
    std::weak_ptr<Impl> center = impl_;
    // The closure carries its own name and payload, because post returns before the delivery runs.
    MainQueue::post([center, name, payload = std::move(payload)] {
        if (auto c = center.lock()) c->deliver(name, payload);
    });
}

}  // namespace palomir
