// The process-wide registrations of the services that engine code calls without knowing
// whether a window, a test fake or nothing at all answers.
#include <mutex>
#include <utility>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/workspace_service.h"

namespace palomir {

namespace {

template <class Service>
struct Registration {
    std::mutex mutex;
    std::shared_ptr<Service> service;

    static Registration& get() {
        static Registration* r = new Registration;
        return *r;
    }
    Service* current() {
        std::lock_guard lock(mutex);
        return service.get();
    }
    std::shared_ptr<Service> currentShared() {
        std::lock_guard lock(mutex);
        return service;
    }
    void set(std::shared_ptr<Service> s) {
        std::shared_ptr<Service> old;
        {
            std::lock_guard lock(mutex);
            old = std::exchange(service, std::move(s));
        }
        // `old` is released here, outside the lock, in case its destructor looks up a service.
    }
};

}  // namespace

AlertService* AlertService::current() { return Registration<AlertService>::get().current(); }
std::shared_ptr<AlertService> AlertService::currentShared() {
    return Registration<AlertService>::get().currentShared();
}
void AlertService::setCurrent(std::shared_ptr<AlertService> s) { Registration<AlertService>::get().set(std::move(s)); }

FilePanelService* FilePanelService::current() { return Registration<FilePanelService>::get().current(); }
std::shared_ptr<FilePanelService> FilePanelService::currentShared() {
    return Registration<FilePanelService>::get().currentShared();
}
void FilePanelService::setCurrent(std::shared_ptr<FilePanelService> s) {
    Registration<FilePanelService>::get().set(std::move(s));
}

WorkspaceService* WorkspaceService::current() { return Registration<WorkspaceService>::get().current(); }
std::shared_ptr<WorkspaceService> WorkspaceService::currentShared() {
    return Registration<WorkspaceService>::get().currentShared();
}
void WorkspaceService::setCurrent(std::shared_ptr<WorkspaceService> s) {
    Registration<WorkspaceService>::get().set(std::move(s));
}

}  // namespace palomir
