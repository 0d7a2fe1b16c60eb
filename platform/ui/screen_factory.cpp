/*
 * Keeps a map from (resource, identifier) to registrations and runs the stored maker when a screen
 * is asked for. Both forms of add end in the same insertion and the lookups go through
 * registration(), so duplicates and unknown pairs are each handled in one place.
 */
#include "platform/ui/screen_factory.h"

namespace palomir {

ScreenFactory& ScreenFactory::shared() {
    static ScreenFactory factory;
    return factory;
}

void ScreenFactory::add(ScreenRegistration registration) {
    // make_pair copies both strings, so moving the registration into the map afterwards leaves the
    // key whole.
    auto key = std::make_pair(registration.resource, registration.identifier);
    registrations_.insert_or_assign(std::move(key), std::move(registration));
}

void ScreenFactory::add(const ScreenName& name, ScreenRegistration registration) {
    registration.resource = name.resource;
    registration.identifier = name.identifier;
    registration.typeName = name.typeName;
    add(std::move(registration));
}

void ScreenFactory::remove(const std::string& resource, const std::string& identifier) {
    registrations_.erase({resource, identifier});
}

bool ScreenFactory::isRegistered(const std::string& resource, const std::string& identifier) const {
    return registration(resource, identifier) != nullptr;
}

// The result points into the map: adding other pairs leaves it valid, replacing this pair changes
// what it points at, and removing the pair ends its life.
const ScreenRegistration* ScreenFactory::registration(const std::string& resource,
                                                      const std::string& identifier) const {
    auto it = registrations_.find({resource, identifier});
    return it == registrations_.end() ? nullptr : &it->second;
}

std::vector<const ScreenRegistration*> ScreenFactory::registrations() const {
    std::vector<const ScreenRegistration*> all;
    for (const auto& [pair, registration] : registrations_) all.push_back(&registration);
    return all;
}

std::unique_ptr<Screen> ScreenFactory::instantiate(const std::string& resource, const std::string& identifier) const {
    const ScreenRegistration* r = registration(resource, identifier);
    // An empty std::function throws when called, so a registration without a maker answers null
    // here.
    if (!r || !r->make) return nullptr;
    return r->make();
}

}  // namespace palomir
