#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "predictor/engine/blend_weights.h"
#include "predictor/engine/hybrid_color_cube.h"
#include "predictor/engine/hybrid_prediction_algorithms.h"
#include "predictor/engine/lab_weight_lut.h"

namespace palomir {

class HybridPredictorDelegate {
public:
    virtual ~HybridPredictorDelegate() = default;
    virtual void predictorDidStartBuilding() = 0;
    virtual void predictorDidFinishBuilding() = 0;
};

// What the predictor session holds its predictor as.
class HybridPredicting {
public:
    virtual ~HybridPredicting() = default;
    virtual bool isReady() const = 0;
    virtual HybridPredictionResult predict(double luminance, const BlendWeights& weights) const = 0;
    virtual std::array<std::int64_t, 3> statistics() const = 0;
    virtual const std::optional<HybridReferenceFile>& referenceFile() const = 0;
};

// The model object of the colour-matching predictor: reference data, forward cube and
// inverse table. Built completely on one thread, then shared read-only
// (std::shared_ptr<const HybridPredictor>); nothing mutates a shared predictor.
class HybridPredictor : public HybridPredicting {
public:
    HybridPredictor() = default;
    // Restore form: the parts are stored as given.
    HybridPredictor(HybridReferenceFile referenceFile, std::shared_ptr<const HybridColorCube> colorCube,
                    std::shared_ptr<const LabWeightLUT> labLUT);

    std::weak_ptr<HybridPredictorDelegate> delegate;

    const std::shared_ptr<const HybridColorCube>& colorCube() const { return colorCube_; }
    const std::shared_ptr<const LabWeightLUT>& labLUT() const { return labLUT_; }
    const std::optional<HybridReferenceFile>& referenceFile() const override { return referenceFile_; }
    const std::vector<LabLookupPoint>& allLabNodes() const { return allLabNodes_; }

    bool isReady() const override { return colorCube_ && labLUT_; }
    // Blocks; the progress callback is called from worker threads. `threads` goes to the
    // table build (0: every core).
    void build(const HybridReferenceFile& referenceFile, std::int64_t resolution, const ProgressHandler& progress,
               unsigned threads = 0);
    void buildLabLUT(const ProgressHandler& progress, unsigned threads = 0);
    HybridPredictionResult predict(double luminance, const BlendWeights& weights) const override;
    // Cube nodes, reference samples held by the cube, table cells.
    std::array<std::int64_t, 3> statistics() const override;

    static int activeComponentCount(const HybridReferenceFile& file);

    // Reference preparation before a build.
    using SampleGroups = std::map<std::string, std::vector<HybridReferenceSample>>;
    static SampleGroups groupSamplesByWeights(const std::vector<HybridReferenceSample>& samples);
    static HybridReferenceFile interpolateReferenceSamples(const HybridReferenceFile& file,
                                                           HybridInterpolationColorSpace colorSpace, double spacing);
    static HybridReferenceFile resampleByLightness(const HybridReferenceFile& file, int count,
                                                   HybridInterpolationColorSpace colorSpace);

private:
    void setLabNodes();

    std::shared_ptr<const HybridColorCube> colorCube_;
    std::shared_ptr<const LabWeightLUT> labLUT_;
    std::optional<HybridReferenceFile> referenceFile_;
    std::vector<LabLookupPoint> allLabNodes_;
};

}  // namespace palomir
