/*
 * Builds small, repeatable profile files for tests from formulas simple enough to check by hand.
 * makeComponent gives components in memory that writePlm and writePlmc can encode, while writeQuad
 * writes the same curve shape as text. makeWedgeTi3 and jqHolds run outside programs, so their
 * tests need fakeread and jq installed.
 */
#include "profiles/ui/test_support/profile_fixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "profiles/documents/profile_files.h"

namespace palomir::testing {

namespace {

const char* const kInks[] = {"K", "C", "M", "Y", "LC", "LM", "LK", "LLK", "V", "MK"};

}  // namespace

PLMInkComponent makeComponent(int channels, double peak, double a, double b) {
    PLMInkComponent component;
    for (int c = 0; c < channels; ++c) {
        component.inkList.push_back(std::string("# ") + kInks[c % 10] + " Curve");
        std::vector<double> curve(256);
        // Channel c ends at peak / (c + 1), which tells the channels apart: with a peak of 1000,
        // channel 0 ends at 1000 and channel 1 at 500.
        for (int i = 0; i < 256; ++i) curve[static_cast<size_t>(i)] = std::round(peak * i / 255.0 / (c + 1));
        component.quad.push_back(std::move(curve));
    }
    // L falls from 96 to 16 while a and b grow from 0 to the given tint; step 10 has L 56 and half
    // the tint.
    for (int i = 0; i < 21; ++i) {
        const double t = i / 20.0;
        component.lab.push_back({96 - 80 * t, a * t, b * t});
    }
    return component;
}

void writePlm(const std::filesystem::path& path, const std::vector<std::pair<std::string, PLMInkComponent>>& components,
              const std::optional<InkTypeDictionary>& inkTypes, const std::optional<std::string>& name,
              const std::optional<BlendPresets>& presets) {
    PLMInkProfileStruct document;
    document.profileName = name;
    // Components are stored by name, so a repeated name keeps only the last one.
    for (const auto& [componentName, component] : components) document.PLMInkComponents[componentName] = component;
    document.inkTypeDict = inkTypes;
    document.blendPresets = presets;
    writeFileAtomically(path, *encode(document, JsonLayout::pretty));
}

void writePlmc(const std::filesystem::path& path, const PLMInkComponent& component) {
    writeFileAtomically(path, *encode(component, JsonLayout::pretty));
}

void writeQuad(const std::filesystem::path& path, const std::string& header, int channels, double peak,
               const std::string& notes) {
    std::ostringstream out;
    out << header << "\n# " << notes << "\n";
    for (int c = 0; c < channels; ++c) {
        out << "# " << kInks[c % 10] << " Curve\n";
        for (int i = 0; i < 256; ++i) out << static_cast<int>(std::round(peak * i / 255.0 / (c + 1))) << "\n";
    }
    writeFileAtomically(path, out.str());
}

std::filesystem::path makeWedgeTi3(const std::filesystem::path& folder) {
    std::ostringstream ti1;
    ti1 << "CTI1\n\nDESCRIPTOR \"Argyll Calibration Target chart information 1\"\nORIGINATOR \"Palomir tests\"\n"
           "KEYWORD \"COLOR_REP\"\nCOLOR_REP \"RGB\"\n\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\n"
           "SAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n\nNUMBER_OF_SETS 21\nBEGIN_DATA\n";
    // Equal R, G and B from 100 down to 0 in steps of 5, so the wedge starts at white.
    for (int i = 0; i < 21; ++i) {
        const double v = 100.0 * (20 - i) / 20.0;
        ti1 << (i + 1) << " " << v << " " << v << " " << v << "\n";
    }
    ti1 << "END_DATA\n";
    writeFileAtomically(folder / "wedge.ti1", ti1.str());
    ProcessRunner runner;
    runner.executable = "fakeread";
    // fakeread takes the base name: it reads wedge.ti1 and writes wedge.ti3 in the working
    // directory.
    runner.arguments = {"-l", "-I", "r", "/usr/share/color/argyll/ref/sRGB.icm", "wedge"};
    runner.workingDirectory = folder;
    runner.timeout = std::chrono::seconds(60);
    const auto result = runner.run();
    // EXPECT rather than ASSERT, which needs a void function; the path is returned even after a
    // failure.
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    return folder / "wedge.ti3";
}

// With -e, jq exits with 0 only when its last output is neither false nor null, so an unreadable
// file also gives false.
bool jqHolds(const std::string& expression, const std::filesystem::path& file) {
    ProcessRunner runner;
    runner.executable = "jq";
    runner.arguments = {"-e", expression, file.string()};
    runner.timeout = std::chrono::seconds(30);
    return runner.run().exitStatus == 0;
}

}  // namespace palomir::testing
