#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "profiles/documents/plm_ink_profile_struct.h"

namespace palomir {

// One measured patch of the colour-matching chart.
struct HybridProfileV3Sample {
    std::int64_t patchIndex = 0;
    double inputValue = 0;
    double K = 0, KC = 0, KM = 0, KY = 0;
    double L = 0, a = 0, b = 0;
    friend bool operator==(const HybridProfileV3Sample&, const HybridProfileV3Sample&) = default;
};

// One ink component: one curve per channel of the profile's ink list.
struct HybridProfileV3Curve {
    std::string name;
    QuadCurveSet channels;
    friend bool operator==(const HybridProfileV3Curve&, const HybridProfileV3Curve&) = default;
};

// The version 3 toning profile: the hybrid predictor's reference patches with the ink
// components that printed them. Written pretty-printed with every object's keys sorted.
struct HybridProfileV3 {
    std::int64_t version = 3;
    std::string profileName;
    std::vector<std::string> inkList;
    std::vector<HybridProfileV3Sample> samples;
    std::vector<HybridProfileV3Curve> inkComponents;
    // One of page2Modes, or absent.
    std::optional<std::string> page2Mode;

    static constexpr std::array<std::string_view, 4> page2Modes = {"High Gamut", "Low Gamut", "Low Gamut V2",
                                                                   "Low Gamut V3"};

    // Do not look at "version": choosing the reader is readPLMDocument's job.
    static std::optional<HybridProfileV3> load(const std::filesystem::path& path);
    static std::optional<HybridProfileV3> decode(std::string_view text);
    // nullopt for a non-finite number or a page-2 mode outside page2Modes.
    std::optional<std::string> encoded() const;
    // Name, ink list and components (each with the whole ink list, no Lab, no notes);
    // everything else keeps the empty profile's values, componentCount included.
    std::shared_ptr<PLM_Profile> makeProfile() const;

    friend bool operator==(const HybridProfileV3&, const HybridProfileV3&) = default;
};

// What a reader of either .plm version decodes first: only "version", as an integer.
struct PLMVersionProbe {
    std::optional<std::int64_t> version;
    static std::optional<PLMVersionProbe> decode(std::string_view text);
};

using PLMDocument = std::variant<HybridProfileV3, PLMInkProfileStruct>;

// A document whose "version" is 3 (3.0 too) is read as version 3; every other file,
// including one whose probe fails, as version 1. nullopt when that reader refuses it.
std::optional<PLMDocument> readPLMDocument(const std::filesystem::path& path);
std::optional<PLMDocument> decodePLMDocument(std::string_view text);

// Main thread: a modal panel titled "Save V3 PLM Profile" proposing suggestedName + ".plm";
// the document is written atomically. nullopt when encoding fails, the user cancels or the
// write fails (an earlier file at that place stays as it was).
std::optional<std::filesystem::path> saveWithPanel(const HybridProfileV3& profile, std::string suggestedName);

}  // namespace palomir
