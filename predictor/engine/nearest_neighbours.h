#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/dispatch/parallel_for.h"

namespace palomir {

// The one squared distance of the engine's point searches: the tree's metric, the tests'
// brute-force reference and the inverse-distance weights all call it, over the same
// coordinates, summed in dimension order.
template <std::size_t Dim>
inline double squaredDistance(const double* a, const double* b) {
    double sum = 0;
    for (std::size_t i = 0; i < Dim; ++i) {
        const double d = a[i] - b[i];
        sum += d * d;
    }
    return sum;
}

// Keeps the k smallest (squared distance, index) pairs. Its reported worst distance lies a
// little above the k-th distance, so points tied with the k-th are still offered and the
// index decides between them: the kept set is exactly the brute-force one, whatever order
// the tree visits its leaves in. The worst distance is worked out when the k-th entry
// changes, not on every look at it.
class ExactNearestResultSet {
public:
    using Entry = std::pair<double, std::size_t>;

    // Up to kInline entries are kept inside the set, so a set on a thread's stack shares no
    // cache line with another thread's: the set is written on every kept point, and heap
    // blocks of different threads can lie side by side.
    explicit ExactNearestResultSet(std::size_t k) : k_(k) {
        if (k > kInline) {
            heap_ = std::make_unique<Entry[]>(k);
            best_ = heap_.get();
        }
    }
    ExactNearestResultSet(const ExactNearestResultSet&) = delete;
    ExactNearestResultSet& operator=(const ExactNearestResultSet&) = delete;

    std::size_t size() const { return size_; }
    std::size_t capacity() const { return k_; }
    void clear() {
        size_ = 0;
        worst_ = std::numeric_limits<double>::infinity();
    }
    bool full() const { return size_ == k_; }
    // A point offered again (a search started from candidates meets them in the tree) is
    // kept once.
    void addPoint(double dist, std::size_t index) {
        if (k_ == 0) return;
        const Entry entry{dist, index};
        Entry* const end = best_ + size_;
        if (size_ == k_ && !(entry < *(end - 1))) return;
        Entry* const at = std::upper_bound(best_, end, entry);
        if (at != best_ && *(at - 1) == entry) return;
        if (size_ < k_) {
            std::move_backward(at, end, end + 1);
            ++size_;
        } else {
            std::move_backward(at, end - 1, end);
        }
        *at = entry;
        if (size_ == k_)
            worst_ = std::nextafter(best_[k_ - 1].first * (1 + 1e-9), std::numeric_limits<double>::infinity());
    }
    double worstDist() const { return worst_; }
    std::span<const Entry> entries() const { return {best_, size_}; }

private:
    static constexpr std::size_t kInline = 16;
    std::size_t k_;
    std::size_t size_ = 0;
    std::array<Entry, kInline> inline_;
    std::unique_ptr<Entry[]> heap_;
    Entry* best_ = inline_.data();
    double worst_ = std::numeric_limits<double>::infinity();
};

// What a search knows of the points below a node, to pass the node by.
enum class NodeBounds {
    // The cell its ancestors' splits cut out, kept one coordinate at a time as the search
    // descends: no work per node beyond the split, and tight where the points fill space.
    cell,
    // The exact box of the node's own points: a box test at every node, but where the points
    // lie on a thin surface most of a cell is empty, and a query off that surface passes by
    // nodes whose cells it reaches and whose points lie far away.
    points,
};

// An immutable k-d tree over points of Dim coordinates; queries may run from many threads.
// It is built on up to `threads` threads (0: every core). Any exact
// search finds the same neighbours (the result set decides ties), so the answers do not
// depend on the tree's shape, the thread count or the bounds the search prunes by.
template <std::size_t Dim, NodeBounds Bounds = NodeBounds::cell>
class NearestNeighbourIndex {
public:
    using Point = std::array<double, Dim>;

    explicit NearestNeighbourIndex(std::span<const Point> points, std::size_t leafSize = 10, unsigned threads = 1)
        : size_(points.size()), leafSize_(std::max<std::size_t>(1, leafSize)) {
        if (points.empty()) return;
        const unsigned wanted = threads == 0 ? std::max(1u, std::thread::hardware_concurrency()) : threads;
        // Left uninitialised: every entry is written once below, on as many threads as the
        // build, and the pages are first touched there.
        entries_ = std::make_unique_for_overwrite<Entry[]>(size_);
        if (wanted == 1 || size_ <= 8 * leafSize_) {
            for (std::size_t i = 0; i < size_; ++i) entries_[i] = {points[i], i};
            box_ = bounds(0, size_);
            nodes_ = NodeSlots(2 * size_);
            NodeRun run{nodes_.at(0), nodes_.at(2 * size_)};
            root_ = build(0, size_, box_, run);
        } else {
            buildTogether(points, wanted);
        }
    }

    NearestNeighbourIndex(const NearestNeighbourIndex&) = delete;
    NearestNeighbourIndex& operator=(const NearestNeighbourIndex&) = delete;

    std::size_t size() const { return size_; }

    // The up-to-k nearest points, ordered by (squared distance, index).
    std::vector<std::pair<double, std::size_t>> nearest(const Point& query, std::size_t k) const {
        ExactNearestResultSet result(std::min(k, size()));
        search(query, result);
        const auto found = result.entries();
        return {found.begin(), found.end()};
    }
    // The same into a caller's result set (sized for k), which hot loops reuse.
    void search(const Point& query, ExactNearestResultSet& result) const {
        result.clear();
        searchFrom(query, result);
    }
    // The same, from candidates already in the result set with their distances to this query
    // (a nearby query's neighbours): they bound the search from the start, so it visits
    // fewer leaves, and the answer is the same.
    void searchFrom(const Point& query, ExactNearestResultSet& result) const {
        if (result.capacity() == 0 || !root_) return;
        if constexpr (Bounds == NodeBounds::points) {
            if (boxDistance(query, box_) <= result.worstDist()) searchPoints(*root_, query, result);
        } else {
            // Each coordinate's share of the squared distance from the query to the cell searched.
            Point cell{};
            double distance = 0;
            for (std::size_t d = 0; d < Dim; ++d) {
                if (query[d] < box_[d].low) cell[d] = square(query[d] - box_[d].low);
                if (query[d] > box_[d].high) cell[d] = square(query[d] - box_[d].high);
                distance += cell[d];
            }
            searchNode(*root_, query, result, distance, cell);
        }
    }

private:
    struct Entry {
        Point point;
        std::size_t index;
    };
    struct Interval {
        double low, high;
    };
    using Box = std::array<Interval, Dim>;
    // A leaf holds entries [begin, end); an inner node splits on `dim`, every point of its
    // first child at most `low` there and every point of its second at least `high`.
    struct NoBox {};
    struct Node {
        const Node* first = nullptr;
        const Node* second = nullptr;
        std::size_t begin = 0, end = 0, dim = 0;
        double low = 0, high = 0;
        // The exact bounds of the node's points, where the search prunes by them.
        [[no_unique_address]] std::conditional_t<Bounds == NodeBounds::points, Box, NoBox> box{};
    };

    // Every node of the tree, in one block with room for the most nodes its points can make:
    // each leaf holds at least one point, so a subtree of n points has at most 2n - 1 nodes.
    // A subtree built on its own thread makes its nodes in the slots of its points' range, so
    // the parallel build's threads allocate nothing (with one allocator arena for the process,
    // they queued for it) and write no cache line another thread writes. Slots no node takes
    // are never written, so a large block's spare pages are never made.
    class NodeSlots {
    public:
        explicit NodeSlots(std::size_t count = 0)
            : count_(count), slots_(count ? allocator().allocate(count) : nullptr) {}
        ~NodeSlots() {
            if (slots_) allocator().deallocate(slots_, count_);
        }
        NodeSlots(const NodeSlots&) = delete;
        NodeSlots& operator=(const NodeSlots&) = delete;
        NodeSlots& operator=(NodeSlots&& other) noexcept {
            std::swap(count_, other.count_);
            std::swap(slots_, other.slots_);
            return *this;
        }
        Node* at(std::size_t slot) const { return slots_ + slot; }

    private:
        static std::allocator<Node> allocator() { return {}; }
        std::size_t count_;
        Node* slots_;
    };
    static_assert(std::is_trivially_destructible_v<Node>);

    // Slots [next, end) of the block, taken in order.
    struct NodeRun {
        Node* next;
        Node* end;
        Node& add() {
            assert(next < end);
            return *new (next++) Node{};
        }
    };

    static double square(double v) { return v * v; }

    static void include(Box& box, const Point& p) {
        for (std::size_t d = 0; d < Dim; ++d) {
            box[d].low = std::min(box[d].low, p[d]);
            box[d].high = std::max(box[d].high, p[d]);
        }
    }
    static Box unite(Box a, const Box& b) {
        for (std::size_t d = 0; d < Dim; ++d) {
            a[d].low = std::min(a[d].low, b[d].low);
            a[d].high = std::max(a[d].high, b[d].high);
        }
        return a;
    }
    // The exact bounds of entries [begin, end), which is not empty.
    Box bounds(std::size_t begin, std::size_t end) const {
        Box box;
        for (std::size_t d = 0; d < Dim; ++d) box[d] = {entries_[begin].point[d], entries_[begin].point[d]};
        for (std::size_t i = begin + 1; i < end; ++i) include(box, entries_[i].point);
        return box;
    }

    struct Split {
        std::size_t dim, at;
        Box halves[2];
    };
    // Splits entries [begin, end), whose exact bounds are `box`, in the middle of the widest
    // spread, gathering both halves' bounds on the way; where rounding leaves one side
    // empty, at the median instead. None where they make a leaf.
    std::optional<Split> split(std::size_t begin, std::size_t end, const Box& box) {
        std::size_t dim = 0;
        for (std::size_t d = 1; d < Dim; ++d)
            if (box[d].high - box[d].low > box[dim].high - box[dim].low) dim = d;
        if (end - begin <= leafSize_ || !(box[dim].high > box[dim].low)) return std::nullopt;
        const double cut = box[dim].low + (box[dim].high - box[dim].low) / 2;
        constexpr double inf = std::numeric_limits<double>::infinity();
        Split s{dim, begin, {}};
        for (Box& half : s.halves) half.fill({inf, -inf});
        std::size_t i = begin, j = end;
        for (;;) {
            while (i < j && entries_[i].point[dim] < cut) include(s.halves[0], entries_[i++].point);
            while (i < j && !(entries_[j - 1].point[dim] < cut)) include(s.halves[1], entries_[--j].point);
            if (i >= j) break;
            std::swap(entries_[i], entries_[j - 1]);
            include(s.halves[0], entries_[i++].point);
            include(s.halves[1], entries_[--j].point);
        }
        s.at = i;
        if (s.at == begin || s.at == end) {
            s.at = begin + (end - begin) / 2;
            std::nth_element(&entries_[begin], &entries_[s.at], &entries_[0] + end,
                             [&](const Entry& a, const Entry& b) { return a.point[dim] < b.point[dim]; });
            s.halves[0] = bounds(begin, s.at);
            s.halves[1] = bounds(s.at, end);
        }
        return s;
    }

    // Builds the subtree of entries [begin, end), whose exact bounds are `box`, into `nodes`.
    const Node* build(std::size_t begin, std::size_t end, const Box& box, NodeRun& nodes) {
        Node& node = nodes.add();
        if constexpr (Bounds == NodeBounds::points) node.box = box;
        const auto s = split(begin, end, box);
        if (!s) {
            node.begin = begin;
            node.end = end;
            return &node;
        }
        node.dim = s->dim;
        node.low = s->halves[0][s->dim].high;
        node.high = s->halves[1][s->dim].low;
        node.first = build(begin, s->at, s->halves[0], nodes);
        node.second = build(s->at, end, s->halves[1], nodes);
        return &node;
    }

    // The build on several threads. A sample of the points is halved again and again at its
    // median across its widest side, into a few cells per thread holding about as many
    // points each; one pass over slices of the points finds each point's cell and orders
    // each slice by cell, and a second builds each cell's subtree whole on one thread from
    // its points gathered out of every slice. The halvings make the top of the tree. The
    // threads meet only between the passes. Any planes would do for the halvings (each node
    // keeps its children's exact bounds): the sample only keeps the cells even.
    void buildTogether(std::span<const Point> points, unsigned threads) {
        constexpr std::size_t slice = 4096;
        const std::size_t slices = (size_ + slice - 1) / slice;
        auto sliceRange = [&](std::size_t c) { return std::pair(c * slice, std::min(size_, (c + 1) * slice)); };

        // Halvings in heap order (node h has children 2h + 1 and 2h + 2, and halves the
        // sample's range `within[h]`); cells are the halvings' leaves, numbered from 0.
        std::size_t levels = 0;
        while ((std::size_t{1} << levels) < 4 * static_cast<std::size_t>(threads) && levels < 12) ++levels;
        const std::size_t cells = std::size_t{1} << levels;

        // About eight sample points a cell keep the cells even enough, and their halvings,
        // which run on one thread while the others wait, short.
        const std::size_t stride = std::max<std::size_t>(1, size_ / (8 * cells));
        std::vector<Point> sample;
        for (std::size_t i = 0; i < size_; i += stride) sample.push_back(points[i]);
        std::vector<std::pair<std::size_t, double>> cuts(cells - 1, {0, 0.0});  // dimension, value
        std::vector<std::pair<std::size_t, std::size_t>> within(2 * cells - 1);
        within[0] = {0, sample.size()};
        for (std::size_t h = 0; h + 1 < cells; ++h) {
            const auto [begin, end] = within[h];
            const std::size_t middle = begin + (end - begin) / 2;
            within[2 * h + 1] = {begin, middle};
            within[2 * h + 2] = {middle, end};
            if (begin == end) continue;
            Box b;
            for (std::size_t d = 0; d < Dim; ++d) b[d] = {sample[begin][d], sample[begin][d]};
            for (std::size_t i = begin + 1; i < end; ++i) include(b, sample[i]);
            std::size_t dim = 0;
            for (std::size_t d = 1; d < Dim; ++d)
                if (b[d].high - b[d].low > b[dim].high - b[dim].low) dim = d;
            std::nth_element(sample.begin() + static_cast<std::ptrdiff_t>(begin),
                             sample.begin() + static_cast<std::ptrdiff_t>(middle),
                             sample.begin() + static_cast<std::ptrdiff_t>(end),
                             [dim](const Point& a, const Point& b) { return a[dim] < b[dim]; });
            cuts[h] = {dim, sample[middle][dim]};
        }
        auto cellOf = [&](const Point& p) {
            std::size_t h = 0;
            while (h + 1 < cells) h = 2 * h + (p[cuts[h].first] < cuts[h].second ? 1 : 2);
            return h - (cells - 1);
        };

        // Per slice: how many of its points each cell has, each point's cell, the slice's
        // point indices ordered by cell, and where each cell's indices end. Made here, left
        // uninitialised where every entry is written: the threads allocate nothing, as they
        // queued for the process's one allocator arena.
        std::vector<std::uint32_t> counts(slices * cells, 0);
        const auto cellIndex = std::make_unique_for_overwrite<std::uint32_t[]>(size_);
        const auto order = std::make_unique_for_overwrite<std::uint32_t[]>(size_);
        const auto ends = std::make_unique_for_overwrite<std::uint32_t[]>(slices * cells);
        parallelFor(
            slices,
            [&](std::size_t c) {
                const auto [begin, end] = sliceRange(c);
                std::uint32_t* count = &counts[c * cells];
                std::uint32_t* next = &ends[c * cells];
                for (std::size_t i = begin; i < end; ++i)
                    ++count[cellIndex[i] = static_cast<std::uint32_t>(cellOf(points[i]))];
                for (std::size_t cell = 0, sum = 0; cell < cells; sum += count[cell++])
                    next[cell] = static_cast<std::uint32_t>(begin + sum);
                for (std::size_t i = begin; i < end; ++i) order[next[cellIndex[i]]++] = static_cast<std::uint32_t>(i);
            },
            threads);
        std::vector<std::size_t> cellBegin(cells + 1, 0);
        for (std::size_t cell = 0; cell < cells; ++cell) {
            std::size_t n = 0;
            for (std::size_t c = 0; c < slices; ++c) n += counts[c * cells + cell];
            cellBegin[cell + 1] = cellBegin[cell] + n;
        }

        // Each cell: its points gathered from every slice, then its subtree with their
        // exact bounds.
        // Each cell's nodes in the slots of its points' range, the halvings' after them all.
        nodes_ = NodeSlots(2 * size_ + cells);
        std::vector<const Node*> cellRoots(cells, nullptr);
        std::vector<Box> exact(cells);
        parallelFor(
            cells,
            [&](std::size_t cell) {
                const std::size_t begin = cellBegin[cell], end = cellBegin[cell + 1];
                if (begin == end) return;
                std::size_t to = begin;
                for (std::size_t c = 0; c < slices; ++c) {
                    const std::size_t last = ends[c * cells + cell];
                    for (std::size_t from = last - counts[c * cells + cell]; from < last; ++from)
                        entries_[to++] = {points[order[from]], order[from]};
                }
                exact[cell] = bounds(begin, end);
                NodeRun run{nodes_.at(2 * begin), nodes_.at(2 * end)};
                cellRoots[cell] = build(begin, end, exact[cell], run);
            },
            threads);

        // The top: each halving an inner node over its non-empty halves.
        std::vector<const Node*> top(2 * cells - 1, nullptr);
        NodeRun halvings{nodes_.at(2 * size_), nodes_.at(2 * size_ + cells)};
        std::vector<Box> topBoxes(2 * cells - 1);
        for (std::size_t cell = 0; cell < cells; ++cell) {
            top[cells - 1 + cell] = cellRoots[cell];
            topBoxes[cells - 1 + cell] = exact[cell];
        }
        for (std::size_t h = cells - 1; h-- > 0;) {
            const std::size_t a = 2 * h + 1, b = 2 * h + 2;
            if (!top[a] || !top[b]) {
                top[h] = top[a] ? top[a] : top[b];
                topBoxes[h] = top[a] ? topBoxes[a] : topBoxes[b];
                continue;
            }
            Node& node = halvings.add();
            const std::size_t dim = cuts[h].first;
            node.first = top[a];
            node.second = top[b];
            node.dim = dim;
            node.low = topBoxes[a][dim].high;
            node.high = topBoxes[b][dim].low;
            top[h] = &node;
            topBoxes[h] = unite(topBoxes[a], topBoxes[b]);
            if constexpr (Bounds == NodeBounds::points) node.box = topBoxes[h];
        }
        root_ = top[0];
        box_ = topBoxes[0];
    }

    void searchLeaf(const Node& leaf, const Point& query, ExactNearestResultSet& result) const {
        const double worst = result.worstDist();
        for (std::size_t i = leaf.begin; i < leaf.end; ++i) {
            const Entry& e = entries_[i];
            const double d = squaredDistance<Dim>(query.data(), e.point.data());
            if (d < worst) result.addPoint(d, e.index);
        }
    }

    // The squared distance from the query to the box, rounded as squaredDistance rounds a
    // point's: the gap to the box is no wider than the gap to any point in it, and rounding
    // keeps that order through every difference, square and sum, so no point of the box
    // lies nearer in floating point either, and a box farther than the worst kept distance
    // holds nothing the result set would take.
    static double boxDistance(const Point& query, const Box& box) {
        double sum = 0;
        for (std::size_t d = 0; d < Dim; ++d) {
            double gap = 0;
            if (query[d] < box[d].low)
                gap = query[d] - box[d].low;
            else if (query[d] > box[d].high)
                gap = query[d] - box[d].high;
            sum += gap * gap;
        }
        return sum;
    }

    void searchPoints(const Node& node, const Point& query, ExactNearestResultSet& result) const {
        if (!node.first) {
            searchLeaf(node, query, result);
            return;
        }
        const double toFirst = boxDistance(query, node.first->box), toSecond = boxDistance(query, node.second->box);
        const bool firstNearer = toFirst <= toSecond;
        if ((firstNearer ? toFirst : toSecond) <= result.worstDist())
            searchPoints(firstNearer ? *node.first : *node.second, query, result);
        if ((firstNearer ? toSecond : toFirst) <= result.worstDist())
            searchPoints(firstNearer ? *node.second : *node.first, query, result);
    }

    void searchNode(const Node& node, const Point& query, ExactNearestResultSet& result, double distance,
                    Point& cell) const {
        if (!node.first) {
            searchLeaf(node, query, result);
            return;
        }
        const std::size_t dim = node.dim;
        const double value = query[dim];
        const bool firstNearer = (value - node.low) + (value - node.high) < 0;
        const double cut = firstNearer ? square(value - node.high) : square(value - node.low);
        searchNode(firstNearer ? *node.first : *node.second, query, result, distance, cell);
        const double before = cell[dim];
        const double farDistance = distance + cut - before;
        if (farDistance <= result.worstDist()) {
            cell[dim] = cut;
            searchNode(firstNearer ? *node.second : *node.first, query, result, farDistance, cell);
            cell[dim] = before;
        }
    }

    std::size_t size_;
    std::size_t leafSize_;
    std::unique_ptr<Entry[]> entries_;
    Box box_{};
    NodeSlots nodes_;
    const Node* root_ = nullptr;
};

// The same answer by brute force; the tests hold the tree to it.
template <std::size_t Dim>
std::vector<std::pair<double, std::size_t>> bruteForceNearest(const std::vector<std::array<double, Dim>>& points,
                                                              const std::array<double, Dim>& query, std::size_t k) {
    std::vector<std::pair<double, std::size_t>> all;
    all.reserve(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        all.emplace_back(squaredDistance<Dim>(query.data(), points[i].data()), i);
    const std::size_t n = std::min(k, all.size());
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n), all.end());
    all.resize(n);
    return all;
}

}  // namespace palomir
