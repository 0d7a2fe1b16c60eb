/*
 * Cuts one measurement into ramps, gives each ramp to a single-channel model, and gathers the
 * results into a new profile that can be saved. An adapter per channel adds the channel's index to
 * its callbacks; a finished correction curve makes the channels that have an input quad linearize,
 * and the window hears of both steps on a later main-queue turn. The channel count decides how
 * readings are cut, so it must be set before a file is processed, while the profile supplies the
 * quads to be corrected. Saving encodes first and opens its panels on a later turn.
 */
#include "linearization/multi_channel_linearization_model.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "core/quad/encoded_quad.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_curve_saving.h"
#include "measurements/measurement_averager.h"
#include "measurements/measurement_chart_layout.h"
#include "measurements/measurement_data_file_processor.h"
#include "measurements/readers/measurement_formats.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/system_log.h"

namespace palomir {

namespace {

void systemLog(const std::string& line) { SystemLog::write(LogLevel::error, "linearization", line); }

}  // namespace

// Reports a channel model's callbacks with the channel's own index.
class MultiChannelLinearizationModel::ChannelAdapter : public LinearizationDelegate {
public:
    ChannelAdapter(MultiChannelLinearizationModel* owner, int index) : owner_(owner), index_(index) {}
    void didUpdateLinearizedQuad(const std::vector<std::vector<double>>& quad) override {
        owner_->didUpdateLinearizedQuad(index_, quad);
    }
    void didUpdateCorrectionCurve() override { owner_->didUpdateCorrectionCurve(index_); }

private:
    // Not owned: the model owns its adapters, so this stays valid for as long as the adapter
    // lives.
    MultiChannelLinearizationModel* owner_;
    int index_;
};

// A model made from a profile alone has no channel models until processMeasurements() has cut a
// file.
std::shared_ptr<MultiChannelLinearizationModel> MultiChannelLinearizationModel::make(MultiChannelProfileData data) {
    auto model = std::make_shared<MultiChannelLinearizationModel>(Token{});
    model->setProfile(std::move(data));
    return model;
}

std::shared_ptr<MultiChannelLinearizationModel> MultiChannelLinearizationModel::make(
    std::shared_ptr<MeasurementFile> file, int channelCount, QueueFactory queues) {
    auto model = std::make_shared<MultiChannelLinearizationModel>(Token{});
    // The queues and the channel count go in before the file is read, because
    // processMeasurements() uses both: the count divides the readings, and each channel takes its
    // queue as it is made.
    model->queues_ = std::move(queues);
    model->nChannels = channelCount >= 2 ? channelCount : 1;
    // A null file, or one whose reading fails or is cancelled, still gives a model, but one
    // without linearizationModels.
    if (file) model->processMeasurements(*file);
    return model;
}

MultiChannelLinearizationModel::MultiChannelLinearizationModel(Token) {}

// A channel model is shared and can outlive this one, so its delegate is cleared while the adapter
// it points to still exists.
MultiChannelLinearizationModel::~MultiChannelLinearizationModel() { detachChannels(); }

void MultiChannelLinearizationModel::detachChannels() {
    if (!linearizationModels) return;
    for (auto& channel : *linearizationModels)
        if (channel) channel->delegate = nullptr;
}

void MultiChannelLinearizationModel::setProfile(MultiChannelProfileData data) {
    // The order decides which component a ramp belongs to, since ramp i is paired with component i
    // here and in makeLinearizedProfile(). Names compare as text, so "Ink 10" comes before "Ink
    // 2", and equal names keep the order they came in.
    std::stable_sort(data.components.begin(), data.components.end(),
                     [](const auto& l, const auto& r) { return l.name < r.name; });
    // The count follows the profile even when the channels already cut number otherwise; those
    // stay as they are until another file is processed.
    nChannels = static_cast<int>(data.components.size());
    componentNames.clear();
    for (const auto& component : data.components) componentNames.push_back(component.name);
    profile = std::move(data);
    // Quads are handed out only when the counts agree, as the pairing by index means nothing
    // otherwise; on a mismatch the channels keep the quads they had.
    if (linearizationModels && linearizationModels->size() == profile->components.size())
        for (std::size_t i = 0; i < linearizationModels->size(); ++i)
            (*linearizationModels)[i]->inputQuadValues = profile->components[i].curveArray;
}

std::optional<std::vector<CIELab>> MultiChannelLinearizationModel::readMeasurements(const MeasurementFile& file) {
    auto reading =
        readMeasurementFile(file, MeasurementCaller::multiChannel, MeasurementDataUsage::v3MultiChannelLinearization,
                            [](const std::string& token) { presentUnreadableMeasurementAlert(token); });
    if (!reading) return std::nullopt;
    // Stored before the cut, because cutIntoRamps() averages from these samples.
    rawLocatedSamples = reading->reader->allLocatedSamples;
    measurementCondition = reading->reader->measurementCondition;
    return cutIntoRamps(file, *reading->reader, reading->readings);
}

// Ends in one of three ways: the readings come back untouched, to be split evenly later; the ramps
// are averaged, kept in ramps_ and also returned joined; or nothing comes back, because the user
// cancelled or sent the file to another window.
std::optional<std::vector<CIELab>> MultiChannelLinearizationModel::cutIntoRamps(const MeasurementFile& file,
                                                                                const MeasurementData& reader,
                                                                                const std::vector<CIELab>& readings) {
    // processMeasurements() prefers ramps_ whenever it is set, so the cut of the file before must
    // not survive into this one.
    ramps_.reset();
    const auto& samples = reader.deviceSamples;
    if (samples.empty()) return readings;  // ordered by sheet location, cut evenly below
    const size_t channels = size_t(std::max(nChannels, 1));
    // The number of distinct values is the number of steps in a ramp. Four ramps of 21 steps read
    // once give 84 samples, which equals 4 × 21 and passes through below; with each black read
    // twice there are 88, and the repeats go on to be averaged.
    std::set<int64_t> deviceValues;
    for (const auto& s : samples) deviceValues.insert(s.device);
    // One reading per value in each of several ramps reads as it always has; a single ramp,
    // or ramps with repeated patches, have their repeats averaged within their own ramp.
    if (channels >= 2 && samples.size() == channels * deviceValues.size()) return readings;
    if (auto ramps = averageChannelsByDevice(samples, rawLocatedSamples, channels)) {
        // The joined list mirrors the ramps, so rawMeasurements later holds averaged values and
        // not the repeats: the 88 samples above come down to 84 readings.
        std::vector<CIELab> joined;
        for (const auto& ramp : *ramps) joined.insert(joined.end(), ramp.begin(), ramp.end());
        ramps_ = std::move(ramps);
        return joined;
    }
    const auto layout = inferChartLayout(samples);
    std::string looksLike =
        std::to_string(samples.size()) + " readings of " + std::to_string(deviceValues.size()) + " device values";
    // The window the chart's shape belongs to, offered when it is not this one.
    std::optional<MeasurementWindowKind> elsewhere;
    // The alert names the inferred shape only when its kind is known and its confidence is at
    // least 0.5. Otherwise it falls back to plain counts, such as "88 readings of 21 device
    // values".
    if (layout.kind != MeasurementChartKind::unknown && layout.confidence >= 0.5) {
        looksLike = layout.description();
        const MeasurementWindowKind kind = windowKindFor(layout);
        if (kind != MeasurementWindowKind::multiChannelLinearization) elsewhere = kind;
    }
    const std::string expects = "a multi-channel ink-separation chart of " + std::to_string(channels) +
                                " ramps with the same device values, one for each component of the profile";
    const std::optional<std::string> destination = elsewhere ? std::optional(windowName(*elsewhere)) : std::nullopt;
    switch (presentChartMismatchAlert(looksLike, expects, destination)) {
    // Loaded this way the readings keep their repeats and ramps_ stays empty, so
    // splitIntoChannels() cuts them into equal blocks wherever the ramps really begin.
    case ChartMismatchChoice::loadAnyway: return readings;
    case ChartMismatchChoice::cancelLoading: return std::nullopt;
    case ChartMismatchChoice::openInDestination:
        // The other window gets a shared copy of its own, because only a reference to the caller's
        // file is at hand here.
        if (elsewhere) openMeasurementInWindow(std::make_shared<MeasurementFile>(file), *elsewhere);
        return std::nullopt;
    }
    return std::nullopt;
}

void MultiChannelLinearizationModel::presentUnreadableMeasurementAlert(const std::string& token) {
    auto* alerts = AlertService::current();
    if (!alerts) return;
    alerts->runModal({AlertStyle::warning,
                      "Can't Use This Measurement File",
                      unreadableFormatSentence(token, "the Multi-Channel Linearization screen") +
                          "\n\nLoad the chart's measurements as a CGATS text file or an ArgyllCMS .ti3 file.",
                      {"OK"}});
}

void MultiChannelLinearizationModel::processMeasurements(const MeasurementFile& file) {
    auto readings = readMeasurements(file);
    // A failed or cancelled load leaves the earlier readings and channel models in place.
    if (!readings) return;
    rawMeasurements = readings;
    originalMeasurements = readings;
    separatedCIELab = ramps_ ? ramps_ : splitIntoChannels(readings);
    // With fewer readings than channels there is nothing to cut: the readings are kept, but no
    // channel models are made from them.
    if (!separatedCIELab) return;
    // The old channels lose their delegates before the clear destroys the adapters those point to.
    detachChannels();
    adapters_.clear();
    linearizationModels.emplace();
    for (std::size_t i = 0; i < separatedCIELab->size(); ++i) {
        auto channel = SingleChannelLinearizationModel::makeForChannel((*separatedCIELab)[i], correctionCurveType,
                                                                       queues_ ? queues_() : nullptr);
        // The index is the ramp's position in the cut. The adapter is stored in adapters_ because
        // the channel's delegate pointer does not own it.
        adapters_.push_back(std::make_unique<ChannelAdapter>(this, static_cast<int>(i)));
        channel->delegate = adapters_.back().get();
        linearizationModels->push_back(std::move(channel));
    }
}

std::optional<std::vector<std::vector<CIELab>>> MultiChannelLinearizationModel::splitIntoChannels(
    const std::optional<std::vector<CIELab>>& readings) const {
    if (!readings) return std::nullopt;
    const std::size_t channels = static_cast<std::size_t>(std::max(nChannels, 1));
    // Whole blocks only: 64 readings over 3 channels give 21 in each and leave the last one out,
    // while 2 readings over 3 channels give 0 and no cut at all.
    const std::size_t per = readings->size() / channels;
    if (per == 0) return std::nullopt;
    std::vector<std::vector<CIELab>> blocks;
    for (std::size_t i = 0; i < channels; ++i)
        blocks.emplace_back(readings->begin() + static_cast<std::ptrdiff_t>(i * per),
                            readings->begin() + static_cast<std::ptrdiff_t>(i * per + per));
    return blocks;
}

void MultiChannelLinearizationModel::setSmoothing(int windowSize, double factor) {
    correctionCurveCompletionCount = 0;
    if (!linearizationModels) return;
    for (auto& channel : *linearizationModels) {
        // The smoothing values are set before setupCorrectionCurve(), so that the correction it
        // asks for is made with them. The quads are not requested here; they follow when the
        // corrections report back.
        channel->needsSmoothing = true;
        channel->avgWindowSize = windowSize;
        channel->desampleFactor = factor;
        channel->setupCorrectionCurve();
    }
}

// Picks 21 evenly spaced entries, the first and the last among them; a shorter target is returned
// whole. For 256 entries the step is 255 / 20 = 12.75, so the indices begin 0, 13, 26, 38, 51 and
// end at 255.
std::vector<CIELab> MultiChannelLinearizationModel::reducedLab(const std::vector<CIELab>& target) {
    const std::size_t n = target.size();
    if (n < 21) return target;
    const double step = static_cast<double>(n - 1) / 20.0;
    std::vector<CIELab> result;
    for (int j = 0; j <= 20; ++j) {
        const auto index = static_cast<std::size_t>(std::round(j * step));  // halves away from zero
        result.push_back(target[std::min(n - 1, index)]);
    }
    return result;
}

std::optional<MultiChannelProfileData> MultiChannelLinearizationModel::makeLinearizedProfile() const {
    if (!linearizationModels || !profile) return std::nullopt;
    MultiChannelProfileData result;
    result.profileName = profile->profileName.value_or("Untitled") + "-Linearized";
    result.inkList = profile->inkList;
    result.inkTypeDict = profile->inkTypeDict;
    result.printerModelCode = profile->printerModelCode;
    // Goes by the channels and not by the profile's components. With four channels and three
    // components the last is named "Component 3", counting from 0. A channel that has not
    // linearized yet gives a component without curves.
    for (std::size_t i = 0; i < linearizationModels->size(); ++i) {
        const auto& channel = (*linearizationModels)[i];
        MultiChannelProfileComponent component;
        component.name = i < componentNames.size() ? componentNames[i] : "Component " + std::to_string(i);
        // Each component gets the ink list of the whole profile, not the list it had itself.
        component.inkList = profile->inkList;
        component.curveArray = channel->outputQuadValues;
        component.labArray = reducedLab(channel->targetCIELab);
        result.components.push_back(std::move(component));
    }
    return result;
}

void MultiChannelLinearizationModel::saveLinearizedProfile() { saveLinearizedProfile(false, false); }

// Encodes at once and asks where to save on a later turn, so the text and the pages show the
// channels as they were when the export was called.
void MultiChannelLinearizationModel::saveLinearizedProfile(bool exportEncodedQuads, bool includePage2) {
    auto linearized = makeLinearizedProfile();
    if (!linearized) return;
    const auto writers = linearizationWriters();
    if (!writers.encodePLMProfile) {
        systemLog("No writer registered for .plm profiles");
        return;
    }
    std::string text;
    try {
        text = writers.encodePLMProfile(*linearized);
    } catch (const std::exception& error) {
        systemLog("Failed to encode PLM profile to JSON");
        presentExportFailure("Could not save PLM profile", error.what());
        return;
    }
    std::optional<LinearizationChartPages> pages;
    if (exportEncodedQuads) {
        // Failing to get pages costs only the pages: the optional stays empty and the .plm file is
        // still offered.
        if (writers.chartPages) pages = writers.chartPages(*linearized, linearized->profileName.value_or(""));
        if (!pages)
            systemLog("Failed to create HybridPredictorEncoderV2 \u2014 profile may not have exactly 4 components");
    }
    const std::string name = linearized->profileName.value_or("");
    std::weak_ptr<MultiChannelLinearizationModel> weakSelf = weak_from_this();
    MainQueue::post([weakSelf, text, name, pages, includePage2] {
        // No panel opens when the model has gone in the meantime. The panel's own callback holds
        // copies and not the model, so it can finish without it.
        if (!weakSelf.lock()) return;
        auto* panels = FilePanelService::current();
        if (!panels) return;
        SavePanelRequest request;
        request.allowedExtensions = {"plm"};
        request.nameFieldStringValue = name;
        request.canCreateDirectories = true;
        panels->beginSavePanel(request, [text, pages, includePage2](std::optional<std::filesystem::path> url) {
            // Cancelling here, or a failed write below, ends the export, and the pages are never
            // offered.
            if (!url) return;
            try {
                writeFileAtomically(*url, text);
            } catch (const std::exception& error) {
                presentExportFailure("Could not save PLM profile", error.what());
                return;
            }
            if (!pages) return;
            // Page names follow the file the user chose and not the profile: "Warm.plm" leads to
            // "Warm-HybridV2-Page1".
            const std::string base = url->stem().string();
            auto offer = [&](const std::optional<LinearizationChartPage>& page, const std::string& suffix) {
                if (!page || page->file.inkList.empty()) return;
                // A copy, because the ink list is rewritten below and the captured pages are const
                // in this callback.
                auto file = std::make_shared<QuadDataFile>(page->file);
                QuadTextResult quad;
                try {
                    // The channel blocks the header names, each ink in its place.
                    FittedQuadChannels placed = encodedQuadChannels(file->printerInfo, file->inkList, page->curves);
                    // The inks must change together with the curves, so that the two lists still
                    // match entry by entry.
                    file->inkList = std::move(placed.inks);
                    quad = file->quadText(placed.curves);
                } catch (const QuadCurveProblem& problem) {
                    // Handled inside offer(), so a problem with the first page does not keep the
                    // second from being offered.
                    presentQuadCurveProblem(problem);
                    return;
                }
                saveQuadWithPanel(file, quad.text, base + suffix);
            };
            offer(pages->page1, "-HybridV2-Page1");
            if (includePage2) offer(pages->page2, "-HybridV2-Page2");
        });
    });
}

// One channel's new correction asks each channel with an input quad to linearize, not just the one
// that reported, which is why the index is not used.
void MultiChannelLinearizationModel::didUpdateCorrectionCurve(int) {
    ++correctionCurveCompletionCount;
    if (!linearizationModels) return;
    for (auto& channel : *linearizationModels)
        if (channel->inputQuadValues) channel->updateLinearization();
    std::weak_ptr<MultiChannelLinearizationModel> weakSelf = weak_from_this();
    // Read now, so the window is told of the channel selected when the correction arrived, not
    // when the posted task runs.
    const int selected = selectedChannelIndex;
    MainQueue::post([weakSelf, selected] {
        auto self = weakSelf.lock();
        if (self && self->delegate) self->delegate->didUpdateCorrectionCurves(selected);
    });
}

// Only the index goes on to the window, not the quad, so two channels with equal quads are still
// reported apart. The weak pointer lets the posted task do nothing if the model is destroyed
// first.
void MultiChannelLinearizationModel::didUpdateLinearizedQuad(int channel, const Curves&) {
    ++linearizationCompletionCount;
    if (!linearizationModels) return;
    std::weak_ptr<MultiChannelLinearizationModel> weakSelf = weak_from_this();
    MainQueue::post([weakSelf, channel] {
        auto self = weakSelf.lock();
        if (self && self->delegate) self->delegate->didLinearizeChannel(channel);
    });
}

}  // namespace palomir
