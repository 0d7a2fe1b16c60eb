#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "core/colour/simd_cie_lab.h"
#include "linearization/correction_curve.h"
#include "linearization/linearization_work_queue.h"
#include "measurements/located_lab_sample.h"
#include "measurements/measurement_data.h"
#include "measurements/measurement_data_file_processor.h"
#include "measurements/measurement_file.h"
#include "platform/dispatch/generation.h"

namespace palomir {

enum class CorrectionCurveType { positve, negative };

// Both callbacks arrive on the main thread.
class LinearizationDelegate {
public:
    virtual ~LinearizationDelegate() = default;
    virtual void didUpdateLinearizedQuad(const std::vector<std::vector<double>>& quad) = 0;
    virtual void didUpdateCorrectionCurve() = 0;
};

// Everything a build reads, copied on the main thread when it is scheduled.
struct BuildInput {
    enum class Kind { correction, quad };
    Kind kind = Kind::correction;
    CorrectionCurveType correctionCurveType = CorrectionCurveType::positve;
    // correction build
    std::optional<std::vector<std::vector<double>>> originalSeparatedLABArrays;
    std::optional<std::vector<double>> cachedXScale;
    int avgWindowSize = 3;
    double desampleFactor = 1.0;
    bool needsSmoothing = true;
    std::optional<std::vector<std::vector<double>>> interpolatedSmoothedLabArrays;
    std::optional<std::vector<CIELab>> smoothedMeasurements;
    bool linearTargetNeedsUpdate = true;
    bool usePerceptualRendering = false;
    bool useManualCurve = false;
    bool useSCTV = false;
    std::vector<double> manualCurve;
    std::optional<std::vector<double>> finalOutputLabL;
    std::optional<SCTVCorrectionCurve> sctvCorrectionCurve;
    std::optional<std::vector<double>> baseCorrectionCurve;
    std::optional<std::string> baseCorrectionName;
    int iteration = 1;
    // quad build
    std::optional<std::vector<std::vector<double>>> inputQuadValues;
    std::optional<std::vector<double>> correction;
    std::optional<std::vector<std::vector<double>>> outputQuadValues;
    // Set when a correction requested earlier had not reported yet: the quad is then built
    // from what that build made (it ran before on the same queue), as if in strict order.
    std::optional<std::uint64_t> awaitedCorrection;
};

// What a build computed; written into the model on the main thread. Parts are present as
// far as the build got; `completed` says whether the delegate hears of it.
struct BuildResult {
    BuildInput::Kind kind = BuildInput::Kind::correction;
    bool completed = false;
    std::optional<std::vector<std::vector<double>>> smoothedLabArrays;
    struct Targets {
        std::vector<double> manualCurve;
        double intercept = 0;
        double slope = 0;
        std::vector<double> linearOutputLabL;
        std::vector<double> finalOutputLabL;
        std::vector<CIELab> linearCIELab;
        std::vector<CIELab> targetCIELab;
        std::optional<SCTVCorrectionCurve> sctvCorrectionCurve;
    };
    std::optional<Targets> targets;
    std::optional<CorrectionCurve> correctionCurve;
    std::optional<std::vector<double>> residualCorrectionCurve;
    // quad build
    bool setsOutputQuad = false;
    std::optional<std::vector<std::vector<double>>> outputQuadValues;
    bool setsQuadToSave = false;
};

// How many builds the model's queue actually ran (coalesced requests never run).
struct LinearizationBuildCounters {
    std::atomic<int> correctionBuilds{0};
    std::atomic<int> quadBuilds{0};
};

// Turns the Lab readings of one printed gray ramp into a correction curve and applies it
// to the curves of an input .quad. Every field is main-thread state; builds run on the
// model's queue from a copy of their inputs and report back on the main thread.
class SingleChannelLinearizationModel : public std::enable_shared_from_this<SingleChannelLinearizationModel> {
public:
    using Curves = std::vector<std::vector<double>>;
    using QueuePtr = std::shared_ptr<LinearizationWorkQueue>;

    // The model for a measurement file, read on the caller's thread.
    static std::shared_ptr<SingleChannelLinearizationModel> make(std::shared_ptr<MeasurementFile> file,
                                                                 CorrectionCurveType type,
                                                                 LinearizationDelegate* delegate,
                                                                 MeasurementDataUsage usage, QueuePtr queue = {});
    // The model for Lab values (each an inner list L*, a*, b*).
    static std::shared_ptr<SingleChannelLinearizationModel> makeWithLabValues(
        const std::vector<std::vector<double>>& labValues, LinearizationDelegate* delegate, QueuePtr queue = {});
    // One channel of the multi-channel model (no delegate yet).
    static std::shared_ptr<SingleChannelLinearizationModel> makeForChannel(std::vector<CIELab> channelMeasurements,
                                                                           CorrectionCurveType type,
                                                                           QueuePtr queue = {});
    // The placeholder of a window that has an input quad but no measurement.
    static std::shared_ptr<SingleChannelLinearizationModel> makeStandIn(Curves inputQuadValues,
                                                                        CorrectionCurveType type,
                                                                        LinearizationDelegate* delegate,
                                                                        QueuePtr queue = {});

    struct Token {};
    SingleChannelLinearizationModel(Token, QueuePtr queue);

    // Non-owning; the owner clears it when it goes away.
    LinearizationDelegate* delegate = nullptr;
    CorrectionCurveType correctionCurveType = CorrectionCurveType::positve;
    std::optional<CorrectionCurve> correctionCurve;
    std::optional<std::vector<double>> baseCorrectionCurve;
    std::optional<std::string> baseCorrectionName;
    int iteration = 1;
    std::optional<std::vector<double>> residualCorrectionCurve;
    std::optional<SCTVCorrectionCurve> sctvCorrectionCurve;
    double dmax = 0;
    std::optional<std::vector<CIELab>> originalMeasurements;
    // The measurement condition the file names ("M0" to "M3"), shown beside the readings.
    std::optional<std::string> measurementCondition;
    std::optional<std::vector<CIELab>> rawMeasurements;
    std::vector<LocatedLabSample> rawLocatedSamples;
    std::optional<std::vector<CIELab>> smoothedMeasurements;
    std::vector<CIELab> linearCIELab;
    std::vector<CIELab> targetCIELab;
    std::optional<std::vector<simdCIELab>> targetSIMDLab;
    std::optional<Curves> inputQuadValues;
    std::optional<Curves> outputQuadValues;
    std::optional<Curves> quadToSave;
    std::optional<std::vector<std::vector<double>>> originalSeparatedLABArrays;
    std::optional<std::vector<std::vector<double>>> smoothedSeparatedLABArrays;
    std::optional<std::vector<std::vector<double>>> interpolatedSmoothedLabArrays;
    int avgWindowSize = 3;
    double desampleFactor = 1.0;
    std::shared_ptr<MeasurementDataFileProcessor> measurementProcessor;
    // The built-in calibration target's ramps when the reader decoded them; carried to the window.
    std::shared_ptr<const VarnelDNTargetRamps> calibrationTargetRamps;
    std::optional<std::vector<double>> linearOutputLabL;
    std::optional<std::vector<double>> finalOutputLabL;
    std::vector<double> manualCurve;
    std::optional<std::vector<double>> cachedXScale;
    bool measurementDataLoadingError = true;
    bool usePerceptualRendering = false;
    bool useManualCurve = false;
    bool useSCTV = false;
    bool isStandIn = false;
    bool linearTargetNeedsUpdate = true;
    bool needsSmoothing = true;
    std::optional<double> slope;
    std::optional<double> intercept;
    static const std::vector<CIELab>& mocLab();

    // Intake and editing (main thread).
    void processMeasurementDataFile(std::shared_ptr<MeasurementFile> file, MeasurementDataUsage usage);
    void applyMeasurements(const MeasurementDataFileProcessor& processor);
    void loadLabValues(const std::vector<std::vector<double>>& labValues, LinearizationDelegate* delegate);
    void measurementsDidChange();
    void sortMeasurements();
    void revertMeasurements();
    std::vector<CIELab> pivotedMeasurements(const std::vector<CIELab>& values) const;

    // Pipeline. The two builds are scheduled on the work queue; a request replaces a waiting
    // one of its kind, and a result is dropped when a newer request of its kind came after it.
    void setupCorrectionCurve();
    void updateLinearization();
    void updateTargetLab();
    void setManualCurve(const std::vector<double>& shape);
    std::optional<Curves> createLinearizedQuad(const std::vector<double>& correction) const;
    std::optional<std::vector<std::vector<double>>> updateSmoothedValues() const;

    // Exports (main thread): the content is built before the panel opens.
    static std::string measurementText(const std::vector<CIELab>& values);
    void exportMeasurementText(const std::string& named) const;
    void exportSmoothedACV() const;
    void exportTargetACV() const;
    void exportCorrectionACV() const;
    void exportCorrectionCube() const;
    void saveICC(const std::string& named) const;
    void saveSoftProofICC(bool final, const std::string& named) const;
    // The correction as .acv and .cube write it: turned over (1 - c(1 - v)) for a positive print.
    std::optional<std::vector<double>> exportedCorrection() const;

    // The pure computations, usable without a model.
    static BuildResult runBuild(const BuildInput& input);
    static std::optional<std::vector<std::vector<double>>> smoothedValues(
        const std::vector<std::vector<double>>& separated, const std::vector<double>& xScale, int avgWindowSize,
        double desampleFactor);
    static std::optional<Curves> linearizedQuad(const Curves& input, const std::vector<double>& correction,
                                                CorrectionCurveType type);
    static double dmaxOf(double lightness);

    const LinearizationBuildCounters& buildCounters() const { return *counters_; }

private:
    struct Job;
    struct LatestCorrection;
    BuildInput snapshot(BuildInput::Kind kind) const;
    void schedule(BuildInput input);
    void apply(BuildResult result, std::uint64_t ticket);
    void adoptReadings(std::vector<CIELab> readings);

    QueuePtr workQueue_;
    std::shared_ptr<LinearizationBuildCounters> counters_;
    Generation correctionGeneration_;
    Generation quadGeneration_;
    std::shared_ptr<Job> pendingCorrection_;
    std::shared_ptr<Job> pendingQuad_;
    std::shared_ptr<Job> lastEnqueued_;
    std::shared_ptr<LatestCorrection> latestCorrection_;
    bool correctionOutstanding_ = false;
};

}  // namespace palomir
