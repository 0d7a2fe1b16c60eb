#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "profiles/documents/plm_profile.h"

namespace palomir {

// One component in document form: a component object of a .plm version 1 and the whole
// of a .plmc file. The name is not part of it.
struct PLMInkComponent {
    std::optional<std::string> ink;
    std::vector<std::string> inkList;
    QuadCurveSet quad;
    std::vector<std::vector<double>> lab;
    std::optional<std::string> notes;

    // Neither "ink" nor "notes" is produced, whatever the component holds.
    static PLMInkComponent fromComponent(const PLM_InkComponent& component);
    static std::vector<std::vector<double>> labRows(const std::vector<CIELab>& values);

    friend bool operator==(const PLMInkComponent&, const PLMInkComponent&) = default;
};

// A .plm version 1 document.
struct PLMInkProfileStruct {
    std::optional<std::string> profileName;
    std::map<std::string, PLMInkComponent> PLMInkComponents;
    std::optional<InkTypeDictionary> inkTypeDict;
    std::optional<BlendPresets> blendPresets;
    std::optional<QuadCurveSet> encodedQuad;

    // A later component with the same name replaces the earlier one.
    static PLMInkProfileStruct fromProfile(const PLM_Profile& profile);
    // Only the components: no name, an empty inkTypeDict, no presets, no encoded quad.
    static PLMInkProfileStruct fromComponents(const std::vector<std::shared_ptr<PLM_InkComponent>>& components);

    friend bool operator==(const PLMInkProfileStruct&, const PLMInkProfileStruct&) = default;
};

}  // namespace palomir
