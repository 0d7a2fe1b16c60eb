// The session's prediction side: the sparse blend prediction of a target, manual blends
// and the assembly of version-3 profiles.

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

#include "core/colour/colour_conversions.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/numbers.h"
#include "predictor/engine/compiled_profile_cache_traits.h"
#include "predictor/engine/debug_trace.h"
#include "predictor/engine/dmax_rescale.h"
#include "predictor/engine/hybrid_predictor_session.h"
#include "predictor/engine/hybrid_profile_v3_reference.h"

namespace palomir {

namespace {

// Steps 0 to 50 stand for the 256 output steps. The 50.0 in sparseStepIndex and the fallback index
// 50 in spreadOverAchievedLightness are this count minus one, so all three have to change
// together.
constexpr int kSparseSteps = 51;
constexpr BlendWeights kPureK{1, 0, 0, 0};
const char* const kNoTargetMessage = "Load measurements and set target values first";

// The forward colour of a mix; (50, 0, 0) without a cube, as the predictor answers.
CIELab forwardLab(const HybridPredictor& predictor, double luminance, const BlendWeights& weights) {
    const auto& cube = predictor.colorCube();
    if (!cube) return CIELab(50, 0, 0);
    // The weights are normalized here, so callers may pass a mix whose parts do not sum to 1.
    return cube->predictLab(luminance, weights.normalized(), 4).lab;
}

double deltaE76(double L1, double a1, double b1, const CIELab& c) {
    return std::sqrt((L1 - c.L) * (L1 - c.L) + (a1 - c.a) * (a1 - c.a) + (b1 - c.b) * (b1 - c.b));
}

simdCIELab labList(const CIELab& c) { return simdCIELab(c); }

// The K-only ramp's b* and input where it reaches lightness `L`.
struct KOnlyPoint {
    double b;
    // Position on the 0–100 input scale, fractional between two ramp entries.
    double input;
};

// Walks the 101-entry ramp, where entry i is the colour at input i, and interpolates in the first
// falling segment that brackets `L`. With 60 at entry 40 and 58 at entry 41, L = 59.5 gives f =
// 0.25 and input 40.25. A lightness above the ramp answers its first entry, and one at or below
// its end answers the last.
KOnlyPoint kOnlyAtLightness(const std::vector<CIELab>& kOnly, double L) {
    if (L >= kOnly[0].L) return {kOnly[0].b, 0};
    if (L > kOnly[100].L) {
        for (std::size_t i = 0; i < 100; ++i) {
            const auto& p = kOnly[i];
            const auto& q = kOnly[i + 1];
            if (!(p.L >= L && L >= q.L)) continue;
            const double d = p.L - q.L;
            // A flat segment would divide by zero, so it answers its upper end.
            const double f = d > 1e-6 ? (p.L - L) / d : 0;
            return {p.b + (q.b - p.b) * f, static_cast<double>(i) + f};
        }
    }
    return {kOnly[100].b, 100};
}

// The mixes of the sparse steps, looked up for the target and the colours they achieve.
struct SparseSteps {
    // Pairs of output step index (0–255) and mix. The two vectors below run in the same order, one
    // entry per sparse step.
    BlendSchedule schedule;
    std::vector<double> achievedL;
    std::vector<simdCIELab> achievedLab;
    double deltaESum = 0;
};

// Needs at least 256 target entries of three values each, because the last sparse step reads index
// 255. The callers check or guarantee this; nothing here does.
SparseSteps predictSparseSteps(const HybridPredictor& predictor, const std::vector<simdCIELab>& targetLab) {
    const auto& cube = predictor.colorCube();
    const auto& lut = predictor.labLUT();
    // Built once up front, since each of the 51 steps searches it. Without a cube all its entries
    // are (50, 0, 0).
    std::vector<CIELab> kOnly(101);
    for (int i = 0; i <= 100; ++i) kOnly[static_cast<std::size_t>(i)] = forwardLab(predictor, i, kPureK);

    SparseSteps steps;
    double targetLMax = -INFINITY, targetLMin = INFINITY;
    for (int s = 0; s < kSparseSteps; ++s) {
        const auto idx = sparseStepIndex(s);
        const auto& t = targetLab[idx].LAB;
        const double tL = t[0], ta = t[1], tb = t[2];
        targetLMax = std::max(targetLMax, tL);
        targetLMin = std::min(targetLMin, tL);
        const double v = static_cast<double>(idx) / 255 * 100;

        // The cube gives its a*b* range by input, not by lightness, so the target lightness is
        // first turned into the K-only input that reaches it. The same lookup yields the neutral
        // b* that the KY test below compares with.
        const auto [kOnlyB, kOnlyInput] = kOnlyAtLightness(kOnly, tL);
        const auto range = cube ? cube->abRange(kOnlyInput, 5) : std::nullopt;
        const auto [ta2, tb2] = HybridPredictionAlgorithms::softClampToGamut(ta, tb, range);

        // These defaults stand when there is no table: pure K, a mid grey and a ΔE of 100 for the
        // step, which makes the first-pass average exactly 100.
        BlendWeights W = kPureK;
        double u = v;
        CIELab achieved(50, 0, 0);
        double deltaE = 100;
        if (lut) {
            const auto found = lut->lookup(tL, ta2, tb2);
            W = found.weights;
            u = found.luminance;
            // Without a cube the table's answer counts as exact, so the step adds a ΔE of 0.
            // Either way the error is taken against the softened a*b*, not against the original
            // target.
            achieved = cube ? cube->predictLab(u, W, 4).lab : CIELab(tL, ta2, tb2);
            deltaE = deltaE76(tL, ta2, tb2, achieved);
        }

        // Below the neutral's own b* the warm toner only fights the target: drop it.
        BlendWeights scheduled = W;
        const bool kyTest = tb2 <= kOnlyB;
        // Renormalizing hands KY's share to the others in proportion: 0.5/0.2/0.1/0.2 becomes
        // 0.625/0.25/0.125/0. The achieved colour above was predicted with KY still in the mix, so
        // it can differ from the scheduled one until repredictSparseSteps runs.
        if (kyTest) scheduled = BlendWeights(W.K, W.KC, W.KM, 0).normalized();

        if (s % 5 == 0) {
            PLM_DEBUG_TRACE(
                cFormat("%-4d  %-5d  L=%5.1f a=%+6.2f b=%+6.2f  K=%.3f KC=%.3f KM=%.3f KY=%.3f  achv "
                        "L=%5.1f a=%+6.2f b=%+6.2f  lutLum=%5.1f  ΔE=%.2f",
                        s, static_cast<int>(idx), tL, ta2, tb2, W.K, W.KC, W.KM, W.KY, achieved.L, achieved.a,
                        achieved.b, u, deltaE));
            if (kyTest && W.KY > 0.001)
                PLM_DEBUG_TRACE(
                    cFormat("        ↳ KY zeroed (was %.3f; target b=%+.2f ≤ kOnly b=%+.2f)", W.KY, tb2, kOnlyB));
        }
        steps.schedule.emplace_back(static_cast<std::int64_t>(idx), scheduled);
        steps.achievedL.push_back(achieved.L);
        steps.achievedLab.push_back(labList(achieved));
        steps.deltaESum += deltaE;
    }
    PLM_DEBUG_TRACE(cFormat("[calculatePrediction] Achieved L* range: %.1f → %.1f  (target was %.1f → %.1f)",
                            steps.achievedL.front(), steps.achievedL.back(), targetLMax, targetLMin));
    return steps;
}

// The 51 mixes spread over 256 steps evenly in achieved lightness.
std::vector<BlendWeights> spreadOverAchievedLightness(const BlendSchedule& smoothed,
                                                      const std::vector<double>& achievedL) {
    // Each of the 256 steps gets an evenly spaced lightness and takes its mix from the first
    // falling pair of sparse steps around it. From 95 to 20, step 51 asks for 80; between achieved
    // values of 81 and 79 that is t = 0.5, halfway between the two mixes.
    const double L0 = achievedL.front(), L1 = achievedL.back();
    std::vector<BlendWeights> dense(256);
    for (std::size_t j = 0; j < 256; ++j) {
        const double Lj = L0 + static_cast<double>(j) / 255 * (L1 - L0);
        // Used when no pair brackets Lj. If the lightness rises overall, d is negative and t
        // becomes 0, so the first step's mix is taken.
        std::size_t a = 0, b = 50;
        for (std::size_t i = 0; i + 1 < achievedL.size(); ++i)
            if (achievedL[i] >= Lj && Lj >= achievedL[i + 1]) {
                a = i;
                b = i + 1;
                break;
            }
        const double d = achievedL[a] - achievedL[b];
        const double t = d > 0.0001 ? std::clamp((achievedL[a] - Lj) / d, 0.0, 1.0) : 0;
        // Positions in `smoothed` must match those in `achievedL`, since one pair of indices reads
        // both.
        dense[j] = BlendWeights::lerp(smoothed[a].second, smoothed[b].second, t).normalized();
    }
    return dense;
}

// The dense schedule: its mixes, the curves they blend and the input of each step.
struct DenseSchedule {
    std::vector<BlendWeights> weights;
    QuadCurves quad;
    // Input on the 0–100 scale at which the forward model is asked for each step. It starts linear
    // and has to be resampled along with the weights whenever the steps move.
    std::vector<double> inputs;
};

// Pulls the schedule, spread over the achieved range L0 → L1, back onto the target's own
// lightness ramp.
void pullOntoTargetLightness(DenseSchedule& schedule, const std::vector<simdCIELab>& targetLab, double L0, double L1) {
    // Relies on the schedule being even in lightness, so that a lightness maps linearly to a
    // position. With L0 = 95 and L1 = 20, a target of 80 lies at 15/75 of the way, which is
    // position 51 and input 20. A flat or rising range has no such mapping and leaves the schedule
    // alone.
    const double R = L0 - L1;
    if (R <= 0.0001) return;
    // Copies are needed because a step may read positions the loop has already overwritten.
    const auto oldQuad = schedule.quad;
    const auto oldWeights = schedule.weights;
    for (std::size_t l = 0; l < 256; ++l) {
        double p = std::clamp((L0 - targetLab[l].LAB[0]) / R, 0.0, 1.0) * 255;
        // std::clamp passes NaN through, and converting NaN to an index is undefined, so such a
        // step takes the dark end.
        if (std::isnan(p)) p = 255;
        // Stopping at 254 keeps ri + 1 inside the table; at p = 255 the fraction g is 1, which
        // lands exactly on the last entry.
        const double r = std::clamp(std::floor(p), 0.0, 254.0);
        const double g = p - r;
        const auto ri = static_cast<std::size_t>(r);
        for (std::size_t c = 0; c < schedule.quad.size(); ++c) {
            const auto& old = oldQuad[c];
            // A channel with a short curve keeps it unchanged.
            if (old.size() < 256) continue;
            schedule.quad[c][l] = old[ri] + (old[ri + 1] - old[ri]) * g;
        }
        schedule.weights[l] = BlendWeights::lerp(oldWeights[ri], oldWeights[ri + 1], g).normalized();
        schedule.inputs[l] = p / 255 * 100;
    }
}

// Lands the black channel's plateau on the last step; answers whether it moved.
bool landDmaxOnLastStep(DenseSchedule& schedule, const PLM_Profile* profile) {
    // Without a profile or an ink list, the plateau search gets an empty list.
    const std::vector<std::string> inkList =
        profile && profile->inkList ? *profile->inkList : std::vector<std::string>{};
    const auto fraction = dmaxInputFraction(schedule.quad, inkList);
    if (!fraction) return false;
    // Curves, weights and inputs are stretched by the same fraction; moving one without the others
    // would let the re-prediction describe a different schedule from the one returned.
    schedule.quad = stretchCurves(schedule.quad, *fraction);
    std::tie(schedule.weights, schedule.inputs) = resampleSchedule(schedule.weights, schedule.inputs, *fraction);
    return true;
}

// The sparse steps' colours predicted again from the final schedule, and their summed ΔE.
double repredictSparseSteps(const HybridPredictor& predictor, const std::vector<simdCIELab>& targetLab,
                            const DenseSchedule& schedule, std::vector<simdCIELab>& achievedLab) {
    achievedLab.clear();
    double deltaESum = 0;
    for (int s = 0; s < kSparseSteps; ++s) {
        const auto idx = sparseStepIndex(s);
        // Uses the step's input rather than its index, because the lightness pull and the plateau
        // stretch may have moved it.
        const auto lab = forwardLab(predictor, schedule.inputs[idx], schedule.weights[idx]);
        achievedLab.push_back(labList(lab));
        const auto& t = targetLab[idx].LAB;
        // Measured against the unsoftened target, so a colour out of reach raises this average,
        // although the first pass would have compared it with its clamped version.
        deltaESum += deltaE76(t[0], t[1], t[2], lab);
    }
    return deltaESum;
}

}  // namespace

// Steps lie 5.1 apart and halves round away from zero: step 5 is 25.5 and becomes 26. Steps 0 and
// 50 hit 0 and 255 exactly.
std::size_t sparseStepIndex(int step) {
    return static_cast<std::size_t>(std::round(static_cast<double>(step) / 50.0 * 255.0));
}

// Looks up 51 mixes, smooths them, spreads them over 256 steps and blends the curves from the
// result. The lightness pull and then the plateau stretch move the steps, and the colours are
// predicted again last so that they match what is returned. It touches no session state, which
// lets it run off the main queue.
SparsePredictionResult runSparsePrediction(const HybridPredictor& predictor, const std::vector<simdCIELab>& targetLab,
                                           const PLM_Profile* profile) {
    PLM_DEBUG_TRACE(cFormat("[HybridPredictorSession] Sparse prediction: %d steps → smooth → L*-redistribute to 256",
                            kSparseSteps));
    PLM_DEBUG_TRACE(
        std::string("k     idx    target Lab              LUT weights (K/KC/KM/KY)             achieved "
                    "Lab              lutLum   ΔE"));
    SparseSteps steps = predictSparseSteps(predictor, targetLab);

    const auto smoothed = HybridPredictionAlgorithms::smoothBlendSchedule(steps.schedule, 3);
    DenseSchedule schedule;
    schedule.weights = spreadOverAchievedLightness(smoothed, steps.achievedL);
    schedule.quad = HybridPredictionAlgorithms::blendQuadCurves(schedule.weights, profile);
    schedule.inputs.resize(256);
    for (std::size_t j = 0; j < 256; ++j) schedule.inputs[j] = static_cast<double>(j) / 255 * 100;

    // A longer target skips both the pull and the re-prediction, so its colours and average stay
    // those of the first pass. The plateau stretch runs regardless.
    const bool fullTarget = targetLab.size() == 256;
    if (fullTarget) pullOntoTargetLightness(schedule, targetLab, steps.achievedL.front(), steps.achievedL.back());
    // Has to follow the pull, which resamples every curve and would move the plateau off the last
    // step again.
    const bool rescaled = landDmaxOnLastStep(schedule, profile);
    if (fullTarget) {
        PLM_DEBUG_TRACE(std::string("[HybridPredictorSession] re-predicting from final schedule") +
                        (rescaled ? " (after DMax rescale)" : ""));
        steps.deltaESum = repredictSparseSteps(predictor, targetLab, schedule, steps.achievedLab);
    }

    SparsePredictionResult result;
    result.predictedLab = std::move(steps.achievedLab);
    result.blendWeights = std::move(schedule.weights);
    result.quadCurve = std::move(schedule.quad);
    result.avgDeltaE = steps.deltaESum / kSparseSteps;
    return result;
}

// Checks the request, then runs it on copies taken now, so a target or profile set later does not
// change a run under way. The fields are filled back on the main queue, and the delegate is told
// after all four are set.
void HybridPredictorSession::calculatePrediction() {
    // The run reads 256 entries of three values; anything less is refused like no target.
    bool usable = predictor_ && targetLab_.size() >= 256;
    // Testing `usable` first keeps a short target from being indexed and stops at the first bad
    // entry.
    for (std::size_t i = 0; usable && i < 256; ++i) usable = targetLab_[i].LAB.size() >= 3;
    if (!usable) {
        fail(kNoTargetMessage);
        return;
    }
    // Drawn at request time rather than at completion, so the latest request wins even if an older
    // run finishes after it.
    const auto ticket = resultGeneration_.next();
    std::weak_ptr<HybridPredictorSession> weak = weak_from_this();
    executors_.userInitiated([weak, ticket, predictor = predictor_, target = targetLab_, profile = loadedProfile_] {
        // A session released before the run starts costs no work; once the run has begun, the
        // strong reference keeps it alive until the result is delivered.
        auto self = weak.lock();
        if (!self) return;
        auto result = std::make_shared<SparsePredictionResult>(runSparsePrediction(*predictor, target, profile.get()));
        MainQueue::post([self, ticket, result] {
            // Only the newest run (or blend) may fill the result fields.
            if (!self->resultGeneration_.isCurrent(ticket)) return;
            self->predictedLab_ = std::move(result->predictedLab);
            self->blendWeights_ = std::move(result->blendWeights);
            self->avgDeltaE_ = result->avgDeltaE;
            self->quadCurve_ = std::move(result->quadCurve);
            if (self->delegate_) self->delegate_->sessionDidUpdatePrediction(*self);
        });
    });
}

// --- manual blend --------------------------------------------------------------------------

BlendWeights manualBlendWeights(const std::vector<std::vector<double>>& curves, std::size_t step) {
    // Curve values are percentages, but only their ratio counts: 80 and 40 give 2/3 and 1/3. A
    // missing curve or a step past its end counts as 0, and a step where all are 0 comes out as
    // pure K.
    std::array<double, 4> w{0, 0, 0, 0};
    for (std::size_t c = 0; c < 4 && c < curves.size(); ++c)
        if (step < curves[c].size()) w[c] = curves[c][step] / 100;
    return BlendWeights(w[0], w[1], w[2], w[3]).normalized();
}

// Predicts each ink alone at this input and averages the colours in XYZ by weight, since XYZ adds
// linearly with light while Lab does not. This avoids asking the cube about a mix of inks.
CIELab mixSingleInkPredictions(const HybridPredictor& predictor, double luminance, const BlendWeights& weights) {
    const auto w = weights.vector();
    static const std::array<BlendWeights, 4> units = {BlendWeights{1, 0, 0, 0}, BlendWeights{0, 1, 0, 0},
                                                      BlendWeights{0, 0, 1, 0}, BlendWeights{0, 0, 0, 1}};
    int inPlay = 0;
    for (double v : w)
        if (v > 0) ++inPlay;
    // One ink needs no averaging. Returning here also guarantees that `sum` is above zero in the
    // division below.
    if (inPlay < 2) return forwardLab(predictor, luminance, weights);
    double X = 0, Y = 0, Z = 0, sum = 0;
    for (std::size_t c = 0; c < 4; ++c) {
        if (!(w[c] > 0)) continue;
        const auto lab = forwardLab(predictor, luminance, units[c]);
        const auto xyz = labToXYZ(lab.L, lab.a, lab.b);
        X += w[c] * xyz.x;
        Y += w[c] * xyz.y;
        Z += w[c] * xyz.z;
        sum += w[c];
    }
    return xyzToLabD50(X / sum, Y / sum, Z / sum);
}

// Takes each step's mix straight from the curves and predicts it at the step's own linear input,
// with no smoothing, lightness pull or plateau stretch. The sparse colours are picked from the 256
// computed ones, not predicted again.
ManualBlendResult runManualBlend(const std::vector<std::vector<double>>& curves, const PLM_Profile* profile,
                                 bool mixSingleInks, const HybridPredictor& predictor) {
    ManualBlendResult result;
    result.weights.reserve(256);
    for (std::size_t i = 0; i < 256; ++i) result.weights.push_back(manualBlendWeights(curves, i));
    result.quadCurve = HybridPredictionAlgorithms::blendQuadCurves(result.weights, profile);
    result.colours.reserve(256);
    for (std::size_t i = 0; i < 256; ++i) {
        const double luminance = static_cast<double>(i) / 255 * 100;
        const auto& w = result.weights[i];
        result.colours.push_back(labList(mixSingleInks ? mixSingleInkPredictions(predictor, luminance, w)
                                                       : forwardLab(predictor, luminance, w)));
    }
    for (int s = 0; s < kSparseSteps; ++s) result.sparse.push_back(result.colours[sparseStepIndex(s)]);
    return result;
}

// Requests with fewer than two or more than four curves, a curve not 256 long, or no predictor are
// dropped without a message, leaving mode and pending curves as they were.
void HybridPredictorSession::applyManualBlend(const std::vector<std::vector<double>>& curves) {
    if (curves.size() < 2 || curves.size() > 4 || !predictor_) return;
    for (const auto& curve : curves)
        if (curve.size() != 256) return;
    // Set before the blend starts, because the result is accepted only while this mode is still
    // active.
    controlMode_ = PredictorControlMode::manualBlend;
    // Overwrites curves still waiting, so during a burst only the latest request is kept.
    pendingBlendCurves_ = curves;
    processPendingBlend();
}

// Runs at most one blend at a time. While one is computing, new curves wait in
// pendingBlendCurves_, and the completion handler calls back here to pick them up.
void HybridPredictorSession::processPendingBlend() {
    if (isBlendComputing_ || !pendingBlendCurves_ || !predictor_) return;
    auto curves = std::move(*pendingBlendCurves_);
    // A moved-from optional still holds a value, so without the reset the emptied curves would
    // look like another request.
    pendingBlendCurves_.reset();
    isBlendComputing_ = true;
    const auto n = loadedProfile_ ? loadedProfile_->inkComponents.size() : 0;
    // With two or three components and no mixed samples in the reference, the mix is averaged from
    // single-ink predictions; otherwise the cube predicts it directly.
    const bool mixSingleInks = loadedProfile_ && (n == 2 || n == 3) && !referenceHasMixedSamples();
    // Starting a blend supersedes any prediction still running.
    const auto ticket = resultGeneration_.next();
    std::weak_ptr<HybridPredictorSession> weak = weak_from_this();
    blendQueue_->async([weak, ticket, curves = std::move(curves), profile = loadedProfile_, predictor = predictor_,
                        mixSingleInks] {
        auto result =
            std::make_shared<ManualBlendResult>(runManualBlend(curves, profile.get(), mixSingleInks, *predictor));
        MainQueue::post([weak, ticket, result] {
            auto self = weak.lock();
            if (!self) return;
            // Cleared before the result is judged, so that a discarded blend does not block the
            // next one.
            self->isBlendComputing_ = false;
            if (self->controlMode_ == PredictorControlMode::manualBlend && self->resultGeneration_.isCurrent(ticket)) {
                self->blendWeights_ = std::move(result->weights);
                self->quadCurve_ = std::move(result->quadCurve);
                // The blend's own colours become the target, which is why the average ΔE is set to
                // 0 instead of being computed.
                self->targetLab_ = std::move(result->colours);
                self->predictedLab_ = std::move(result->sparse);
                self->avgDeltaE_ = 0;
                if (self->delegate_) self->delegate_->sessionDidUpdateTarget(*self);
                if (self->delegate_) self->delegate_->sessionDidUpdatePrediction(*self);
            }
            // Called even when the result was discarded, because newer curves may be waiting.
            self->processPendingBlend();
        });
    });
}

// --- version 3 -----------------------------------------------------------------------------

std::optional<HybridProfileV3> HybridPredictorSession::makeProfileV3() {
    // Checks the reference first, then the profile, then each component's curves, and reports just
    // the first failure. The cache store further down is a side job: the profile is built and
    // returned whether or not it is queued.
    if (!referenceFile_) {
        fail("Load measurements first — nothing to save");
        return std::nullopt;
    }
    const auto n = loadedProfile_ ? loadedProfile_->inkComponents.size() : 0;
    if (!loadedProfile_ || n < 2 || n > 4) {
        fail("Load a PLM profile with 2–4 ink components first");
        return std::nullopt;
    }
    static const char* const defaultNames[] = {"K", "KC", "KM", "KY"};
    std::vector<HybridProfileV3Curve> curves;
    for (std::size_t i = 0; i < n; ++i) {
        const auto& component = loadedProfile_->inkComponents[i];
        if (!component || !component->curveArray || component->curveArray->empty()) {
            fail("Component " + std::to_string(i) + " has no curve data — cannot save V3 profile");
            return std::nullopt;
        }
        // An unnamed component takes its name from its position, so an unnamed third one is saved
        // as KM.
        curves.push_back({component->name.empty() ? defaultNames[i] : component->name, *component->curveArray});
    }

    // Only a predictor built from this very reference may be cached under its key.
    if (auto compiled = compiledPredictorForCurrentReference())
        executors_.utility(
            [compiled = std::move(*compiled)] { CompiledProfileCache::store(compiled.first, compiled.second); });

    HybridProfileV3 profile;
    profile.version = 3;
    profile.profileName = loadedProfile_->profileName.value_or("HybridProfile");
    profile.inkList = loadedProfile_->inkList.value_or(std::vector<std::string>{});
    for (const auto& s : referenceFile_->samples)
        profile.samples.push_back({s.patchIndex, s.inputValue, s.weights.K, s.weights.KC, s.weights.KM, s.weights.KY,
                                   s.lab.L, s.lab.a, s.lab.b});
    profile.inkComponents = std::move(curves);
    // High gamut is saved as an absent mode; other modes are written as text.
    if (page2Mode_ != Page2Mode::highGamut) profile.page2Mode = page2ModeText(page2Mode_);
    return profile;
}

}  // namespace palomir
