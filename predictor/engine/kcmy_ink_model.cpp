/*
 * Works out which share of four inks prints a wanted a* and b* at every gray step, and blends the
 * inks' channel curves in those shares. Ramps from a profile, or the built-in ones, are
 * spline-resampled and regrouped into one row per step. A prediction copies target, rows and
 * curves, solves 21 knots against them, resamples the answers and publishes levels, colours and
 * blended curves under one lock. The solve runs without the lock, so its input travels by value.
 * The methods ending in Locked expect their caller to hold the mutex, which is not recursive.
 */
#include "predictor/engine/kcmy_ink_model.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

// The default ramps were measured in single precision; they are kept as those values.
const float kDefaultRamps[21][12] = {
    {98.6300f, 0.3100f, 0.8100f, 98.6400f, 0.3000f, 0.8400f, 98.6100f, 0.3000f, 0.8400f, 98.6100f, 0.3300f, 0.9000f},
    {90.5795f, 1.1066f, 3.3133f, 90.9472f, -2.5936f, -1.9823f, 91.1974f, 5.9720f, 1.2177f, 91.0472f, -0.4717f,
     10.0770f},
    {86.5543f, 1.5027f, 4.3519f, 87.1008f, -4.1041f, -3.3711f, 87.4911f, 8.8107f, 1.2679f, 87.2658f, -0.4825f,
     12.8239f},
    {82.5291f, 1.9370f, 5.3215f, 83.2543f, -5.5732f, -4.6432f, 83.7848f, 11.4775f, 1.3286f, 83.4844f, -0.3529f,
     15.1845f},
    {78.5039f, 2.4074f, 6.2283f, 79.4079f, -6.9845f, -5.7498f, 80.0785f, 13.9306f, 1.3329f, 79.7030f, -0.0563f,
     17.0559f},
    {74.1432f, 2.8686f, 7.0495f, 75.2410f, -8.3960f, -6.7168f, 76.0634f, 16.4067f, 1.3819f, 75.6065f, 0.3118f,
     18.7805f},
    {70.1180f, 3.1610f, 7.5621f, 71.3946f, -9.5352f, -7.3907f, 72.3571f, 18.3417f, 1.5266f, 71.8251f, 0.6032f,
     20.0260f},
    {66.0928f, 3.3146f, 7.8261f, 67.5482f, -10.5454f, -7.9581f, 68.6508f, 20.1641f, 1.6960f, 68.0437f, 0.7935f,
     20.7772f},
    {62.0675f, 3.3676f, 7.9272f, 63.7018f, -11.5496f, -8.5282f, 64.9445f, 21.9557f, 1.8135f, 64.2623f, 0.8998f,
     21.0926f},
    {58.0423f, 3.3574f, 7.9248f, 59.8553f, -12.4560f, -9.0320f, 61.2382f, 23.4100f, 1.8788f, 60.4809f, 0.9631f,
     21.1145f},
    {53.6816f, 3.3213f, 7.8218f, 55.6884f, -13.0062f, -9.3155f, 57.2231f, 24.3678f, 1.9217f, 56.3844f, 0.9985f,
     20.8985f},
    {49.6564f, 3.2794f, 7.6412f, 51.8420f, -13.2421f, -9.4729f, 53.5168f, 24.8747f, 1.8853f, 52.6030f, 1.0287f,
     20.4828f},
    {45.6312f, 3.2063f, 7.3429f, 47.9956f, -13.3900f, -9.6311f, 49.8105f, 25.1318f, 1.7847f, 48.8216f, 1.0796f,
     19.7257f},
    {41.6060f, 3.0961f, 6.9290f, 44.1492f, -13.4003f, -9.7654f, 46.1042f, 25.1822f, 1.7158f, 45.0402f, 1.0949f,
     18.7830f},
    {37.5807f, 2.9351f, 6.4381f, 40.3027f, -13.1622f, -9.7957f, 42.3979f, 24.8800f, 1.6787f, 41.2588f, 1.0152f,
     17.7245f},
    {33.2201f, 2.6880f, 5.7818f, 36.1358f, -12.4122f, -9.5750f, 38.3827f, 23.8506f, 1.7154f, 37.1623f, 0.9004f,
     16.0366f},
    {29.1948f, 2.3944f, 4.9561f, 32.2894f, -11.2579f, -9.2739f, 34.6764f, 22.4165f, 1.6420f, 33.3809f, 0.7980f,
     14.2933f},
    {25.1696f, 2.0157f, 3.9835f, 28.4430f, -9.5217f, -8.6985f, 30.9701f, 20.7587f, 1.7341f, 29.5995f, 0.6216f,
     12.1679f},
    {21.1444f, 1.5882f, 2.9825f, 24.5966f, -6.6748f, -7.5934f, 27.2639f, 17.3927f, 1.9850f, 25.8182f, 0.2129f, 9.6809f},
    {17.1192f, 1.0837f, 1.8189f, 20.7501f, -2.9385f, -6.1781f, 23.5576f, 13.0634f, 2.3363f, 22.0368f, -0.2523f,
     6.8417f},
    {13.0939f, 0.4720f, 0.4564f, 16.9037f, 5.1707f, -1.2197f, 19.5424f, 2.3230f, 3.1229f, 18.2554f, -1.2688f, 0.5089f},
};

// Each table row holds L*, a*, b* for K, C, M and Y side by side, so ink 2 (M) reads columns 6 to
// 8. Widening to double keeps the single-precision value instead of the nearest double to the
// decimal.
std::vector<simdCIELab> defaultRamp(int ink) {
    std::vector<simdCIELab> ramp;
    ramp.reserve(21);
    for (const auto& row : kDefaultRamps)
        ramp.emplace_back(std::vector<double>{static_cast<double>(row[3 * ink]), static_cast<double>(row[3 * ink + 1]),
                                              static_cast<double>(row[3 * ink + 2])});
    return ramp;
}

const std::vector<simdCIELab>& defaultRampFor(std::size_t ink) {
    switch (ink) {
    case 0: return KCMY_InkModel::K_Lab();
    case 1: return KCMY_InkModel::C_Lab();
    case 2: return KCMY_InkModel::M_Lab();
    default: return KCMY_InkModel::Y_Lab();
    }
}

// Bounds the search for targets no mix can reach. The count starts at 1 for the adjustment made
// before the loop, so the loop runs at most 149,999 passes.
constexpr int kAdjustmentCap = 150000;
// Largest a* and b* miss, in Lab units, that ends the search early. L* is not tested.
constexpr double kTolerance = 0.05;

// Clamps value into lo..hi: 99 held in -10..20 gives 20. If lo exceeds hi, lo wins.
double held(double value, double lo, double hi) { return std::max(lo, std::min(hi, value)); }

// K is left out because the search derives it as whatever the three toners leave of 1.
struct Toners {
    double C, M, Y;
};

// One small multiplicative step, a* first and then b*, so C can be scaled twice in one call. With
// C = M = Y = 0.2, both targets above the mix and targetB above kB, C becomes 0.2 × 0.99875 ×
// 0.99875 ≈ 0.1995, M 0.20025 and Y 0.205. A target equal to the mix takes the else branch.
Toners adjusted(Toners t, double mixA, double mixB, double targetA, double targetB, double kB) {
    if (targetA > mixA) {
        t.C *= 0.99875;
        // Multiplying 0 would leave the toner at 0 for good, so a level at or below 0 restarts
        // from a small seed before it grows.
        t.M = (t.M <= 0 ? 0.1 : t.M) * 1.00125;
    } else {
        t.C = (t.C <= 0 ? 0.05 : t.C) * 1.0025;
        t.M *= 0.99875;
    }
    if (targetB > mixB) {
        t.C *= 0.99875;
        // When the target b* is above the mix but not above the K ink's own b*, Y stays as it is
        // and the step relies on cutting C alone.
        if (targetB > kB) t.Y = (t.Y <= 0 ? 0.1 : t.Y) * 1.025;
    } else {
        // If the a* branch also raised C, the two factors compound to 1.0025 × 1.025 ≈ 1.0276. The
        // seed there has already lifted C above 0, so it is not seeded again here.
        t.C = (t.C <= 0 ? 0.05 : t.C) * 1.025;
        t.M = (t.M <= 0 ? 0.05 : t.M) * 1.0125;
        t.Y *= 0.99875;
    }
    return t;
}

// The row's four ink colours, read once for the search's inner loop.
struct RowColours {
    // Zero-filled, so an absent coordinate adds nothing to a mix.
    std::array<std::array<double, 3>, 4> ink{};
    std::size_t count = 0;
    explicit RowColours(const KCMYsimdLab& row) {
        // The cap at 4 keeps the copy inside the fixed array when a row carries more colours.
        count = std::min<std::size_t>(4, row.all.size());
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t c = 0; c < 3 && c < row.all[i].LAB.size(); ++c) ink[i][c] = row.all[i].LAB[c];
    }
    // Adds level × colour per coordinate without dividing by the sum of the levels, so levels that
    // do not add up to 1 scale the result. Levels 0.5 and 0.5 of a* 2 and 10 give a* 6.
    std::array<double, 3> mix(const std::array<double, 4>& levels) const {
        std::array<double, 3> lab{0, 0, 0};
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t c = 0; c < 3; ++c) lab[c] += levels[i] * ink[i][c];
        return lab;
    }
};

bool hasThree(const simdCIELab& lab) { return lab.LAB.size() >= 3; }

}  // namespace

// The ramp is built on the first call, and the language makes that initialisation thread-safe. The
// returned reference stays valid until the program's static objects are destroyed.
const std::vector<simdCIELab>& KCMY_InkModel::K_Lab() {
    static const auto ramp = defaultRamp(0);
    return ramp;
}
const std::vector<simdCIELab>& KCMY_InkModel::C_Lab() {
    static const auto ramp = defaultRamp(1);
    return ramp;
}
const std::vector<simdCIELab>& KCMY_InkModel::M_Lab() {
    static const auto ramp = defaultRamp(2);
    return ramp;
}
const std::vector<simdCIELab>& KCMY_InkModel::Y_Lab() {
    static const auto ramp = defaultRamp(3);
    return ramp;
}

// The constructor is private, which std::make_shared could not call, hence the plain new. Shared
// ownership is required because predict() calls shared_from_this().
std::shared_ptr<KCMY_InkModel> KCMY_InkModel::create() { return std::shared_ptr<KCMY_InkModel>(new KCMY_InkModel()); }

KCMY_InkModel::KCMY_InkModel() : predictionQueue_(SerialQueue::make(predictionQueueLabel)) {}

// Held weakly, so the model does not keep its listener alive; a listener that has gone is skipped
// when a prediction ends.
void KCMY_InkModel::setDelegate(std::weak_ptr<v3BlendingDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}
// Returns a copy made under the lock, so a prediction that publishes later cannot change what the
// caller holds. The getters below work the same way.
std::vector<simdCIELab> KCMY_InkModel::predictedLab() const {
    std::lock_guard lock(mutex_);
    return predictedLab_;
}
std::vector<KCMY> KCMY_InkModel::predictedLevels() const {
    std::lock_guard lock(mutex_);
    return predictedLevels_;
}
std::vector<simdCIELab> KCMY_InkModel::targetLab() const {
    std::lock_guard lock(mutex_);
    return targetLab_;
}
// Starts no prediction; the new target counts from the next snapshot on. Setting an empty target
// makes the next prediction use the neutral one.
void KCMY_InkModel::setTargetLab(std::vector<simdCIELab> target) {
    std::lock_guard lock(mutex_);
    targetLab_ = std::move(target);
}
std::vector<std::vector<double>> KCMY_InkModel::blendedQuad() const {
    std::lock_guard lock(mutex_);
    return blendedQuad_;
}
std::vector<KCMYsimdLab> KCMY_InkModel::componentsLab() const {
    std::lock_guard lock(mutex_);
    return componentsLab_;
}
std::vector<std::vector<simdCIELab>> KCMY_InkModel::separatedComponentsLabArray() const {
    std::lock_guard lock(mutex_);
    return separatedComponentsLabArray_;
}
std::vector<std::vector<std::vector<double>>> KCMY_InkModel::componentCurves() const {
    std::lock_guard lock(mutex_);
    return curves_;
}

// Compares whole lower-cased names and returns the first component that matches, skipping null
// entries. With names warm, CARBON, Selenium, cool, role "C" gives 3. Index 0 can mean either a
// match in the first slot or no match, so callers cannot tell these apart.
std::size_t componentIndex(const std::string& role, const PLM_Profile& profile) {
    static const std::vector<std::pair<std::string, std::vector<std::string>>> words = {
        {"K", {"black", "b", "k", "carbon"}},
        {"C", {"cyan", "cool", "c", "blue"}},
        {"M", {"magenta", "m", "selenium", "red"}},
        {"Y", {"yellow", "y", "warm"}},
    };
    const auto entry = std::find_if(words.begin(), words.end(), [&](const auto& w) { return w.first == role; });
    if (entry == words.end()) return 0;
    for (std::size_t i = 0; i < profile.inkComponents.size(); ++i) {
        if (!profile.inkComponents[i]) continue;
        const std::string name = asciiLowerCased(profile.inkComponents[i]->name);
        if (std::find(entry->second.begin(), entry->second.end(), name) != entry->second.end()) return i;
    }
    return 0;
}

// Builds everything in local variables and takes the lock just to store it. A refusal therefore
// leaves earlier components in place, and readers do not wait for the resampling.
std::optional<std::vector<KCMYsimdLab>> KCMY_InkModel::componentsLab(const PLM_Profile& profile) {
    const auto& components = profile.inkComponents;
    if (components.size() != 4 || !components[0] || !components[0]->labArray) return std::nullopt;
    // The step count comes from the component in slot 0, whichever role it plays. With 21 steps
    // there, a ramp of 25 is cut to its first 21 and a ramp of 20 refuses the profile.
    const std::size_t n = components[0]->labArray->size();
    std::vector<std::vector<simdCIELab>> ramps(4);
    std::vector<std::vector<std::vector<double>>> curves(4);
    static const char* const roles[] = {"K", "C", "M", "Y"};
    for (std::size_t r = 0; r < 4; ++r) {
        const auto& component = components[componentIndex(roles[r], profile)];
        if (!component || !component->curveArray || component->curveArray->empty() || !component->labArray ||
            component->labArray->size() < n)
            return std::nullopt;
        curves[r] = *component->curveArray;
        for (std::size_t s = 0; s < n; ++s) ramps[r].emplace_back((*component->labArray)[s]);
    }
    std::vector<std::vector<simdCIELab>> separated;
    for (const auto& ramp : ramps) separated.push_back(splineResampleLabRamp(ramp));
    auto rows = makeComponentRows(separated);

    // All four members change under one lock, so a snapshot cannot pair the rows of one profile
    // with the curves of another.
    std::lock_guard lock(mutex_);
    ramps_ = std::move(ramps);
    curves_ = std::move(curves);
    separatedComponentsLabArray_ = std::move(separated);
    componentsLab_ = rows;
    return rows;
}

// Fills the gaps in place, so a default ramp stays in ramps_ until a profile is loaded over it.
std::vector<std::vector<simdCIELab>> KCMY_InkModel::componentRampsLocked() {
    for (std::size_t i = 0; i < 4; ++i)
        if (ramps_[i].empty()) ramps_[i] = defaultRampFor(i);
    return ramps_;
}

std::vector<std::vector<simdCIELab>> KCMY_InkModel::componentRamps() {
    std::lock_guard lock(mutex_);
    return componentRampsLocked();
}

// Fills just what is still empty, so components loaded from a profile are kept. The separated
// ramps must come first because the rows are made from them.
void KCMY_InkModel::prepareLocked() {
    if (separatedComponentsLabArray_.empty())
        for (const auto& ramp : componentRampsLocked())
            separatedComponentsLabArray_.push_back(splineResampleLabRamp(ramp));
    if (componentsLab_.empty()) componentsLab_ = makeComponentRows(separatedComponentsLabArray_);
}

void KCMY_InkModel::prepareComponentsLab() {
    std::lock_guard lock(mutex_);
    prepareLocked();
}

// Preparing and copying under the same lock guarantees usable rows and three parts that belong to
// the same moment.
KCMY_InkModel::Snapshot KCMY_InkModel::snapshot() {
    std::lock_guard lock(mutex_);
    prepareLocked();
    return {targetLab_, componentsLab_, curves_};
}

// The captures are evaluated on the calling thread, so the target is fixed before this returns,
// and a first call also pays for preparing the default rows there. The captured shared pointer
// keeps the model alive until the queued job has run.
void KCMY_InkModel::predict() {
    predictionQueue_->async(
        [self = shared_from_this(), snap = snapshot()]() mutable { self->solveAndPublish(std::move(snap)); });
}

void KCMY_InkModel::runPrediction() { solveAndPublish(snapshot()); }

void KCMY_InkModel::solveAndPublish(Snapshot snap) {
    const bool neutral = snap.target.empty();
    // With no target set, aim for a* = b* = 0, pulled at each row to the nearest value its inks
    // span, then smoothed by the spline.
    if (neutral) snap.target = splineResampleLabRamp(makeClampedTargetLab(snap.rows, 0, 0));
    auto solved = solveInkLevels(snap.target, snap.rows);
    std::weak_ptr<v3BlendingDelegate> delegate;
    {
        std::lock_guard lock(mutex_);
        if (solved) {
            auto& [levels, colours] = *solved;
            // Paper white and the deepest gray print exactly as the K ink.
            colours.front() = snap.rows.front().K;
            colours.back() = snap.rows.back().K;
            // Must run before levels is moved from below. The qualified name is needed because the
            // member function of the same name hides the free one.
            blendedQuad_ = palomir::makeBlendedQuad(levels, snap.curves);
            predictedLevels_ = std::move(levels);
            predictedLab_ = std::move(colours);
            // Checked again under the lock: a target set while the solve was running must not be
            // replaced by the neutral one.
            if (neutral && targetLab_.empty()) targetLab_ = snap.target;
        }
        // Copied here but called after the lock is released, so the listener can use the model's
        // getters in its callback without deadlocking.
        delegate = delegate_;
    }
    // Called even without a result, so the window's progress indicator stops.
    if (auto d = delegate.lock()) d->predictionDidUpdate();
}

// Uses the curves loaded now, not those of the last prediction, so it can differ from
// blendedQuad() once another profile has been loaded.
std::vector<std::vector<double>> KCMY_InkModel::makeBlendedQuad() const {
    std::lock_guard lock(mutex_);
    return palomir::makeBlendedQuad(predictedLevels_, curves_);
}

std::vector<std::vector<double>> makeBlendedQuad(const std::vector<KCMY>& levels,
                                                 const std::vector<std::vector<std::vector<double>>>& curves) {
    if (curves.empty()) return {};
    // The first ink sets the channel count; extra channels of the others are ignored. A model
    // without loaded curves has four empty sets, so the count is 0 and the result is empty.
    const std::size_t channels = curves[0].size();
    const std::size_t steps = levels.size();
    for (const auto& set : curves) {
        if (set.size() < channels) return {};
        for (std::size_t k = 0; k < channels; ++k)
            if (set[k].size() < steps) return {};
    }
    std::vector<std::vector<double>> out(channels, std::vector<double>(steps, 0.0));
    for (std::size_t i = 0; i < steps; ++i) {
        const auto& all = levels[i].all;
        for (std::size_t j = 0; j < all.size() && j < 4 && j < curves.size(); ++j)
            for (std::size_t k = 0; k < channels; ++k) out[k][i] += all[j] * curves[j][k][i];
    }
    return out;
}

// A row whose a* spans -10..20 and b* -8..25 turns the request 99, -99 into 20, -8. The limits
// hold per axis, so a corner of that box may still be out of reach for a real mix.
std::vector<simdCIELab> makeClampedTargetLab(const std::vector<KCMYsimdLab>& rows, double targetA, double targetB) {
    std::vector<simdCIELab> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.emplace_back(
            std::vector<double>{row.K.LAB[0], held(targetA, row.minA, row.maxA), held(targetB, row.minB, row.maxB)});
    return out;
}

// The measured L* is dropped in favour of the K ink's. Measurements beyond the last row are
// ignored.
std::vector<simdCIELab> makeTargetLab(const std::vector<simdCIELab>& measurements,
                                      const std::vector<KCMYsimdLab>& rows) {
    if (measurements.size() < rows.size()) return {};
    std::vector<simdCIELab> out;
    out.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!hasThree(measurements[i])) return {};
        const auto& row = rows[i];
        out.emplace_back(std::vector<double>{row.K.LAB[0], held(measurements[i].LAB[1], row.minA, row.maxA),
                                             held(measurements[i].LAB[2], row.minB, row.maxB)});
    }
    return out;
}

// Sums in the same order as RowColours::mix, ink by ink, so both give identical doubles for the
// same four levels.
simdCIELab mixLab(const std::vector<double>& levels, const KCMYsimdLab& row) {
    std::vector<double> lab{0, 0, 0};
    for (std::size_t i = 0; i < levels.size() && i < row.all.size(); ++i)
        for (std::size_t c = 0; c < 3 && c < row.all[i].LAB.size(); ++c) lab[c] += levels[i] * row.all[i].LAB[c];
    return simdCIELab(std::move(lab));
}

// K passes through untouched, so the four levels need not add up to 1 afterwards. Both colours
// must have three coordinates, since they are read unchecked.
KCMY adjustInkMix(const KCMY& levels, const simdCIELab& mix, const simdCIELab& target, double kB) {
    const auto t = adjusted({levels.C, levels.M, levels.Y}, mix.LAB[1], mix.LAB[2], target.LAB[1], target.LAB[2], kB);
    return KCMY(levels.K, t.C, t.M, t.Y);
}

// Repeats limit, mix, compare, adjust until both axes are close or the cap is hit. The levels and
// colour returned belong to the same mix; at the cap that is the last one tried, not the closest
// one seen. The target needs three coordinates.
std::pair<KCMY, simdCIELab> solveInkMixStep(const KCMYsimdLab& row, const simdCIELab& target, const KCMY& start) {
    const RowColours colours(row);
    const double kB = row.K.LAB.size() >= 3 ? row.K.LAB[2] : 0;
    const double ta = target.LAB[1], tb = target.LAB[2];
    // The start's K takes no part: only its toners are adjusted.
    const auto first = colours.mix({start.all.size() > 0 ? start.all[0] : 0, start.C, start.M, start.Y});
    // This first nudge is steered by the start mixed exactly as given, its K included. From the
    // loop on, K is recomputed from the toners.
    Toners toners = adjusted({start.C, start.M, start.Y}, first[1], first[2], ta, tb, kB);
    int adjustments = 1;
    for (;;) {
        double s = toners.C + toners.M + toners.Y;
        // Toners above a total of 1 lose the excess in equal parts: 0.6, 0.5, 0.2 add up to 1.3,
        // so each drops by 0.1 to 0.5, 0.4, 0.1. A toner that would go below 0 stops there, which
        // is why the sum is taken again.
        if (s > 1) {
            const double d = (1 - s) / 3;
            toners.C = std::max(0.0, toners.C + d);
            toners.M = std::max(0.0, toners.M + d);
            toners.Y = std::max(0.0, toners.Y + d);
            s = toners.C + toners.M + toners.Y;
        }
        const std::array<double, 4> levels{1 - s, toners.C, toners.M, toners.Y};
        const auto mix = colours.mix(levels);
        const bool close = std::abs(ta - mix[1]) < kTolerance && std::abs(tb - mix[2]) < kTolerance;
        // Computed before the exit test but kept apart from toners, so the returned levels are
        // those that produced mix.
        const auto next = adjusted(toners, mix[1], mix[2], ta, tb, kB);
        ++adjustments;
        if (adjustments >= kAdjustmentCap || close)
            return {KCMY(levels[0], levels[1], levels[2], levels[3]),
                    simdCIELab(std::vector<double>{mix[0], mix[1], mix[2]})};
        toners = next;
    }
}

// Runs one spline per ink over evenly spaced knots. Fewer than two knots give an empty result.
std::vector<KCMY> splineResampleLevels(const std::vector<KCMY>& levels) {
    if (levels.size() < 2) return {};
    const auto positions = normalizedToUnitRange(linspace(static_cast<int>(levels.size()), 0, 100));
    std::array<std::vector<double>, 4> resampled;
    for (std::size_t ink = 0; ink < 4; ++ink) {
        std::vector<double> ys;
        ys.reserve(levels.size());
        // An ink missing from an entry counts as 0, which keeps ys as long as positions.
        for (const auto& l : levels) ys.push_back(l.all.size() > ink ? l.all[ink] : 0);
        QorInterpolateD interpolator;
        interpolator.interpolationStepValue = 1.0 / 256;
        interpolator.interpolate(positions, ys, "Spline");
        resampled[ink] = std::move(interpolator.outputArray);
    }
    std::vector<KCMY> out;
    const std::size_t n = resampled[0].size();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        out.emplace_back(resampled[0][i], resampled[1][i], resampled[2][i], resampled[3][i]);
    return out;
}

// Solves from the first row to the last, one knot after another, then resamples levels and colours
// separately. Entries past the first 256 are not looked at.
std::optional<std::pair<std::vector<KCMY>, std::vector<simdCIELab>>> solveInkLevels(
    const std::vector<simdCIELab>& targetLab, const std::vector<KCMYsimdLab>& rows) {
    if (targetLab.size() < 256 || rows.size() < 256) return std::nullopt;
    // The search reads a* and b* of the target and K's colour without checks, so short entries are
    // refused up front.
    for (std::size_t i = 0; i < 256; ++i)
        if (!hasThree(targetLab[i]) || !hasThree(rows[i].K)) return std::nullopt;
    // The first knot is not searched: it is K alone, with its colour taken from row 1.
    // solveAndPublish later overwrites the first resampled colour with row 0's K.
    std::vector<KCMY> knotLevels{KCMY(1, 0, 0, 0)};
    std::vector<simdCIELab> knotColours{rows[1].K};
    KCMY start(0.5, 0.15, 0.15, 0.1);
    for (int knot = 1; knot <= 20; ++knot) {
        // 255 / 20 = 12.75 spreads the knots over the rows. Truncation gives 12 for knot 1, 25 for
        // knot 2 and exactly 255 for knot 20.
        const auto index = static_cast<std::size_t>(knot * 12.75);
        auto [levels, colour] = solveInkMixStep(rows[index], targetLab[index], start);
        knotLevels.push_back(levels);
        knotColours.push_back(colour);
        // Each knot starts from its neighbour's answer, so the knots depend on this order and
        // cannot be solved independently with the same results.
        start = levels;
    }
    return std::make_pair(splineResampleLevels(knotLevels), splineResampleLabRamp(knotColours));
}

}  // namespace palomir
