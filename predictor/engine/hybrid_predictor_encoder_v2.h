#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/quad/encoded_quad.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_data_file.h"
#include "platform/foundation/clock.h"
#include "platform/foundation/dates.h"
#include "predictor/engine/blend_weights.h"
#include "predictor/engine/chart_layouts.h"
#include "profiles/documents/plm_profile.h"

namespace palomir {

// How the chart pages reach the user: the save panel (which installs the file when its
// autoInstall is on and calls its onQuadSaved) and the problem alert.
struct EncodedQuadSaving {
    std::function<void(const QuadDataFile& file, const std::string& text, const std::string& suggestedName)>
        saveQuadWithPanel;
    std::function<void(const QuadCurveProblem&)> presentProblem = [](const QuadCurveProblem& p) {
        presentQuadCurveProblem(p);
    };
};

// Encodes a toning profile of two to four components into the pages of the colour-matching
// chart: .quad curve sets whose input level i prints patch i of a layout. Used on the main
// thread by its owner; the layouts it reads are shared and immutable.
class HybridPredictorEncoderV2 {
public:
    using Curves = QuadCurveSet;

    // None for fewer than 2 or more than 4 components, a component without curves, a channel
    // that does not hold exactly 256 values, or a toner with fewer channels than component 0.
    static std::optional<HybridPredictorEncoderV2> make(const PLM_Profile& profile, std::string profileName);

    PLM_Profile profile;
    std::string profileName;
    std::optional<Curves> encodedQuadPage1;
    std::optional<Curves> encodedQuadPage2;
    std::vector<std::string> headerInfoPage1;
    std::vector<std::string> headerInfoPage2;
    std::string QTRHeader;
    std::vector<Curves> componentCurves;
    std::vector<Curves> pureColorCurves;
    std::vector<std::string> curveNames;
    std::vector<int> grayInkChannelIndices;
    std::vector<std::string> inkList;
    // The clock of the notes line; tests fix it.
    Clock clock;

    void detectGrayInkChannels();
    void makePureColorCurves();
    Curves zeroingGrayInkChannels(const Curves& curves) const;
    void makePage1HeaderInfo();
    void makePage2HeaderInfo();
    std::string fileName(int page) const;
    Curves encodeSmallComponentSet() const;
    std::optional<std::vector<CIELab>> encodedCurves(int page, Page2Mode page2Mode) const;
    static CIELab blendedPatchLab(const ChartLayoutRow& row, const std::vector<std::vector<CIELab>>& componentLabs);
    QuadDataFile makeSmallSetQuadFile() const;
    Curves encodeFourComponentPage(const ChartLayout& table) const;
    Curves encodePage1Legacy() const { return encodeFourComponentPage(ChartLayouts::page1LUT()); }
    Curves encodePage2HighGamut() const;
    Curves encodeLowGamutPage2() const { return encodeFourComponentPage(ChartLayouts::lowGamutPage2LUT()); }
    Curves encodeLowGamutPage2V2() const { return encodeFourComponentPage(ChartLayouts::lowGamutPage2LUTV2()); }
    Curves encodePage1V3() const { return encodeFourComponentPage(ChartLayouts::page1LUTV3()); }
    Curves encodeLowGamutPage2V3() const { return encodeFourComponentPage(ChartLayouts::lowGamutPage2LUTV3()); }
    std::string quadNotes(int page, const std::optional<std::string>& lutName) const;
    std::vector<std::string> chartInkList() const;
    QuadDataFile makePage1QuadFile() const;
    QuadDataFile makePage2QuadFile() const;
    QuadDataFile makeLowGamutPage2QuadFile() const;
    QuadDataFile makeLowGamutPage2V2QuadFile() const;
    QuadDataFile makePage1V3QuadFile() const;
    QuadDataFile makeLowGamutPage2V3QuadFile() const;
    // Offers page 1 (V3 layout) then page 2 by mode, or the blend chart. onPageSaved becomes
    // each page file's onQuadSaved.
    void saveEncodedQuads(Page2Mode page2Mode, const EncodedQuadSaving& saving,
                          std::function<void(const std::filesystem::path&)> onPageSaved = {}) const;

    // The label of channel i in the header blocks.
    std::string channelLabel(std::size_t index) const;

private:
    HybridPredictorEncoderV2() = default;
    QuadDataFile pageFile(const std::vector<std::string>& markers, int page, const std::optional<std::string>& lutName,
                          std::optional<Curves> curves) const;
    Curves encodeThroughLayout(const ChartLayout& table, const std::vector<const Curves*>& sets) const;
};

}  // namespace palomir
