#pragma once

#include <memory>

#include "platform/foundation/screen_name.h"

namespace palomir {

class PLM_Profile;

// How a window outside the profile windows hands a profile to the component curve editor,
// which it opens by name through the screen factory and finds with dynamic_cast.
inline constexpr ScreenName componentCurveEditorScreen =
    ScreenName::byType("ComponentCurveEditor", "ComponentCurveEditorViewController");

class ComponentCurveEditorIntake {
public:
    virtual ~ComponentCurveEditorIntake() = default;
    virtual void setProfile(std::shared_ptr<PLM_Profile> profile) = 0;
};

}  // namespace palomir
