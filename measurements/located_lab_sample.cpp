/*
 * Reduces repeated patch readings to one averaged colour per step, lightest first. The number of
 * readings gives the step and replicate counts; orderLocatedSamples then tries several orders of
 * the samples, averages each in two ways and keeps the result whose lightness runs most steadily,
 * with its score. groupLocatedSamplesByLightness uses neither names nor reading order and averages
 * neighbours in lightness.
 */
#include "measurements/located_lab_sample.h"

#include <algorithm>

#include "measurements/text_fields.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

using namespace measurement_text;

// Takes letters, then digits; what follows the digits is ignored, so "A12b" gives row A, column
// 12.
std::optional<SampleGridName> parseSampleGridName(std::string_view name) {
    const size_t labelEnd = leadingLetterBytes(name);
    if (labelEnd == 0) return std::nullopt;
    size_t digitsEnd = labelEnd;
    bool asciiOnly = true;
    size_t offset = labelEnd;
    while (offset < name.size()) {
        size_t next = offset;
        char32_t c = nextCodePoint(name, next);
        if (!isNumeric(c)) break;
        // Digits of other scripts are still stepped over, so that a number mixing them in is
        // rejected as a whole instead of being cut off at its ASCII part.
        if (c < '0' || c > '9') asciiOnly = false;
        offset = next;
        digitsEnd = offset;
    }
    if (digitsEnd == labelEnd || !asciiOnly) return std::nullopt;
    auto column = readInteger(name.substr(labelEnd, digitsEnd - labelEnd));
    if (!column) return std::nullopt;
    return SampleGridName{std::string(name.substr(0, labelEnd)), *column};
}

// A candidate needs at least two full replicates: 256 readings give 128 steps twice, not 256 steps
// once. A count that fits no candidate, such as 20, is taken as one reading per step.
StepsAndReplicates inferStepsAndReplicates(int64_t count) {
    for (int64_t d : candidateStepCounts) {
        if (d > count) continue;
        // The list runs from most steps to fewest, so the first accepted candidate
        // has the fewest replicates.
        if (count % d == 0 && count / d >= 2) return {d, count / d};
    }
    return {count, 1};
}

std::vector<CIELab> averageConsecutiveRuns(const std::vector<CIELab>& readings, int64_t runLength) {
    std::vector<CIELab> result;
    if (runLength < 1 || int64_t(readings.size()) < runLength) return result;
    size_t r = size_t(runLength);
    result.reserve(readings.size() / r);
    for (size_t start = 0; start + r <= readings.size(); start += r) {
        CIELab sum(0, 0, 0);
        for (size_t i = start; i < start + r; ++i) {
            sum.L += readings[i].L;
            sum.a += readings[i].a;
            sum.b += readings[i].b;
        }
        result.emplace_back(sum.L / double(r), sum.a / double(r), sum.b / double(r));
    }
    return result;
}

// The end readings set the direction, so rising and falling lists score alike. For L* 90, 80, 85,
// 70 two of three moves go down, giving 2/3. Equal neighbours count as no move.
double monotonicScore(const std::vector<CIELab>& readings) {
    if (readings.size() < 2) return 0;
    bool upward = readings.back().L >= readings.front().L;
    size_t count = 0;
    for (size_t k = 1; k < readings.size(); ++k) {
        double d = readings[k].L - readings[k - 1].L;
        if (upward ? d > 0 : d < 0) ++count;
    }
    return double(count) / double(readings.size() - 1);
}

void sortLightestFirst(std::vector<CIELab>& readings) {
    std::stable_sort(readings.begin(), readings.end(), [](const CIELab& x, const CIELab& y) { return x.L > y.L; });
}

namespace {

std::vector<CIELab> labsOf(const std::vector<LocatedLabSample>& samples) {
    std::vector<CIELab> labs;
    labs.reserve(samples.size());
    for (const auto& s : samples) labs.push_back(s.lab);
    return labs;
}

// Entry k averages readings k, k + steps, k + 2 * steps and so on: with 21 steps and 42 readings,
// entry 0 takes readings 0 and 21.
std::vector<CIELab> averageInPasses(const std::vector<CIELab>& order, int64_t steps) {
    std::vector<CIELab> result;
    if (steps <= 0) return result;
    size_t s = size_t(steps);
    result.reserve(s);
    for (size_t k = 0; k < s; ++k) {
        CIELab sum(0, 0, 0);
        size_t count = 0;
        for (size_t i = k; i < order.size(); i += s) {
            sum.L += order[i].L;
            sum.a += order[i].a;
            sum.b += order[i].b;
            ++count;
        }
        if (count == 0) break;
        result.emplace_back(sum.L / double(count), sum.a / double(count), sum.b / double(count));
    }
    return result;
}

}  // namespace

LocatedOrdering orderLocatedSamples(const std::vector<LocatedLabSample>& samples, double threshold) {
    auto [steps, replicates] = inferStepsAndReplicates(int64_t(samples.size()));
    // Without replicates there is nothing to average or compare, so the readings are sorted and
    // reported as convincing whatever the threshold is; an empty list ends here too.
    if (replicates < 2) {
        auto labs = labsOf(samples);
        sortLightestFirst(labs);
        return {std::move(labs), true, 1.0};
    }

    std::vector<std::vector<CIELab>> candidates;
    {
        auto byReading = samples;
        std::stable_sort(byReading.begin(), byReading.end(),
                         [](const auto& x, const auto& y) { return x.readIndex < y.readIndex; });
        candidates.push_back(labsOf(byReading));
    }
    std::vector<SampleGridName> grid;
    grid.reserve(samples.size());
    for (const auto& s : samples) {
        auto parsed = parseSampleGridName(s.sampleName);
        // One name that does not parse rules out both grid orders, since the size test below then
        // fails.
        if (!parsed) break;
        grid.push_back(std::move(*parsed));
    }
    if (grid.size() == samples.size()) {
        std::vector<size_t> index(samples.size());
        for (size_t i = 0; i < index.size(); ++i) index[i] = i;
        auto byRow = index;
        std::stable_sort(byRow.begin(), byRow.end(), [&](size_t x, size_t y) {
            // Labels compare as strings, so AA falls between A and B; columns compare as numbers,
            // so 10 follows 9.
            if (grid[x].rowLabel != grid[y].rowLabel) return grid[x].rowLabel < grid[y].rowLabel;
            return grid[x].column < grid[y].column;
        });
        auto byColumn = index;
        std::stable_sort(byColumn.begin(), byColumn.end(), [&](size_t x, size_t y) {
            if (grid[x].column != grid[y].column) return grid[x].column < grid[y].column;
            return grid[x].rowLabel < grid[y].rowLabel;
        });
        for (const auto* order : {&byRow, &byColumn}) {
            std::vector<CIELab> labs;
            labs.reserve(order->size());
            for (size_t i : *order) labs.push_back(samples[i].lab);
            candidates.push_back(std::move(labs));
        }
    }

    // Starts below the lowest possible score, so even a flat arrangement scoring 0 is kept.
    double bestScore = -1;
    std::vector<CIELab> best;
    for (const auto& order : candidates) {
        for (auto arrangement : {averageConsecutiveRuns(order, replicates), averageInPasses(order, steps)}) {
            if (int64_t(arrangement.size()) != steps) continue;
            double score = monotonicScore(arrangement);
            // Strictly greater, so on a tie the earlier one stays: reading order before row order
            // before column order, and adjacent runs before passes.
            if (score > bestScore) {
                bestScore = score;
                best = std::move(arrangement);
            }
        }
    }
    // Sorting waits until the score is taken, which must reflect the order as found; a rising
    // arrangement is turned around here.
    sortLightestFirst(best);
    return {std::move(best), bestScore >= threshold, bestScore};
}

std::vector<CIELab> groupLocatedSamplesByLightness(const std::vector<LocatedLabSample>& samples) {
    auto replicates = inferStepsAndReplicates(int64_t(samples.size())).replicates;
    auto labs = labsOf(samples);
    sortLightestFirst(labs);
    if (replicates > 1) return averageConsecutiveRuns(labs, replicates);
    return labs;
}

}  // namespace palomir
