/*
 * Turns the measured colours of a calibration sheet into centre, border and top ramps, and words
 * the result as a text report. Control runs through group: it checks the sample count, places the
 * colours in grid cells by name or, when the names do not serve as a whole, by reading index, then
 * walks the reference patches to fill a table. The ramp adapter builds the three ramps from that
 * table, and the table and the way of matching are kept beside them for the report. A wrong count,
 * an empty cell or an adapter failure leaves as a GroupingError.
 */
#include "targets/varnel_dn_target_grouping.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/colour/colour_conversions.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {
namespace VarnelDNTargetGrouping {

// Both phrases follow the word "matched" in the read-back report.
std::string_view description(Mapping mapping) {
    return mapping == Mapping::byGridName ? "by their grid names" : "by reading order";
}

GroupingError GroupingError::wrongPatchCount(int found, int expected) {
    return GroupingError(Kind::wrongPatchCount,
                         "This measurement has " + std::to_string(found) + " patches; the calibration target has " +
                             std::to_string(expected) +
                             ". Either it is a measurement of a different chart, or a strip failed to read and "
                             "needs measuring again.");
}

GroupingError GroupingError::gridNamesIncomplete(int missing) {
    return GroupingError(Kind::gridNamesIncomplete,
                         std::to_string(missing) +
                             " of the target's cells are missing from the measurement. Re-measure the strips that "
                             "failed.");
}

GroupingError GroupingError::adapterFailed(std::string text) {
    return GroupingError(Kind::adapterFailed, std::move(text));
}

std::optional<GridPosition> gridPosition(std::string_view forName, const PLMCalibrationTargetReference& reference) {
    if (!isValidUtf8(forName)) return std::nullopt;
    std::vector<int32_t> name;
    // White space is trimmed before the quotes, so a quoted B3 with spaces around it ends as B3,
    // while a space just inside the quotes stays and makes the name fail.
    for (char32_t c : codePoints(upperCased(trimAscii(trimWhiteSpaceAndNewlines(forName), "\""))))
        name.push_back(static_cast<int32_t>(c));

    std::size_t letters = 0;
    while (letters < name.size() && isLetter(static_cast<char32_t>(name[letters]))) ++letters;
    // An empty name has zero letters and returns here before name[0] is read. AA1 has two letters,
    // and an accented capital is one letter but not ASCII, which the row arithmetic below needs.
    if (letters != 1 || name[0] > 0x7F) return std::nullopt;

    std::size_t i = 1;
    bool negative = false;
    if (i < name.size() && (name[i] == '+' || name[i] == '-')) {
        negative = name[i] == '-';
        ++i;
    }
    if (i >= name.size()) return std::nullopt;
    long long n = 0;
    for (; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return std::nullopt;
        // Stops before the multiplication could overflow: at or below this bound, n × 10 + 9 still
        // fits.
        if (n > (std::numeric_limits<long long>::max() - 9) / 10) return std::nullopt;
        n = n * 10 + (name[i] - '0');
    }
    if (negative) n = -n;

    // Rows count from A = 0 and columns from 1, so in an 18 by 18 grid R18 gives row 17, column
    // 17. A negative number fails the lower bound on n.
    const int row = name[0] - 'A';
    if (row < 0 || row >= reference.gridRows) return std::nullopt;
    if (n < 1 || n > reference.gridCols) return std::nullopt;
    return GridPosition{row, static_cast<int>(n - 1)};
}

// All or nothing: one unusable name, a repeated cell or a wrong total gives nullopt, so named and
// index-based placing are not mixed.
std::optional<CellMap> positionsByGridName(const std::vector<LocatedLabSample>& samples,
                                           const PLMCalibrationTargetReference& reference) {
    CellMap cells;
    for (const auto& sample : samples) {
        auto cell = gridPosition(sample.sampleName, reference);
        if (!cell || cells.count(*cell)) return std::nullopt;
        cells.emplace(*cell, sample.lab);
    }
    // Only the totals are compared here. A name inside the grid but on a cell without a patch
    // shows up in group, where some patch then finds no colour.
    if (cells.size() != reference.patches.size()) return std::nullopt;
    return cells;
}

VarnelDNTargetRamps group(const std::vector<LocatedLabSample>& samples, const PLMCalibrationTargetReference& reference,
                          PLMCalibrationPatchTable::Source source, std::chrono::system_clock::time_point capturedAt) {
    if (samples.size() != reference.patches.size())
        throw GroupingError::wrongPatchCount(static_cast<int>(samples.size()),
                                             static_cast<int>(reference.patches.size()));
    Mapping mapping = Mapping::byGridName;
    auto named = positionsByGridName(samples, reference);
    CellMap cells;
    if (named) {
        cells = std::move(*named);
    } else {
        mapping = Mapping::byReadingOrder;
        std::vector<LocatedLabSample> ordered = samples;
        // Samples sharing a read index keep their input order, and the assignment below
        // overwrites, so the last of them wins.
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a.readIndex < b.readIndex; });
        // At least 1, since it is the divisor below.
        const int64_t cols = std::max(reference.gridCols, 1);
        for (const auto& s : ordered) {
            // Negative indices and indices past the grid land on no cell of the target.
            if (s.readIndex < 0) continue;
            // Row-major order: with 18 columns, index 19 gives row 1, column 1.
            const int64_t row = s.readIndex / cols;
            if (row > std::numeric_limits<int>::max()) continue;
            cells[GridPosition{static_cast<int>(row), static_cast<int>(s.readIndex % cols)}] = s.lab;
        }
    }

    PLMCalibrationPatchTable table;
    table.formatVersion = 1;
    table.targetName = reference.name;
    table.targetVersion = 1;
    table.referenceFormatVersion = reference.version;
    table.source = source;
    table.capturedAt = capturedAt;
    table.shotCount = 1;
    int missing = 0;
    table.entries.reserve(reference.patches.size());
    // Position, role and tone come from the reference and only the colour from the measurement, so
    // entries follow reference order. The loop goes on after a gap so that the error can give the
    // total.
    for (const auto& p : reference.patches) {
        auto it = cells.find(GridPosition{p.row, p.col});
        if (it == cells.end()) {
            ++missing;
            continue;
        }
        table.entries.push_back({p.id, p.row, p.col, p.role, p.percent, p.dv8, it->second, {}, 0.0, 1});
    }
    // Reached from reading order too: indices that repeat or lie outside the target leave cells
    // empty even when the sample count is right.
    if (missing > 0) throw GroupingError::gridNamesIncomplete(missing);

    VarnelDNTargetRamps ramps;
    try {
        ramps.centre = PLMCalibrationRampAdapter::centreRamp(table, reference);
        ramps.border = PLMCalibrationRampAdapter::borderRamp(table, reference);
        ramps.top = PLMCalibrationRampAdapter::topRamp(table, reference);
    } catch (const PLMCalibrationRampAdapter::AdapterError& error) {
        // The adapter's error is rewrapped with its text kept, so a caller can handle it as the
        // same type as the other grouping errors.
        throw GroupingError::adapterFailed(error.description());
    }
    // Moved only now, because the three adapter calls above read the local table.
    ramps.table = std::move(table);
    ramps.mapping = mapping;
    return ramps;
}

}  // namespace VarnelDNTargetGrouping

std::string VarnelDNTargetRamps::readBackReport() const {
    // The centre ramp's quality record also holds the border and top residuals, so those report
    // lines read it and not their own ramps.
    const auto& cq = centre.quality;
    // Density rises as L* falls, so dark minus light is positive: L* 20 against L* 95 gives about
    // 1.47.
    const double densityRange = *opticalDensity(CIELab(cq.maximumDensityL)) - *opticalDensity(CIELab(cq.paperWhiteL));
    std::vector<std::string> lines;
    lines.push_back("Read as a PLM calibration target \u2014 " + std::to_string(table.entries.size()) +
                    " patches, matched " + std::string(VarnelDNTargetGrouping::description(mapping)) + ".");
    lines.emplace_back();
    lines.push_back("Centre grid   " + std::to_string(centre.lab.size()) + " steps   paper white L* " +
                    formatFixed(cq.paperWhiteL, 1) + ", maximum density L* " + formatFixed(cq.maximumDensityL, 1) +
                    ", density range " + formatFixed(densityRange, 2));
    lines.push_back("Border ring   " + std::to_string(border.lab.size()) + " steps   typically " +
                    formatFixed(cq.borderResidualRMS, 1) + " L* from the centre grid");
    lines.push_back("Top ramp      " + std::to_string(top.lab.size()) + " steps   typically " +
                    formatFixed(cq.topRampResidualRMS, 1) + " L* from the centre grid");
    lines.emplace_back();
    lines.push_back("Widest disagreement between copies of one tone   " + formatFixed(cq.worstReplicateSpreadL, 1) +
                    " L*");
    lines.push_back("Difference between the two paper-white corners   " + formatFixed(cq.whiteCornerDeltaL, 1) + " L*");
    lines.emplace_back();
    if (cq.warnings.empty()) {
        lines.push_back("Nothing looks wrong.");
    } else {
        lines.push_back("Worth checking:");
        for (const auto& w : cq.warnings) lines.push_back("  \u2022 " + w);
    }
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    return text;
}

}  // namespace palomir
