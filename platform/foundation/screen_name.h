#pragma once

namespace palomir {

// The name a window's screen is registered and opened under: its resource (what a scene of
// the interface resources is elsewhere), its identifier there ("" is the resource's initial
// screen) and the Screen::typeName() of the screen it makes. A window's name is declared once:
// beside the interface other windows hand it their input through, or in its window library's
// registration header when only the shell opens it.
struct ScreenName {
    const char* resource;
    const char* identifier;
    const char* typeName;

    // Most screens are identified in their resource by their type's name.
    static constexpr ScreenName byType(const char* resource, const char* typeName) {
        return {resource, typeName, typeName};
    }
    // The same screen under another identifier of its resource.
    constexpr ScreenName withIdentifier(const char* other) const { return {resource, other, typeName}; }
};

}  // namespace palomir
