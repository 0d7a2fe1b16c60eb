#include "predictor/engine/kcmy_simd_lab.h"

#include <algorithm>
#include <limits>

#include "core/colour/colour_conversions.h"
#include "core/curves/qor_interpolate_d.h"
#include "core/curves/vector_helpers.h"

namespace palomir {

void KCMYsimdLab::computeABRanges() {
    // Each minimum starts at plus infinity and each maximum at minus infinity, so the first usable
    // entry sets all four.
    double a0 = std::numeric_limits<double>::infinity(), a1 = -a0, b0 = a0, b1 = -a0;
    bool any = false;
    for (const auto& entry : all) {
        if (entry.LAB.size() < 3) continue;
        any = true;
        a0 = std::min(a0, entry.LAB[1]);
        a1 = std::max(a1, entry.LAB[1]);
        b0 = std::min(b0, entry.LAB[2]);
        b1 = std::max(b1, entry.LAB[2]);
    }
    // Without a usable entry the old ranges stay, and no infinities reach the members.
    if (!any) return;
    minA = a0;
    maxA = a1;
    minB = b0;
    maxB = b1;
}

std::vector<KCMYsimdLab> makeComponentRows(const std::vector<std::vector<simdCIELab>>& ramps) {
    std::vector<KCMYsimdLab> rows;
    if (ramps.size() < 4 || ramps.front().empty()) return rows;
    const std::size_t n = ramps.front().size();
    for (const auto& ramp : ramps) {
        // A longer ramp is accepted and its extra steps are dropped, yet a short entry among those
        // still rejects the whole set.
        if (ramp.size() < n) return {};
        for (const auto& entry : ramp)
            if (entry.LAB.size() < 3) return {};
    }
    rows.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        KCMYsimdLab row;
        // Ramps after the fourth also join `all` and widen the ranges, but have no ink member.
        for (const auto& ramp : ramps) row.all.push_back(ramp[i]);
        row.K = row.all[0];
        row.C = row.all[1];
        row.M = row.all[2];
        row.Y = row.all[3];
        row.computeABRanges();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<simdCIELab> splineResampleLabRamp(const std::vector<simdCIELab>& ramp) {
    if (ramp.size() < 2) return {};
    std::vector<double> L, a, b, positions;
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        if (ramp[i].LAB.size() < 3) return {};
        L.push_back(ramp[i].LAB[0]);
        a.push_back(ramp[i].LAB[1]);
        b.push_back(ramp[i].LAB[2]);
        positions.push_back(static_cast<double>(i));
    }
    // The entry numbers become positions from 0 to 1, so 21 entries lie 0.05 apart.
    positions = normalizedToUnitRange(positions);
    auto resample = [&](const std::vector<double>& ys) {
        QorInterpolateD interpolator;
        interpolator.interpolationStepValue = 1.0 / 256;
        interpolator.interpolate(positions, ys, "Spline");
        return interpolator.outputArray;
    };
    const auto rL = resample(L), ra = resample(a), rb = resample(b);
    // The shortest channel sets the length, which keeps the indexing below in bounds for all
    // three.
    const std::size_t n = std::min({rL.size(), ra.size(), rb.size()});
    std::vector<simdCIELab> out;
    out.reserve(n);
    for (std::size_t j = 0; j < n; ++j) out.emplace_back(std::vector<double>{rL[j], ra[j], rb[j]});
    return out;
}

std::array<double, 3> labArrayToXYZ(const std::vector<double>& lab) {
    if (lab.size() < 3) return {0, 0, 0};
    const auto xyz = labToXYZ(lab[0], lab[1], lab[2]);
    return {xyz.x, xyz.y, xyz.z};
}

std::array<double, 3> labArrayToXYZ(const simdCIELab& lab) { return labArrayToXYZ(lab.LAB); }

}  // namespace palomir
