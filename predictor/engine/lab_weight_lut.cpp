#include "predictor/engine/lab_weight_lut.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "platform/dispatch/parallel_for.h"
#include "platform/foundation/numbers.h"
#include "predictor/engine/debug_trace.h"

namespace palomir {

// The cloud of phase 1: the colour cube's prediction of every mix at every luminance level,
// in level-major order. A point's mix and level follow from its index, so only its Lab
// coordinates are stored, as the tree reads them.
struct LabCloud {
    std::vector<BlendWeights> mixes;
    std::vector<double> levels;
    // Left uninitialised until the sampling writes every point: its pages are first touched
    // on the sampling's threads, not all on one beforehand.
    std::unique_ptr<std::array<double, 3>[]> points;
    std::size_t size = 0;
    // The bounds of the coordinates (NaN left out), min then max.
    std::array<double, 3> low, high;

    const BlendWeights& mix(std::size_t index) const { return mixes[index % mixes.size()]; }
    double level(std::size_t index) const { return levels[index / mixes.size()]; }
    std::span<const std::array<double, 3>> coordinates() const { return {points.get(), size}; }
};

namespace {

constexpr std::size_t kNeighbours = 16;

// The indices a result set found, to start the next search from.
class NeighbourIndices {
public:
    void keep(const ExactNearestResultSet& found) {
        count_ = 0;
        for (const auto& entry : found.entries()) indices_[count_++] = entry.second;
    }
    std::span<const std::size_t> indices() const { return {indices_.data(), count_}; }

private:
    std::array<std::size_t, kNeighbours> indices_;
    std::size_t count_ = 0;
};

// Progress of one parallel phase; the handler runs outside the lock.
class ProgressCounter {
public:
    ProgressCounter(std::int64_t total, ProgressHandler handler)
        : total_(std::max<std::int64_t>(1, total)), handler_(std::move(handler)) {}
    void increment() {
        if (!handler_) return;
        double fraction;
        {
            std::lock_guard lock(lock_);
            ++completed_;
            fraction = static_cast<double>(completed_) / static_cast<double>(total_);
        }
        handler_(fraction);
    }

private:
    const std::int64_t total_;
    const ProgressHandler handler_;
    std::mutex lock_;
    std::int64_t completed_ = 0;
};

bool usableStep(double step) { return std::isfinite(step) && step > 0; }

// Phase 1, into `cloud` (its mixes set). `alongside` runs once on one of the threads while
// the others sample. The loop's runs read the colour cube and the cloud's mixes and levels
// until the LoopRuns returned has waited for them.
LoopRuns sampleColourCube(const HybridColorCube& colorCube, LabCloud& cloud, std::size_t levels, double luminanceStep,
                          const ProgressHandler& progress, unsigned threads, const std::function<void()>& alongside) {
    const std::size_t mixCount = cloud.mixes.size();
    for (std::size_t t = 0; t < levels; ++t)
        cloud.levels.push_back(std::min(100.0, static_cast<double>(t) * luminanceStep));
    const std::size_t count = levels * mixCount;
    cloud.points = std::make_unique_for_overwrite<std::array<double, 3>[]>(count);
    cloud.size = count;
    constexpr double inf = std::numeric_limits<double>::infinity();
    cloud.low = {inf, inf, inf};
    cloud.high = {-inf, -inf, -inf};
    if (count == 0) {
        alongside();
        return {};
    }
    // Contiguous runs of the cloud, several per thread: a level's cost varies with the level,
    // and tasks much shorter than these make the threads queue for the next one.
    const unsigned wanted = threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads;
    const std::size_t tasks = std::min<std::size_t>(count, 16 * static_cast<std::size_t>(wanted));
    struct Bounds {
        std::array<double, 3> low{inf, inf, inf}, high{-inf, -inf, -inf};
    };
    std::vector<Bounds> bounds(tasks);
    // A level reports once, when its last point is done.
    ProgressCounter phase1(static_cast<std::int64_t>(levels),
                           progress ? ProgressHandler([&](double f) { progress(0.15 * f); }) : ProgressHandler());
    std::vector<std::atomic<std::size_t>> pointsLeft(levels);
    for (auto& left : pointsLeft) left.store(mixCount, std::memory_order_relaxed);
    // A run predicts into a buffer of its thread's; the run that commits stores the points
    // and reports. Only committing runs touch what lives in this frame, and they end before
    // the loop returns.
    auto runs = parallelForWithBackups(
        tasks + 1,
        [&, cube = &colorCube, mixes = cloud.mixes.data(), at = cloud.levels.data(), points = cloud.points.get(), count,
         tasks, mixCount](std::size_t item, const BackupGate& gate) {
            if (item == 0) {
                if (gate.commit()) alongside();
                return;
            }
            const std::size_t task = item - 1;
            const std::size_t first = count * task / tasks, last = count * (task + 1) / tasks;
            thread_local std::vector<std::array<double, 3>> predicted;
            predicted.resize(last - first);
            for (std::size_t i = first; i < last; ++i) {
                if (gate.done()) return;
                const auto lab = cube->predictLab(at[i / mixCount], mixes[i % mixCount], 4).lab;
                predicted[i - first] = {lab.L, lab.a, lab.b};
            }
            if (!gate.commit()) return;
            // Gathered here and stored once: neighbouring tasks' bounds share cache lines, and
            // storing them after every point would pass those lines between the threads.
            Bounds b;
            for (std::size_t i = first; i < last;) {
                const std::size_t t = i / mixCount, levelEnd = std::min(last, (t + 1) * mixCount);
                const std::size_t run = levelEnd - i;
                for (; i < levelEnd; ++i) {
                    const std::array<double, 3>& p = predicted[i - first];
                    points[i] = p;
                    for (std::size_t d = 0; d < 3; ++d) {
                        b.low[d] = std::min(b.low[d], p[d]);
                        b.high[d] = std::max(b.high[d], p[d]);
                    }
                }
                if (pointsLeft[t].fetch_sub(run, std::memory_order_acq_rel) == run) phase1.increment();
            }
            bounds[task] = b;
        },
        threads);
    for (const Bounds& b : bounds)
        for (std::size_t d = 0; d < 3; ++d) {
            cloud.low[d] = std::min(cloud.low[d], b.low[d]);
            cloud.high[d] = std::max(cloud.high[d], b.high[d]);
        }
    return runs;
}

// One cell of phase 2: the neighbours' mixes and luminances averaged by inverse distance;
// none when they carry no weight.
std::optional<std::pair<BlendWeights, double>> blendNeighbours(const ExactNearestResultSet& nearest,
                                                               const LabCloud& cloud) {
    double W = 0, K = 0, KC = 0, KM = 0, KY = 0, level = 0;
    for (const auto& [squared, index] : nearest.entries()) {
        const double w = 1.0 / std::max(0.001, std::sqrt(squared));
        const BlendWeights& mix = cloud.mix(index);
        W += w;
        K += w * mix.K;
        KC += w * mix.KC;
        KM += w * mix.KM;
        KY += w * mix.KY;
        level += w * cloud.level(index);
    }
    if (!(W > 0)) return std::nullopt;
    return std::pair(BlendWeights(K / W, KC / W, KM / W, KY / W).normalized(), level / W);
}

}  // namespace

double LabLookupPoint::squaredDistance(const LabLookupPoint& other) const {
    const auto a = coordinates();
    const auto b = other.coordinates();
    return palomir::squaredDistance<3>(a.data(), b.data());
}

std::vector<BlendWeights> LabWeightLUT::weightLattice(double weightStep, double maxKY, int componentCount) {
    std::vector<BlendWeights> mixes;
    if (!usableStep(weightStep)) return mixes;
    const double n = std::round(1.0 / weightStep);
    const double q = std::floor(maxKY / weightStep + 1e-9);
    const int c = std::clamp(componentCount, 1, 4);
    if (!(n >= 0) || n > 10000) return mixes;
    const int steps = static_cast<int>(n);
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; j <= steps - i; ++j) {
            for (int m = 0; m <= steps - i - j; ++m) {
                const double K = i * weightStep, KC = j * weightStep, KM = m * weightStep;
                double KY = ((1 - K) - KC) - KM;
                if (KY < -1e-9) continue;
                if (KY < 0) KY = 0;
                if (std::round(KY / weightStep) > q) continue;
                const double at[4] = {K, KC, KM, KY};
                bool outside = false;
                for (int p = c; p < 4; ++p)
                    if (at[p] > 1e-9) outside = true;
                if (outside) continue;
                mixes.emplace_back(K, KC, KM, KY);
            }
        }
    }
    return mixes;
}

LabWeightLUT::LabWeightLUT(const HybridColorCube& colorCube, std::int64_t lSteps, std::int64_t aSteps,
                           std::int64_t bSteps, int componentCount, const ProgressHandler& progress, double weightStep,
                           double luminanceStep, double maxKY, unsigned threads)
    : lSteps_(lSteps), aSteps_(aSteps), bSteps_(bSteps) {
    const std::int64_t total =
        std::max<std::int64_t>(0, lSteps) * std::max<std::int64_t>(0, aSteps) * std::max<std::int64_t>(0, bSteps);
    const auto cells = static_cast<std::size_t>(total);
    auto identityGrid = [this, cells] {
        gridWeights.assign(cells, BlendWeights(1, 0, 0, 0));
        gridLuminance.assign(cells, 50.0);
    };
    // Steps the predictor never passes (not positive or not finite) keep the identity grid.
    if (total == 0 || lSteps < 2 || aSteps < 2 || bSteps < 2 || !usableStep(weightStep) || !usableStep(luminanceStep)) {
        identityGrid();
        return;
    }

    auto mixes = weightLattice(weightStep, maxKY, componentCount);
    const double levelCount = std::floor(100.0 / luminanceStep) + 1;
    if (!(levelCount >= 1) || levelCount > 1e6) {
        identityGrid();
        return;
    }
    const std::size_t N = static_cast<std::size_t>(levelCount);
    // Shared with the fill's runs, which can outlive the build.
    const auto cloud = std::make_shared<LabCloud>();
    cloud->mixes = std::move(mixes);
    // The build's loops (the sampling, the tree's two, the fill) run one after the other, the
    // shortest for well under a millisecond: one team serves them all.
    const ParallelTeam team(threads);
    // The grid's megabytes are allocated and filled by one thread while the others sample,
    // not by one thread alone beforehand. The sampling's runs read the colour cube, which is
    // the caller's: they have ended before the build returns.
    const LoopRuns sampling = sampleColourCube(colorCube, *cloud, N, luminanceStep, progress, threads, identityGrid);
    if (cloud->size == 0) {
        PLM_DEBUG_TRACE("[LabWeightLUT] ColorCube produced no samples \u2014 returning identity grid");
        return;
    }
    PLM_DEBUG_TRACE("[LabWeightLUT] ColorCube sampled: " + std::to_string(cloud->mixes.size()) + " weight combos (" +
                    (maxKY < weightStep ? std::string("KY=0 only") : "KY\u2264" + cFormat("%.2f", maxKY)) +
                    ") \u00d7 " + std::to_string(N) + " luminance levels = " + std::to_string(cloud->size) + " nodes");

    enclose(*cloud);
    fillGrid(cloud, progress, threads);
    PLM_DEBUG_TRACE("[LabWeightLUT] Built " + std::to_string(lSteps) + "\u00d7" + std::to_string(aSteps) + "\u00d7" +
                    std::to_string(bSteps) + " = " + std::to_string(total) + " cells (k=16 IDW) covering L*[" +
                    cFormat("%.1f", lMin) + "\u2013" + cFormat("%.1f", lMax) + "] a*[" + cFormat("%.1f", aMin) +
                    "\u2013" + cFormat("%.1f", aMax) + "] b*[" + cFormat("%.1f", bMin) + "\u2013" +
                    cFormat("%.1f", bMax) + "]");
}

void LabWeightLUT::enclose(const LabCloud& cloud) {
    lMin = std::max(0.0, cloud.low[0] - 2);
    lMax = std::min(100.0, cloud.high[0] + 2);
    aMin = cloud.low[1] - 2;
    aMax = cloud.high[1] + 2;
    bMin = cloud.low[2] - 2;
    bMax = cloud.high[2] + 2;
}

void LabWeightLUT::fillGrid(const std::shared_ptr<const LabCloud>& cloud, const ProgressHandler& progress,
                            unsigned threads) {
    // Larger leaves build faster and cost the 16-neighbour queries nothing. The cloud fills
    // little of the box the grid spans, and most cells lie off it: pruned by their points'
    // own bounds, a cell's search visits a third of the nodes and a sixth of the points.
    using Tree = NearestNeighbourIndex<3, NodeBounds::points>;
    const auto tree = std::make_shared<const Tree>(cloud->coordinates(), 20, threads);

    const std::int64_t lSteps = lSteps_, aSteps = aSteps_, bSteps = bSteps_;
    const double lStep = (lMax - lMin) / static_cast<double>(lSteps - 1);
    const double aStep = (aMax - aMin) / static_cast<double>(aSteps - 1);
    const double bStep = (bMax - bMin) / static_cast<double>(bSteps - 1);
    ProgressCounter phase2(
        lSteps, progress ? ProgressHandler([&](double f) { progress(0.15 + 0.85 * f); }) : ProgressHandler());
    // Planes far from the cloud cost many times more than planes inside it, so whole planes
    // as tasks leave most threads idle behind the last few. A few neighbouring rows balance as
    // well, and one thread taking them in turn finds the tree they search still in its cache,
    // where single rows would spread every stretch of the tree over many threads' caches. A
    // plane still reports once, when its last row is done.
    // The last planes go one row a task, some ten rows a thread at 32 threads: the threads
    // then finish within a row of each other, not within four, and a row that a stopped
    // thread holds is run again in a row's time (the end of the fill went from 0.29 ms after
    // the last task was taken to 0.12 ms with six such planes instead of two).
    struct Rows {
        std::int64_t plane, first, end;
    };
    constexpr std::int64_t rowsPerTask = 4, singleRowPlanes = 6;
    auto tasks = std::make_shared<std::vector<Rows>>();
    for (std::int64_t li = 0; li < lSteps; ++li) {
        const std::int64_t step = li + singleRowPlanes >= lSteps ? 1 : rowsPerTask;
        for (std::int64_t ai = 0; ai < aSteps; ai += step) tasks->push_back({li, ai, std::min(aSteps, ai + step)});
    }
    std::vector<std::atomic<std::int64_t>> rowsLeft(static_cast<std::size_t>(lSteps));
    for (auto& rows : rowsLeft) rows.store(aSteps, std::memory_order_relaxed);
    struct Cell {
        BlendWeights weights;
        double luminance;
        bool blended;
    };
    // A run blends into a buffer of its thread's, and the run that commits stores the cells
    // and reports. The runs share the cloud, the tree and the tasks, so a run the machine
    // stopped can finish after the build has returned; only committing runs touch the grid
    // and this frame, and they end before the loop returns.
    const std::size_t taskCount = tasks->size();
    parallelForWithBackups(
        taskCount,
        [&, cloud, tree, tasks = std::shared_ptr<const std::vector<Rows>>(std::move(tasks)), lMin = lMin, aMin = aMin,
         bMin = bMin, lStep, aStep, bStep, aSteps, bSteps, weights = gridWeights.data(),
         luminances = gridLuminance.data()](std::size_t task, const BackupGate& gate) {
            const auto [li, firstRow, endRow] = (*tasks)[task];
            ExactNearestResultSet nearest(std::min(kNeighbours, cloud->size));
            // The neighbours of the last cell, and of the last row's first cell: one step from
            // the next cell and from the next row's first, they start each search close to its
            // end. Kept on this thread's stack, as the result set is.
            NeighbourIndices previous, rowStart;
            thread_local std::vector<Cell> blended;
            blended.resize(static_cast<std::size_t>((endRow - firstRow) * bSteps));
            for (std::int64_t ai = firstRow; ai < endRow; ++ai) {
                if (gate.done()) return;
                previous = rowStart;
                for (std::int64_t bi = 0; bi < bSteps; ++bi) {
                    const std::array<double, 3> at = {lMin + static_cast<double>(li) * lStep,
                                                      aMin + static_cast<double>(ai) * aStep,
                                                      bMin + static_cast<double>(bi) * bStep};
                    nearest.clear();
                    for (std::size_t index : previous.indices())
                        nearest.addPoint(squaredDistance<3>(at.data(), cloud->points[index].data()), index);
                    tree->searchFrom(at, nearest);
                    previous.keep(nearest);
                    if (bi == 0) rowStart = previous;
                    const auto blend = blendNeighbours(nearest, *cloud);
                    Cell& cell = blended[static_cast<std::size_t>((ai - firstRow) * bSteps + bi)];
                    cell.blended = blend.has_value();
                    if (blend) {
                        cell.weights = blend->first;
                        cell.luminance = blend->second;
                    }
                }
            }
            if (!gate.commit()) return;
            for (std::int64_t ai = firstRow; ai < endRow; ++ai)
                for (std::int64_t bi = 0; bi < bSteps; ++bi) {
                    const Cell& cell = blended[static_cast<std::size_t>((ai - firstRow) * bSteps + bi)];
                    if (!cell.blended) continue;
                    const auto at = static_cast<std::size_t>((li * aSteps + ai) * bSteps + bi);
                    weights[at] = cell.weights;
                    luminances[at] = cell.luminance;
                }
            const std::int64_t rows = endRow - firstRow;
            if (rowsLeft[static_cast<std::size_t>(li)].fetch_sub(rows, std::memory_order_acq_rel) == rows)
                phase2.increment();
        },
        threads)
        .detach();
}

std::optional<LabWeightLUT> LabWeightLUT::restore(std::int64_t lSteps, std::int64_t aSteps, std::int64_t bSteps,
                                                  std::vector<BlendWeights> gridWeights,
                                                  std::vector<double> gridLuminance, double lMin, double lMax,
                                                  double aMin, double aMax, double bMin, double bMax) {
    if (lSteps < 2 || aSteps < 2 || bSteps < 2) return std::nullopt;
    std::int64_t total = 0;
    if (__builtin_mul_overflow(lSteps, aSteps, &total) || __builtin_mul_overflow(total, bSteps, &total))
        return std::nullopt;
    if (gridWeights.size() != static_cast<std::uint64_t>(total) ||
        gridLuminance.size() != static_cast<std::uint64_t>(total))
        return std::nullopt;
    const double bounds[6] = {lMin, lMax, aMin, aMax, bMin, bMax};
    for (double v : bounds)
        if (!std::isfinite(v)) return std::nullopt;
    if (!(lMax > lMin) || !(aMax > aMin) || !(bMax > bMin)) return std::nullopt;
    LabWeightLUT lut(lSteps, aSteps, bSteps);
    lut.lMin = lMin;
    lut.lMax = lMax;
    lut.aMin = aMin;
    lut.aMax = aMax;
    lut.bMin = bMin;
    lut.bMax = bMax;
    lut.gridWeights = std::move(gridWeights);
    lut.gridLuminance = std::move(gridLuminance);
    return lut;
}

namespace {

struct AxisPosition {
    std::int64_t index;
    double fraction;
};

// The lower corner and fraction along one axis. The continuous coordinate is held to the
// grid before it becomes an integer, and NaN counts as the lower border.
AxisPosition axisPosition(double value, double min, double max, std::int64_t steps) {
    const double step = (max - min) / static_cast<double>(steps - 1);
    double t = (value - min) / step;
    const double last = static_cast<double>(steps - 1);
    if (std::isnan(t)) t = 0;
    const double held = std::clamp(t, 0.0, last);
    const std::int64_t index =
        std::max<std::int64_t>(0, std::min<std::int64_t>(steps - 2, static_cast<std::int64_t>(held)));
    double fraction = t - static_cast<double>(index);
    if (std::isnan(fraction)) fraction = 0;
    fraction = std::clamp(fraction, 0.0, 1.0);
    return {index, fraction};
}

}  // namespace

LabLookupResult LabWeightLUT::lookup(double L, double a, double b) const {
    const std::size_t cells = gridWeights.size();
    if (lSteps_ < 2 || aSteps_ < 2 || bSteps_ < 2 || gridLuminance.size() != cells ||
        static_cast<std::size_t>(lSteps_ * aSteps_ * bSteps_) != cells)
        return {BlendWeights(1, 0, 0, 0), 50};
    const auto l = axisPosition(L, lMin, lMax, lSteps_);
    const auto ax = axisPosition(a, aMin, aMax, aSteps_);
    const auto bx = axisPosition(b, bMin, bMax, bSteps_);
    auto cell = [&](std::int64_t li, std::int64_t ai, std::int64_t bi) {
        return static_cast<std::size_t>((li * aSteps_ + ai) * bSteps_ + bi);
    };
    struct Value {
        double K, KC, KM, KY, lum;
    };
    auto at = [&](std::int64_t li, std::int64_t ai, std::int64_t bi) {
        const auto c = cell(li, ai, bi);
        const auto& w = gridWeights[c];
        return Value{w.K, w.KC, w.KM, w.KY, gridLuminance[c]};
    };
    auto mix = [](const Value& p, const Value& q, double f) {
        return Value{p.K + (q.K - p.K) * f, p.KC + (q.KC - p.KC) * f, p.KM + (q.KM - p.KM) * f,
                     p.KY + (q.KY - p.KY) * f, p.lum + (q.lum - p.lum) * f};
    };
    const std::int64_t li = l.index, ai = ax.index, bi = bx.index;
    const Value c00 = mix(at(li, ai, bi), at(li, ai, bi + 1), bx.fraction);
    const Value c01 = mix(at(li, ai + 1, bi), at(li, ai + 1, bi + 1), bx.fraction);
    const Value c10 = mix(at(li + 1, ai, bi), at(li + 1, ai, bi + 1), bx.fraction);
    const Value c11 = mix(at(li + 1, ai + 1, bi), at(li + 1, ai + 1, bi + 1), bx.fraction);
    const Value c0 = mix(c00, c01, ax.fraction);
    const Value c1 = mix(c10, c11, ax.fraction);
    const Value v = mix(c0, c1, l.fraction);
    const BlendWeights weights = BlendWeights(v.K, v.KC, v.KM, v.KY).normalized();

#ifndef NDEBUG
    if (debugLogging) {
        const bool outL = !(L >= lMin && L <= lMax), outA = !(a >= aMin && a <= aMax), outB = !(b >= bMin && b <= bMax);
        std::string note;
        if (outL || outA || outB)
            note = std::string(" \u26a0\ufe0f CLAMPED(L:") + (outL ? "true" : "false") +
                   " a:" + (outA ? "true" : "false") + " b:" + (outB ? "true" : "false") + ")";
        const Value first = at(li, ai, bi), last = at(li + 1, ai + 1, bi + 1);
        PLM_DEBUG_TRACE(cFormat("  [LUT] in  L=%5.1f a=%+6.2f b=%+6.2f", L, a, b) + note);
        PLM_DEBUG_TRACE(cFormat("  [LUT] cell [%d,%d,%d] fracs lt=%.3f at=%.3f bt=%.3f", static_cast<int>(li),
                                static_cast<int>(ai), static_cast<int>(bi), l.fraction, ax.fraction, bx.fraction));
        PLM_DEBUG_TRACE(cFormat("  [LUT] c000 K=%.3f KC=%.3f KM=%.3f KY=%.3f lum=%.1f", first.K, first.KC, first.KM,
                                first.KY, first.lum));
        PLM_DEBUG_TRACE(cFormat("  [LUT] c111 K=%.3f KC=%.3f KM=%.3f KY=%.3f lum=%.1f", last.K, last.KC, last.KM,
                                last.KY, last.lum));
        PLM_DEBUG_TRACE(cFormat("  [LUT] out  K=%.3f KC=%.3f KM=%.3f KY=%.3f lum=%.1f", weights.K, weights.KC,
                                weights.KM, weights.KY, v.lum));
    }
#endif
    return {weights, v.lum};
}

}  // namespace palomir
