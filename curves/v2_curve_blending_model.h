#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "core/quad/quad_data_file.h"
#include "profiles/documents/plm_profile.h"

namespace palomir {

// Mixes up to three ink components by per-level percentage curves into blended ink curves,
// a 21-step Lab preview and the notes of the saved .quad. Owned by its window; shows
// nothing itself: a refused blend leaves its reason in blendError.
class v2CurveBlendingModel {
public:
    using Curves = std::vector<std::vector<double>>;

    std::shared_ptr<PLM_InkComponent> component1;
    std::shared_ptr<PLM_InkComponent> component2;
    std::shared_ptr<PLM_InkComponent> component3;
    bool additiveMode = false;
    std::vector<double> c1Percent = std::vector<double>(256, 1.0);
    std::vector<double> c2Percent = std::vector<double>(256, 0.0);
    std::vector<double> c3Percent = std::vector<double>(256, 0.0);
    std::optional<Curves> blendedQuad;
    std::optional<std::vector<CIELab>> blendedLab;
    std::vector<std::string> inkList;
    std::string blendNotes;
    // Why the last blend gave no curves ("Component channel count mismatch: ..."); cleared
    // by every blend().
    std::optional<std::string> blendError;

    void blend();
    // Nothing without a component that has curves, on a channel-count mismatch, or when a
    // used channel does not hold 256 values (the last two set blendError).
    std::optional<Curves> blendCurves();
    // 21 values, or empty when a slot the blend reads is empty or holds fewer than 21.
    void blendLabValues();
    void makeBlendNotes();
    // The header and notes of the blended .quad; the curves are passed beside it.
    std::shared_ptr<QuadDataFile> makeOutputQuadFile() const;

    // The percentage array's weight at each of the 21 steps: percent[trunc(s/20·255)].
    static std::vector<double> stepWeights(const std::vector<double>& percent);
};

}  // namespace palomir
