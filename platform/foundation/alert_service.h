#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace palomir {

enum class AlertStyle { warning, informational, critical };

struct Alert {
    AlertStyle style = AlertStyle::warning;
    std::string messageText;
    std::string informativeText;
    std::vector<std::string> buttons;  // in order; the first is the default. Empty means {"OK"}.
};

// Shows alerts on the main thread. Engine code calls it through AlertService::current();
// the application registers the Qt implementation, tests a scripted fake.
class AlertService {
public:
    virtual ~AlertService() = default;
    // Modal; returns the index of the button pressed.
    virtual int runModal(const Alert& alert) = 0;
    // The system's short warning sound (nothing where there is none).
    virtual void beep() {}

    static AlertService* current();  // nullptr when none registered
    static void setCurrent(std::shared_ptr<AlertService> service);
    // The registered implementation as an owner (tests restore it after installing a fake).
    static std::shared_ptr<AlertService> currentShared();
};

}  // namespace palomir
