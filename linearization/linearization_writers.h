#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "core/quad/quad_data_file.h"

namespace palomir {

// One component of a toning profile as the multi-channel model sees it.
struct MultiChannelProfileComponent {
    std::string name;
    std::optional<std::vector<std::string>> inkList;
    std::optional<std::vector<std::vector<double>>> curveArray;
    std::optional<std::vector<CIELab>> labArray;
};

// A toning profile as plain values; the profiles library converts from and to its documents.
// Components are kept in ascending name order.
struct MultiChannelProfileData {
    std::optional<std::string> profileName;
    std::optional<std::vector<std::string>> inkList;
    std::map<std::string, std::string> inkTypeDict;
    std::optional<std::string> printerModelCode;
    std::vector<MultiChannelProfileComponent> components;
};

// One page of the colour-matching chart: its .quad model (header, notes, ink list) and curves.
struct LinearizationChartPage {
    QuadDataFile file;
    std::vector<std::vector<double>> curves;
};
struct LinearizationChartPages {
    std::optional<LinearizationChartPage> page1;
    std::optional<LinearizationChartPage> page2;
};

// Writers that live above this library, registered at launch by the libraries that own the
// formats: the profile encoder and the chart pages. Each takes plain values and gives bytes or
// text; a failure is thrown, its what() the user-facing reason. An entry left empty makes its
// export do nothing (and log). The curve and profile files of the single-channel exports are
// written by the imaging library, which comes before this one.
struct LinearizationWriters {
    // The .plm version 1 document of a linearized profile as pretty JSON; non-finite
    // numbers are refused by throwing.
    std::function<std::string(const MultiChannelProfileData& profile)> encodePLMProfile;
    // The two chart pages of a profile; nothing when the encoder cannot be built from it.
    std::function<std::optional<LinearizationChartPages>(const MultiChannelProfileData& profile,
                                                         const std::string& profileName)>
        chartPages;
};

// The registered writers, as a copy: safe from any thread, and unchanged by a registration
// that comes while a caller holds it.
LinearizationWriters linearizationWriters();
// Changes the registered writers under the registry's lock. Each library fills its own
// entries at launch; tests install fakes and reset them afterwards.
void updateLinearizationWriters(const std::function<void(LinearizationWriters&)>& change);

// The warning alert of a failed export: its message, the reason, one "OK" button.
void presentExportFailure(const std::string& message, const std::string& reason);

}  // namespace palomir
