// The process-wide registrations of the services that engine code calls without knowing
// whether a window, a test fake or nothing at all answers.
#include "platform/foundation/alert_service.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/port.h"
#include "platform/foundation/workspace_service.h"

namespace palomir {

// A bare pointer keeps nothing alive. A caller that needs the service to outlast a replacement
// holds the result of currentShared instead.
AlertService* AlertService::current() { return Port<AlertService>::shared().current(); }
std::shared_ptr<AlertService> AlertService::currentShared() { return Port<AlertService>::shared().currentShared(); }
// The pointer is taken by value and moved on, so a caller that passes a copy keeps its own share
// of the service.
void AlertService::setCurrent(std::shared_ptr<AlertService> s) { Port<AlertService>::shared().set(std::move(s)); }

// Port is instantiated once per service type, so the file panels are looked up and set apart from
// the alerts.
FilePanelService* FilePanelService::current() { return Port<FilePanelService>::shared().current(); }
std::shared_ptr<FilePanelService> FilePanelService::currentShared() {
    return Port<FilePanelService>::shared().currentShared();
}
void FilePanelService::setCurrent(std::shared_ptr<FilePanelService> s) {
    Port<FilePanelService>::shared().set(std::move(s));
}

// The same three forwards for the workspace; the getters and the setter must name the same Port
// type to meet.
WorkspaceService* WorkspaceService::current() { return Port<WorkspaceService>::shared().current(); }
std::shared_ptr<WorkspaceService> WorkspaceService::currentShared() {
    return Port<WorkspaceService>::shared().currentShared();
}
void WorkspaceService::setCurrent(std::shared_ptr<WorkspaceService> s) {
    Port<WorkspaceService>::shared().set(std::move(s));
}

}  // namespace palomir
