/*
 * Turns raw Lab readings of a step chart into one averaged colour per step, by two separate
 * routes. Where only the reading order is known, the MeasurementAverager constructor does all the
 * work: it derives the step layout from the count, splits the channels, brings each step's
 * readings side by side, averages them and joins the channels again, each stage using fields
 * filled by an earlier one. Where each reading carries a device value, the free functions group by
 * that value instead, cutting a chart of several ramps by sheet position or file order before they
 * average.
 */
#include "measurements/measurement_averager.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "measurements/text_fields.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

// The first size that divides the count wins, so 258 gives 2 (129 steps) and never reaches 86. A
// multiple of 128 that no earlier size divides gives 1, so 384 counts as one reading per step, not
// three. A count of 0 divides by 256 and returns 0.
int64_t samplesPerStepForCount(int64_t count) {
    for (int64_t d : {256, 129, 128, 101, 86, 51, 21, 11}) {
        if (count % d == 0) return d == 128 ? 1 : count / d;
    }
    return 1;
}

// The order of the calls matters: the layout must be known before readings are ordered, and the
// sorted arrays must be full before they are averaged. splitChannels and averageSteps append, so a
// second run would add to the first result.
MeasurementAverager::MeasurementAverager(std::vector<CIELab> input) : inputMeasurements(std::move(input)) {
    samplesPerStep = detectStepLayout();
    splitChannels();
    orderReadingsByStep();
    averageSteps();
    assembleAveragedMeasurements();
}

// Sets targetSize and returns the readings per step; in each branch the two multiply back to the
// count. Small sizes are tried first here, unlike in samplesPerStepForCount, so 258 readings
// become 86 steps of 3 rather than 129 steps of 2.
int64_t MeasurementAverager::detectStepLayout() {
    const int64_t n = int64_t(inputMeasurements.size());
    // 0 is divisible by every size, so without this exit an empty list would pass for a 21-step
    // chart with 0 readings per step.
    if (n == 0) {
        targetSize = 0;
        return 1;
    }
    for (int64_t d : {21, 51, 86, 101}) {
        if (n % d == 0) {
            targetSize = d;
            return n / d;
        }
    }
    if (n == 256 || n == 128) {
        targetSize = n;
        return 1;
    }
    if (n % 129 == 0) {
        targetSize = 129;
        return n / 129;
    }
    // Other counts: a chart read several times over (512 = 256 steps read twice,
    // 22 = an 11-step chart read twice) keeps every reading; anything else is one
    // reading per step.
    int64_t s = samplesPerStepForCount(n);
    // Only multiples of 256 or 11 arrive here with s of 2 or more, as the other sizes were taken
    // above: 33 gives s = 3 and 11 steps.
    if (s >= 2 && n % s == 0) {
        targetSize = n / s;
        return s;
    }
    targetSize = n;
    return 1;
}

void MeasurementAverager::splitChannels() {
    inputL.reserve(inputMeasurements.size());
    inputA.reserve(inputMeasurements.size());
    inputB.reserve(inputMeasurements.size());
    for (const auto& lab : inputMeasurements) {
        inputL.push_back(lab.L);
        inputA.push_back(lab.a);
        inputB.push_back(lab.b);
    }
}

// Looks at one window of samplesPerStep readings in the middle of the list: if its mean is less
// than 0.5 from its first reading, repeats are taken to be adjacent. With 42 readings and 2 per
// step the window is readings 20 and 21. Lightness 50 and 49.2 average 49.6, which is 0.4 away and
// passes; 50 and 48.8 are 0.6 away and point to whole passes.
bool MeasurementAverager::middleStepLooksConsecutive(const std::vector<double>& lightness) const {
    const int64_t n = int64_t(lightness.size());
    const int64_t s = samplesPerStep;
    if (s < 1 || n < s) return true;
    int64_t start = n / 2 - s / 2;
    // The early return ensures s <= n, so after both clamps the slice lies inside the list.
    if (start < 0) start = 0;
    if (start + s > n) start = n - s;
    double m = meanOfSlice(lightness, size_t(start), size_t(s));
    return std::fabs(m - lightness[size_t(start)]) < 0.5;
}

// Leaves each step's readings side by side, which averageSteps relies on. Lightness alone decides,
// but the same order is applied to all three channels, so L, a and b of one reading keep a common
// index.
void MeasurementAverager::orderReadingsByStep() {
    if (samplesPerStep < 2 || middleStepLooksConsecutive(inputL)) {
        sortedL = inputL;
        sortedA = inputA;
        sortedB = inputB;
        return;
    }
    const size_t steps = size_t(targetSize), passes = size_t(samplesPerStep);
    auto gather = [&](const std::vector<double>& in, std::vector<double>& out) {
        out.reserve(in.size());
        for (size_t k = 0; k < steps; ++k)
            for (size_t p = 0; p < passes; ++p) {
                // Pass p holds step k at k + p * steps: with 21 steps read twice, step 0 takes
                // readings 0 and 21, step 20 takes 20 and 41.
                size_t i = k + p * steps;
                if (i < in.size()) out.push_back(in[i]);
            }
    };
    gather(inputL, sortedL);
    gather(inputA, sortedA);
    gather(inputB, sortedB);
}

void MeasurementAverager::averageSteps() {
    const size_t s = size_t(std::max<int64_t>(samplesPerStep, 1));
    for (size_t k = 0; k < size_t(targetSize); ++k) {
        size_t start = k * s;
        // A slice that would run past the readings ends the loop instead of being averaged short.
        if (start + s > sortedL.size()) break;
        avgLArray.push_back(meanOfSlice(sortedL, start, s));
        avgAArray.push_back(meanOfSlice(sortedA, start, s));
        avgBArray.push_back(meanOfSlice(sortedB, start, s));
    }
}

void MeasurementAverager::assembleAveragedMeasurements() {
    averagedMeasurements.reserve(avgLArray.size());
    for (size_t i = 0; i < avgLArray.size(); ++i)
        averagedMeasurements.emplace_back(avgLArray[i], avgAArray[i], avgBArray[i]);
}

double meanOfSlice(const std::vector<double>& values, size_t start, size_t count) {
    // An empty slice gives 0 instead of dividing by zero. Callers must keep start + count within
    // the list.
    if (count == 0) return 0;
    double sum = 0;
    for (size_t i = start; i < start + count; ++i) sum += values[i];
    return sum / double(count);
}

namespace {

std::vector<DeviceLabSample> sortedByDeviceDescending(std::vector<DeviceLabSample> samples) {
    // Stability keeps repeats of one device value in file order, and labsInDeviceOrder passes that
    // order on.
    std::stable_sort(samples.begin(), samples.end(), [](const auto& x, const auto& y) { return x.device > y.device; });
    return samples;
}

// One mean per run of equal device values, in the order of the (sorted) list.
std::vector<CIELab> meansOfDeviceRuns(const std::vector<DeviceLabSample>& sorted) {
    std::vector<CIELab> result;
    size_t i = 0;
    while (i < sorted.size()) {
        size_t j = i;
        CIELab sum(0, 0, 0);
        // The first comparison is of reading i with itself, so j advances at least once: n is
        // never 0 and the outer loop ends.
        while (j < sorted.size() && sorted[j].device == sorted[i].device) {
            sum.L += sorted[j].lab.L;
            sum.a += sorted[j].lab.a;
            sum.b += sorted[j].lab.b;
            ++j;
        }
        double n = double(j - i);
        result.emplace_back(sum.L / n, sum.a / n, sum.b / n);
        i = j;
    }
    return result;
}

// Counts code points, not bytes, so a row letter that takes several bytes still sorts among the
// single letters.
size_t codePointCount(const std::string& text) { return codePoints(text).size(); }

}  // namespace

std::vector<CIELab> averageByDevice(const std::vector<DeviceLabSample>& samples) {
    // The means meansOfDeviceRuns gives of the sorted list, summed in the same order (a stable
    // sort keeps equal devices in file order) without a sorted copy of every reading.
    struct Sum {
        CIELab lab{0, 0, 0};
        size_t count = 0;
    };
    std::map<int64_t, Sum, std::greater<>> byDevice;
    for (const auto& s : samples) {
        // A new device starts from zero sums and its count is raised at once, so the division
        // below never meets a count of 0.
        Sum& sum = byDevice[s.device];
        sum.lab.L += s.lab.L;
        sum.lab.a += s.lab.a;
        sum.lab.b += s.lab.b;
        ++sum.count;
    }
    std::vector<CIELab> result;
    result.reserve(byDevice.size());
    for (const auto& [device, sum] : byDevice) {
        const double n = double(sum.count);
        result.emplace_back(sum.lab.L / n, sum.lab.a / n, sum.lab.b / n);
    }
    sortLightestFirst(result);
    return result;
}

std::vector<CIELab> labsInDeviceOrder(const std::vector<DeviceLabSample>& samples) {
    std::vector<CIELab> result;
    result.reserve(samples.size());
    for (const auto& s : sortedByDeviceDescending(samples)) result.push_back(s.lab);
    return result;
}

// Takes the channel count from the data: 24 readings with 12 distinct device values make k = 2
// channels. The ramps come back joined in one list, with no mark of where each ends.
std::optional<std::vector<CIELab>> groupChannelsByDevice(const std::vector<DeviceLabSample>& samples,
                                                         const std::vector<LocatedLabSample>& names) {
    const size_t n = samples.size();
    if (n <= 3) return std::nullopt;
    std::set<int64_t> deviceValues;
    for (const auto& s : samples) deviceValues.insert(s.device);
    const size_t a = deviceValues.size();
    if (a <= 1 || n % a != 0 || n / a <= 1) return std::nullopt;
    const size_t k = n / a;

    std::optional<std::vector<std::vector<DeviceLabSample>>> channels;
    // Names and samples are paired by index, so names are used only when there is one per reading.
    if (names.size() == n) channels = splitChannelsBySheetBands(samples, names, int64_t(k), deviceValues);
    if (!channels) {
        channels.emplace(k);
        // Blocks of a readings in file order. A block need not hold every device value; one that
        // repeats values averages to fewer than a entries.
        for (size_t i = 0; i < n; ++i) (*channels)[i / a].push_back(samples[i]);
    }
    std::vector<CIELab> result;
    result.reserve(n);
    for (const auto& channel : *channels) {
        auto ramp = averageChannel(channel);
        result.insert(result.end(), ramp.begin(), ramp.end());
    }
    return result;
}

std::optional<std::vector<std::vector<DeviceLabSample>>> splitChannelsBySheetBands(
    const std::vector<DeviceLabSample>& samples, const std::vector<LocatedLabSample>& names, int64_t channels,
    const std::set<int64_t>& deviceValues) {
    if (channels <= 0 || names.size() != samples.size()) return std::nullopt;
    std::vector<SampleGridName> grid;
    grid.reserve(names.size());
    for (const auto& s : names) {
        auto parsed = parseSampleGridName(s.sampleName);
        // One name that is not a grid position gives up the whole split, because that reading
        // could not be put in a band.
        if (!parsed) return std::nullopt;
        grid.push_back(std::move(*parsed));
    }
    std::vector<std::string> rows;
    std::vector<int64_t> columns;
    {
        std::set<std::string> rowSet;
        std::set<int64_t> columnSet;
        for (const auto& g : grid) {
            rowSet.insert(g.rowLabel);
            columnSet.insert(g.column);
        }
        rows.assign(rowSet.begin(), rowSet.end());
        columns.assign(columnSet.begin(), columnSet.end());
    }
    // Shortest first, so A-Z come before AA.
    std::stable_sort(rows.begin(), rows.end(), [](const std::string& x, const std::string& y) {
        size_t lx = codePointCount(x), ly = codePointCount(y);
        if (lx != ly) return lx < ly;
        return x < y;
    });
    // The readings must be as many as rows times columns, for example 24 for 6 rows and 4 columns.
    if (rows.size() * columns.size() != samples.size()) return std::nullopt;

    std::map<std::string, size_t> rowPosition;
    for (size_t i = 0; i < rows.size(); ++i) rowPosition[rows[i]] = i;
    // Positions count the labels present, so columns 1, 2, 5 and 6 take positions 0 to 3 and a gap
    // does not shift the bands.
    std::map<int64_t, size_t> columnPosition;
    for (size_t i = 0; i < columns.size(); ++i) columnPosition[columns[i]] = i;

    const size_t k = size_t(channels);
    // With 6 rows and 2 channels a band is 3 rows: positions 0-2 go to group 0, positions 3-5 to
    // group 1.
    auto split = [&](auto positionOf, size_t band) {
        std::vector<std::vector<DeviceLabSample>> groups(k);
        for (size_t i = 0; i < samples.size(); ++i) groups[positionOf(i) / band].push_back(samples[i]);
        return groups;
    };
    // Row bands are tried first, so they win on a sheet where column bands would fit too.
    if (rows.size() % k == 0) {
        auto groups = split([&](size_t i) { return rowPosition[grid[i].rowLabel]; }, rows.size() / k);
        if (everyChannelHasAllDeviceValues(groups, deviceValues)) return groups;
    }
    if (columns.size() % k == 0) {
        auto groups = split([&](size_t i) { return columnPosition[grid[i].column]; }, columns.size() / k);
        if (everyChannelHasAllDeviceValues(groups, deviceValues)) return groups;
    }
    return std::nullopt;
}

// Compares sets, so repeats within a group do not matter, but a missing value refuses the split.
bool everyChannelHasAllDeviceValues(const std::vector<std::vector<DeviceLabSample>>& groups,
                                    const std::set<int64_t>& deviceValues) {
    for (const auto& group : groups) {
        std::set<int64_t> values;
        for (const auto& s : group) values.insert(s.device);
        if (values != deviceValues) return false;
    }
    return true;
}

std::optional<std::vector<std::vector<CIELab>>> averageChannelsByDevice(const std::vector<DeviceLabSample>& samples,
                                                                        const std::vector<LocatedLabSample>& names,
                                                                        size_t channels) {
    if (samples.empty()) return std::nullopt;
    if (channels <= 1) return std::vector<std::vector<CIELab>>{averageByDevice(samples)};
    const size_t n = samples.size();
    std::set<int64_t> deviceValues;
    for (const auto& s : samples) deviceValues.insert(s.device);
    // Past this check a run in the cut below has at least as many readings as there are device
    // values, so front() and back() are valid.
    if (deviceValues.size() < 2 || n < channels * deviceValues.size()) return std::nullopt;

    std::optional<std::vector<std::vector<DeviceLabSample>>> groups;
    if (names.size() == n) groups = splitChannelsBySheetBands(samples, names, int64_t(channels), deviceValues);
    if (!groups && n % channels == 0) {
        // Runs in file order. Repeats make a run longer than one reading per value, so a run
        // that holds every value may still straddle two ramps or hold two whole ones: each
        // must begin and end as the first does, and hold every value once over before any
        // value comes round again as a second ramp.
        const size_t per = n / channels;
        std::vector<std::vector<DeviceLabSample>> runs(channels);
        for (size_t i = 0; i < n; ++i) runs[i / per].push_back(samples[i]);
        bool aligned = everyChannelHasAllDeviceValues(runs, deviceValues);
        for (const auto& run : runs) {
            aligned = aligned && run.front().device == runs.front().front().device &&
                      run.back().device == runs.front().back().device;
            std::set<int64_t> seen;
            int wholeRamps = 0;
            for (const auto& s : run) {
                seen.insert(s.device);
                // With 21 values and the last read twice, the set fills at reading 21 and is
                // cleared; reading 22 leaves it incomplete, so the count stays 1. Two ramps in one
                // run would count 2 and be refused.
                if (seen.size() == deviceValues.size()) {
                    ++wholeRamps;
                    seen.clear();
                }
            }
            aligned = aligned && wholeRamps == 1;
        }
        if (aligned) groups = std::move(runs);
    }
    if (!groups) return std::nullopt;
    std::vector<std::vector<CIELab>> result;
    result.reserve(groups->size());
    for (const auto& group : *groups) result.push_back(averageChannel(group));
    return result;
}

// The means start in descending device order and are reversed if the last is lighter than the
// first. Only the ends are compared, so a step out of line in the middle keeps its device
// position.
std::vector<CIELab> averageChannel(const std::vector<DeviceLabSample>& channel) {
    auto ramp = meansOfDeviceRuns(sortedByDeviceDescending(channel));
    if (!ramp.empty() && ramp.back().L > ramp.front().L) std::reverse(ramp.begin(), ramp.end());
    return ramp;
}

}  // namespace palomir
