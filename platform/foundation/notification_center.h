#pragma once

#include <any>
#include <functional>
#include <memory>
#include <string>

namespace palomir {

// Notifications between windows. Observers are always called on the main thread;
// a post from another thread goes through MainQueue.
class NotificationCenter {
public:
    using Observer = std::function<void(const std::any& payload)>;
    // Destroying the token unsubscribes.
    using Token = std::shared_ptr<void>;

    static NotificationCenter& shared();

    [[nodiscard]] Token observe(const std::string& name, Observer observer);
    void post(const std::string& name, std::any payload = {});

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
    NotificationCenter();
};

}  // namespace palomir
