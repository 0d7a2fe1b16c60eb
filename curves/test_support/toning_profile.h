#pragma once

// A toning profile of the components Carbon, Cool, Selenium and Warm (K, C, M, Y by name),
// each with 256-value channel curves and a measured ramp of 21 Lab values. Shared by the
// curve windows' tests and their screenshots.

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/foundation/atomic_file.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "profiles/documents/plm_profile.h"
#include "profiles/documents/profile_files.h"

namespace palomir::testing {

// `components` of the four (a profile of three leaves Warm out), `channels` curves each
// (the first `channels` of the 8-ink layout), the darkest L* of every ramp raised by `shift`.
inline std::shared_ptr<PLM_Profile> toningProfile(std::optional<std::string> name, int components = 4, int channels = 8,
                                                  double shift = 0) {
    struct Ink {
        const char* name;
        double darkest, a, b;
        std::vector<int> inked;  // channel indices it lays down: K C M Y LC LM LK LLK
    };
    const Ink inks[] = {{"Carbon", 12, 0.5, 1.5, {0, 6, 7}},
                        {"Cool", 30, -9, -16, {1, 4, 6}},
                        {"Selenium", 24, 11, -3, {2, 5, 6}},
                        {"Warm", 34, 6, 19, {3, 2, 7}}};
    auto profile = std::make_shared<PLM_Profile>();
    profile->profileName = std::move(name);
    std::vector<std::string> markers(PLM_Profile::inkListfor8Ink.begin(),
                                     PLM_Profile::inkListfor8Ink.begin() + channels);
    profile->inkList = markers;
    for (int c = 0; c < components; ++c) {
        const Ink& ink = inks[c];
        auto component = std::make_shared<PLM_InkComponent>(ink.name);
        component->inkList = markers;
        QuadCurveSet curves(std::size_t(channels), std::vector<double>(256, 0));
        for (std::size_t k = 0; k < ink.inked.size(); ++k) {
            const int channel = ink.inked[k];
            if (channel >= channels) continue;
            for (int i = 0; i < 256; ++i) curves[std::size_t(channel)][std::size_t(i)] = i / 255.0 * 60000 / (k + 1);
        }
        component->curveArray = curves;
        std::vector<CIELab> lab;
        for (int s = 0; s < 21; ++s) {
            const double t = s / 20.0;
            lab.emplace_back(96 - (96 - ink.darkest - shift) * t, 0.4 + ink.a * t, 1.2 + ink.b * t);
        }
        component->labArray = lab;
        profile->inkComponents.push_back(std::move(component));
    }
    profile->componentCount = components;
    profile->printerModelCode = PLM_Profile::printerModelCodeForInkList(profile->inkList);
    return profile;
}

// The four-component profile written as a .plm by the profiles engine's encoder.
inline void writeToningProfile(const std::filesystem::path& path, std::optional<std::string> name) {
    const auto text = encode(PLMInkProfileStruct::fromProfile(*toningProfile(std::move(name))), JsonLayout::pretty);
    if (!text) throw std::runtime_error("the toning profile did not encode");
    writeFileAtomically(path, *text);
}

}  // namespace palomir::testing
