/*
 * Infers the shape of a measured chart from the readings themselves and puts interleaved readings
 * back in step order. inferChartLayout works from device values and lightness and fills a
 * MeasurementChartLayout, which description turns into text. The other functions use patch names
 * or plain reading order: rowsFormLightnessRamps checks whether sheet rows span a range of
 * lightness, and detectMeasurementInterleave tries regroupings by deinterleaveMeasurements and
 * scores them with lightnessAgainstTrend.
 */
#include "measurements/measurement_chart_layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "measurements/text_fields.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

using namespace measurement_text;

std::string MeasurementChartLayout::description() const {
    const std::string times = "\u00D7";
    // Checked before kind, because an encoded layout also has a kind set and would otherwise be
    // described as a plain chart.
    if (encoded) {
        if (channels >= 2)
            return "an encoded " + std::to_string(channels) + "-channel chart (" + std::to_string(steps) +
                   " patches each)";
        return "an encoded " + std::to_string(steps) + "-patch chart";
    }
    switch (kind) {
    case MeasurementChartKind::singleChannel:
        if (replicates < 2) return "1 channel " + times + " " + std::to_string(steps) + " steps";
        return "1 channel " + times + " " + std::to_string(steps) + " steps (" + times + std::to_string(replicates) +
               " replicates)";
    case MeasurementChartKind::multiChannel:
        return std::to_string(channels) + " channels " + times + " " + std::to_string(steps) + " steps";
    case MeasurementChartKind::unknown: break;
    }
    return "unknown shape";
}

// Repeats of a device value that differ widely in lightness mean several inks; repeats that agree
// mean replicates. For 21 values read 4 times each, with a spread of 8 or more at 15 of them,
// 15/21 is about 0.71 and the result is 4 channels of 21 steps.
MeasurementChartLayout inferChartLayout(const std::vector<DeviceLabSample>& samples) {
    const int64_t n = int64_t(samples.size());
    MeasurementChartLayout layout;
    // Fewer than two readings show no shape, so only steps is set and the other fields keep their
    // defaults.
    if (n < 2) {
        layout.steps = n;
        return layout;
    }
    std::map<int64_t, std::vector<double>> byDevice;
    for (const auto& s : samples) byDevice[s.device].push_back(s.lab.L);
    // Maps a repeat count to the number of device values that have it; the most frequent count
    // becomes the channels or replicates.
    std::map<size_t, int64_t> histogram;
    int64_t repeated = 0, spread = 0;
    for (const auto& [device, values] : byDevice) {
        histogram[values.size()] += 1;
        if (values.size() >= 2) {
            ++repeated;
            auto [lo, hi] = std::minmax_element(values.begin(), values.end());
            if (*hi - *lo >= 8) ++spread;
        }
    }
    size_t modal = 0;
    int64_t modalFrequency = -1;
    for (const auto& [count, frequency] : histogram) {
        if (frequency >= modalFrequency) {  // ascending counts: a tie goes to the larger count
            modal = count;
            modalFrequency = frequency;
        }
    }
    const int64_t distinct = int64_t(byDevice.size());
    if (repeated >= 1 && modal >= 2 && double(spread) / double(repeated) >= 0.5) {
        layout.kind = MeasurementChartKind::multiChannel;
        layout.channels = int64_t(modal);
        layout.steps = distinct;
        layout.replicates = 1;
        bool uniform = std::all_of(byDevice.begin(), byDevice.end(),
                                   [&](const auto& entry) { return entry.second.size() == modal; });
        // Some values read more or less often than the modal count lower the confidence but not
        // the verdict.
        layout.confidence = uniform ? 1.0 : 0.6;
        return layout;
    }

    // The lightness in ascending device order, equal devices in file order (as a stable sort
    // by device gives it): byDevice's lists one after another.
    std::vector<double> lightness;
    lightness.reserve(size_t(n));
    for (const auto& [device, values] : byDevice) lightness.insert(lightness.end(), values.begin(), values.end());
    int64_t reversals = 0;
    for (int64_t k = 1; k + 1 < n; ++k) {
        double d1 = lightness[size_t(k)] - lightness[size_t(k - 1)];
        double d2 = lightness[size_t(k + 1)] - lightness[size_t(k)];
        // Both moves must be at least 1, so small measuring noise does not count as a change of
        // direction. Lightness 90, 50, 80 is one reversal.
        if (std::fabs(d1) >= 1 && std::fabs(d2) >= 1 && ((d1 > 0) != (d2 > 0))) ++reversals;
    }
    // A ramp sorted by device hardly changes direction, while a scrambled one does so often: 256
    // readings need at least 77 reversals to pass 0.3.
    if (double(reversals) / double(n) > 0.3) {
        layout.encoded = true;
        layout.confidence = 0.9;
        layout.replicates = 1;
        // 1024 readings become 4 channels of 256, while 300 stay one channel of 300 steps.
        if (n >= 256 && n % 256 == 0) {
            layout.steps = 256;
            layout.channels = n / 256;
        } else {
            layout.steps = n;
            layout.channels = 1;
        }
        layout.kind = layout.channels >= 2 ? MeasurementChartKind::multiChannel : MeasurementChartKind::singleChannel;
        return layout;
    }
    layout.kind = MeasurementChartKind::singleChannel;
    layout.channels = 1;
    layout.steps = distinct;
    layout.replicates = modal < 2 ? 1 : int64_t(modal);
    layout.confidence = 1.0;
    layout.encoded = false;
    return layout;
}

// Splits "AB12" into "AB" and "12"; a name with no leading letter, nothing after the letters or a
// non-numeric character there gives nothing. The column stays text, so "1" and "01" are different
// columns.
std::optional<std::pair<std::string, std::string>> splitRowAndColumnText(std::string_view name) {
    const size_t labelEnd = leadingLetterBytes(name);
    if (labelEnd == 0 || labelEnd == name.size()) return std::nullopt;
    size_t offset = labelEnd;
    while (offset < name.size()) {
        if (!isNumeric(nextCodePoint(name, offset))) return std::nullopt;
    }
    return std::make_pair(std::string(name.substr(0, labelEnd)), std::string(name.substr(labelEnd)));
}

bool rowsFormLightnessRamps(const std::vector<LocatedLabSample>& samples) {
    if (samples.size() < 4) return false;
    struct Row {
        std::vector<double> lightness;
        std::set<std::string> columns;
    };
    std::map<std::string, Row> rows;
    for (const auto& s : samples) {
        auto split = splitRowAndColumnText(trimAscii(s.sampleName, kAsciiBlanks));
        // Names that do not split are skipped and count neither for nor against the rows.
        if (!split) continue;
        auto& row = rows[split->first];
        row.lightness.push_back(s.lab.L);
        row.columns.insert(split->second);
    }
    const size_t r = rows.size();
    if (r < 2) return false;
    size_t withSeveralColumns = 0, ramps = 0;
    for (const auto& [label, row] : rows) {
        if (row.columns.size() > 1) ++withSeveralColumns;
        if (row.lightness.size() >= 2) {
            auto [lo, hi] = std::minmax_element(row.lightness.begin(), row.lightness.end());
            // Only the spread within a row is tested, not the order of its readings.
            if (*hi - *lo >= 8) ++ramps;
        }
    }
    // r / 2 is whole-number division: of 5 rows, 2 with several columns are enough, while the
    // ratio below needs 3 ramps.
    if (withSeveralColumns < r / 2) return false;
    return double(ramps) / double(r) >= 0.5;
}

// Adds up the moves against the overall direction, which the first and last readings set. 90, 70,
// 80, 50 falls overall and scores 10; a steady ramp scores 0.
double lightnessAgainstTrend(const std::vector<CIELab>& readings) {
    if (readings.size() < 2) return 0;
    bool falling = readings.front().L >= readings.back().L;
    double sum = 0;
    for (size_t k = 1; k < readings.size(); ++k) {
        double d = readings[k].L - readings[k - 1].L;
        if (falling && d > 0) sum += d;
        if (!falling && d < 0) sum += -d;
    }
    return sum;
}

// Treats the list as factor passes of m readings and places the readings of one step side by side.
// Six readings with factor 2 come out in the order 0, 3, 1, 4, 2, 5. A factor below 1 or one that
// does not divide the count returns the list unchanged.
std::vector<CIELab> deinterleaveMeasurements(const std::vector<CIELab>& readings, int64_t factor) {
    const size_t n = readings.size();
    if (factor < 1 || n % size_t(factor) != 0) return readings;
    const size_t f = size_t(factor), m = n / f;
    std::vector<CIELab> result(n);
    for (size_t i = 0; i < m; ++i)
        for (size_t j = 0; j < f; ++j) result[i * f + j] = readings[i + m * j];
    return result;
}

std::optional<int64_t> detectMeasurementInterleave(const std::vector<CIELab>& readings) {
    const size_t n = readings.size();
    if (n < 6) return std::nullopt;
    double s0 = lightnessAgainstTrend(readings);
    // Readings that already run steadily one way leave nothing to improve.
    if (!(s0 > 0)) return std::nullopt;
    std::optional<int64_t> best;
    double bestValue = 0;
    for (size_t f = 2; f <= n / 2; ++f) {
        if (n % f != 0) continue;
        double value = lightnessAgainstTrend(deinterleaveMeasurements(readings, int64_t(f)));
        // The strict comparison keeps the smallest factor when two score the same.
        if (!best || value < bestValue) {
            best = int64_t(f);
            bestValue = value;
        }
    }
    // The regrouping must more than halve the score. 90, 60, 30, 90, 60, 30 scores 60; factor 2
    // gives 90, 90, 60, 60, 30, 30 with score 0, so 2 is returned.
    if (best && bestValue < 0.5 * s0) return best;
    return std::nullopt;
}

}  // namespace palomir
