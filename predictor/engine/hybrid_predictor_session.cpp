/*
 * Takes an ink profile and its chart measurements to a ready predictor, then shapes the 256-step
 * Lab target that a prediction aims at. Chart readings or a profile's embedded Lab arrays become
 * reference samples, which are interpolated, smoothed and resampled into referenceFile_; a
 * background job builds the predictor from a copy of them. The result comes back on the main queue
 * with a ticket from buildGeneration_, and installPredictor drops it if a later build has started.
 * The target methods need an installed predictor to learn the lightness span of pure K, while page
 * 2 measurements need page 1 to be loaded first.
 */
#include "predictor/engine/hybrid_predictor_session.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <map>

#include "core/colour/colour_conversions.h"
#include "core/curves/qor_bezier_curve_d.h"
#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"
#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/unicode_text.h"
#include "predictor/engine/compiled_profile_cache_traits.h"
#include "predictor/engine/hybrid_profile_v3_reference.h"

namespace palomir {

namespace {

// Used by both build paths, so a predictor stored in the cache and one rebuilt from measurements
// have the same resolution.
constexpr int kBuildResolution = 11;
constexpr BlendWeights kPureK{1, 0, 0, 0};

// Both word lists are compared with a lower-cased name, so the words must be lower case
// themselves. Words in contains match anywhere in the name, those in equals only the whole name:
// "b" does not match "blue".
struct RoleWords {
    const char* role;
    KCMYInkType type;
    std::vector<std::string> contains;
    std::vector<std::string> equals;
};

// The order of the rows becomes the order of inkComponents in a four-component profile, and so the
// weight slot each component gets: K, C, M, Y.
const std::array<RoleWords, 4>& roleTable() {
    static const std::array<RoleWords, 4> table = {{
        {"K", KCMYInkType::gray, {"carbon"}, {"black", "b", "k"}},
        {"KC", KCMYInkType::cyan, {"cyan", "cool", "blue"}, {"c"}},
        {"KM", KCMYInkType::magenta, {"magenta", "selenium", "red"}, {"m"}},
        {"KY", KCMYInkType::yellow, {"yellow", "warm"}, {"y"}},
    }};
    return table;
}

// The first component name (ascending byte order, as the document holds them) that plays
// the role; a component may play several roles.
std::optional<std::string> componentName(const RoleWords& role,
                                         const std::map<std::string, PLMInkComponent>& components) {
    // Names form the outer loop, so the earliest name that matches by either list wins, however it
    // matches. With "Cool Blue" and "cyan" present, KC takes "Cool Blue", because upper case sorts
    // first in byte order.
    for (const auto& [name, component] : components) {
        const auto lower = asciiLowerCased(name);
        for (const auto& word : role.contains)
            if (lower.find(word) != std::string::npos) return name;
        for (const auto& word : role.equals)
            if (lower == word) return name;
    }
    return std::nullopt;
}

std::vector<simdCIELab> toSimd(const std::vector<CIELab>& values) {
    std::vector<simdCIELab> out;
    out.reserve(values.size());
    for (const auto& v : values) out.emplace_back(v);
    return out;
}

// Indices are copied as they are; samples of page 1 and page 2 are not renumbered when they are
// joined later.
HybridReferenceSample legacySample(const HybridReferenceSampleV2& s) {
    return {s.patchIndex, s.inputValue, s.kWeights, s.lab};
}

HybridReferenceFile newReferenceFile(std::optional<std::string> printerName,
                                     std::vector<HybridReferenceSample> samples) {
    HybridReferenceFile file;
    file.version = "1.0";
    file.createdDate = std::chrono::system_clock::now();
    file.printerName = std::move(printerName);
    file.samples = std::move(samples);
    return file;
}

// A missing profile counts as 0 components, so callers that accept small counts must also test the
// pointer.
std::size_t componentCountOf(const std::shared_ptr<const PLM_Profile>& profile) {
    return profile ? profile->inkComponents.size() : 0;
}

}  // namespace

// --- construction --------------------------------------------------------------------------

std::shared_ptr<HybridPredictorSession> HybridPredictorSession::create(SessionExecutors executors) {
    // Each executor is filled in separately, so a caller may replace one and keep the shared pool
    // for the other.
    if (!executors.userInitiated)
        executors.userInitiated = [](std::function<void()> job) { GlobalQueue::userInitiated(std::move(job)); };
    if (!executors.utility) executors.utility = [](std::function<void()> job) { GlobalQueue::utility(std::move(job)); };
    // The constructor is private, which rules out make_shared. The session must be owned by a
    // shared_ptr because the builds call weak_from_this.
    return std::shared_ptr<HybridPredictorSession>(new HybridPredictorSession(std::move(executors)));
}

HybridPredictorSession::HybridPredictorSession(SessionExecutors executors)
    : manualCurve_(linspace(256, 0, 100)),
      blendQueue_(SerialQueue::make(blendQueueLabel)),
      executors_(std::move(executors)) {}

HybridPredictorSession::~HybridPredictorSession() = default;

// Only reports: it neither throws nor undoes anything, so each caller returns by itself
// afterwards. Without a delegate the message is dropped and the operation still stops.
void HybridPredictorSession::fail(const std::string& message) {
    if (delegate_) delegate_->sessionDidFailWithMessage(*this, message);
}

// A sample is mixed when two or more weights exceed 1e-9, a threshold that ignores rounding
// residue. {0.5, 0.5, 0, 0} is mixed, {1, 0, 0, 0} is not. installPredictor uses this to decide
// whether to reset the target.
bool HybridPredictorSession::referenceHasMixedSamples() const {
    if (!referenceFile_) return false;
    for (const auto& s : referenceFile_->samples) {
        int inked = 0;
        for (double w : s.weights.vector())
            if (w > 1e-9) ++inked;
        if (inked >= 2) return true;
    }
    return false;
}

// --- profiles ------------------------------------------------------------------------------

void HybridPredictorSession::loadProfile(const PLMInkProfileStruct& document) {
    const auto n = document.PLMInkComponents.size();
    if (n < 2 || n > 4) {
        fail("Profile must have 2–4 components (KCMY toner sets, or DualQuad Cool/Warm/Neutral)");
        return;
    }
    if (n == 4) {
        // Built aside and committed together with its encoder, so a failure leaves the
        // previous profile and encoder as a pair.
        auto profile = std::make_shared<PLM_Profile>();
        profile->profileName = document.profileName;
        InkTypeDictionary roles;
        // Components are added in table order, not document order. buildPredictorFromEmbeddedLab
        // relies on this when it gives the component at position p the weight slot p.
        for (const auto& role : roleTable()) {
            auto name = componentName(role, document.PLMInkComponents);
            if (!name) {
                fail(std::string("Missing ") + role.role + " component (no matching keywords found)");
                return;
            }
            profile->inkComponents.push_back(
                std::make_shared<PLM_InkComponent>(*name, document.PLMInkComponents.at(*name)));
            roles[*name] = role.type;
        }
        profile->inkList = profile->inkComponents.front()->inkList;
        profile->presets = document.blendPresets;
        // The document's own ink types take precedence; the types derived from the matched names
        // are only a fallback.
        profile->inkTypeDict = document.inkTypeDict ? *document.inkTypeDict : roles;
        auto encoder = HybridPredictorEncoderV2::make(*profile, document.profileName.value_or("HybridTest"));
        if (!encoder) {
            fail("Failed to create V2 encoder from profile");
            return;
        }
        loadedProfile_ = std::move(profile);
        testChartEncoder_ = std::move(encoder);
    } else {
        // Two or three components keep the arrangement PLM_Profile makes from the document, with
        // no name matching. The encoder is made before the move, which leaves the local pointer
        // null, and an empty encoder does not stop the load here.
        auto profile = std::make_shared<PLM_Profile>(document);
        testChartEncoder_ = HybridPredictorEncoderV2::make(*profile, document.profileName.value_or("DualQuad"));
        loadedProfile_ = std::move(profile);
    }
    // Must follow the assignment of loadedProfile_, which it reads, and precede the delegate call,
    // so the window sees lists that belong to the new profile. No predictor is built here; that
    // waits for measurements or for buildPredictorFromEmbeddedLab.
    updateEmbeddedComponentLab();
    if (delegate_) delegate_->sessionDidLoadProfile(*this);
}

void HybridPredictorSession::updateEmbeddedComponentLab() {
    if (!loadedProfile_) return;
    std::vector<std::vector<simdCIELab>> lists;
    // A component without Lab data gets an empty list rather than being skipped, so list indices
    // stay aligned with inkComponents.
    for (const auto& component : loadedProfile_->inkComponents)
        lists.push_back(component && component->labArray ? toSimd(*component->labArray) : std::vector<simdCIELab>{});
    embeddedComponentLab_ = std::move(lists);
}

namespace {

// Build progress reaches the main queue while the session exists and the build is current.
ProgressHandler progressRelay(std::weak_ptr<HybridPredictorSession> weak,
                              std::function<bool(HybridPredictorSession&)> isCurrent) {
    // The check on the building side only saves a pointless post. The deciding checks run on the
    // main queue, where the session may have gone or a newer build started since. The currency
    // test is passed in as a function because the generation is private to the session.
    return [weak, isCurrent](double fraction) {
        if (weak.expired()) return;
        MainQueue::post([weak, isCurrent, fraction] {
            auto self = weak.lock();
            if (!self || !isCurrent(*self)) return;
            if (auto* d = self->delegate()) d->sessionDidUpdateBuildProgress(*self, fraction);
        });
    };
}

}  // namespace

void HybridPredictorSession::loadProfileV3(const HybridProfileV3& profile,
                                           const std::optional<std::filesystem::path>& url) {
    loadedProfile_ = profile.makeProfile();
    referenceFile_ = makeReferenceFile(profile);
    embeddedComponentLab_.clear();
    measuredComponentLab_.clear();
    // A profile that names no page 2 mode is treated as high gamut, which differs from a new
    // session's default of lowGamutV3. The palomir:: prefix is needed because the member
    // page2Mode() hides the free function.
    page2Mode_ = palomir::page2Mode(profile).value_or(Page2Mode::highGamut);

    // Taken on the calling thread before the job is submitted, so tickets follow the order of the
    // calls and not the order in which the pool runs the jobs.
    const auto ticket = buildGeneration_.next();
    std::weak_ptr<HybridPredictorSession> weak = weak_from_this();
    // The job owns a copy of the reference, since referenceFile_ may be replaced on the main
    // thread meanwhile. The weak pointer keeps a waiting job from prolonging the session's life;
    // once running, the job holds the session until its result is handed over.
    executors_.userInitiated([weak, ticket, reference = *referenceFile_, url] {
        auto self = weak.lock();
        if (!self) return;
        // A cached predictor skips the build and therefore sends no progress; only a freshly built
        // one is stored.
        std::shared_ptr<const HybridPredictor> predictor = CompiledProfileCache::loadSidecar(reference, url);
        if (!predictor) {
            auto built = std::make_shared<HybridPredictor>();
            built->build(reference, kBuildResolution, progressRelay(weak, [ticket](HybridPredictorSession& s) {
                             return s.buildGeneration_.isCurrent(ticket);
                         }));
            predictor = built;
            // Built from its own copy of the reference, so the entry is right even when a
            // newer build overtakes this one.
            CompiledProfileCache::store(predictor, reference);
        }
        MainQueue::post([self, predictor, ticket] { self->installPredictor(predictor, ticket, true); });
    });
}

// Neither reads nor fills the compiled cache. It draws from the same generation as loadProfileV3,
// so calling it during such a load makes that load's install drop out, together with its
// sessionDidLoadV3Profile call.
void HybridPredictorSession::rebuildPredictor(const HybridReferenceFile& reference) {
    const auto ticket = buildGeneration_.next();
    std::weak_ptr<HybridPredictorSession> weak = weak_from_this();
    executors_.userInitiated([weak, ticket, reference] {
        auto self = weak.lock();
        if (!self) return;
        auto built = std::make_shared<HybridPredictor>();
        built->build(reference, kBuildResolution, progressRelay(weak, [ticket](HybridPredictorSession& s) {
                         return s.buildGeneration_.isCurrent(ticket);
                     }));
        std::shared_ptr<const HybridPredictor> predictor = std::move(built);
        MainQueue::post([self, predictor, ticket] { self->installPredictor(predictor, ticket, false); });
    });
}

void HybridPredictorSession::installPredictor(std::shared_ptr<const HybridPredictor> predictor, std::uint64_t ticket,
                                              bool fromV3Load) {
    // A build overtaken by a newer one would pair a model with the wrong reference.
    if (!buildGeneration_.isCurrent(ticket)) return;
    predictor_ = std::move(predictor);
    // The cached lightness range was read from the previous predictor, so it must be cleared
    // whenever predictor_ changes; otherwise targets would be clamped to the old model's range.
    kOnlyRange_.reset();
    if (delegate_) delegate_->sessionDidBuildPredictor(*this);
    if (!fromV3Load) return;
    const auto n = componentCountOf(loadedProfile_);
    // The existing target survives only for a profile of two or three components whose reference
    // holds single-ink samples alone. Four components, no profile or any mixed sample give a fresh
    // K ramp, set before the window hears that the load is complete.
    if (!loadedProfile_ || (n != 2 && n != 3) || referenceHasMixedSamples()) resetTargetToKOnlyRamp();
    if (delegate_) delegate_->sessionDidLoadV3Profile(*this);
}

// prepareReference replaces referenceFile_ at once while the matching predictor arrives later, so
// the two can disagree for the length of a build. Comparing keys detects this, and the reference
// returned is the one held by the predictor.
std::optional<std::pair<std::shared_ptr<const HybridPredictor>, HybridReferenceFile>>
HybridPredictorSession::compiledPredictorForCurrentReference() const {
    if (!predictor_ || !predictor_->isReady() || !predictor_->referenceFile() || !referenceFile_) return std::nullopt;
    const auto& built = *predictor_->referenceFile();
    if (CompiledProfileCache::key(built) != CompiledProfileCache::key(*referenceFile_)) return std::nullopt;
    return std::make_pair(predictor_, built);
}

// --- chart measurements --------------------------------------------------------------------

std::optional<HybridReferenceFile> HybridPredictorSession::makeLegacyReferenceFile(
    const std::string& profileName, const std::vector<HybridReferenceSampleV2>& samples) {
    if (samples.empty()) return std::nullopt;
    std::vector<HybridReferenceSample> converted;
    converted.reserve(samples.size());
    for (const auto& s : samples) converted.push_back(legacySample(s));
    return newReferenceFile(profileName, std::move(converted));
}

// The interpolated samples are kept before smoothing, so that page 2 can be added to them and the
// joined set smoothed as a whole. The page 2 path passes false: the kept file then still holds
// page 1 alone, and loading page 2 again replaces the earlier one instead of adding to it.
void HybridPredictorSession::prepareReference(const HybridReferenceFile& file, bool keepInterpolated) {
    auto interpolated = HybridPredictor::interpolateReferenceSamples(file, interpolationColorSpace_, 2.0);
    if (keepInterpolated) interpolatedReferenceFile_ = interpolated;
    auto smoothed = HybridPredictionAlgorithms::smoothRampGroups(interpolated, 11);
    referenceFile_ = HybridPredictor::resampleByLightness(smoothed, 64, interpolationColorSpace_);
}

void HybridPredictorSession::loadPage1Measurements(const std::vector<CIELab>& measurements) {
    const std::string name =
        loadedProfile_ && loadedProfile_->profileName ? *loadedProfile_->profileName : std::string("Unknown");
    const std::string count = std::to_string(measurements.size());
    std::optional<HybridReferenceFile> legacy;
    const auto components = componentCountOf(loadedProfile_);
    // The pointer test matters because a missing profile has a count of 0, which would pass as 3
    // or fewer. Without a profile the readings are decoded as a standard page 1.
    if (loadedProfile_ && components <= 3) {
        auto chart = HybridReferenceDecoderV2::decodeDualQuadChart(measurements, static_cast<int>(components), name);
        if (!chart) {
            fail("Failed to decode DualQuad blend chart (expected 256 patches, got " + count + ")");
            return;
        }
        referenceFileV2_ = chart;
        legacy = makeLegacyReferenceFile(chart->profileName, chart->page1Samples);
    } else {
        auto page1 = page1Mode_ == Page1Mode::v3 ? HybridReferenceDecoderV2::decodePage1V3(measurements)
                                                 : HybridReferenceDecoderV2::decodePage1(measurements);
        if (page1.empty()) {
            fail("Failed to decode Page 1 measurements (expected 256 patches, got " + count + ")");
            return;
        }
        referenceFileV2_ = HybridReferenceFileV2(name, page1);
        legacy = makeLegacyReferenceFile(name, page1);
    }
    if (!legacy) {
        fail("Failed to convert measurements to legacy format");
        return;
    }
    // Set to the raw samples only for the next call, which collects the measured single-ink
    // colours from referenceFile_. prepareReference then overwrites it with the resampled version,
    // so these lines cannot change places.
    referenceFile_ = legacy;
    updateMeasuredComponentLab();
    prepareReference(*legacy, true);
    // The window is told before the build starts, so predictor() still returns the previous model,
    // or null, during this call.
    if (delegate_) delegate_->sessionDidLoadMeasurements(*this);
    rebuildPredictor(*referenceFile_);
}

std::optional<std::pair<std::vector<HybridReferenceSampleV2>, std::vector<HybridReferenceSampleV2>>>
HybridPredictorSession::loadPage2Measurements(const std::vector<CIELab>& measurements) {
    if (!referenceFileV2_ || referenceFileV2_->page1Samples.empty()) {
        fail("Load Page 1 measurements first");
        return std::nullopt;
    }
    // High gamut only records page 2 and returns it with a densified copy; the reference samples
    // and the predictor stay as they were. The other modes merge page 2 into the reference and
    // rebuild.
    if (page2Mode_ == Page2Mode::highGamut) {
        auto page2 = HybridReferenceDecoderV2::decodePage2(measurements);
        if (page2.empty()) {
            fail("Failed to decode Page 2 measurements");
            return std::nullopt;
        }
        referenceFileV2_->page2Samples = page2;
        auto densified = HybridPredictionAlgorithms::densifyPage2Samples(page2, interpolationColorSpace_, 2.0);
        return std::make_pair(std::move(page2), std::move(densified));
    }

    std::vector<HybridReferenceSampleV2> page2;
    const char* failure = "";
    switch (page2Mode_) {
    case Page2Mode::lowGamut:
        page2 = HybridReferenceDecoderV2::decodeLowGamutPage2(measurements);
        failure = "Failed to decode low-gamut Page 2 measurements";
        break;
    case Page2Mode::lowGamutV2:
        page2 = HybridReferenceDecoderV2::decodeLowGamutPage2V2(measurements);
        failure = "Failed to decode low-gamut Page 2 V2 measurements";
        break;
    // highGamut has returned above, so this branch serves lowGamutV3.
    default:
        page2 = HybridReferenceDecoderV2::decodeLowGamutPage2V3(measurements);
        failure = "Failed to decode low-gamut Page 2 V3 measurements";
        break;
    }
    if (page2.empty()) {
        fail(failure);
        return std::nullopt;
    }
    referenceFileV2_->page2Samples = page2;
    if (!interpolatedReferenceFile_) {
        fail("No Page 1 reference data — load Page 1 first");
        return std::nullopt;
    }
    // Page 2 joins the interpolated page 1, never an earlier page 2.
    auto samples = interpolatedReferenceFile_->samples;
    for (const auto& s : page2) samples.push_back(legacySample(s));
    prepareReference(newReferenceFile(interpolatedReferenceFile_->printerName, std::move(samples)), false);
    rebuildPredictor(*referenceFile_);
    // The second list is empty because densified samples exist only in the high-gamut mode.
    return std::make_pair(std::move(page2), std::vector<HybridReferenceSampleV2>{});
}

void HybridPredictorSession::buildPredictorFromEmbeddedLab() {
    const auto n = componentCountOf(loadedProfile_);
    if (!loadedProfile_ || n < 2 || n > 4) {
        fail("Profile must have 2–4 components with embedded Lab data");
        return;
    }
    std::vector<HybridReferenceSample> samples;
    // Runs on across the components, so each sample of the combined file has its own index.
    std::int64_t patch = 0;
    for (std::size_t p = 0; p < n; ++p) {
        const auto& component = loadedProfile_->inkComponents[p];
        // At least two entries are needed because the input value below divides by size - 1.
        // Failing here leaves the current reference and predictor untouched.
        if (!component || !component->labArray || component->labArray->size() < 2) {
            fail("Component " + std::to_string(p) + " has no embedded Lab data — cannot build from this V1 profile");
            return;
        }
        std::array<double, 4> unit{0, 0, 0, 0};
        unit[p] = 1;
        const auto& lab = *component->labArray;
        // Spreads the entries evenly over inputs 0 to 100. In an array of 21 entries, number 5
        // gets 5 / 20 × 100 = 25; an array of two gives just 0 and 100.
        for (std::size_t i = 0; i < lab.size(); ++i)
            samples.push_back({patch++, static_cast<double>(i) / static_cast<double>(lab.size() - 1) * 100,
                               BlendWeights(unit[0], unit[1], unit[2], unit[3]), lab[i]});
    }
    prepareReference(newReferenceFile(loadedProfile_->profileName.value_or("V1 Profile"), std::move(samples)), true);
    rebuildPredictor(*referenceFile_);
}

void HybridPredictorSession::updateMeasuredComponentLab() {
    if (!referenceFile_) return;
    static const std::array<BlendWeights, 4> units = {BlendWeights{1, 0, 0, 0}, BlendWeights{0, 1, 0, 0},
                                                      BlendWeights{0, 0, 1, 0}, BlendWeights{0, 0, 0, 1}};
    // There are four lists whatever the profile's component count, indexed by weight slot; a slot
    // without pure samples stays empty.
    std::vector<std::vector<simdCIELab>> lists(4);
    for (const auto& s : referenceFile_->samples)
        for (std::size_t c = 0; c < 4; ++c)
            if (s.weights == units[c]) lists[c].emplace_back(s.lab);
    // Sorted from light to dark, so L* values 20, 95, 60 become 95, 60, 20. The stable sort keeps
    // the sample order where L* is equal.
    for (auto& list : lists)
        std::stable_sort(list.begin(), list.end(),
                         [](const simdCIELab& l, const simdCIELab& r) { return l.LAB[0] > r.LAB[0]; });
    measuredComponentLab_ = std::move(lists);
}

// --- targets -------------------------------------------------------------------------------

HybridPredictorSession::KOnlyRange HybridPredictorSession::kOnlyRange() const {
    // The caller must have checked predictor_, which is dereferenced here. paper and max keep the
    // direction of the ramp, while lo and hi are ordered because std::clamp requires it: paper 96
    // and full ink 18 give lo 18 and hi 96.
    if (!kOnlyRange_) {
        const double paper = predictor_->predict(0, kPureK).predictedLab.L;
        const double max = predictor_->predict(100, kPureK).predictedLab.L;
        kOnlyRange_ = KOnlyRange{paper, max, std::min(paper, max), std::max(paper, max)};
    }
    return *kOnlyRange_;
}

void HybridPredictorSession::updateTargetFromAB() {
    controlMode_ = PredictorControlMode::target;
    if (!predictor_) return;
    const auto range = kOnlyRange();
    std::vector<double> linear(256);
    // Runs from paper at 0 to full K at 255. With paper 96 and max 18, entry 51 is 96 + 0.2 × (18
    // - 96) = 80.4.
    for (int i = 0; i < 256; ++i)
        linear[static_cast<std::size_t>(i)] = range.paper + i / 255.0 * (range.max - range.paper);

    std::vector<double> lightness;
    // A curve from the Lab editor outranks the tone mode, but only at exactly 256 values; any
    // other length falls through to the mode. Clamping keeps it within what pure K reaches.
    if (activeLabEditorLCurve_ && activeLabEditorLCurve_->size() == 256) {
        for (double v : *activeLabEditorLCurve_) lightness.push_back(std::clamp(v, range.lo, range.hi));
    } else if (toneCurveMode_ == HybridToneCurveMode::perceptual) {
        lightness = perceptualLCurve(linear);
    } else if (toneCurveMode_ == HybridToneCurveMode::manual) {
        const auto curve = manualCurve_.size() == 256 ? manualCurve_ : linspace(256, 0, 100);
        for (double v : curve) {
            // The manual curve is a position between paper and full K, not an L* value. With paper
            // 96 and max 18, a value of 25 gives 96 - 0.25 × 78 = 76.5; values outside 0 to 100
            // are held at the ends.
            const double t = v < 0 ? 0 : (v >= 100 ? 1 : v / 100);
            lightness.push_back(std::clamp(range.paper + t * (range.max - range.paper), range.lo, range.hi));
        }
    } else {
        lightness = linear;
    }
    std::vector<simdCIELab> target;
    target.reserve(lightness.size());
    // One a and b pair applies to the entire target; only lightness varies from entry to entry.
    for (double l : lightness) target.emplace_back(std::vector<double>{l, targetA_, targetB_});
    targetLab_ = std::move(target);
    if (delegate_) delegate_->sessionDidUpdateTarget(*this);
}

void HybridPredictorSession::resetTargetToKOnlyRamp() {
    controlMode_ = PredictorControlMode::target;
    if (!predictor_) return;
    std::vector<simdCIELab> ramp;
    ramp.reserve(256);
    for (int i = 0; i < 256; ++i) ramp.emplace_back(predictor_->predict(i / 255.0 * 100, kPureK).predictedLab);
    // Target and prediction get the same ramp, so they coincide until a new target or prediction
    // replaces one of them.
    targetLab_ = ramp;
    predictedLab_ = std::move(ramp);
    if (delegate_) delegate_->sessionDidUpdateTarget(*this);
}

void HybridPredictorSession::setTargetFromLabCurves(const std::vector<double>& l, const std::vector<double>& a,
                                                    const std::vector<double>& b) {
    controlMode_ = PredictorControlMode::target;
    if (!predictor_) return;
    const auto range = kOnlyRange();
    // Kept as given, without clamping, so that a later updateTargetFromAB reuses the edited
    // lightness with the new a and b and clamps it then.
    activeLabEditorLCurve_ = l;
    // Written over the last edit's entries: a drag sends one edit per mouse move.
    targetLab_.resize(256);
    for (std::size_t i = 0; i < 256; ++i) {
        // Short curves are completed per entry: missing L* follows a straight line from the
        // lightest to the darkest K value, missing a and b are 0. With hi 96 and lo 18, entry 51
        // becomes 80.4. Values beyond the 256th are ignored.
        const double L = i < l.size() ? l[i] : range.hi + static_cast<double>(i) * (range.lo - range.hi) / 255;
        const double A = i < a.size() ? a[i] : 0;
        const double B = i < b.size() ? b[i] : 0;
        targetLab_[i].LAB.assign({std::clamp(L, range.lo, range.hi), A, B});
    }
    if (delegate_) delegate_->sessionDidUpdateTarget(*this);
}

// Takes the target unchecked and needs no predictor. The caller must supply at least 256 entries
// of three values, which the sparse prediction requires. A stored Lab editor curve stays active,
// so the next updateTargetFromAB replaces this target.
void HybridPredictorSession::setTargetLab(std::vector<simdCIELab> target) {
    controlMode_ = PredictorControlMode::target;
    targetLab_ = std::move(target);
    if (delegate_) delegate_->sessionDidUpdateTarget(*this);
}

std::vector<double> perceptualLCurve(const std::vector<double>& linear) {
    // Index 217 is the highest one read below, hence the minimum of 218 values.
    if (linear.size() < 218) return {};
    const double y0 = linear.front();
    const double yN = linear.back();
    // The middle knot does not follow the ramp: it is 55, or 53.75 when linear[127] is exactly 55.
    const double c = linear[127] == 55 ? 55 - (55 - 50) * 0.25 : 55;
    const double d = (y0 + c) / 1.975;
    // Moves the ramp's value near 85% a third of the way towards 16. For a ramp from 96 to 18,
    // about 29.6 becomes about 25.1.
    const double e = linear[217] - (linear[217] - 16) / 3;
    const std::vector<double> xs = {0, 10, 25, 37.5, 50, 67.5, 85, 93, 100};
    // The in-between knots are near-averages of their neighbours, with factors that bend the curve
    // lighter in the highlights and darker in the shadows. A ramp from 96 to 18 gives about 96,
    // 88.4, 76.5, 65.7, 55, 39.0, 25.1, 19.9, 18.
    const std::vector<double> ys = {y0, (y0 + d) / 1.95,   d, (c + d) * 0.5, c, (c + e) * 0.4875,
                                    e,  (yN + e) * 0.4625, yN};
    const QorBezierCurveD bezier(xs, ys);
    QorInterpolateD interpolator;
    interpolator.interpolationStepValue = 1.0 / 256;
    // The x values are brought to a unit range first because the step of 1/256 is a fraction of
    // that range, not of 0 to 100.
    interpolator.interpolate(normalizedToUnitRange(bezier.outputXArray()), bezier.outputYArray(), "Spline");
    return interpolator.outputArray;
}

}  // namespace palomir
