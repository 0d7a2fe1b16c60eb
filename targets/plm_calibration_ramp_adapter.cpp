/*
 * Builds tone curves from the readings of a printed target and judges how far the sheet agrees
 * with itself. The reference decides which patches make up a ramp and in what order, and the table
 * supplies their readings; a gap throws AdapterError instead of yielding a shorter ramp. The
 * centre ramp merges replicate readings per device value and can pool its two ends with patches of
 * other roles, while the ring and top ramps take one reading per patch. Each route ends in
 * qualityReport, which compares border and top-row readings with the ramp just built and words the
 * warnings.
 */
#include "targets/plm_calibration_ramp_adapter.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/foundation/numbers.h"

namespace palomir::PLMCalibrationRampAdapter {

namespace Stats = PLMCalibrationStatistics;

// The text is composed here, once, so that what() can hand out a pointer without allocating. Only
// the missingSteps text uses the two counts.
AdapterError::AdapterError(Kind kind, int expected, int found) : kind_(kind), expected_(expected), found_(found) {
    switch (kind) {
    case Kind::missingSteps:
        text_ = "The measurement covers only " + std::to_string(found) + " of the " + std::to_string(expected) +
                " steps this target defines. Some patches were not read.";
        break;
    case Kind::noPaperWhite: text_ = "No paper-white patch was measured."; break;
    case Kind::noMaximumDensity: text_ = "No maximum-density patch was measured."; break;
    }
}

namespace {

std::vector<Entry> entriesWithRole(const PLMCalibrationPatchTable& table, PLMCalibrationPatchRole role) {
    std::vector<Entry> out;
    for (const auto& e : table.entries)
        if (e.role == role) out.push_back(e);
    return out;
}

std::vector<double> lightnessOf(const std::vector<Entry>& entries) {
    std::vector<double> out;
    out.reserve(entries.size());
    for (const auto& e : entries) out.push_back(e.lab.L);
    return out;
}

// The pointer refers into the table's own entries, so it holds only while they are unchanged. With
// duplicate ids the first entry wins.
const Entry* firstEntryWithId(const PLMCalibrationPatchTable& table, int id) {
    for (const auto& e : table.entries)
        if (e.id == id) return &e;
    return nullptr;
}

// The ring or top ramp: one table entry per listed patch, evenly spaced percents.
Ramp rampOfPatches(const PLMCalibrationPatchTable& table, const std::vector<PLMCalibrationPatch>& patches,
                   int expected) {
    Ramp ramp;
    const std::size_t m = patches.size();
    for (std::size_t i = 0; i < m; ++i) {
        const Entry* entry = firstEntryWithId(table, patches[i].id);
        // The count reported is the number of patches matched before this first gap, not the
        // number present in the whole table.
        if (!entry) throw AdapterError::missingSteps(expected, static_cast<int>(ramp.lab.size()));
        ramp.lab.push_back(entry->lab);
        // Percents come from the position in the list, not from the patch's own percent. 51
        // patches give steps of 2. The division needs at least two patches, which both callers
        // check beforehand.
        ramp.percents.push_back(static_cast<double>(i) * 100.0 / static_cast<double>(m - 1));
        ramp.replicateCounts.push_back(1);
    }
    // One reading per patch has no spread to report, so zeros and a device value of -1 go in, and
    // the replicate warning stays silent.
    ramp.quality = qualityReport(table, ramp.lab, ramp.percents, std::vector<double>(m, 0.0), -1, 0.0);
    return ramp;
}

std::string percentFormat(std::string_view before, double value, std::string_view after) {
    return std::string(before) + formatFixed(value, 1) + std::string(after);
}

}  // namespace

Ramp centreRamp(const PLMCalibrationPatchTable& table, const PLMCalibrationTargetReference& reference,
                const EndpointPolicy& policy) {
    // The reference, not the table, defines the steps: each distinct device value of its centre
    // patches counts once. Sorting them downwards puts white (the highest value) first and maximum
    // density last.
    std::vector<int> steps;
    for (const auto& p : reference.patches)
        if (p.role == PLMCalibrationPatchRole::center && std::find(steps.begin(), steps.end(), p.dv8) == steps.end())
            steps.push_back(p.dv8);
    std::sort(steps.begin(), steps.end(), std::greater<>());
    // A single step would make the percent calculation below divide by zero. The 86 here is only
    // the expected count shown in the error.
    if (steps.size() < 2) throw AdapterError::missingSteps(86, static_cast<int>(steps.size()));

    const std::vector<Entry> centre = entriesWithRole(table, PLMCalibrationPatchRole::center);
    auto centreOf = [&](int dv) {
        std::vector<Entry> group;
        for (const auto& e : centre)
            if (e.dv8 == dv) group.push_back(e);
        return group;
    };
    // Completeness is settled before any reduction, so each group below starts with at least one
    // centre reading. Replicates don't raise the count: three readings of one value are still one
    // step.
    int present = 0;
    for (int dv : steps)
        if (std::any_of(centre.begin(), centre.end(), [&](const Entry& e) { return e.dv8 == dv; })) ++present;
    if (present != static_cast<int>(steps.size()))
        throw AdapterError::missingSteps(static_cast<int>(steps.size()), present);

    Ramp ramp;
    std::vector<double> spreads;
    double worst = 0;
    int worstDV = -1;
    const std::size_t n = steps.size();
    for (std::size_t i = 0; i < n; ++i) {
        const int dv = steps[i];
        std::vector<Entry> group = centreOf(dv);
        // Only the two end steps may borrow readings from other roles, and only at the same device
        // value. The steps between rest on centre patches alone.
        if ((i == 0 && policy.poolAllWhites) || (i == n - 1 && policy.poolAllMaximumDensity)) {
            std::vector<Entry> others;
            for (const auto& e : table.entries)
                if (e.dv8 == dv && e.role != PLMCalibrationPatchRole::center) others.push_back(e);
            group = poolEndpoint(group, others, policy.crossRoleAgreementL);
        }
        const double s = Stats::spread(lightnessOf(group));
        // The spread is taken over the whole group, before robustLab drops outliers, so a stray
        // reading still shows in the report. Groups of fewer than three are recorded in spreads
        // but can't become the worst.
        if (group.size() >= 3 && s > worst) {
            worst = s;
            worstDV = dv;
        }
        std::vector<CIELab> labs;
        for (const auto& e : group) labs.push_back(e.lab);
        ramp.lab.push_back(Stats::robustLab(labs, 4.0));
        // Steps are spaced evenly whatever their device values: five steps sit at 0, 25, 50, 75
        // and 100 percent.
        ramp.percents.push_back(static_cast<double>(i) * 100.0 / static_cast<double>(n - 1));
        ramp.replicateCounts.push_back(static_cast<int>(group.size()));
        spreads.push_back(s);
    }
    ramp.quality = qualityReport(table, ramp.lab, ramp.percents, spreads, worstDV, worst);
    return ramp;
}

// Finds the largest set of readings that agree in L*, trying each reading as the seed. With group
// 95.0, 95.2, 93.0, others 95.4, 95.1 and a tolerance of 1.0, the seed 95.0 gathers four and
// leaves 93.0 out. Members are compared with the seed, not with each other, so two of them may
// differ by up to twice the tolerance.
std::vector<Entry> poolEndpoint(const std::vector<Entry>& group, const std::vector<Entry>& others, double toleranceL) {
    std::vector<Entry> combined = group;
    combined.insert(combined.end(), others.begin(), others.end());
    if (combined.size() < 2) return combined;
    auto inGroup = [&](const Entry& e) {
        return std::any_of(group.begin(), group.end(), [&](const Entry& g) { return g.id == e.id; });
    };
    std::vector<Entry> best;
    bool bestHasCentre = false;
    for (const auto& seed : combined) {
        std::vector<Entry> cluster;
        for (const auto& e : combined)
            if (std::abs(e.lab.L - seed.lab.L) <= toleranceL) cluster.push_back(e);
        const bool hasCentre = std::any_of(cluster.begin(), cluster.end(), inGroup);
        // Only a strictly larger cluster replaces the best, so on a tie the earlier seed stands,
        // except that a cluster holding a centre reading beats one without. hasCentre is worked
        // out before the move empties the cluster.
        if (cluster.size() > best.size()) {
            best = std::move(cluster);
            bestHasCentre = hasCentre;
        } else if (cluster.size() == best.size() && hasCentre && !bestHasCentre) {
            best = std::move(cluster);
            bestHasCentre = true;
        }
    }
    // A lone reading agrees with nothing but itself, so the centre group is returned unpooled;
    // when there is no centre group, all the readings are.
    if (best.size() >= 2) return best;
    return group.empty() ? combined : group;
}

Ramp borderRamp(const PLMCalibrationPatchTable& table, const PLMCalibrationTargetReference& reference) {
    std::vector<PLMCalibrationPatch> ring;
    for (const auto& p : reference.patches)
        if (p.role == PLMCalibrationPatchRole::border || p.role == PLMCalibrationPatchRole::corner) ring.push_back(p);
    // Patch ids give the order around the ring, so the percents assigned later depend on how the
    // reference numbers its patches.
    std::stable_sort(ring.begin(), ring.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    if (ring.size() != 52) throw AdapterError::missingSteps(52, static_cast<int>(ring.size()));
    // The patch with the highest id is left out, and the remaining 51 run from 0 to 100 percent in
    // steps of 2.
    ring.pop_back();
    return rampOfPatches(table, ring, 51);
}

Ramp topRamp(const PLMCalibrationPatchTable& table, const PLMCalibrationTargetReference& reference) {
    std::vector<PLMCalibrationPatch> ramp;
    for (const auto& p : reference.patches)
        if (p.role == PLMCalibrationPatchRole::ramp) ramp.push_back(p);
    // The ramp runs by column from left to right, so the reference must have its lightest patch in
    // the lowest column for the result to start at white.
    std::stable_sort(ramp.begin(), ramp.end(), [](const auto& a, const auto& b) { return a.col < b.col; });
    if (ramp.size() < 2) throw AdapterError::missingSteps(16, static_cast<int>(ramp.size()));
    return rampOfPatches(table, ramp, static_cast<int>(ramp.size()));
}

// Each entry is compared with the curve at its own percent, so percents must ascend. Differences
// of 3 and 4 give sqrt(25 / 2), about 3.54. With no entries, or a curve of fewer than two points,
// the result is 0 and raises no warning.
double residualRMS(const std::vector<Entry>& entries, const std::vector<double>& percents,
                   const std::vector<double>& lightness) {
    if (entries.empty() || lightness.size() < 2) return 0;
    double sum = 0;
    for (const auto& e : entries) {
        const double d = e.lab.L - Stats::interpolate(e.percent, percents, lightness);
        sum += d * d;
    }
    return std::sqrt(sum / static_cast<double>(entries.size()));
}

// The lab list must run from white to maximum density, because its first and last values are taken
// as those two readings. The residuals are measured against this ramp, whichever one the caller
// passes.
PLMCalibrationQualityReport qualityReport(const PLMCalibrationPatchTable& table, const std::vector<CIELab>& lab,
                                          const std::vector<double>& percents,
                                          const std::vector<double>& replicateSpreadL, int worstReplicateDeviceValue,
                                          double worstReplicateSpreadL) {
    std::vector<double> lightness;
    for (const auto& v : lab) lightness.push_back(v.L);
    PLMCalibrationQualityReport report;
    report.worstReplicateSpreadL = worstReplicateSpreadL;
    report.worstReplicateDeviceValue = worstReplicateDeviceValue;
    report.replicateSpreadL = replicateSpreadL;
    report.borderResidualRMS =
        residualRMS(entriesWithRole(table, PLMCalibrationPatchRole::border), percents, lightness);
    report.topRampResidualRMS = residualRMS(entriesWithRole(table, PLMCalibrationPatchRole::ramp), percents, lightness);
    // Only corners in the top row count as paper white. With fewer than two of them the spread is
    // 0.
    std::vector<double> whiteCorners;
    for (const auto& e : table.entries)
        if (e.role == PLMCalibrationPatchRole::corner && e.row == 0) whiteCorners.push_back(e.lab.L);
    report.whiteCornerDeltaL = Stats::spread(whiteCorners);
    report.paperWhiteL = lightness.empty() ? 0 : lightness.front();
    report.maximumDensityL = lightness.empty() ? 0 : lightness.back();

    auto& w = report.warnings;
    if (worstReplicateSpreadL > 4) {
        // Converts the device value to a tone percentage: 204 gives 51 * 100 / 255 = 20.0. The -1
        // marker doesn't get here from the ramps above, since it comes with a spread of 0.
        const double tone = (255.0 - worstReplicateDeviceValue) * 100.0 / 255.0;
        w.push_back("The three copies of the " + formatFixed(tone, 1) + "% tone disagree by " +
                    formatFixed(worstReplicateSpreadL, 1) +
                    " L*. Uneven lighting when measuring, or inconsistent coating, exposure and/or processing.");
    }
    if (report.borderResidualRMS > 3)
        w.push_back(percentFormat("The border ring reads ", report.borderResidualRMS,
                                  " L* away from the centre grid. The edges of the sheet did not come out like the "
                                  "middle."));
    if (report.topRampResidualRMS > 3)
        w.push_back(percentFormat("The top ramp reads ", report.topRampResidualRMS, " L* away from the centre grid."));
    if (report.whiteCornerDeltaL > 2)
        w.push_back(percentFormat("The two paper-white corners differ by ", report.whiteCornerDeltaL,
                                  " L*. Lighting may be falling off across the sheet."));
    // Equal readings raise this too, and so does an empty ramp, whose two values are both 0.
    if (report.paperWhiteL <= report.maximumDensityL)
        w.push_back(
            "Paper white did not measure lighter than maximum density. The ramp is reversed \u2014 check the "
            "target orientation.");
    return report;
}

}  // namespace palomir::PLMCalibrationRampAdapter
