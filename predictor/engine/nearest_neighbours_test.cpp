#include "predictor/engine/nearest_neighbours.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>

#include "predictor/engine/hybrid_color_cube.h"

namespace palomir {
namespace {

// The tree built on one thread and on several (a different shape) answers alike, and so
// does a search started from the previous query's neighbours, as the lookup table's rows do.
template <std::size_t Dim, NodeBounds Bounds>
void expectTreeMatchesBruteForce(const std::vector<std::array<double, Dim>>& points,
                                 const std::vector<std::array<double, Dim>>& queries) {
    for (unsigned threads : {1u, 3u, 32u}) {
        const NearestNeighbourIndex<Dim, Bounds> tree(points, 10, threads);
        for (std::size_t k :
             {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{6}, std::size_t{16}, points.size() + 5}) {
            ExactNearestResultSet seeded(std::min(k, points.size()));
            std::vector<std::size_t> previous;
            for (const auto& q : queries) {
                const auto got = tree.nearest(q, k);
                const auto want = bruteForceNearest<Dim>(points, q, k);
                ASSERT_EQ(got, want) << "k " << k << ", threads " << threads << ", bounds " << int(Bounds);
                seeded.clear();
                for (std::size_t index : previous)
                    seeded.addPoint(squaredDistance<Dim>(q.data(), points[index].data()), index);
                tree.searchFrom(q, seeded);
                ASSERT_EQ(std::vector(seeded.entries().begin(), seeded.entries().end()), want)
                    << "from the last answer, k " << k << ", threads " << threads << ", bounds " << int(Bounds);
                previous.clear();
                for (const auto& entry : seeded.entries()) previous.push_back(entry.second);
            }
        }
    }
}

// Either way of pruning gives the brute-force answer.
template <std::size_t Dim>
void expectTreeMatchesBruteForce(const std::vector<std::array<double, Dim>>& points,
                                 const std::vector<std::array<double, Dim>>& queries) {
    expectTreeMatchesBruteForce<Dim, NodeBounds::cell>(points, queries);
    expectTreeMatchesBruteForce<Dim, NodeBounds::points>(points, queries);
}

// The 56 mixes of the 0.2 lattice at luminances 0, 10, ..., 100: a cloud full of exact ties.
std::vector<std::array<double, 5>> latticeCloud() {
    std::vector<std::array<double, 5>> points;
    for (int l = 0; l <= 100; l += 10)
        for (const auto& w : weightCombinations(5)) points.push_back(ColorCubeNode::cubeCoordinates(l, w));
    return points;
}

TEST(NearestNeighbourIndex, LatticeTiesResolveByIndexLikeBruteForce) {
    const auto points = latticeCloud();
    std::vector<std::array<double, 5>> queries(points.begin(), points.begin() + 40);
    queries.push_back(ColorCubeNode::cubeCoordinates(55, {0.5, 0.5, 0, 0}));
    queries.push_back(ColorCubeNode::cubeCoordinates(5, {0.1, 0.1, 0.1, 0.7}));
    expectTreeMatchesBruteForce<5>(points, queries);
}

TEST(NearestNeighbourIndex, DuplicatedThreeDimensionalPointsAndRandomClouds) {
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<int> coarse(0, 3);
    std::vector<std::array<double, 3>> dup;
    for (int i = 0; i < 300; ++i) dup.push_back({double(coarse(rng)), double(coarse(rng)), double(coarse(rng))});
    std::vector<std::array<double, 3>> dupQueries(dup.begin(), dup.begin() + 30);
    dupQueries.push_back({1.5, 1.5, 1.5});
    expectTreeMatchesBruteForce<3>(dup, dupQueries);

    std::uniform_real_distribution<double> u(-50, 50);
    std::vector<std::array<double, 3>> random(10000);
    for (auto& p : random) p = {u(rng), u(rng), u(rng)};
    std::vector<std::array<double, 3>> queries(50);
    for (auto& q : queries) q = {u(rng), u(rng), u(rng)};
    expectTreeMatchesBruteForce<3>(random, queries);
}

// Points on a curved sheet, as the lookup table's cloud lies, with queries on it, just off it
// and far from it (where the cells reach the query and the points do not), and the grid's
// walk along a row from one side of the sheet to the other.
TEST(NearestNeighbourIndex, ThinSheetWithQueriesOffIt) {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-40, 40);
    std::vector<std::array<double, 3>> sheet(6000);
    for (auto& p : sheet) {
        const double a = u(rng), b = u(rng);
        p = {50 + 0.01 * (a * a - b * b), a, b};
    }
    // Exact ties and repeated points on the sheet.
    for (int i = 0; i < 40; ++i) sheet.push_back(sheet[static_cast<std::size_t>(i) * 3]);
    std::vector<std::array<double, 3>> queries;
    for (int i = 0; i < 20; ++i) queries.push_back(sheet[static_cast<std::size_t>(i) * 11]);
    std::uniform_real_distribution<double> off(-60, 60);
    for (int i = 0; i < 40; ++i) queries.push_back({off(rng) + 50, off(rng), off(rng)});
    for (int i = 0; i <= 20; ++i) queries.push_back({5.0 * i, -55, 30});
    expectTreeMatchesBruteForce<3>(sheet, queries);
}

TEST(NearestNeighbourIndex, ConcurrentQueriesGiveTheSameAnswers) {
    const auto points = latticeCloud();
    const NearestNeighbourIndex<5> tree(points);
    std::vector<std::vector<std::pair<double, std::size_t>>> expected;
    for (std::size_t i = 0; i < points.size(); i += 7) expected.push_back(bruteForceNearest<5>(points, points[i], 6));
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 32; ++t)
        threads.emplace_back([&] {
            for (std::size_t i = 0, n = 0; i < points.size(); i += 7, ++n)
                if (tree.nearest(points[i], 6) != expected[n]) mismatches.fetch_add(1);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace palomir
