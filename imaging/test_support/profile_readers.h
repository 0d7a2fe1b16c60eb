#pragma once

// ICC profiles read by independent programs (lcms2's transicc, Argyll's icclu), for tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/tool_output.h"

namespace palomir::imaging_test {

// Lab of grey device levels (0...1) through a profile's device-to-Lab direction for one
// rendering intent (0 perceptual, 1 relative, 2 saturation, 3 absolute), as lcms2's transicc
// and as Argyll's icclu read it. A reader that is missing or refuses gives an empty list.
inline std::vector<CIELab> transiccLab(const std::filesystem::path& profile, const std::vector<double>& levels,
                                       int intent) {
    std::ostringstream input;
    for (double v : levels) input << v * 255 << ' ' << v * 255 << ' ' << v * 255 << '\n';
    std::vector<CIELab> lab;
    for (const auto& row : palomir::testing::transiccRows(
             {"-n", "-i" + profile.string(), "-o*Lab2", "-t" + std::to_string(intent)}, input.str()))
        lab.emplace_back(row.at(0), row.at(1), row.at(2));
    return lab;
}

inline std::vector<CIELab> iccluLab(const std::filesystem::path& profile, const std::vector<double>& levels,
                                    int intent) {
    std::ostringstream input;
    for (double v : levels) input << v << ' ' << v << ' ' << v << '\n';
    ProcessRunner runner{"icclu", {"-v0", "-ff", std::string("-i") + "prsa"[intent], "-pl", profile.string()}};
    runner.standardInput = input.str();
    std::vector<CIELab> lab;
    try {
        const ProcessResult result = runner.run();
        if (result.exitStatus != 0) return {};
        std::istringstream rows(result.standardOutput);
        for (std::string row; std::getline(rows, row);) {
            std::istringstream values(row);
            double L, a, b;
            if (values >> L >> a >> b) lab.emplace_back(L, a, b);
        }
    } catch (const ProcessError&) {
    }
    return lab;
}

inline std::vector<double> lightnessOf(const std::vector<CIELab>& lab) {
    std::vector<double> lightness;
    for (const auto& e : lab) lightness.push_back(e.L);
    return lightness;
}

inline std::vector<double> transiccLightness(const std::filesystem::path& profile, const std::vector<double>& levels,
                                             int intent) {
    return lightnessOf(transiccLab(profile, levels, intent));
}

inline std::vector<double> iccluLightness(const std::filesystem::path& profile, const std::vector<double>& levels,
                                          int intent) {
    return lightnessOf(iccluLab(profile, levels, intent));
}

// Both readers answer all four intents and agree within 0.5 L*; gives the perceptual L*.
inline std::vector<double> expectReadersAgree(const std::filesystem::path& profile, const std::vector<double>& levels) {
    std::vector<double> perceptual;
    for (int intent = 0; intent < 4; ++intent) {
        const auto lcms = transiccLightness(profile, levels, intent);
        const auto argyll = iccluLightness(profile, levels, intent);
        EXPECT_EQ(lcms.size(), levels.size()) << "transicc, intent " << intent << ", " << profile;
        EXPECT_EQ(argyll.size(), levels.size()) << "icclu, intent " << intent << ", " << profile;
        for (std::size_t k = 0; k < std::min(lcms.size(), argyll.size()); ++k)
            EXPECT_NEAR(lcms[k], argyll[k], 0.5) << "level " << levels[k] << ", intent " << intent << ", " << profile;
        if (intent == 0) perceptual = lcms;
    }
    return perceptual;
}

}  // namespace palomir::imaging_test
