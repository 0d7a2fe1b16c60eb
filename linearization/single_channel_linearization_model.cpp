/*
 * Turns one channel's L*a*b* readings into a correction curve and uses that curve to linearize
 * quad curves. Intake and editing methods fill the model's reading fields, then ask for a
 * correction or quad build. A request is a copied snapshot that runs on the work queue without
 * touching the model. Its result is posted to the main queue, where apply stores it only while its
 * ticket is still the newest of its kind. A quad request made while a correction is outstanding
 * names that correction's ticket, so the worker can pick the curve up before the model has it.
 */
#include "linearization/single_channel_linearization_model.h"

#include <algorithm>
#include <cmath>

#include "core/colour/separate_lab_channels.h"
#include "core/curves/vector_helpers.h"
#include "diagnostics/plm_diagnostic_context.h"
#include "diagnostics/plm_log.h"
#include "linearization/v2_binary_linearization.h"
#include "measurements/measurement_chart_layout.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/system_log.h"

namespace palomir {

namespace {

constexpr auto kLinearization = PLMLogCategory::linearization;
constexpr auto kMeasurement = PLMLogCategory::measurement;

// The result keeps the channel order, so list 0 is lightness; the smoothing, target and curve
// phases rely on that.
std::vector<std::vector<double>> separated(const std::vector<CIELab>& values) {
    auto channels = separateLabChannels(values);
    return {std::move(channels[0]), std::move(channels[1]), std::move(channels[2])};
}

// Positions depend on the number of readings alone, so they must be made again whenever that
// number changes.
std::vector<double> xScaleFor(std::size_t count) { return linspace(static_cast<int>(count), 0, 100); }

// What the smoothing needs: three lists of one length, a position for every reading, at
// least two readings, and a usable smoothing factor (its tap count must stay bounded).
bool smoothingInputIsValid(const std::vector<std::vector<double>>& lists, const std::optional<std::vector<double>>& x,
                           double desampleFactor) {
    // These tests come first because the next lines index lists 0 to 2 and dereference x.
    if (lists.size() < 3 || !x) return false;
    const std::size_t n = lists[0].size();
    if (n < 2 || lists[1].size() != n || lists[2].size() != n || x->size() != n) return false;
    // NaN and infinity fail here and 256 itself passes. Factors below 3, even negative ones, pass
    // as well, because smoothedValues does not use the number as a smoothing strength in that
    // range.
    return std::isfinite(desampleFactor) && desampleFactor <= 256;
}

}  // namespace

// One queued request, shared by the scheduling side and the worker. Until the worker marks it
// started, schedule may swap in a newer input or cancel it, and the mutex keeps that from
// overlapping with the worker taking the input.
struct SingleChannelLinearizationModel::Job {
    std::mutex mutex;
    std::optional<BuildInput> input;
    // Belongs to the input now held, and is replaced together with it when a newer request takes
    // over a waiting job.
    std::uint64_t ticket = 0;
    bool started = false;
    // Set on a superseded job that could not be reused. The job stays in the queue and returns
    // without building when its turn comes.
    bool cancelled = false;
};

// What the last builds on the queue produced: the correction by its ticket, and the last
// linearized quad with what it was made from.
struct SingleChannelLinearizationModel::LatestCorrection {
    // Guards the fields below. The worker locks it for short reads and writes and never holds it
    // during a build.
    std::mutex mutex;
    std::uint64_t ticket = 0;
    std::optional<std::vector<double>> curve;
    // A quad request with the same input quad, correction and curve type as the last built
    // one gets that quad again without a build: after a smoothing change of n channels of a
    // multi-channel model every channel hears n correction callbacks, all but the first with
    // a correction it has already applied.
    std::optional<Curves> quadInput;
    // Together with quadInput and quadType this is the key of the remembered quad; the three are
    // written in one locked step with it.
    std::vector<double> quadCorrection;
    CorrectionCurveType quadType = CorrectionCurveType::positve;
    std::shared_ptr<const BuildResult> quad;

    // The caller must hold the mutex and must first have put the awaited correction into the
    // input, as the comparison uses the curve the build would really use. Curves are compared by
    // value, so an equal curve from a newer ticket still matches.
    std::shared_ptr<const BuildResult> builtQuad(const BuildInput& in) {
        if (!quad || !in.correction || in.correctionCurveType != quadType) return nullptr;
        if (in.inputQuadValues != quadInput || *in.correction != quadCorrection) return nullptr;
        return quad;
    }
};

// Twenty-one neutral readings running from light to dark, the order the rest of the model works
// with. The ends are 99.9 and 0.1 rather than 100 and 0, which keeps the density of the last one
// finite.
const std::vector<CIELab>& SingleChannelLinearizationModel::mocLab() {
    static const std::vector<CIELab> values = [] {
        std::vector<CIELab> v;
        for (double L : {99.9, 95.0, 90.0, 85.0, 80.0, 75.0, 70.0, 65.0, 60.0, 55.0, 50.0,
                         45.0, 40.0, 35.0, 30.0, 25.0, 20.0, 15.0, 10.0, 5.0,  0.1})
            v.emplace_back(L, 0, 0);
        return v;
    }();
    return values;
}

// Without a queue from the caller the model gets a serial one. The counters and the latest
// correction live in shared pointers because queued jobs hold them too and may outlive the model.
SingleChannelLinearizationModel::SingleChannelLinearizationModel(Token, QueuePtr queue)
    : workQueue_(queue ? std::move(queue) : LinearizationWorkQueue::serial()),
      counters_(std::make_shared<LinearizationBuildCounters>()),
      latestCorrection_(std::make_shared<LatestCorrection>()) {}

// The delegate and curve type are set before the file is processed, because processing already
// schedules a build from a snapshot. The model must be owned by a shared pointer by then, since
// schedule takes a weak reference to it. A rejected file still gives a model, one without readings
// or a scheduled build.
std::shared_ptr<SingleChannelLinearizationModel> SingleChannelLinearizationModel::make(
    std::shared_ptr<MeasurementFile> file, CorrectionCurveType type, LinearizationDelegate* delegate,
    MeasurementDataUsage usage, QueuePtr queue) {
    auto model = std::make_shared<SingleChannelLinearizationModel>(Token{}, std::move(queue));
    model->delegate = delegate;
    model->correctionCurveType = type;
    model->processMeasurementDataFile(std::move(file), usage);
    return model;
}

std::shared_ptr<SingleChannelLinearizationModel> SingleChannelLinearizationModel::makeWithLabValues(
    const std::vector<std::vector<double>>& labValues, LinearizationDelegate* delegate, QueuePtr queue) {
    auto model = std::make_shared<SingleChannelLinearizationModel>(Token{}, std::move(queue));
    model->loadLabValues(labValues, delegate);
    return model;
}

// Sets no delegate, so a caller that wants to hear of the finished curve has to attach one itself.
std::shared_ptr<SingleChannelLinearizationModel> SingleChannelLinearizationModel::makeForChannel(
    std::vector<CIELab> channelMeasurements, CorrectionCurveType type, QueuePtr queue) {
    auto model = std::make_shared<SingleChannelLinearizationModel>(Token{}, std::move(queue));
    model->correctionCurveType = type;
    model->adoptReadings(std::move(channelMeasurements));
    model->setupCorrectionCurve();
    return model;
}

std::shared_ptr<SingleChannelLinearizationModel> SingleChannelLinearizationModel::makeStandIn(
    Curves inputQuadValues, CorrectionCurveType type, LinearizationDelegate* delegate, QueuePtr queue) {
    auto model = std::make_shared<SingleChannelLinearizationModel>(Token{}, std::move(queue));
    model->delegate = delegate;
    model->correctionCurveType = type;
    model->isStandIn = true;
    model->inputQuadValues = std::move(inputQuadValues);
    PLMDiagnosticContext::shared().recordWorkingChannels("inputQuadValues", model->inputQuadValues);
    model->adoptReadings(mocLab());
    // The correction has to be requested before the quad. The quad's snapshot then finds a
    // correction outstanding and records its ticket, so the worker linearizes with the new curve
    // even though apply has not stored it yet.
    model->setupCorrectionCurve();
    model->updateLinearization();
    return model;
}

// Replaces the readings and what is derived from them but schedules nothing; callers do that once
// their other settings are in place. The move comes last because the lines before it still read
// the list.
void SingleChannelLinearizationModel::adoptReadings(std::vector<CIELab> readings) {
    cachedXScale = xScaleFor(readings.size());
    originalSeparatedLABArrays = separated(readings);
    originalMeasurements = readings;
    rawMeasurements = std::move(readings);
}

// --- intake and editing --------------------------------------------------------------

void SingleChannelLinearizationModel::processMeasurementDataFile(std::shared_ptr<MeasurementFile> file,
                                                                 MeasurementDataUsage usage) {
    std::optional<std::string> name = file ? file->filename : std::nullopt;
    plmLog(PLMLogLevel::info, kMeasurement, "processMeasurementDataFile: begin file=" + name.value_or("unknown"));
    PLMDiagnosticContext::shared().recordMeasurement(name, file ? file->measurementData : std::nullopt);
    auto processor = std::make_shared<MeasurementDataFileProcessor>();
    if (file) processor->process(file, usage);
    // A reader that claims success without readings is as good as a rejection.
    if (!file || processor->measurementDataLoadingError || !processor->originalMeasurements ||
        processor->originalMeasurements->empty()) {
        // Returning here leaves the earlier readings, curves and parser data as they were and
        // schedules no build.
        plmLog(PLMLogLevel::error, kMeasurement,
               "processMeasurementDataFile: MeasurementDataFileProcessor returned nil");
        return;
    }
    rawMeasurements = processor->rawMeasurements;
    originalMeasurements = processor->originalMeasurements;
    PLMDiagnosticContext::shared().recordWorkingLab("originalMeasurements (post-parse)", originalMeasurements);
    rawLocatedSamples = processor->parser ? processor->parser->allLocatedSamples : std::vector<LocatedLabSample>{};
    measurementCondition = processor->parser ? processor->parser->measurementCondition : std::nullopt;
    // Cleared first, so that ramps from an earlier file do not survive when the new parser decodes
    // no calibration target. The cast also gives null when there is no parser.
    calibrationTargetRamps = nullptr;
    if (auto* decoding = dynamic_cast<CalibrationTargetDecoding*>(processor->parser.get()))
        calibrationTargetRamps = decoding->calibrationTargetRamps;
    measurementProcessor = processor;
    // When a stride is found, both lists become the reordered originals, so raw and original
    // readings stay in step and a later revert returns to the reordered list. The excluded usage
    // keeps the order its processor delivered.
    if (usage != MeasurementDataUsage::VarnelDN86x3) {
        if (auto stride = detectMeasurementInterleave(*originalMeasurements)) {
            originalMeasurements = deinterleaveMeasurements(*originalMeasurements, *stride);
            rawMeasurements = originalMeasurements;
        }
    }
    // This must follow the reordering above, as the separated channels feed the smoothing in list
    // order.
    cachedXScale = xScaleFor(originalMeasurements->size());
    originalSeparatedLABArrays = separated(*originalMeasurements);
    setupCorrectionCurve();
}

// Takes over the results of a processor that has already run. Unlike the file intake it looks for
// no interleaving and leaves the located samples and calibration ramps alone.
void SingleChannelLinearizationModel::applyMeasurements(const MeasurementDataFileProcessor& processor) {
    rawMeasurements = processor.rawMeasurements;
    originalMeasurements = processor.originalMeasurements;
    measurementCondition = processor.parser ? processor.parser->measurementCondition : std::nullopt;
    if (!originalMeasurements || originalMeasurements->empty()) return;
    cachedXScale = xScaleFor(originalMeasurements->size());
    originalSeparatedLABArrays = separated(*originalMeasurements);
    setupCorrectionCurve();
}

// Each row is read as L, a, b; missing values become 0 and extra ones are ignored, so a row
// holding just 50 becomes the colour (50, 0, 0). The curve type and smoothing settings are reset
// as well, before the build request copies them.
void SingleChannelLinearizationModel::loadLabValues(const std::vector<std::vector<double>>& labValues,
                                                    LinearizationDelegate* newDelegate) {
    delegate = newDelegate;
    std::vector<CIELab> readings;
    readings.reserve(labValues.size());
    for (const auto& row : labValues)
        readings.emplace_back(row.size() > 0 ? row[0] : 0, row.size() > 1 ? row[1] : 0, row.size() > 2 ? row[2] : 0);
    correctionCurveType = CorrectionCurveType::positve;
    // The window grows with the number of readings: 21 readings give 7. Eight or fewer give at
    // most 2, and smoothedValues then skips the moving average.
    avgWindowSize = static_cast<int>(readings.size() / 3);
    desampleFactor = 5.0;
    adoptReadings(std::move(readings));
    setupCorrectionCurve();
}

// Converts lightness to relative luminance Y with the CIE formula and takes the density as minus
// log10 of it. The two branches meet at L 8, where Y is about 0.00886. L 100 gives density 0, L 50
// gives Y of about 0.184 and density 0.73, and L 0 gives infinity.
double SingleChannelLinearizationModel::dmaxOf(double L) {
    const double Y = L < 8 ? L * 27.0 / 24389.0 : std::pow((L + 16.0) / 116.0, 3.0);
    return -std::log10(Y);
}

// Call this after editing rawMeasurements. The derived fields are refreshed before the build is
// requested, since the snapshot copies them at that moment. It does not renew the x scale, so an
// edit that changes the number of readings must do that first, or the smoothing check rejects the
// lengths.
void SingleChannelLinearizationModel::measurementsDidChange() {
    if (!rawMeasurements || rawMeasurements->empty()) return;
    needsSmoothing = true;
    originalSeparatedLABArrays = separated(*rawMeasurements);
    // Takes the last reading as the darkest, which holds when the list runs from light to dark.
    dmax = dmaxOf(rawMeasurements->back().L);
    setupCorrectionCurve();
}

// Orders the raw readings from light to dark, keeping equal lightnesses in their measured order.
// The originals stay untouched, so revertMeasurements can undo the sort.
void SingleChannelLinearizationModel::sortMeasurements() {
    if (rawMeasurements)
        std::stable_sort(rawMeasurements->begin(), rawMeasurements->end(),
                         [](const CIELab& l, const CIELab& r) { return l.L > r.L; });
    measurementsDidChange();
}

void SingleChannelLinearizationModel::revertMeasurements() {
    rawMeasurements = originalMeasurements;
    if (originalMeasurements) cachedXScale = xScaleFor(originalMeasurements->size());
    // The target runs between the ends of the smoothed lightness. Without this flag the next build
    // would reuse the target made from the edited readings.
    linearTargetNeedsUpdate = true;
    measurementsDidChange();
}

// Reads the values as p consecutive runs of q and returns the first of each run, then the second
// of each, and so on. With 21 values p is 7 and q is 3, giving indices 0, 3, 6 up to 18, then 1, 4
// up to 19, then 2, 5 up to 20. Values beyond q times p are dropped.
std::vector<CIELab> SingleChannelLinearizationModel::pivotedMeasurements(const std::vector<CIELab>& values) const {
    if (!rawMeasurements) return values;
    // The pivot is chosen by the count of raw readings, not by the length of the list passed in.
    // An unknown count keeps 1, which returns the values in their given order.
    std::size_t p = 1;
    switch (rawMeasurements->size()) {
    case 21: p = 7; break;
    case 40: p = 10; break;
    case 51: p = 17; break;
    case 128: p = 8; break;
    case 256: p = 16; break;
    default: SystemLog::write(LogLevel::defaultLevel, "linearization", "Can't determine pivot value");
    }
    const std::size_t n = values.size();
    if (n < p) return {};
    const std::size_t q = n / p;
    std::vector<CIELab> result;
    result.reserve(q * p);
    for (std::size_t r = 0; r < q; ++r)
        for (std::size_t k = 0; k < p; ++k) result.push_back(values[r + k * q]);
    return result;
}

// --- pipeline --------------------------------------------------------------------------

BuildInput SingleChannelLinearizationModel::snapshot(BuildInput::Kind kind) const {
    // Copies what a build reads, so the worker never looks at the model while it is being edited.
    // Later changes need a new request to take effect.
    BuildInput in;
    in.kind = kind;
    in.correctionCurveType = correctionCurveType;
    if (kind == BuildInput::Kind::quad) {
        in.inputQuadValues = inputQuadValues;
        in.outputQuadValues = outputQuadValues;
        // This is the curve the model holds now. It serves as the fallback when the awaited
        // correction below does not arrive or has no curve.
        if (correctionCurve) in.correction = correctionCurve->correctionCurveArray;
        // The worker swaps in the curve of exactly this ticket if it was the last correction
        // built.
        if (correctionOutstanding_) in.awaitedCorrection = correctionGeneration_.current();
        return in;
    }
    in.originalSeparatedLABArrays = originalSeparatedLABArrays;
    in.cachedXScale = cachedXScale;
    in.avgWindowSize = avgWindowSize;
    in.desampleFactor = desampleFactor;
    in.needsSmoothing = needsSmoothing;
    // Earlier smoothed lists are copied only when the build will reuse them; otherwise it makes
    // new ones.
    if (!needsSmoothing) {
        in.interpolatedSmoothedLabArrays = interpolatedSmoothedLabArrays;
        in.smoothedMeasurements = smoothedMeasurements;
    }
    in.linearTargetNeedsUpdate = linearTargetNeedsUpdate;
    in.usePerceptualRendering = usePerceptualRendering;
    in.useManualCurve = useManualCurve;
    in.useSCTV = useSCTV;
    in.manualCurve = manualCurve;
    // The same holds for the target: it is passed along only when the build is not going to
    // replace it.
    if (!linearTargetNeedsUpdate) {
        in.finalOutputLabL = finalOutputLabL;
        in.sctvCorrectionCurve = sctvCorrectionCurve;
    }
    in.baseCorrectionCurve = baseCorrectionCurve;
    in.baseCorrectionName = baseCorrectionName;
    in.iteration = iteration;
    return in;
}

void SingleChannelLinearizationModel::setupCorrectionCurve() { schedule(snapshot(BuildInput::Kind::correction)); }

void SingleChannelLinearizationModel::updateLinearization() { schedule(snapshot(BuildInput::Kind::quad)); }

// Queues a build, or hands its input to a job of the same kind that is still waiting. Tickets and
// pending jobs are model state used without a lock, as in apply, so this belongs on the same
// thread as apply, the main queue. Two corrections requested in a row before the first starts
// therefore cost one build, with the second input.
void SingleChannelLinearizationModel::schedule(BuildInput input) {
    const bool isCorrection = input.kind == BuildInput::Kind::correction;
    Generation& generation = isCorrection ? correctionGeneration_ : quadGeneration_;
    std::shared_ptr<Job>& pending = isCorrection ? pendingCorrection_ : pendingQuad_;
    // Each request takes a new ticket even when it joins a waiting job, so a result from an
    // earlier request no longer counts as current in apply.
    const std::uint64_t ticket = generation.next();
    if (isCorrection) correctionOutstanding_ = true;
    if (pending) {
        std::lock_guard lock(pending->mutex);
        // A waiting request of the same kind takes the new input, unless a request of the
        // other kind was queued behind it: then running it early would jump that one.
        if (!pending->started && pending == lastEnqueued_) {
            pending->input = std::move(input);
            pending->ticket = ticket;
            return;
        }
        // The newer input goes into a fresh job at the end of the queue, behind the request of the
        // other kind, and the old job becomes a no-op.
        if (!pending->started) pending->cancelled = true;
    }
    auto job = std::make_shared<Job>();
    job->input = std::move(input);
    job->ticket = ticket;
    pending = job;
    lastEnqueued_ = job;
    // The queue must not keep the model alive. A job whose model is gone still runs, but its
    // result is dropped when the weak reference fails to lock.
    std::weak_ptr<SingleChannelLinearizationModel> weakSelf = weak_from_this();
    auto counters = counters_;
    auto latest = latestCorrection_;
    workQueue_->async([job, weakSelf, counters, latest] {
        BuildInput in;
        std::uint64_t jobTicket;
        {
            // Marking the job started and taking its input happen under one lock. From then on
            // schedule sees the job as taken and creates another instead of changing this one.
            std::lock_guard lock(job->mutex);
            job->started = true;
            if (job->cancelled || !job->input) return;
            in = std::move(*job->input);
            job->input.reset();
            // Read under the lock along with the input, because both may have been replaced since
            // the job was queued.
            jobTicket = job->ticket;
        }
        const bool isQuad = in.kind == BuildInput::Kind::quad;
        std::shared_ptr<const BuildResult> built;
        {
            std::lock_guard lock(latest->mutex);
            // If that correction failed, or another one was built last, the curve from the
            // snapshot stays in place.
            if (in.awaitedCorrection && latest->ticket == *in.awaitedCorrection && latest->curve)
                in.correction = latest->curve;
            // The lookup follows the swap above, so a remembered quad is matched against the
            // correction that will really be applied.
            if (isQuad) built = latest->builtQuad(in);
        }
        std::shared_ptr<BuildResult> result;
        if (built) {
            plmLog(PLMLogLevel::debug, kLinearization, "updateLinearization: begin");
            // A copy, because apply consumes its result while the remembered quad must remain
            // usable for later requests.
            result = std::make_shared<BuildResult>(*built);
        } else {
            (isQuad ? counters->quadBuilds : counters->correctionBuilds)++;
            result = std::make_shared<BuildResult>(runBuild(in));
        }
        // A failed correction is recorded too, with its ticket and no curve, so a quad waiting for
        // it falls back to its snapshot instead of taking an older build's curve.
        if (!isQuad) {
            std::lock_guard lock(latest->mutex);
            latest->ticket = jobTicket;
            latest->curve = result->correctionCurve ? result->correctionCurve->correctionCurveArray : std::nullopt;
        } else if (!built && result->completed && result->setsQuadToSave) {
            // Only a quad that was really linearized is remembered, never the fallback to the
            // input. That flag is set only when a correction was present, which is what allows
            // dereferencing it here.
            std::lock_guard lock(latest->mutex);
            latest->quadInput = in.inputQuadValues;
            latest->quadCorrection = *in.correction;
            latest->quadType = in.correctionCurveType;
            latest->quad = std::make_shared<const BuildResult>(*result);  // the posted one is moved from
        }
        // The result is posted even when the build failed, so that apply can clear the outstanding
        // flag and keep the phases that did succeed.
        MainQueue::post([weakSelf, result, jobTicket] {
            if (auto self = weakSelf.lock()) self->apply(std::move(*result), jobTicket);
        });
    });
}

// Stores a finished build in the model. A result whose ticket has been overtaken is dropped whole,
// without a delegate call, since a newer request or a manual curve has replaced it.
void SingleChannelLinearizationModel::apply(BuildResult r, std::uint64_t ticket) {
    const bool isCorrection = r.kind == BuildInput::Kind::correction;
    if (!(isCorrection ? correctionGeneration_ : quadGeneration_).isCurrent(ticket)) return;
    if (isCorrection) correctionOutstanding_ = false;
    if (!isCorrection) {
        // In the fallback case the output becomes the input quad while quadToSave keeps its
        // earlier value, and the delegate is not called because the build did not complete.
        if (r.setsOutputQuad) outputQuadValues = r.outputQuadValues;
        if (r.setsQuadToSave) quadToSave = r.outputQuadValues;
        if (r.completed && delegate) delegate->didUpdateLinearizedQuad(outputQuadValues.value_or(Curves{}));
        return;
    }
    // Smoothing and targets are stored even if a later phase failed, so the next build can reuse
    // them rather than repeat that work.
    if (r.smoothedLabArrays) {
        smoothedSeparatedLABArrays = r.smoothedLabArrays;
        interpolatedSmoothedLabArrays = r.smoothedLabArrays;
        smoothedMeasurements = labFromChannels(*r.smoothedLabArrays);
        needsSmoothing = false;
    }
    if (r.targets) {
        manualCurve = r.targets->manualCurve;
        intercept = r.targets->intercept;
        slope = r.targets->slope;
        linearOutputLabL = r.targets->linearOutputLabL;
        finalOutputLabL = r.targets->finalOutputLabL;
        linearCIELab = r.targets->linearCIELab;
        targetCIELab = r.targets->targetCIELab;
        // The other renderings produce no SCTV curve, and the one already held is kept for them.
        if (r.targets->sctvCorrectionCurve) sctvCorrectionCurve = r.targets->sctvCorrectionCurve;
        linearTargetNeedsUpdate = false;
    }
    if (r.correctionCurve) {
        correctionCurve = r.correctionCurve;
        // Replaced together with the curve, which also clears an old residual when the build had
        // no base correction.
        residualCorrectionCurve = r.residualCorrectionCurve;
    }
    if (r.completed && delegate) delegate->didUpdateCorrectionCurve();
}

// Averages and linearly resamples each channel, then smooths in one of two ways depending on the
// factor. The lists are indexed without checks, so callers must first pass them through
// smoothingInputIsValid. It is static and works on its arguments alone, which lets the worker and
// updateSmoothedValues share it.
std::optional<std::vector<std::vector<double>>> SingleChannelLinearizationModel::smoothedValues(
    const std::vector<std::vector<double>>& lists, const std::vector<double>& xScale, int window, double factor) {
    std::vector<std::vector<double>> out;
    for (std::size_t c = 0; c < 3; ++c) {
        // A window of 2 or less means no averaging; the readings go straight to the resampling.
        std::vector<double> values = window > 2 ? weightedMovingAverage(lists[c], window) : lists[c];
        out.push_back(resampleOver(xScale, values, "Linear"));
    }
    // With a small factor only lightness is smoothed further: neighbours are averaged in pairs
    // with equal weights, and a spline is drawn through the shorter list on its own 0 to 100
    // scale. The a and b channels keep their linear resampling. Larger factors send all three
    // channels through the spline smoother.
    if (factor < 3) {
        const std::vector<double> pairs = desample(out[0], {0.5, 0.5}, 2);
        out[0] = resampleOver(linspace(static_cast<int>(pairs.size()), 0, 100), pairs, "Spline");
    } else {
        for (auto& list : out) list = v3SplineSmoother(list, factor, 256).smoothedValues;
    }
    return out;
}

// Computes the smoothed channels at once on the calling thread and returns them without storing
// them. It applies the same input checks as the build's smoothing phase.
std::optional<std::vector<std::vector<double>>> SingleChannelLinearizationModel::updateSmoothedValues() const {
    if (!originalSeparatedLABArrays || originalSeparatedLABArrays->empty()) return std::nullopt;
    if (!smoothingInputIsValid(*originalSeparatedLABArrays, cachedXScale, desampleFactor)) return std::nullopt;
    return smoothedValues(*originalSeparatedLABArrays, *cachedXScale, avgWindowSize, desampleFactor);
}

namespace {

void invalidInput() {
    plmLog(PLMLogLevel::error, kLinearization, "setupCorrectionCurve: invalid input; nothing to build");
}

std::string composedLine(const std::optional<std::string>& name, int iteration) {
    return "setupCorrectionCurve: composed residual through base correction (" + name.value_or("unnamed") +
           ", iteration " + std::to_string(iteration) + ")";
}

// Has three outcomes. Without a correction it completes and changes no quad, yet the delegate
// still hears of it. With a correction and a usable input quad it sets both the output and the
// quad to save. If linearizing fails or there is no input quad, it hands back the input and stays
// incomplete.
BuildResult runQuadBuild(const BuildInput& in) {
    BuildResult r;
    r.kind = in.kind;
    plmLog(PLMLogLevel::debug, kLinearization, "updateLinearization: begin");
    r.outputQuadValues = in.outputQuadValues;
    if (in.correction) {
        std::optional<SingleChannelLinearizationModel::Curves> quad;
        if (in.inputQuadValues)
            quad = SingleChannelLinearizationModel::linearizedQuad(*in.inputQuadValues, *in.correction,
                                                                   in.correctionCurveType);
        if (!quad) {
            plmLog(PLMLogLevel::error, kLinearization,
                   "updateLinearization: createLinearizedQuad returned nil; falling back to input quad");
            r.setsOutputQuad = true;
            r.outputQuadValues = in.inputQuadValues;
            return r;
        }
        r.setsOutputQuad = true;
        r.setsQuadToSave = true;
        r.outputQuadValues = std::move(quad);
    }
    r.completed = true;
    return r;
}

// The smoothed channels and colours a correction is built from.
struct Smoothed {
    std::optional<std::vector<std::vector<double>>> lists;
    std::optional<std::vector<CIELab>> lab;
};

// The smoothing phase: the model's smoothed measurements, or new ones (kept in `r` too) when
// it asks for them. None, logged, when they cannot be made.
std::optional<Smoothed> smoothingPhase(const BuildInput& in, BuildResult& r) {
    Smoothed smoothed{in.interpolatedSmoothedLabArrays, in.smoothedMeasurements};
    // These lists may still be absent when nothing has been smoothed yet, so the later phases
    // check for them themselves.
    if (!in.needsSmoothing) return smoothed;
    if (!in.originalSeparatedLABArrays || in.originalSeparatedLABArrays->empty()) {
        plmLog(PLMLogLevel::error, kLinearization, "setupCorrectionCurve: updateSmoothedValues returned nil");
        return std::nullopt;
    }
    if (!smoothingInputIsValid(*in.originalSeparatedLABArrays, in.cachedXScale, in.desampleFactor)) {
        invalidInput();
        return std::nullopt;
    }
    r.smoothedLabArrays = SingleChannelLinearizationModel::smoothedValues(
        *in.originalSeparatedLABArrays, *in.cachedXScale, in.avgWindowSize, in.desampleFactor);
    // Both forms come from the new lists, so the lightness used for the curve and the colours used
    // for SCTV describe the same smoothing.
    smoothed.lists = r.smoothedLabArrays;
    smoothed.lab = labFromChannels(*smoothed.lists);
    return smoothed;
}

// The target phase: the linear ramp between the smoothed lightness's ends and the final
// target the rendering chooses; an SCTV rendering makes its curve into `sctv` instead.
// None, logged, when the target cannot be made.
std::optional<BuildResult::Targets> targetPhase(const BuildInput& in, const Smoothed& smoothed,
                                                std::optional<SCTVCorrectionCurve>& sctv) {
    if (!smoothed.lists || smoothed.lists->empty()) {
        plmLog(PLMLogLevel::error, kLinearization, "setupCorrectionCurve: no smoothed channels yet; nothing to build");
        return std::nullopt;
    }
    const std::vector<double>& L = smoothed.lists->front();
    // Two points are needed for a start and an end, and a manual curve may have at most the 256
    // entries of the target.
    if (L.size() < 2 || in.manualCurve.size() > 256) {
        invalidInput();
        return std::nullopt;
    }
    BuildResult::Targets t;
    // An empty manual curve stands for the straight line from 0 to 100. apply copies it into the
    // model, which then holds a real curve.
    t.manualCurve = in.manualCurve.empty() ? linspace(256, 0, 100) : in.manualCurve;
    const double L0 = L.front(), Ln = L.back();
    t.intercept = L0;
    // The slope is per percent of input while the ramp below steps per table entry. For lightness
    // from 95 to 20 the slope is -0.75 and the ramp step is -75/255, about -0.294.
    t.slope = (Ln - L0) / 100.0;
    t.linearOutputLabL = ramp(256, L0, (Ln - L0) / 255.0);
    // Sets the end exactly, so rounding over 255 steps cannot move it off the measured value.
    t.linearOutputLabL.back() = Ln;
    // The SCTV branch does not fill the final target or the target colours, so these defaults are
    // what it leaves in them.
    t.finalOutputLabL.assign(256, 0.0);
    t.linearCIELab.assign(256, CIELab(50, 0, 0));
    t.targetCIELab.assign(256, CIELab(50, 0, 0));
    for (std::size_t k = 0; k < 256; ++k) t.linearCIELab[k] = CIELab(t.linearOutputLabL[k], 0, 0);
    // The order of the tests decides when several flags are set: perceptual first, then manual,
    // then SCTV, and the plain linear ramp if none is.
    if (in.usePerceptualRendering) {
        auto perceptual = perceptualTarget(t.linearOutputLabL);
        if (!perceptual || perceptual->size() < 2) {
            invalidInput();
            return std::nullopt;
        }
        t.finalOutputLabL = *perceptual;
        for (std::size_t k = 0; k < t.finalOutputLabL.size() && k < 256; ++k)
            t.targetCIELab[k] = CIELab(t.finalOutputLabL[k], 0, 0);
    } else if (in.useManualCurve) {
        t.finalOutputLabL = manualTarget(t.manualCurve, t.slope, t.intercept);
        for (std::size_t k = 0; k < t.finalOutputLabL.size() && k < 256; ++k)
            t.targetCIELab[k] = CIELab(t.finalOutputLabL[k], 0, 0);
    } else if (in.useSCTV) {
        if (!smoothed.lab || smoothed.lab->empty()) {
            plmLog(PLMLogLevel::error, kLinearization,
                   "setupCorrectionCurve: SCTV selected with no smoothed measurements");
            return std::nullopt;
        }
        // The result may be empty or unusable; sctvCorrection checks it before a curve is made
        // from it.
        t.sctvCorrectionCurve = SCTVCorrectionCurve::make(*smoothed.lab);
        sctv = t.sctvCorrectionCurve;
    } else {
        t.finalOutputLabL = t.linearOutputLabL;
        t.targetCIELab = t.linearCIELab;
    }
    return t;
}

// The curve phase of an SCTV rendering: its curve, turned to run from white to black. None
// when it has none; none, logged, when it is unusable.
std::optional<CorrectionCurve> sctvCorrection(const std::optional<SCTVCorrectionCurve>& sctv) {
    if (!sctv || !sctv->sctvCurve || !sctv->linearTarget) return std::nullopt;
    // Equal paper white and darkest values leave no range to correct over, and a single non-finite
    // entry rules out the whole curve.
    const bool usable =
        !(sctv->paperWhite == sctv->dMax) &&
        std::all_of(sctv->sctvCurve->begin(), sctv->sctvCurve->end(), [](double v) { return std::isfinite(v); });
    CorrectionCurve curve(*sctv->sctvCurve, *sctv->linearTarget);
    if (!usable || !curve.correctionCurveArray || curve.correctionCurveArray->size() < 2) {
        plmLog(PLMLogLevel::error, kLinearization, "setupCorrectionCurve: SCTV produced an unusable correction curve");
        return std::nullopt;
    }
    auto& array = *curve.correctionCurveArray;
    // The ends are pinned before the reversal, so the finished array starts at 0 and ends at 100.
    // For example 98, 40, 3 becomes 100, 40, 0 and then 0, 40, 100.
    array.front() = 100;
    array.back() = 0;
    std::reverse(array.begin(), array.end());
    return curve;
}

// The curve phase of the other renderings: the smoothed lightness against the final target.
std::optional<CorrectionCurve> measuredCorrection(const Smoothed& smoothed,
                                                  const std::optional<std::vector<double>>& finalTarget) {
    if (!smoothed.lists || smoothed.lists->empty() || !finalTarget || finalTarget->size() < 2) {
        invalidInput();
        return std::nullopt;
    }
    return CorrectionCurve(smoothed.lists->front(), *finalTarget);
}

}  // namespace

// Works from its input alone, so it can run off the main queue. The phases run in the order
// smoothing, target, curve, each feeding the next. A failing phase returns what has been made so
// far with completed unset, and apply stores those parts without telling the delegate.
BuildResult SingleChannelLinearizationModel::runBuild(const BuildInput& in) {
    if (in.kind == BuildInput::Kind::quad) return runQuadBuild(in);
    BuildResult r;
    r.kind = in.kind;
    plmLog(PLMLogLevel::debug, kLinearization,
           std::string("setupCorrectionCurve: begin (needsSmoothing=") + (in.needsSmoothing ? "true" : "false") +
               ", avgWindowSize=" + std::to_string(in.avgWindowSize) +
               ", desampleFactor=" + formatShortestDecimal(in.desampleFactor) + ")");
    const std::optional<Smoothed> smoothed = smoothingPhase(in, r);
    if (!smoothed) return r;

    // Start from the target and SCTV curve of the snapshot, which are used as they are when the
    // target needs no update.
    std::optional<std::vector<double>> finalTarget = in.finalOutputLabL;
    std::optional<SCTVCorrectionCurve> sctv = in.sctvCorrectionCurve;
    if (in.linearTargetNeedsUpdate) {
        auto targets = targetPhase(in, *smoothed, sctv);
        if (!targets) return r;
        // Copied before the targets are moved into the result on the next line.
        finalTarget = targets->finalOutputLabL;
        r.targets = std::move(targets);
    }

    std::optional<CorrectionCurve> curve =
        in.useSCTV ? sctvCorrection(sctv) : measuredCorrection(*smoothed, finalTarget);
    if (!curve) return r;
    // With a base correction the fresh curve is only the remaining error of readings printed
    // through that base. It is kept as the residual, and the composed curve becomes the correction
    // that quads are linearized with.
    if (in.baseCorrectionCurve && curve->correctionCurveArray) {
        r.residualCorrectionCurve = curve->correctionCurveArray;
        curve->correctionCurveArray = composeThroughBase(*curve->correctionCurveArray, *in.baseCorrectionCurve);
        plmLog(PLMLogLevel::info, kLinearization, composedLine(in.baseCorrectionName, in.iteration));
    }
    r.correctionCurve = std::move(curve);
    r.completed = true;
    return r;
}

// Recomputes the expected colours at once from the stored curve and smoothed measurements, and
// leaves the old ones alone if either is missing.
void SingleChannelLinearizationModel::updateTargetLab() {
    if (!smoothedMeasurements || smoothedMeasurements->empty()) return;
    if (!correctionCurve || !correctionCurve->correctionCurveArray || correctionCurve->correctionCurveArray->empty())
        return;
    // The residual is preferred because the measurements already contain the effect of the base
    // correction; the composed curve would count the base twice.
    const std::vector<double>& curve =
        residualCorrectionCurve ? *residualCorrectionCurve : *correctionCurve->correctionCurveArray;
    auto [lab, simd] = targetLab(curve, *smoothedMeasurements);
    targetCIELab = std::move(lab);
    targetSIMDLab = std::move(simd);
}

// Builds the correction for a drawn curve directly, without the queue, so the delegate is called
// before this returns. It needs the slope, intercept and smoothed lists left by an earlier build,
// and rejects the shape with a log line if they are missing.
void SingleChannelLinearizationModel::setManualCurve(const std::vector<double>& shape) {
    if (!slope || !intercept || !interpolatedSmoothedLabArrays || interpolatedSmoothedLabArrays->empty() ||
        shape.size() > 256) {
        invalidInput();
        return;
    }
    // A build still on its way was made for the shape this one replaces.
    correctionGeneration_.next();
    // apply will discard the overtaken build before it reaches its own reset of this flag, so it
    // is cleared here. Quad requests made from now on then take the curve set below from their
    // snapshot.
    correctionOutstanding_ = false;
    manualCurve = shape;
    // The old colours belong to the replaced target; updateTargetLab fills them again.
    targetCIELab.clear();
    // Stored in the model, so a later build that does not renew the target works against this one.
    finalOutputLabL = manualTarget(shape, *slope, *intercept);
    CorrectionCurve curve(interpolatedSmoothedLabArrays->front(), *finalOutputLabL);
    // During a refinement the readings were printed through the base correction, so the
    // new curve is a residual and must go through the base like a build's.
    if (baseCorrectionCurve && curve.correctionCurveArray) {
        residualCorrectionCurve = curve.correctionCurveArray;
        curve.correctionCurveArray = composeThroughBase(*curve.correctionCurveArray, *baseCorrectionCurve);
        plmLog(PLMLogLevel::info, kLinearization, composedLine(baseCorrectionName, iteration));
    }
    correctionCurve = std::move(curve);
    if (delegate) delegate->didUpdateCorrectionCurve();
}

// Static, so that the worker and createLinearizedQuad linearize in the same way. An empty input
// quad gives none, which the quad build treats as a failure and answers with its fallback.
std::optional<SingleChannelLinearizationModel::Curves> SingleChannelLinearizationModel::linearizedQuad(
    const Curves& input, const std::vector<double>& correction, CorrectionCurveType type) {
    if (input.empty()) return std::nullopt;
    v2BinaryLinearization lin;
    lin.stepIndexForLin = 1;
    lin.targetValues = correction;
    lin.lookupTableIndices = percentLookupTable256();
    lin.inputValuesToLinearize = input;
    // Negative curves are linearized in the DN mode, which is why the curve type is also part of
    // the remembered quad's key.
    lin.forDN = type == CorrectionCurveType::negative;
    return lin.linearize(input);
}

// Linearizes the model's input quad with the caller's correction at once and returns it, leaving
// the stored output, the quad to save and the remembered quad unchanged.
std::optional<SingleChannelLinearizationModel::Curves> SingleChannelLinearizationModel::createLinearizedQuad(
    const std::vector<double>& correction) const {
    if (!inputQuadValues) return std::nullopt;
    return linearizedQuad(*inputQuadValues, correction, correctionCurveType);
}

}  // namespace palomir
