/*
 * Converts profiles between PLM_Profile objects and plain values, and installs the .plm writer
 * that uses the conversion. That writer goes from plain data to a profile, then to the document
 * struct, then to pretty text.
 */
#include "profiles/documents/multi_channel_profile_conversion.h"

#include <charconv>
#include <stdexcept>

#include "profiles/documents/profile_files.h"

namespace palomir {

MultiChannelProfileData multiChannelProfileData(const PLM_Profile& profile) {
    MultiChannelProfileData data;
    data.profileName = profile.profileName;
    data.inkList = profile.inkList;
    for (const auto& [ink, type] : profile.inkTypeDict) data.inkTypeDict[ink] = std::string(rawValue(type));
    if (profile.printerModelCode) data.printerModelCode = std::to_string(*profile.printerModelCode);
    // Null components are skipped, so the result can hold fewer entries than the profile.
    for (const auto& component : profile.inkComponents)
        if (component)
            data.components.push_back(
                {component->name, component->inkList, component->curveArray, component->labArray});
    return data;
}

std::shared_ptr<PLM_Profile> makeProfile(const MultiChannelProfileData& data) {
    auto profile = std::make_shared<PLM_Profile>();
    profile->profileName = data.profileName;
    profile->inkList = data.inkList;
    // An unknown role loses only its own entry; the rest of the profile is kept.
    for (const auto& [ink, raw] : data.inkTypeDict)
        if (auto type = kcmyInkType(raw)) profile->inkTypeDict[ink] = *type;
    if (data.printerModelCode) {
        const auto& text = *data.printerModelCode;
        int code = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
        // The end check refuses trailing text: "12x" parses as 12 but stops at the x, so no code
        // is set. A number too large for int reports an error and is dropped too.
        if (error == std::errc() && end == text.data() + text.size()) profile->printerModelCode = code;
    }
    for (const auto& c : data.components) {
        auto component = std::make_shared<PLM_InkComponent>(c.name);
        component->inkList = c.inkList;
        component->curveArray = c.curveArray;
        component->labArray = c.labArray;
        profile->inkComponents.push_back(std::move(component));
    }
    profile->componentCount = static_cast<int>(profile->inkComponents.size());
    return profile;
}

void registerProfileWriters() {
    updateLinearizationWriters([](LinearizationWriters& writers) {
        writers.encodePLMProfile = [](const MultiChannelProfileData& data) {
            auto text = encode(PLMInkProfileStruct::fromProfile(*makeProfile(data)), JsonLayout::pretty);
            // A failed encoding leaves through an exception, so whoever calls this entry must be
            // ready for one.
            if (!text)
                throw std::runtime_error(
                    "The profile's curves or Lab values contain a number that cannot be written (not a number or "
                    "infinite).");
            return *text;
        };
    });
}

}  // namespace palomir
