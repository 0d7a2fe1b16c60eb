#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/colour/cielab.h"
#include "core/colour/simd_cie_lab.h"
#include "core/curves/cubic_curve_algorithm.h"
#include "platform/dispatch/generation.h"
#include "platform/dispatch/serial_queue.h"
#include "predictor/engine/blend_weights.h"
#include "predictor/engine/hybrid_blend_schedule.h"
#include "predictor/engine/hybrid_prediction_algorithms.h"
#include "predictor/engine/hybrid_predictor.h"
#include "predictor/engine/hybrid_predictor_encoder_v2.h"
#include "predictor/engine/hybrid_reference_decoder_v2.h"
#include "profiles/documents/hybrid_profile_v3.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "profiles/documents/plm_profile.h"

namespace palomir {

class HybridPredictorSession;

enum class HybridToneCurveMode { linear, perceptual, manual };
enum class PredictorControlMode { target, manualBlend };

// What a window learns from its session. Every call comes on the main thread, and only
// while the window's pointer is set.
class HybridPredictorSessionDelegate {
public:
    virtual ~HybridPredictorSessionDelegate() = default;
    virtual void sessionDidLoadProfile(HybridPredictorSession& session) = 0;
    virtual void sessionDidLoadV3Profile(HybridPredictorSession& session) = 0;
    virtual void sessionDidLoadMeasurements(HybridPredictorSession&) {}
    virtual void sessionDidUpdateBuildProgress(HybridPredictorSession& session, double fraction) = 0;
    virtual void sessionDidBuildPredictor(HybridPredictorSession& session) = 0;
    virtual void sessionDidUpdateTarget(HybridPredictorSession&) {}
    virtual void sessionDidUpdatePrediction(HybridPredictorSession&) {}
    virtual void sessionDidFailWithMessage(HybridPredictorSession& session, const std::string& message) = 0;
};

// Where the session sends background work. Both default to the shared pool; tests pass
// executors that run jobs when they are told to.
struct SessionExecutors {
    using Submit = std::function<void(std::function<void()>)>;
    Submit userInitiated;
    Submit utility;
};

// The outcome of one sparse prediction run.
struct SparsePredictionResult {
    std::vector<simdCIELab> predictedLab;    // 51, one per sparse step
    std::vector<BlendWeights> blendWeights;  // 256
    QuadCurves quadCurve;
    double avgDeltaE = 0;
};

// The outcome of one manual blend.
struct ManualBlendResult {
    std::vector<BlendWeights> weights;  // 256
    QuadCurves quadCurve;
    std::vector<simdCIELab> colours;  // 256
    std::vector<simdCIELab> sparse;   // 51
};

// The target entry of sparse step s (0...50): s / 50 × 255, halves away from zero.
std::size_t sparseStepIndex(int step);

// The L* curve of the perceptual tone mode, drawn through nine knots of a linear ramp.
// The ramp needs at least 218 values; a shorter one gives an empty curve.
std::vector<double> perceptualLCurve(const std::vector<double>& linear);

// The component mix of one manual-blend step: percentages / 100, missing curves 0,
// normalised (pure K when nothing is inked).
BlendWeights manualBlendWeights(const std::vector<std::vector<double>>& curves, std::size_t step);

// The colour of a mix from single-ink ramps only: the weighted average of each inked
// component's own prediction, taken in D50 XYZ.
CIELab mixSingleInkPredictions(const HybridPredictor& predictor, double luminance, const BlendWeights& weights);

// The sparse prediction on a snapshot: a predictor, a target of at least 256 entries of at
// least three values, and the profile whose curves are blended (may be null).
SparsePredictionResult runSparsePrediction(const HybridPredictor& predictor, const std::vector<simdCIELab>& targetLab,
                                           const PLM_Profile* profile);

// One manual blend on a snapshot.
ManualBlendResult runManualBlend(const std::vector<std::vector<double>>& curves, const PLM_Profile* profile,
                                 bool mixSingleInks, const HybridPredictor& predictor);

// The workflow behind the predictor and profile-creation windows: the loaded profile, the
// decoded chart, the reference samples and their predictor, the target tone and the
// results of the last prediction or manual blend. Every operation is called on the main
// thread and every state change happens there; background work gets copies or immutable
// shared objects of what it reads and hands its result back through the main queue,
// tagged with a generation so a superseded result is dropped.
class HybridPredictorSession : public std::enable_shared_from_this<HybridPredictorSession> {
public:
    static constexpr const char* blendQueueLabel = "com.Quillmoor.PalomirAtelier.manualBlend";

    static std::shared_ptr<HybridPredictorSession> create(SessionExecutors executors = {});
    ~HybridPredictorSession();
    HybridPredictorSession(const HybridPredictorSession&) = delete;
    HybridPredictorSession& operator=(const HybridPredictorSession&) = delete;

    // --- state ---------------------------------------------------------------------------
    HybridPredictorSessionDelegate* delegate() const { return delegate_; }
    // Non-owning; the window clears it in its destructor.
    void setDelegate(HybridPredictorSessionDelegate* delegate) { delegate_ = delegate; }
    const std::shared_ptr<const HybridPredictor>& predictor() const { return predictor_; }
    const std::shared_ptr<const PLM_Profile>& loadedProfile() const { return loadedProfile_; }
    const std::optional<HybridReferenceFile>& referenceFile() const { return referenceFile_; }
    const std::optional<HybridReferenceFile>& interpolatedReferenceFile() const { return interpolatedReferenceFile_; }
    const std::optional<HybridReferenceFileV2>& referenceFileV2() const { return referenceFileV2_; }
    const std::optional<HybridPredictorEncoderV2>& testChartEncoder() const { return testChartEncoder_; }
    Page1Mode page1Mode() const { return page1Mode_; }
    Page2Mode page2Mode() const { return page2Mode_; }
    void setPage2Mode(Page2Mode mode) { page2Mode_ = mode; }
    const std::vector<simdCIELab>& targetLab() const { return targetLab_; }
    const std::vector<simdCIELab>& predictedLab() const { return predictedLab_; }
    const std::vector<BlendWeights>& blendWeights() const { return blendWeights_; }
    const QuadCurves& quadCurve() const { return quadCurve_; }
    // Curves predicted elsewhere (a fixture of the print layout's tests); the next
    // prediction or blend replaces them.
    void setQuadCurve(QuadCurves curves) { quadCurve_ = std::move(curves); }
    double avgDeltaE() const { return avgDeltaE_; }
    double targetA() const { return targetA_; }
    void setTargetA(double value) { targetA_ = value; }
    double targetB() const { return targetB_; }
    void setTargetB(double value) { targetB_ = value; }
    PredictorControlMode controlMode() const { return controlMode_; }
    void setControlMode(PredictorControlMode mode) { controlMode_ = mode; }
    bool referenceHasMixedSamples() const;
    HybridInterpolationColorSpace interpolationColorSpace() const { return interpolationColorSpace_; }
    void setInterpolationColorSpace(HybridInterpolationColorSpace space) { interpolationColorSpace_ = space; }
    HybridToneCurveMode toneCurveMode() const { return toneCurveMode_; }
    void setToneCurveMode(HybridToneCurveMode mode) { toneCurveMode_ = mode; }
    const std::vector<double>& manualCurve() const { return manualCurve_; }
    void setManualCurve(std::vector<double> curve) { manualCurve_ = std::move(curve); }
    const std::vector<point>& cachedManualCurvePoints() const { return cachedManualCurvePoints_; }
    void setCachedManualCurvePoints(std::vector<point> points) { cachedManualCurvePoints_ = std::move(points); }
    const std::vector<point>& labCurveLControlPoints() const { return labCurveLControlPoints_; }
    void setLabCurveLControlPoints(std::vector<point> points) { labCurveLControlPoints_ = std::move(points); }
    const std::vector<point>& labCurveAControlPoints() const { return labCurveAControlPoints_; }
    void setLabCurveAControlPoints(std::vector<point> points) { labCurveAControlPoints_ = std::move(points); }
    const std::vector<point>& labCurveBControlPoints() const { return labCurveBControlPoints_; }
    void setLabCurveBControlPoints(std::vector<point> points) { labCurveBControlPoints_ = std::move(points); }
    const std::vector<CIELab>& labCurveBackground() const { return labCurveBackground_; }
    void setLabCurveBackground(std::vector<CIELab> values) { labCurveBackground_ = std::move(values); }
    const std::optional<std::vector<double>>& activeLabEditorLCurve() const { return activeLabEditorLCurve_; }
    void setActiveLabEditorLCurve(std::optional<std::vector<double>> curve) {
        activeLabEditorLCurve_ = std::move(curve);
    }
    const std::vector<std::vector<simdCIELab>>& embeddedComponentLab() const { return embeddedComponentLab_; }
    const std::vector<std::vector<simdCIELab>>& measuredComponentLab() const { return measuredComponentLab_; }
    const std::shared_ptr<SerialQueue>& blendQueue() const { return blendQueue_; }
    const std::optional<std::vector<std::vector<double>>>& pendingBlendCurves() const { return pendingBlendCurves_; }
    void setPendingBlendCurves(std::optional<std::vector<std::vector<double>>> curves) {
        pendingBlendCurves_ = std::move(curves);
    }
    bool isBlendComputing() const { return isBlendComputing_; }

    // --- profiles and predictor builds ---------------------------------------------------
    void loadProfile(const PLMInkProfileStruct& document);
    void loadProfileV3(const HybridProfileV3& profile, const std::optional<std::filesystem::path>& url = std::nullopt);
    void updateEmbeddedComponentLab();
    void rebuildPredictor(const HybridReferenceFile& reference);
    // The predictor with the reference it was built from, only while that reference has
    // the key of referenceFile: what may be stored or exported under that key.
    std::optional<std::pair<std::shared_ptr<const HybridPredictor>, HybridReferenceFile>>
    compiledPredictorForCurrentReference() const;

    // --- chart measurements --------------------------------------------------------------
    void loadPage1Measurements(const std::vector<CIELab>& measurements);
    std::optional<std::pair<std::vector<HybridReferenceSampleV2>, std::vector<HybridReferenceSampleV2>>>
    loadPage2Measurements(const std::vector<CIELab>& measurements);
    void buildPredictorFromEmbeddedLab();
    static std::optional<HybridReferenceFile> makeLegacyReferenceFile(
        const std::string& profileName, const std::vector<HybridReferenceSampleV2>& samples);
    void updateMeasuredComponentLab();

    // --- targets -------------------------------------------------------------------------
    void updateTargetFromAB();
    void resetTargetToKOnlyRamp();
    void setTargetFromLabCurves(const std::vector<double>& l, const std::vector<double>& a,
                                const std::vector<double>& b);
    void setTargetLab(std::vector<simdCIELab> target);

    // --- prediction, manual blend, version 3 ---------------------------------------------
    void calculatePrediction();
    void applyManualBlend(const std::vector<std::vector<double>>& curves);
    void processPendingBlend();
    std::optional<HybridProfileV3> makeProfileV3();

private:
    explicit HybridPredictorSession(SessionExecutors executors);

    void fail(const std::string& message);
    // Interpolate (keeping I when asked), smooth, resample; referenceFile = R; rebuild.
    void prepareReference(const HybridReferenceFile& file, bool keepInterpolated);
    struct KOnlyRange {
        double paper, max, lo, hi;
    };
    // Read once per predictor: a Lab-curve drag asks for it on every mouse move.
    KOnlyRange kOnlyRange() const;
    void installPredictor(std::shared_ptr<const HybridPredictor> predictor, std::uint64_t ticket, bool fromV3Load);

    HybridPredictorSessionDelegate* delegate_ = nullptr;
    std::shared_ptr<const HybridPredictor> predictor_;
    mutable std::optional<KOnlyRange> kOnlyRange_;  // of predictor_
    std::shared_ptr<const PLM_Profile> loadedProfile_;
    std::optional<HybridReferenceFile> referenceFile_;
    std::optional<HybridReferenceFile> interpolatedReferenceFile_;
    std::optional<HybridReferenceFileV2> referenceFileV2_;
    std::optional<HybridPredictorEncoderV2> testChartEncoder_;
    Page1Mode page1Mode_ = Page1Mode::v3;
    Page2Mode page2Mode_ = Page2Mode::lowGamutV3;
    std::vector<simdCIELab> targetLab_;
    std::vector<simdCIELab> predictedLab_;
    std::vector<BlendWeights> blendWeights_;
    QuadCurves quadCurve_;
    double avgDeltaE_ = 0;
    double targetA_ = 0;
    double targetB_ = 0;
    PredictorControlMode controlMode_ = PredictorControlMode::target;
    HybridInterpolationColorSpace interpolationColorSpace_ = HybridInterpolationColorSpace::lab;
    HybridToneCurveMode toneCurveMode_ = HybridToneCurveMode::linear;
    std::vector<double> manualCurve_;
    std::vector<point> cachedManualCurvePoints_;
    std::vector<point> labCurveLControlPoints_{{0, 100}, {100, 0}};
    std::vector<point> labCurveAControlPoints_{{0, 0}, {100, 0}};
    std::vector<point> labCurveBControlPoints_{{0, 0}, {100, 0}};
    std::vector<CIELab> labCurveBackground_;
    std::optional<std::vector<double>> activeLabEditorLCurve_;
    std::vector<std::vector<simdCIELab>> embeddedComponentLab_;
    std::vector<std::vector<simdCIELab>> measuredComponentLab_;
    std::shared_ptr<SerialQueue> blendQueue_;
    std::optional<std::vector<std::vector<double>>> pendingBlendCurves_;
    bool isBlendComputing_ = false;

    SessionExecutors executors_;
    Generation buildGeneration_;
    Generation resultGeneration_;
};

}  // namespace palomir
