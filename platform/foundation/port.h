#pragma once

#include <memory>
#include <mutex>
#include <utility>

namespace palomir {

// The registration behind a port: the one implementation of a service that a lower layer
// calls without knowing whether a window, a test fake or nothing at all answers. A higher
// layer (usually the shell at launch) installs it; with nothing installed the port is
// empty and callers do nothing. Safe from any thread.
//
// One port per service type, made on first use and never destroyed, so a service may be
// looked up from static destructors and other threads during exit.
template <class Service>
class Port {
public:
    static Port& shared() {
        static Port* port = new Port;
        return *port;
    }

    // The installed service, or nullptr. The raw pointer is for calls on the main thread
    // while the service stays installed; code that keeps it takes currentShared().
    Service* current() {
        std::lock_guard lock(mutex_);
        return service_.get();
    }
    std::shared_ptr<Service> currentShared() {
        std::lock_guard lock(mutex_);
        return service_;
    }
    // The installed service; when none is, `make()` makes one and it stays installed.
    template <class Make>
    std::shared_ptr<Service> currentOrInstall(Make make) {
        std::lock_guard lock(mutex_);
        if (!service_) service_ = make();
        return service_;
    }

    // Installs `service` (nullptr empties the port) and hands back the one it replaces.
    std::shared_ptr<Service> exchange(std::shared_ptr<Service> service) {
        std::lock_guard lock(mutex_);
        return std::exchange(service_, std::move(service));
    }
    // The replaced service is released outside the lock, in case its destructor looks up a port.
    void set(std::shared_ptr<Service> service) { exchange(std::move(service)); }

    // Replaces the service by a changed copy of it (a default one when none is installed);
    // for tables of writers that several libraries fill in turn.
    template <class Change>
    void update(Change change) {
        std::shared_ptr<Service> old;
        {
            std::lock_guard lock(mutex_);
            auto changed = service_ ? std::make_shared<Service>(*service_) : std::make_shared<Service>();
            change(*changed);
            old = std::exchange(service_, std::move(changed));
        }
    }

private:
    Port() = default;
    std::mutex mutex_;
    std::shared_ptr<Service> service_;
};

}  // namespace palomir
