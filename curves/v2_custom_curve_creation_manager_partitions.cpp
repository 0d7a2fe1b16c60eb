// From channel groups to partitions, the final quad and the toning profile.
#include <algorithm>
#include <array>

#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"
#include "curves/ink_channel_classifier.h"
#include "curves/v2_custom_curve_creation_manager.h"
#include "linearization/positive_correction_curve.h"
#include "linearization/quad_gamma_adjust_d.h"
#include "linearization/v1_final_partition.h"
#include "linearization/v2_binary_linearization.h"

namespace palomir {

namespace {

// Indexed like partitions() and the group list in curveSets(); reordering one of them alone would
// file curves under another role's name.
const std::array<const char*, 5> kCurveSetNames = {"Gray_Curve_1", "Gray_Curve_2", "Toner_Curve_1", "Toner_Curve_2",
                                                   "Toner_Curve_3"};

// Drops null entries and inks with a limit of zero or less, keeping the order. The result holds
// the same channel objects as the input, so writes through it reach the group.
InkChannelList activeChannels(const InkChannelList& channels) {
    InkChannelList active;
    for (const auto& channel : channels)
        if (channel && channel->limit > 0) active.push_back(channel);
    return active;
}

std::vector<double> resampled(const std::vector<double>& values, int count) {
    Interpolate interpolator;
    interpolator.inputXs = ramp(static_cast<int>(values.size()), 0, 1);
    interpolator.inputYs = values;
    interpolator.outputN = count;
    interpolator.interpolationStepValue = 1.0 / count;
    interpolator.interpolate(interpolator.inputXs, values, false);
    return interpolator.outputArray;
}

}  // namespace

// The strict comparison lets the earliest of equal channels win: ranges 40, 62, 62 give the second
// channel. Null entries are skipped.
InkChannel v2CustomCurveCreationManager::dominantChannel(const InkChannelList& channels) {
    InkChannel dominant;
    for (const auto& channel : channels)
        if (channel && (!dominant || channel->densityRange > dominant->densityRange)) dominant = channel;
    return dominant;
}

// The comparator dereferences its entries, so the list must hold no nulls. The stable sort keeps
// equal ranges in their group order, which makes the partition order repeatable.
void v2CustomCurveCreationManager::sortedByDensityRange(InkChannelList& channels) {
    std::stable_sort(channels.begin(), channels.end(),
                     [](const InkChannel& l, const InkChannel& r) { return l->densityRange > r->densityRange; });
}

// The ink list is refreshed first because the partitions are built against it, and the final quad
// is mixed last because it reads all five partitions. Group i belongs to partition i: 0 and 1 are
// gray, 2 to 4 are toners.
void v2CustomCurveCreationManager::computePartitions() {
    updateInkList();
    const auto gs = groups();
    const auto ps = partitions();
    for (std::size_t i = 0; i < gs.size(); ++i) {
        auto& partition = *ps[i];
        // An emptied group loses its partition; otherwise its old curves would still be mixed into
        // the final quad.
        if (gs[i]->empty()) {
            partition.reset();
            continue;
        }
        auto [curves, active] = v1Pipeline(*gs[i]);
        // The previous partition also stays when v1Pipeline has active channels but gets no
        // cross-over points or balanced curves.
        if (!curves) continue;  // no active channel: the previous partition stays
        std::vector<PartitionInk> inks;
        inks.reserve(active.size());
        // Uses the density-sorted list that v1Pipeline returned, not the group itself, so inks and
        // curves follow the same order.
        for (const auto& channel : active) inks.push_back(channel->partitionInk());
        if (partition)
            partition->update(std::move(curves), std::move(inks), printerModel, inkList);
        else
            partition.emplace(std::move(curves), std::move(inks), printerModel, inkList);
        // The shaped curves overwrite the positioned ones, so this step must run once per update;
        // a second pass would apply the gamma twice.
        if (auto& positioned = partition->positionedQuadArray) {
            positioned = i < 2 ? adjustGamma(linearize(*positioned, active), dotGainGamma)
                               : finishTonerCurves(*positioned, active, true);
        }
    }
    finalOutputQuad = makeFinalQuad();
}

// Turns a group into one 256-sample curve per partitioned ink and returns the active channels in
// matching order. Although the method is const, it writes crossOverValue into the group's channel
// objects. An ink in both gray groups therefore ends up with the value from the second group.
std::pair<std::optional<v2CustomCurveCreationManager::Curves>, InkChannelList> v2CustomCurveCreationManager::v1Pipeline(
    const InkChannelList& group) const {
    // Sorts a copy, so the group keeps its own order.
    InkChannelList sorted = group;
    sortedByDensityRange(sorted);
    const InkChannelList active = activeChannels(sorted);
    if (active.empty()) return {std::nullopt, {}};

    InkLimits limits;
    // A channel without limited measurements still adds an empty entry, which keeps entry j lined
    // up with active[j].
    for (const auto& channel : active)
        limits.limitedInks.push_back(channel->limitedMeasurements ? channel->limitedMeasurements->outputLimitedLabL
                                                                  : std::vector<double>{});
    const AutoCrossOverCalculation crossOvers(limits);
    for (std::size_t j = 0; j < active.size() && j < crossOvers.crossOverPoints.size(); ++j)
        active[j]->crossOverValue = crossOvers.crossOverPoints[j];

    v1FinalPartition partition;
    partition.useHermite = usePartitionHermite;
    partition.isDN = correctionCurveType == CorrectionCurveType::negative;
    partition.grayValueArray = crossOvers.crossOverPoints;
    // Both lists are emptied before the loop so that entry j belongs to active[j], whatever the
    // partition held when constructed.
    partition.overlaps.clear();
    partition.endingOverlaps.clear();
    for (const auto& channel : active) {
        partition.overlaps.push_back(channel->startingOverlap);
        partition.endingOverlaps.push_back(channel->endingOverlap);
    }
    partition.updatePartitions();
    if (crossOvers.crossOverPoints.empty() || partition.balancedPartitionedQuadCurves.empty())
        return {std::nullopt, active};

    Curves curves;
    curves.reserve(partition.balancedPartitionedQuadCurves.size());
    // 256 samples match the ramp that adjustGamma applies to these curves later.
    for (const auto& curve : partition.balancedPartitionedQuadCurves) curves.push_back(resampled(curve, 256));
    return {std::move(curves), active};
}

// Builds one correction from the dominant active ink and applies it to all curves of the group.
// Whenever that ink has too little data or no correction results, the curves come back unchanged.
v2CustomCurveCreationManager::Curves v2CustomCurveCreationManager::linearize(const Curves& curves,
                                                                             const InkChannelList& settings) const {
    const auto dominant = dominantChannel(activeChannels(settings));
    if (!dominant || !dominant->limitedMeasurements) return curves;
    const auto& limitedL = dominant->limitedMeasurements->outputLimitedLabL;
    if (limitedL.size() < 2) return curves;

    PositiveCorrectionCurve correction;
    correction.measuredDensities = limitedL;
    correction.densitiesToCorrect = correction.resampleMeasuredDensities();
    const auto& toCorrect = correction.densitiesToCorrect;
    if (toCorrect.size() < 2) return curves;
    // The target is a straight line between the measured end points, so those stay fixed:
    // densities 0.1, 0.9, 1.3 aim for 0.1, 0.7, 1.3.
    correction.finalTargetArray = linspace(static_cast<int>(toCorrect.size()), toCorrect.front(), toCorrect.back());
    const auto correctionCurve = correction.buildCorrectionCurve();
    if (!correctionCurve) return curves;

    // The first curve's length stands for all of them. Lengths under two return early because m -
    // 1 is a divisor below.
    const std::size_t m = curves.empty() ? 256 : curves.front().size();
    if (m < 2) return curves;
    v2BinaryLinearization linearization;
    linearization.stepIndexForLin = 1;
    linearization.inputValuesToLinearize = curves;
    linearization.targetValues = *correctionCurve;
    // The step spreads m entries over 0 to 100; with 256 entries they lie 100/255, about 0.392,
    // apart.
    linearization.lookupTableIndices = ramp(static_cast<int>(m), 0, 100.0 / static_cast<double>(m - 1));
    linearization.forDN = false;
    return linearization.linearize(curves);
}

v2CustomCurveCreationManager::Curves v2CustomCurveCreationManager::adjustGamma(const Curves& curves,
                                                                               double gamma) const {
    QuadGammaAdjustD adjust;
    adjust.inputValues = curves;
    adjust.gammaAdjustment = gamma;
    adjust.dn = correctionCurveType == CorrectionCurveType::negative;
    adjust.ramp = linspace(256, 0, 1);
    adjust.applyGamma();
    // When the adjustment produces no output, the curves pass through without gamma.
    return adjust.output ? *adjust.output : curves;
}

// Toners get the same linearization as grays but a gamma of 0.75 instead of 1.2. A group led by a
// yellow ink skips both steps and gets a straight ramp.
v2CustomCurveCreationManager::Curves v2CustomCurveCreationManager::finishTonerCurves(const Curves& curves,
                                                                                     const InkChannelList& settings,
                                                                                     bool isToner) const {
    double gamma = dotGainGamma;
    if (isToner) {
        if (const auto dominant = dominantChannel(activeChannels(settings))) {
            // The name and the measured colour must both say yellow. The name match is
            // case-sensitive, so "yellow" in lower case takes the normal path.
            const bool namedYellow = dominant->inkName.value_or("").find("Yellow") != std::string::npos;
            if (namedYellow && InkChannelClassifier::isYellowFamily(*dominant))
                return yellowRampCurves(curves, dominant->limit);
        }
        gamma = tonerGamma;
    }
    return adjustGamma(linearize(curves, settings), gamma);
}

// Replaces each curve that carries ink with a line from 0 to the limit's share of 65535. With a
// limit of 80 the top is 52428, and entry 51 of 256 becomes 51/255 of that, 10485.6.
v2CustomCurveCreationManager::Curves v2CustomCurveCreationManager::yellowRampCurves(const Curves& curves,
                                                                                    double limit) {
    Curves result = curves;
    for (auto& curve : result) {
        // All-zero curves belong to slots the group does not use; giving them a ramp would print
        // ink there.
        if (curve.size() < 2 || *std::max_element(curve.begin(), curve.end()) <= 0) continue;
        const double top = limit / 100 * 65535;
        const double last = static_cast<double>(curve.size() - 1);
        for (std::size_t k = 0; k < curve.size(); ++k) curve[k] = static_cast<double>(k) / last * top;
    }
    return result;
}

// Adds a partition's curves, scaled by percent, slot by slot. Values 20000 at 0.5 and 10000 at
// 0.25 add up to 12500. Partitions without positioned curves contribute nothing.
void v2CustomCurveCreationManager::addWeightedPartition(const std::optional<FinalPartition>& partition,
                                                        std::optional<Curves>& into, double percent) {
    if (!partition || !partition->positionedQuadArray || partition->positionedQuadArray->empty()) return;
    const auto& curves = *partition->positionedQuadArray;
    // The first contributing partition fixes the number and length of the curves; later ones are
    // added within that shape. Even a percent of 0 creates a quad here, filled with zeros.
    if (!into) {
        into = curves;
        for (auto& curve : *into)
            for (auto& value : curve) value *= percent;
        return;
    }
    for (std::size_t j = 0; j < curves.size() && j < into->size(); ++j) {
        auto& target = (*into)[j];
        const auto& source = curves[j];
        for (std::size_t i = 0; i < target.size() && i < source.size(); ++i) target[i] += source[i] * percent;
    }
}

// A slot is a curve's index in the positioned quad, and it counts as used once one sample differs
// from zero.
std::set<std::size_t> v2CustomCurveCreationManager::usedChannelSlots(const std::optional<FinalPartition>& of) {
    std::set<std::size_t> slots;
    if (!of || !of->positionedQuadArray) return slots;
    const auto& curves = *of->positionedQuadArray;
    for (std::size_t j = 0; j < curves.size(); ++j)
        if (std::any_of(curves[j].begin(), curves[j].end(), [](double v) { return v != 0; })) slots.insert(j);
    return slots;
}

// Mixes grays first, then toners, and returns nothing when no partition has curves. For negative
// correction, slots used by both gray curves are noted before mixing, because the sums no longer
// show which curve filled them.
std::optional<v2CustomCurveCreationManager::Curves> v2CustomCurveCreationManager::makeFinalQuad() const {
    std::set<std::size_t> shared;
    if (correctionCurveType == CorrectionCurveType::negative) {
        const auto first = usedChannelSlots(grayCurve1Partition);
        const auto second = usedChannelSlots(grayCurve2Partition);
        std::set_intersection(first.begin(), first.end(), second.begin(), second.end(),
                              std::inserter(shared, shared.begin()));
    }
    std::optional<Curves> accumulator;
    addWeightedPartition(grayCurve1Partition, accumulator, curve1Percent);
    addWeightedPartition(grayCurve2Partition, accumulator, curve2Percent);
    const double graySum = curve1Percent + curve2Percent;
    // Turns the sum in a shared slot into a weighted average: 30000 at 1.0 and 20000 at 0.25 sum
    // to 35000, and dividing by 1.25 gives 28000. This has to precede the toners, whose ink would
    // otherwise be scaled down too.
    if (!shared.empty() && accumulator && graySum > 0) {
        for (const auto slot : shared) {
            if (slot >= accumulator->size()) continue;
            for (auto& value : (*accumulator)[slot]) value *= 1 / graySum;
        }
    }
    addWeightedPartition(tonerCurve1Partition, accumulator, toner1Percent);
    addWeightedPartition(tonerCurve2Partition, accumulator, toner2Percent);
    addWeightedPartition(tonerCurve3Partition, accumulator, toner3Percent);
    return accumulator;
}

std::vector<v2CustomCurveCreationManager::CurveSet> v2CustomCurveCreationManager::curveSets() const {
    const std::array<const InkChannelList*, 5> channelGroups = {
        &grayCurve1InkChannelSettings, &grayCurve2InkChannelSettings, &tonerCurve1InkChannelSettings,
        &tonerCurve2InkChannelSettings, &tonerCurve3InkChannelSettings};
    const auto ps = partitions();
    std::vector<CurveSet> sets;
    for (std::size_t i = 0; i < ps.size(); ++i) {
        const auto& partition = *ps[i];
        // Roles without curves are left out, so the result may have fewer than five sets. Names
        // follow the role, not the position: a lone second toner is still Toner_Curve_2.
        if (!partition || !partition->positionedQuadArray || partition->positionedQuadArray->empty()) continue;
        sets.push_back({kCurveSetNames[i], *partition->positionedQuadArray, *channelGroups[i]});
    }
    return sets;
}

// Packs the partition curves as they are; the percent weights affect the final quad alone. Returns
// null when there is no curve set.
std::shared_ptr<PLM_Profile> v2CustomCurveCreationManager::makeProfile() const {
    const auto sets = curveSets();
    if (sets.empty()) return nullptr;
    auto profile = std::make_shared<PLM_Profile>();
    const auto& names = inkList.currentInkNameList;
    for (const auto& set : sets) {
        auto component = std::make_shared<PLM_InkComponent>(set.name);
        component->inkList = names;
        component->labArray = componentLab(set.channels);
        component->curveArray = set.curves;
        profile->componentCount += 1;
        profile->inkComponents.push_back(std::move(component));
    }
    profile->profileName = "CustomCurve";
    profile->inkList = names;
    // Reads the profile's own ink list, so that list must be assigned first.
    profile->printerModelCode = PLM_Profile::printerModelCodeForInkList(profile->inkList);
    return profile;
}

// Describes a curve's colour by 21 Lab steps of its dominant ink, taken from the full measurements
// rather than the limited ones. With no channel or fewer than two measurements, all 21 entries
// stay at zero.
std::vector<CIELab> v2CustomCurveCreationManager::componentLab(const InkChannelList& group) {
    std::vector<CIELab> lab(21, CIELab(0, 0, 0));
    const auto dominant = dominantChannel(group);
    if (!dominant || dominant->measurements.size() < 2) return lab;
    const auto channels = splitLabChannels(dominant->measurements);
    const auto L = resampled(channels[0], 21);
    const auto a = resampled(channels[1], 21);
    const auto b = resampled(channels[2], 21);
    // Stops at the shortest of the three resampled lists; steps beyond it keep their zeros.
    for (std::size_t s = 0; s < 21 && s < L.size() && s < a.size() && s < b.size(); ++s)
        lab[s] = CIELab(L[s], a[s], b[s]);
    return lab;
}

}  // namespace palomir
