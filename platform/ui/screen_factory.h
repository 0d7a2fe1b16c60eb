#pragma once

#include <QSize>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/screen_name.h"
#include "platform/ui/screen.h"

namespace palomir {

// How one screen is made: what a scene in an interface resource is elsewhere.
struct ScreenRegistration {
    std::string resource;
    std::string identifier;  // "" is the resource's initial screen
    std::string typeName;    // the Screen::typeName() that `make` is expected to produce
    std::function<std::unique_ptr<Screen>()> make;
    std::optional<std::string> windowTitle;
    std::optional<QSize> contentSize;
    std::optional<std::string> frameAutosaveName;
    // The window and its screen are destroyed once a close is accepted, instead of hidden.
    bool destroysOnClose = false;
};

// The registry from (resource name, identifier) to a screen factory. Subsystems add their
// screens at launch; an unknown pair makes nothing.
class ScreenFactory {
public:
    static ScreenFactory& shared();

    // A later registration of the same pair replaces the earlier one.
    void add(ScreenRegistration registration);
    // `registration` under the declared name (its own resource, identifier and type are replaced).
    void add(const ScreenName& name, ScreenRegistration registration);
    void remove(const std::string& resource, const std::string& identifier);
    void remove(const ScreenName& name) { remove(name.resource, name.identifier); }
    bool isRegistered(const std::string& resource, const std::string& identifier) const;
    bool isRegistered(const ScreenName& name) const { return isRegistered(name.resource, name.identifier); }
    const ScreenRegistration* registration(const std::string& resource, const std::string& identifier) const;
    const ScreenRegistration* registration(const ScreenName& name) const {
        return registration(name.resource, name.identifier);
    }
    // Every registration, in the order of their pairs.
    std::vector<const ScreenRegistration*> registrations() const;
    // nullptr for an unknown pair, or when the factory itself answers none.
    std::unique_ptr<Screen> instantiate(const std::string& resource, const std::string& identifier) const;
    std::unique_ptr<Screen> instantiate(const ScreenName& name) const {
        return instantiate(name.resource, name.identifier);
    }

private:
    std::map<std::pair<std::string, std::string>, ScreenRegistration> registrations_;
};

}  // namespace palomir
