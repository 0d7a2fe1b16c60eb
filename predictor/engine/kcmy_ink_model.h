#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dispatch/serial_queue.h"
#include "predictor/engine/kcmy_simd_lab.h"
#include "profiles/documents/plm_profile.h"

namespace palomir {

// Told, on the model's prediction queue, that a prediction has finished.
class v3BlendingDelegate {
public:
    virtual ~v3BlendingDelegate() = default;
    virtual void predictionDidUpdate() = 0;
};

// The four-ink toning model: a gray set K and toners C, M, Y whose mix at a step prints the
// weighted sum of the inks' Lab colours at that step. For a target per step it finds the
// mix by a multiplicative search on a* and b* at 21 knots and spline-resamples the answers
// to 256 steps.
//
// Every field sits behind one mutex and is read through copies. A prediction works on a
// snapshot of the target, rows and curves taken when it is requested, and publishes its
// three results together, so the window may change the target or load other components
// while one runs.
class KCMY_InkModel : public std::enable_shared_from_this<KCMY_InkModel> {
public:
    static constexpr const char* predictionQueueLabel = "PredictingOutputLab+InkLevels";

    static std::shared_ptr<KCMY_InkModel> create();

    // The built-in ramps of K, C, M and Y, 21 steps each.
    static const std::vector<simdCIELab>& K_Lab();
    static const std::vector<simdCIELab>& C_Lab();
    static const std::vector<simdCIELab>& M_Lab();
    static const std::vector<simdCIELab>& Y_Lab();

    void setDelegate(std::weak_ptr<v3BlendingDelegate> delegate);
    std::vector<simdCIELab> predictedLab() const;
    std::vector<KCMY> predictedLevels() const;
    std::vector<simdCIELab> targetLab() const;
    void setTargetLab(std::vector<simdCIELab> target);
    std::vector<std::vector<double>> blendedQuad() const;
    std::vector<KCMYsimdLab> componentsLab() const;
    std::vector<std::vector<simdCIELab>> separatedComponentsLabArray() const;
    // K, C, M, Y channel curves as loaded.
    std::vector<std::vector<std::vector<double>>> componentCurves() const;
    const std::shared_ptr<SerialQueue>& predictionQueue() const { return predictionQueue_; }

    // Loads the four components of a profile; none (model unchanged) for a profile that is
    // not four components with curves and with Lab ramps at least as long as the first's.
    std::optional<std::vector<KCMYsimdLab>> componentsLab(const PLM_Profile& profile);
    void prepareComponentsLab();
    // [k, c, m, y] as loaded, a default ramp standing in (and kept) for each one missing.
    std::vector<std::vector<simdCIELab>> componentRamps();
    // Snapshots now, solves on the prediction queue.
    void predict();
    // The same, solved on the calling thread.
    void runPrediction();
    std::vector<std::vector<double>> makeBlendedQuad() const;

private:
    KCMY_InkModel();
    struct Snapshot {
        std::vector<simdCIELab> target;
        std::vector<KCMYsimdLab> rows;
        std::vector<std::vector<std::vector<double>>> curves;
    };
    Snapshot snapshot();
    void solveAndPublish(Snapshot snapshot);
    // Under the lock.
    void prepareLocked();
    std::vector<std::vector<simdCIELab>> componentRampsLocked();

    mutable std::mutex mutex_;
    std::weak_ptr<v3BlendingDelegate> delegate_;
    std::vector<simdCIELab> predictedLab_;
    std::vector<KCMY> predictedLevels_;
    std::vector<simdCIELab> targetLab_;
    std::vector<std::vector<double>> blendedQuad_;
    std::vector<KCMYsimdLab> componentsLab_;
    std::shared_ptr<SerialQueue> predictionQueue_;
    std::vector<std::vector<simdCIELab>> separatedComponentsLabArray_;
    std::vector<std::vector<simdCIELab>> ramps_{4};            // k_Lab, c_Lab, m_Lab, y_Lab
    std::vector<std::vector<std::vector<double>>> curves_{4};  // K_Curve ... Y_Curve
};

// The component that plays role "K", "C", "M" or "Y" (lower-cased names compared with the
// role's words); 0 when none does.
std::size_t componentIndex(const std::string& role, const PLM_Profile& profile);

// Per row: the K ink's L*, the given a*, b* held inside the row's reach.
std::vector<simdCIELab> makeClampedTargetLab(const std::vector<KCMYsimdLab>& rows, double targetA, double targetB);
// Per row: the K ink's L*, measurement i's a*, b* held inside the row's reach. Empty when
// there are fewer measurements than rows or one has fewer than three values.
std::vector<simdCIELab> makeTargetLab(const std::vector<simdCIELab>& measurements,
                                      const std::vector<KCMYsimdLab>& rows);
// 256 levels and colours; none when either list has fewer than 256 entries.
std::optional<std::pair<std::vector<KCMY>, std::vector<simdCIELab>>> solveInkLevels(
    const std::vector<simdCIELab>& targetLab, const std::vector<KCMYsimdLab>& rows);
// One multiplicative adjustment of C, M, Y towards the target a*, then b*; K is kept.
// kB is the b* of the row's K ink: Y only grows for targets warmer than the neutral.
KCMY adjustInkMix(const KCMY& levels, const simdCIELab& mix, const simdCIELab& target, double kB);
std::pair<KCMY, simdCIELab> solveInkMixStep(const KCMYsimdLab& row, const simdCIELab& target, const KCMY& start);
simdCIELab mixLab(const std::vector<double>& levels, const KCMYsimdLab& row);
// Spline resampling of each ink's levels to 256 steps; nothing clamped.
std::vector<KCMY> splineResampleLevels(const std::vector<KCMY>& levels);
// Σ level j × curve j per channel and step; no channels when a component lacks one.
std::vector<std::vector<double>> makeBlendedQuad(const std::vector<KCMY>& levels,
                                                 const std::vector<std::vector<std::vector<double>>>& curves);

}  // namespace palomir
