/*
 * Connects the chart encoder to the linearization code through a registered callback. When called,
 * the callback converts the plain profile data to a PLM_Profile, builds an encoder from it and
 * returns both pages with their curves.
 */
#include "predictor/engine/predictor_writers.h"

#include <memory>

#include "platform/foundation/numbers.h"
#include "predictor/engine/hybrid_predictor_encoder_v2.h"

namespace palomir {

PLM_Profile chartProfile(const MultiChannelProfileData& data) {
    PLM_Profile profile;
    profile.profileName = data.profileName;
    profile.inkList = data.inkList;
    // A missing or unparsable code leaves the profile's own default in place.
    if (data.printerModelCode)
        if (auto code = parseInteger(*data.printerModelCode)) profile.printerModelCode = static_cast<int>(*code);
    for (const auto& c : data.components) {
        auto component = std::make_shared<PLM_InkComponent>(c.name);
        component->inkList = c.inkList;
        component->curveArray = c.curveArray;
        component->labArray = c.labArray;
        profile.inkComponents.push_back(std::move(component));
    }
    // Taken from the filled list, so the count always agrees with the components copied above.
    profile.componentCount = static_cast<int>(profile.inkComponents.size());
    return profile;
}

void registerPredictorWriters() {
    updateLinearizationWriters([](LinearizationWriters& writers) {
        writers.chartPages = [](const MultiChannelProfileData& data,
                                const std::string& profileName) -> std::optional<LinearizationChartPages> {
            auto encoder = HybridPredictorEncoderV2::make(chartProfile(data), profileName);
            // Without an encoder there is no result at all, whereas a page lacking curves is left
            // empty on its own.
            if (!encoder) return std::nullopt;
            LinearizationChartPages pages;
            auto page = [](QuadDataFile file) -> std::optional<LinearizationChartPage> {
                if (!file.outputQuadCurveArray) return std::nullopt;
                // Copied before the file is moved into the page, since the braces evaluate left to
                // right and the move would come first.
                auto curves = *file.outputQuadCurveArray;
                return LinearizationChartPage{std::move(file), std::move(curves)};
            };
            pages.page1 = page(encoder->makePage1QuadFile());
            pages.page2 = page(encoder->makePage2QuadFile());
            return pages;
        };
    });
}

}  // namespace palomir
