#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <nanoflann.hpp>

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
// the tree visits its leaves in.
class ExactNearestResultSet {
public:
    using DistanceType = double;
    using IndexType = std::size_t;

    explicit ExactNearestResultSet(std::size_t k) : k_(k) { best_.reserve(k + 1); }

    std::size_t size() const { return best_.size(); }
    std::size_t capacity() const { return k_; }
    void clear() { best_.clear(); }
    bool full() const { return best_.size() == k_; }
    bool addPoint(double dist, std::size_t index) {
        const std::pair<double, std::size_t> entry{dist, index};
        if (best_.size() == k_ && !(entry < best_.back())) return true;
        best_.insert(std::upper_bound(best_.begin(), best_.end(), entry), entry);
        if (best_.size() > k_) best_.pop_back();
        return true;
    }
    double worstDist() const {
        if (best_.size() < k_ || k_ == 0) return std::numeric_limits<double>::infinity();
        return std::nextafter(best_.back().first * (1 + 1e-9), std::numeric_limits<double>::infinity());
    }
    const std::vector<std::pair<double, std::size_t>>& entries() const { return best_; }

private:
    std::size_t k_;
    std::vector<std::pair<double, std::size_t>> best_;
};

// An immutable k-d tree over points of Dim coordinates; queries may run from many threads.
template <std::size_t Dim>
class NearestNeighbourIndex {
public:
    using Point = std::array<double, Dim>;

    explicit NearestNeighbourIndex(std::vector<Point> points, std::size_t leafSize = 10)
        : cloud_(std::make_unique<Cloud>()) {
        cloud_->points = std::move(points);
        if (!cloud_->points.empty())
            tree_ = std::make_unique<Tree>(static_cast<int>(Dim), *cloud_,
                                           nanoflann::KDTreeSingleIndexAdaptorParams(leafSize));
    }

    std::size_t size() const { return cloud_->points.size(); }
    const Point& point(std::size_t index) const { return cloud_->points[index]; }

    // The up-to-k nearest points, ordered by (squared distance, index).
    std::vector<std::pair<double, std::size_t>> nearest(const Point& query, std::size_t k) const {
        ExactNearestResultSet result(std::min(k, size()));
        search(query, result);
        return result.entries();
    }
    // The same into a caller's result set (sized for k), which hot loops reuse.
    void search(const Point& query, ExactNearestResultSet& result) const {
        result.clear();
        if (result.capacity() == 0 || !tree_) return;
        tree_->findNeighbors(result, query.data(), nanoflann::SearchParams(32, 0, false));
    }

private:
    struct Cloud {
        std::vector<Point> points;
        std::size_t kdtree_get_point_count() const { return points.size(); }
        double kdtree_get_pt(std::size_t index, std::size_t dim) const { return points[index][dim]; }
        template <class Box>
        bool kdtree_get_bbox(Box&) const {
            return false;
        }
    };
    struct Metric {
        using ElementType = double;
        using DistanceType = double;
        const Cloud& cloud;
        explicit Metric(const Cloud& c) : cloud(c) {}
        double evalMetric(const double* a, std::size_t index, std::size_t) const {
            return squaredDistance<Dim>(a, cloud.points[index].data());
        }
        template <class U, class V>
        double accum_dist(U a, V b, std::size_t) const {
            return (a - b) * (a - b);
        }
    };
    using Tree = nanoflann::KDTreeSingleIndexAdaptor<Metric, Cloud, static_cast<int>(Dim), std::size_t>;

    std::unique_ptr<Cloud> cloud_;
    std::unique_ptr<Tree> tree_;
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
