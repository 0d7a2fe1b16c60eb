/*
 * Builds the document form of a version 1 profile from the live objects, copying values so that
 * later edits to the profile do not reach the document. fromProfile starts from fromComponents and
 * fills in the rest. The ink list, component count and model code are not written, as the
 * PLM_Profile constructor derives them again.
 */
#include "profiles/documents/plm_ink_profile_struct.h"

namespace palomir {

std::vector<std::vector<double>> PLMInkComponent::labRows(const std::vector<CIELab>& values) {
    std::vector<std::vector<double>> rows;
    rows.reserve(values.size());
    for (const auto& lab : values) rows.push_back({lab.L, lab.a, lab.b});
    return rows;
}

PLMInkComponent PLMInkComponent::fromComponent(const PLM_InkComponent& component) {
    PLMInkComponent record;
    // The record has no absent state for these lists, so a missing one becomes empty and reads
    // back as empty.
    record.inkList = component.inkList.value_or(std::vector<std::string>{});
    record.quad = component.curveArray.value_or(QuadCurveSet{});
    if (component.labArray) record.lab = labRows(*component.labArray);
    return record;
}

PLMInkProfileStruct PLMInkProfileStruct::fromComponents(
    const std::vector<std::shared_ptr<PLM_InkComponent>>& components) {
    PLMInkProfileStruct document;
    for (const auto& component : components)
        if (component) document.PLMInkComponents[component->name] = PLMInkComponent::fromComponent(*component);
    document.inkTypeDict = InkTypeDictionary{};
    return document;
}

PLMInkProfileStruct PLMInkProfileStruct::fromProfile(const PLM_Profile& profile) {
    PLMInkProfileStruct document = fromComponents(profile.inkComponents);
    document.profileName = profile.profileName;
    // Replaces the empty dictionary that fromComponents put there.
    document.inkTypeDict = profile.inkTypeDict;
    document.blendPresets = profile.presets;
    document.encodedQuad = profile.encodedQuad;
    return document;
}

}  // namespace palomir
