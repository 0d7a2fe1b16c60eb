/*
 * Files ink channels into two gray and three toner groups, adjusts their limits and overlaps, and
 * has the partitions and final quad recomputed from them. Channels are shared objects, so the full
 * list and the groups see the same edits. Filing and single-channel edits end in updateGraphs(),
 * which computes at once and tells the delegate, while makeInitialPartitionsInBackground()
 * computes on a private copy and publishes from the main queue. Both routes advance one generation
 * counter, and a background result is published only if its ticket is still the newest.
 */
#include "curves/v2_custom_curve_creation_manager.h"

#include <algorithm>
#include <map>

#include "linearization/auto_ink_limit_distributor.h"
#include "platform/dispatch/main_queue.h"

namespace palomir {

// Managers have to be held by a shared_ptr: the background path relies on weak_from_this(), which
// yields an empty pointer otherwise, and its posted work would then do nothing. A caller may pass
// its own queue; null creates one.
std::shared_ptr<v2CustomCurveCreationManager> v2CustomCurveCreationManager::make(std::shared_ptr<SerialQueue> queue) {
    if (!queue) queue = SerialQueue::make("com.Quillmoor.PalomirAtelier.customCurvePartitions");
    return std::shared_ptr<v2CustomCurveCreationManager>(new v2CustomCurveCreationManager(std::move(queue)));
}

v2CustomCurveCreationManager::v2CustomCurveCreationManager(std::shared_ptr<SerialQueue> queue)
    : queue_(std::move(queue)) {}

// The order is fixed as gray 1, gray 2, then toner 1 to 3, the same as in partitions().
// scheduleBackgroundRun() pairs live and copied entries by position, so the order must not depend
// on state.
std::array<InkChannelList*, 5> v2CustomCurveCreationManager::groups() {
    return {&grayCurve1InkChannelSettings, &grayCurve2InkChannelSettings, &tonerCurve1InkChannelSettings,
            &tonerCurve2InkChannelSettings, &tonerCurve3InkChannelSettings};
}

std::array<std::optional<FinalPartition>*, 5> v2CustomCurveCreationManager::partitions() {
    return {&grayCurve1Partition, &grayCurve2Partition, &tonerCurve1Partition, &tonerCurve2Partition,
            &tonerCurve3Partition};
}

std::array<const std::optional<FinalPartition>*, 5> v2CustomCurveCreationManager::partitions() const {
    return {&grayCurve1Partition, &grayCurve2Partition, &tonerCurve1Partition, &tonerCurve2Partition,
            &tonerCurve3Partition};
}

// A shared gray ink sits in both gray groups, and looking it up through the first is enough
// because both hold the same object. NotUsed has no group, so callers must handle null.
InkChannelList* v2CustomCurveCreationManager::group(CurveType type) {
    switch (type) {
    case CurveType::GrayCurve1:
    case CurveType::SharedGrayInk: return &grayCurve1InkChannelSettings;
    case CurveType::GrayCurve2: return &grayCurve2InkChannelSettings;
    case CurveType::TonerCurve1: return &tonerCurve1InkChannelSettings;
    case CurveType::TonerCurve2: return &tonerCurve2InkChannelSettings;
    case CurveType::TonerCurve3: return &tonerCurve3InkChannelSettings;
    case CurveType::NotUsed: return nullptr;
    }
    return nullptr;
}

const InkChannelList* v2CustomCurveCreationManager::group(CurveType type) const {
    // The cast is harmless because the non-const overload only picks a member's address and
    // changes nothing.
    return const_cast<v2CustomCurveCreationManager*>(this)->group(type);
}

// Only switches the current name list; channels that already exist keep their names. Models not
// listed here get the 8-ink names.
void v2CustomCurveCreationManager::updateInkList() {
    switch (printerModel) {
    case PrinterModelType::P700:
    case PrinterModelType::P900: inkList.currentInkNameList = inkList.inkListforPro10Ink; break;
    case PrinterModelType::P5000:
    case PrinterModelType::P7000:
    case PrinterModelType::P9000:
    case PrinterModelType::x900: inkList.currentInkNameList = inkList.inkListfor10Ink; break;
    case PrinterModelType::x600: inkList.currentInkNameList = inkList.inkListfor7Ink; break;
    case PrinterModelType::R1800:
    case PrinterModelType::R1900: inkList.currentInkNameList = inkList.inkListforR1800; break;
    case PrinterModelType::SP1400:
    case PrinterModelType::SP1430:
    case PrinterModelType::P400: inkList.currentInkNameList = inkList.inkListfor6Ink; break;
    default: inkList.currentInkNameList = inkList.inkListfor8Ink; break;
    }
}

// Makes one channel per ramp, named from its position and the current inkset. Filing into groups
// is left to the caller.
InkChannelList v2CustomCurveCreationManager::newChannels(const std::vector<Ramp>& ramps) const {
    const InkList names = inkList;
    InkChannelList channels;
    channels.reserve(ramps.size());
    for (std::size_t i = 0; i < ramps.size(); ++i) {
        auto channel = v2InkChannelSettings::make(ramps[i]);
        channel->inkName = channel->suggestedInkName(inkset, names, static_cast<int>(i));
        channels.push_back(std::move(channel));
    }
    return channels;
}

// Replaces all channels: builds them, classifies them, files them by result, then reports and
// recomputes.
void v2CustomCurveCreationManager::makeChannels(const std::vector<Ramp>& from) {
    auto channels = newChannels(from);
    // This copies the list but not the channels, so the renaming below shows up here as well.
    originalInkChannels = channels;
    const InkChannelClassifier classifier(channels);
    // Without a detection the previous inkset stays. The suggested names were already made with
    // that earlier one.
    if (classifier.detectedInkset) inkset = *classifier.detectedInkset;
    for (auto* g : groups()) g->clear();
    std::vector<InkChannelClassifier::Result> results;
    // Stops at the shorter list. A channel without a classification keeps its suggested name and
    // stays out of the groups, but remains in originalInkChannels.
    for (std::size_t i = 0; i < channels.size() && i < classifier.classifications.size(); ++i) {
        const auto& result = classifier.classifications[i];
        if (!result.name.empty()) channels[i]->inkName = result.name;
        results.push_back(result);
        addChannel(channels[i], result.curve);
    }
    if (delegate) {
        delegate->didCreateInkChannels(originalInkChannels);
        delegate->didClassifyInkChannels(results, inkset);
    }
    updateGraphs();
}

void v2CustomCurveCreationManager::addMeasurements(const std::vector<CIELab>& measurements) {
    // Taken before the append so the delegate can tell old from new: with 8 channels present, the
    // first added one has index 8.
    const int previousCount = static_cast<int>(originalInkChannels.size());
    separate(measurements);
    const auto added = newChannels(separatedMeasurements);
    // Only a digital negative's added channels would be classified, and only for a chart
    // layout that is recognised by name; none is, so added channels stay unfiled and
    // nothing is refreshed until the user files them.
    originalInkChannels.insert(originalInkChannels.end(), added.begin(), added.end());
    if (delegate) delegate->didAddInkChannels(originalInkChannels, previousCount);
}

// Moves a channel by taking it out of every group before filing it. Assigning NotUsed therefore
// only removes it from the groups; originalInkChannels still holds it.
void v2CustomCurveCreationManager::assignChannel(const InkChannel& channel, CurveType to) {
    const InkChannel keep = channel;  // the argument may live in a group we erase from
    removeChannelFromGroups(keep);
    addChannel(keep, to);
    updateGraphs();
}

// Matches by name, not by object, so every channel with the same name leaves all five groups,
// including both entries of a shared gray ink. An unnamed channel matches the other unnamed ones.
void v2CustomCurveCreationManager::removeChannelFromGroups(const InkChannel& channel) {
    if (!channel) return;
    const std::optional<std::string> name = channel->inkName;
    for (auto* g : groups()) std::erase_if(*g, [&](const InkChannel& c) { return c && c->inkName == name; });
}

void v2CustomCurveCreationManager::addChannel(const InkChannel& channel, CurveType to) {
    // Both gray groups receive the same pointer, so a later limit or overlap edit reaches the two
    // curves at once.
    if (to == CurveType::SharedGrayInk) {
        grayCurve1InkChannelSettings.push_back(channel);
        grayCurve2InkChannelSettings.push_back(channel);
        return;
    }
    if (auto* g = group(to)) g->push_back(channel);
}

// Returns the first match, passing over null entries and unnamed channels. Callers can therefore
// dereference the channel at the returned index.
std::optional<std::size_t> v2CustomCurveCreationManager::indexOfChannel(const std::string& named, CurveType in) const {
    const auto* g = group(in);
    if (!g) return std::nullopt;
    for (std::size_t i = 0; i < g->size(); ++i)
        if ((*g)[i] && (*g)[i]->inkName && *(*g)[i]->inkName == named) return i;
    return std::nullopt;
}

std::optional<double> v2CustomCurveCreationManager::inkLimit(const std::string& named, CurveType in) const {
    const auto index = indexOfChannel(named, in);
    if (!index) return std::nullopt;
    return (*group(in))[*index]->limit;
}

// The density range is read back last, after the new limit is stored in both the channel and its
// limiter. If no range comes back, the old one is kept. Nothing is recomputed here.
void v2CustomCurveCreationManager::applyLimit(v2InkChannelSettings& channel, double limit) {
    channel.limit = limit;
    if (channel.limitedMeasurements) channel.limitedMeasurements->setLimit(limit);
    if (const auto range = channel.limitedDensityRange()) channel.densityRange = *range;
}

void v2CustomCurveCreationManager::setInkLimit(CurveType curveType, const std::string& inkName, double limit) {
    const auto index = indexOfChannel(inkName, curveType);
    // An unknown name, or a curve type without a group, is ignored and triggers no recomputation.
    if (!index) return;
    applyLimit(*(*group(curveType))[*index], limit);
    updateGraphs();
}

void v2CustomCurveCreationManager::setOverlaps(CurveType curveType, const std::string& inkName, double start,
                                               double end) {
    const auto index = indexOfChannel(inkName, curveType);
    if (!index) return;
    auto& channel = *(*group(curveType))[*index];
    // Overlaps are stored at three quarters of the value passed in: a start of 40 is kept as 30.
    channel.startingOverlap = start * 0.75;
    channel.endingOverlap = end * 0.75;
    updateGraphs();
}

// Distributes limits within each group on its own. A shared gray ink is handled twice, and the
// limit from the second gray group is the one that stays. Partitions and delegate are not
// refreshed here, so a caller that wants them to follow must ask for it.
void v2CustomCurveCreationManager::autoLimitInks() {
    for (auto* g : groups()) {
        if (g->empty()) continue;
        std::vector<PartitionInk> inks;
        inks.reserve(g->size());
        for (const auto& channel : *g) inks.push_back(channel->partitionInk());
        const auto limits = AutoInkLimitDistributor::distributeLimits(inks);
        // Limits belong to channels by position; channels beyond the end of the returned list keep
        // theirs.
        for (std::size_t j = 0; j < g->size() && j < limits.size(); ++j) applyLimit(*(*g)[j], limits[j]);
    }
}

// The first list holds all channels and the rest only the groups in use, so a position does not
// identify a group: with gray 1 and toner 2 filled, the delegate gets three lists.
void v2CustomCurveCreationManager::updateGraphs() {
    std::vector<InkChannelList> lists{originalInkChannels};
    for (auto* g : groups())
        if (!g->empty()) lists.push_back(*g);
    makeInitialPartitions();
    if (delegate) delegate->showInkChannelGroups(lists);
}

void v2CustomCurveCreationManager::makeInitialPartitions() {
    generation_->next();  // any background result still on its way is now stale
    computePartitions();
    notifyFinalQuad();
}

void v2CustomCurveCreationManager::notifyFinalQuad() {
    // A missing quad reaches the delegate as empty curves, so it is told even when there is no
    // result.
    if (delegate) delegate->didUpdateFinalQuad(finalOutputQuad.value_or(Curves{}));
}

// A run's own copy of everything the computation reads, and what it gives back.
struct v2CustomCurveCreationManager::BackgroundRun {
    std::shared_ptr<v2CustomCurveCreationManager> shadow;
    // Each live channel with the copy the run works on.
    std::vector<std::pair<std::weak_ptr<v2InkChannelSettings>, InkChannel>> channels;
};

void v2CustomCurveCreationManager::makeInitialPartitionsInBackground() {
    // The snapshot is taken on the main thread's next turn, so a burst of requests (a weight
    // slider being dragged) copies the inputs once, for the newest request only.
    const auto ticket = generation_->next();
    // Of three requests made in one turn, the first two find their ticket outdated and return, and
    // only the third takes a snapshot. The weak pointer lets the manager be destroyed in the
    // meantime.
    MainQueue::post([weak = weak_from_this(), ticket] {
        const auto manager = weak.lock();
        if (!manager || !manager->generation_->isCurrent(ticket)) return;
        manager->scheduleBackgroundRun(ticket);
    });
}

// Copies the inputs while still on the main queue, so the worker never touches live state. An
// input added to the partition computation has to be copied here too, or background runs would use
// its default.
void v2CustomCurveCreationManager::scheduleBackgroundRun(std::uint64_t ticket) {
    auto run = std::make_shared<BackgroundRun>();
    // Built directly rather than through make(), which would create a queue for it. The shadow
    // gets no delegate, so its computation reports to nobody.
    run->shadow.reset(new v2CustomCurveCreationManager(nullptr));
    auto& shadow = *run->shadow;
    shadow.inkList = inkList;
    shadow.inkset = inkset;
    shadow.printerModel = printerModel;
    shadow.correctionCurveType = correctionCurveType;
    shadow.curve1Percent = curve1Percent;
    shadow.curve2Percent = curve2Percent;
    shadow.toner1Percent = toner1Percent;
    shadow.toner2Percent = toner2Percent;
    shadow.toner3Percent = toner3Percent;
    shadow.usePartitionHermite = usePartitionHermite;
    std::map<const v2InkChannelSettings*, InkChannel> copies;  // keeps a shared gray ink one object
    auto copyOf = [&](const InkChannel& live) {
        auto& copy = copies[live.get()];
        if (!copy) {
            // Copying the settings alone would leave both channels pointing at one limiter, so the
            // limiter is cloned as well.
            copy = std::make_shared<v2InkChannelSettings>(*live);
            if (live->limitedMeasurements)
                copy->limitedMeasurements = std::make_shared<ColorInkLimiter>(*live->limitedMeasurements);
            run->channels.emplace_back(live, copy);
        }
        return copy;
    };
    const auto liveGroups = groups();
    const auto shadowGroups = shadow.groups();
    for (std::size_t g = 0; g < liveGroups.size(); ++g)
        for (const auto& channel : *liveGroups[g]) shadowGroups[g]->push_back(copyOf(channel));
    const auto livePartitions = partitions();
    const auto shadowPartitions = shadow.partitions();
    for (std::size_t p = 0; p < livePartitions.size(); ++p) *shadowPartitions[p] = *livePartitions[p];

    // The counter and generation are captured by themselves, so the job can check and count
    // without keeping the manager alive.
    queue_->async([run, ticket, generation = generation_, counter = backgroundComputations_, weak = weak_from_this()] {
        if (!generation->isCurrent(ticket)) return;  // a newer request replaces this one
        counter->fetch_add(1);
        run->shadow->computePartitions();
        MainQueue::post([run, ticket, generation, weak] {
            const auto manager = weak.lock();
            // Checked again because a newer request or a direct recomputation may have come in
            // while this run was computing.
            if (!manager || !generation->isCurrent(ticket)) return;
            auto& shadow = *run->shadow;
            const auto from = shadow.partitions();
            const auto to = manager->partitions();
            for (std::size_t p = 0; p < from.size(); ++p) *to[p] = std::move(*from[p]);
            manager->finalOutputQuad = std::move(shadow.finalOutputQuad);
            // Only the crossover value is written back; the live channel's other settings are left
            // alone. A channel destroyed since the snapshot is skipped.
            for (const auto& [live, copy] : run->channels)
                if (const auto channel = live.lock()) channel->crossOverValue = copy->crossOverValue;
            manager->inkList.currentInkNameList = shadow.inkList.currentInkNameList;
            // Comes last, so a delegate that reads the manager during the call finds partitions,
            // quad and crossovers from the same run.
            manager->notifyFinalQuad();
        });
    });
}

}  // namespace palomir
