/*
 * Checks how scans are turned, flipped, straightened and warped, from the small angle and equation
 * helpers up to whole rendered images. Synthetic scans with known pixels go through
 * renderScanTransforms, and the result is compared with another route to the same picture, a fresh
 * result or a predicted position. Where the input pointer itself comes back, the test proves that
 * no new image was made. The de-skew tests close the loop: corners are mapped to the displayed
 * image, turned into a correction, and the straightened chart is then sampled patch by patch.
 * Corner coordinates run y up, while raster rows run y down.
 */
#include "targets/scan_transforms.h"

#include <cmath>

#include <gtest/gtest.h>

#include "platform/graphics/process_memory_policy.h"
#include "targets/patch_sampler.h"
#include "targets/plm_cal_target_v1.h"
#include "targets/printable_target.h"
#include "targets/test_support/skewed_chart.h"
#include "targets/test_support/targets_test_support.h"

namespace palomir {
namespace {

using testing::imageOf;

// A fixed seed makes each call give the same pixels for the same size, so two renders can be
// compared exactly. The generator's upper 16 bits are used, and neighbouring pixels differ enough
// that a misplaced sample shows. Alpha stays opaque.
std::shared_ptr<const ScanImage> noisy(int w, int h) {
    std::uint32_t seed = 12345;
    return imageOf(w, h, [&](int, int) -> std::array<std::uint16_t, 4> {
        auto next = [&] { return static_cast<std::uint16_t>((seed = seed * 1664525u + 1013904223u) >> 16); };
        return {next(), next(), next(), 65535};
    });
}

ScanTransformState rotated(double angle) {
    ScanTransformState s;
    s.rotationAngle = angle;
    return s;
}

// Quarter steps wrap instead of growing: a clockwise step from 180 gives -90, not 270, and a
// counter-clockwise step from -180 gives 90. Both 180 and -180 can occur, depending on the
// direction. A fine rotation is stored as given, so 400 stays 400.
TEST(ScanTransformState, RightAngleSteps) {
    ScanTransformState s;
    std::vector<double> cw, ccw;
    for (int i = 0; i < 4; ++i) {
        s.rotate90CW();
        cw.push_back(s.rotationAngle);
    }
    EXPECT_EQ(cw, (std::vector<double>{90, 180, -90, 0}));
    for (int i = 0; i < 4; ++i) {
        s.rotate90CCW();
        ccw.push_back(s.rotationAngle);
    }
    EXPECT_EQ(ccw, (std::vector<double>{-90, -180, 90, 0}));
    s.setFineRotation(400);
    s.toggleFlipHorizontal();
    s.toggleFlipVertical();
    s.toggleFlipVertical();
    s.toggleFlipVertical();
    EXPECT_EQ(s.rotationAngle, 400);
    EXPECT_TRUE(s.isFlippedHorizontal);
    EXPECT_TRUE(s.isFlippedVertical);
    s.reset();
    EXPECT_EQ(s.rotationAngle, 0);
    EXPECT_FALSE(s.isFlippedHorizontal);
    EXPECT_FALSE(s.isFlippedVertical);
    EXPECT_EQ(advanceDeSkewStep(DeSkewState::selectingBottomLeft), DeSkewState::cornersPicked);
    EXPECT_EQ(advanceDeSkewStep(DeSkewState::correctionApplied), DeSkewState::correctionApplied);
}

TEST(ScanTransforms, OrientationForRightAngle) {
    // Angles are taken modulo a full turn and rounded to the nearest quarter: 450 - 360 = 90 and
    // -270 + 360 = 90 both give 6. -0.05 must round to 0 and give 1, not fall into the quarter
    // below.
    const std::pair<double, int> cases[] = {{0, 1},   {90, 6},  {-270, 6}, {180, 3},   {-180, 3}, {270, 8},
                                            {-90, 8}, {360, 1}, {450, 6},  {89.95, 6}, {-0.05, 1}};
    for (auto [angle, orientation] : cases) EXPECT_EQ(orientationForRightAngle(angle), orientation) << angle;
}

TEST(ScanTransforms, RightAnglesAreLossless) {
    // Unequal sides reveal a turn that forgets to swap them: 7 × 5 must come out 5 wide. Angles
    // within 0.05° of a quarter turn have to match the plain reordering of pixels sample for
    // sample, so no interpolation may touch them.
    auto source = noisy(7, 5);
    const Rgba16Raster six = orientRaster(source->raster(), 6);
    for (double angle : {90.0, 90.05, 89.95, -270.0}) {
        auto out = renderScanTransforms(source, rotated(angle)).image;
        ASSERT_TRUE(out);
        EXPECT_EQ(out->width(), 5);
        EXPECT_EQ(out->raster().samples, six.samples) << angle;
    }
    // This compares pointers: a negligible angle hands back the source itself, without a copy.
    EXPECT_EQ(renderScanTransforms(source, rotated(0.005)).image, source);

    // Mirroring both ways is the same as a half turn, which ties the flip path to the rotation
    // path.
    ScanTransformState flips;
    flips.isFlippedHorizontal = flips.isFlippedVertical = true;
    EXPECT_EQ(renderScanTransforms(source, flips).image->raster().samples,
              renderScanTransforms(source, rotated(180)).image->raster().samples);
}

TEST(ScanTransforms, FreeRotationExtent) {
    const int w = 40, h = 40;
    auto source = imageOf(w, h, [](int, int) -> std::array<std::uint16_t, 4> { return {30000, 30000, 30000, 65535}; });
    auto out = renderScanTransforms(source, rotated(45)).image;
    ASSERT_TRUE(out);
    // The bounding box of a w × h picture at 45° is (w + h) / √2 on each side; here 80 / 1.4142 =
    // 56.57, rounded up to 57. The corners of that box lie outside the picture and must be
    // transparent, while the flat grey centre must survive interpolation unchanged.
    const int side = static_cast<int>(std::ceil((w + h) / std::sqrt(2.0)));
    EXPECT_EQ(out->width(), side);
    EXPECT_EQ(out->height(), side);
    EXPECT_EQ(out->raster().pixel(0, 0)[3], 0);
    EXPECT_EQ(out->raster().pixel(side - 1, side - 1)[3], 0);
    const auto* centre = out->raster().pixel(side / 2, side / 2);
    EXPECT_EQ(centre[0], 30000);
    EXPECT_EQ(centre[3], 65535);
}

// Large results are written into buffers that earlier rasters released: what a 45° turn
// leaves outside the picture is still transparent black, and a quarter turn the same as in
// fresh memory, after a bright raster of the same size went away.
TEST(ScanTransforms, ResultsInReusedMemoryMatchFreshOnes) {
    const int side = 1400;  // several huge pages
    auto grey = imageOf(side, side, [](int, int) -> std::array<std::uint16_t, 4> {
        return {30000, 30000, 30000, 65535};
    });
    // The fresh results stay alive through the loop, so their buffers can't be the ones handed out
    // again and the comparison keeps its reference.
    const auto freshTurn = renderScanTransforms(grey, rotated(45)).image;
    ASSERT_TRUE(freshTurn);
    const auto freshQuarter = renderScanTransforms(grey, rotated(90)).image;
    ASSERT_TRUE(freshQuarter);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            // The bright image has the size of the 45° result (2800 / √2, rounded up to 1980), and
            // its quarter turn makes a second buffer as large. Both are released at the end of
            // this block, before the grey scan is rendered again; without the inner scope they
            // would still be held.
            auto bright =
                imageOf(freshTurn->width(), freshTurn->height(), [](int, int) -> std::array<std::uint16_t, 4> {
                    return {65535, 65535, 65535, 65535};
                });
            auto brightQuarter = renderScanTransforms(bright, rotated(-90)).image;
        }
        const auto turn = renderScanTransforms(grey, rotated(45)).image;
        ASSERT_TRUE(turn);
        EXPECT_TRUE(turn->raster().samples == freshTurn->raster().samples);
        EXPECT_EQ(turn->raster().pixel(0, 0)[3], 0);
        const auto quarter = renderScanTransforms(grey, rotated(90)).image;
        ASSERT_TRUE(quarter);
        EXPECT_TRUE(quarter->raster().samples == freshQuarter->raster().samples);
    }
}

// The raster loops split their work by rows, never by threads: one thread and many give
// the same bytes for a de-skew with a turn and flip, and for a quarter turn.
TEST(ScanTransforms, ResultsDoNotDependOnTheThreadCount) {
    const auto scan = noisy(700, 900);
    ScanTransformState skewed;
    skewed.hasPerspectiveCorrection = true;
    // The empty state means the corners are given directly in scan pixels, y up, so 880 is near
    // the top of the 900 rows.
    skewed.appliedPerspectiveCorners =
        makePerspectiveCorrection({{30, 880}, {690, 870}, {660, 20}, {10, 40}}, {}, 700, 900);
    skewed.rotationAngle = 7;
    skewed.isFlippedHorizontal = true;
    for (const auto& state : {skewed, rotated(90)}) {
        SCOPED_TRACE(state.rotationAngle);
        std::vector<Rgba16Raster::Samples> results;
        for (unsigned threads : {1u, 16u}) {
            setRasterLoopThreads(threads);
            const auto image = renderScanTransforms(scan, state).image;
            // The count goes back to 0 before the ASSERT, which returns on failure and would
            // otherwise leave a fixed thread count to the tests that follow.
            setRasterLoopThreads(0);
            ASSERT_TRUE(image);
            results.push_back(image->raster().samples);
        }
        EXPECT_TRUE(results[0] == results[1]);
    }
}

// Positive angles turn the picture clockwise on both paths: a mark at the top centre
// moves right.
TEST(ScanTransforms, PositiveAnglesTurnClockwise) {
    // The tall shape makes small angles measurable: the mark sits about 98 pixels above the
    // centre, so 1° moves it 98 × sin 1° ≈ 1.7 pixels sideways, well past the 0.2 margin below.
    const int w = 60, h = 200;
    auto source = imageOf(w, h, [&](int x, int y) -> std::array<std::uint16_t, 4> {
        const bool mark = y < 4 && std::abs(x - w / 2) < 3;
        const std::uint16_t v = mark ? 0 : 60000;
        return {v, v, v, 65535};
    });
    for (double angle : {1.0, 45.0, 89.8, 90.0, -1.0, -90.0}) {
        auto out = renderScanTransforms(source, rotated(angle)).image;
        ASSERT_TRUE(out);
        double sumX = 0, count = 0;
        for (int y = 0; y < out->height(); ++y)
            for (int x = 0; x < out->width(); ++x) {
                const auto* p = out->raster().pixel(x, y);
                // Pixels outside the turned picture are transparent black, so darkness alone would
                // count them as part of the mark; the alpha test leaves them out.
                if (p[3] > 60000 && p[0] < 20000) {
                    sumX += x + 0.5;
                    ++count;
                }
            }
        ASSERT_GT(count, 0) << angle;
        const double markX = sumX / count;
        if (angle > 0)
            EXPECT_GT(markX, out->width() / 2.0 + 0.2) << angle;
        else
            EXPECT_LT(markX, out->width() / 2.0 - 0.2) << angle;
    }
}

TEST(Homography, MapsCornersToTargets) {
    // Each quad lists top left, top right, bottom right, bottom left with y up. The sizes run from
    // 100 to 19000 pixels, and the last is a small quad far from the origin, which is harder on
    // the equation solver.
    const std::vector<std::vector<PointD>> quads{
        {{0, 100}, {100, 100}, {100, 0}, {0, 0}},
        {{12, 480}, {470, 500}, {455, 15}, {30, 40}},
        {{1000, 19000}, {18000, 18500}, {17500, 900}, {1500, 1200}},
        {{10500, 12000}, {12500, 12100}, {12400, 10200}, {10400, 10100}},
    };
    for (const auto& from : quads) {
        std::array<PointD, 4> corners;
        std::copy(from.begin(), from.end(), corners.begin());
        const auto targets = perspectiveTargets(corners);
        auto h = computeHomography(from, {targets.begin(), targets.end()});
        ASSERT_TRUE(h);
        EXPECT_EQ((*h)[8], 1);
        double scale = 0;
        // The allowed error grows with the coordinates: for the quad reaching 19000 it is 1.9e-5
        // pixels, for the one reaching 100 it is 1e-7.
        for (auto p : from) scale = std::max({scale, std::abs(p.x), std::abs(p.y)});
        for (std::size_t k = 0; k < 4; ++k) {
            const PointD mapped = applyHomography(*h, from[k]);
            EXPECT_NEAR(mapped.x, targets[k].x, 1e-9 * scale);
            EXPECT_NEAR(mapped.y, targets[k].y, 1e-9 * scale);
        }
    }
    // Two equal source points can't go to two different targets, and three points don't fix eight
    // unknowns, so neither gives a homography. The 1e-11 on the diagonal falls under the pivot
    // limit.
    EXPECT_FALSE(computeHomography({{0, 0}, {0, 0}, {1, 1}, {2, 0}}, {{0, 0}, {1, 0}, {1, 1}, {0, 1}}));
    EXPECT_FALSE(computeHomography({{0, 0}, {1, 0}, {1, 1}}, {{0, 0}, {1, 0}, {1, 1}}));
    EXPECT_FALSE(solveLinearSystem({{1, 0}, {0, 1e-11}}, {1, 1}));
    // The first pivot is 0, so this is solvable only with a row swap: 2y = 2 gives y = 1, then 4x
    // + 1 = 9 gives x = 2.
    auto ok = solveLinearSystem({{0, 2}, {4, 1}}, {2, 9});
    ASSERT_TRUE(ok);
    EXPECT_DOUBLE_EQ((*ok)[0], 2);
    EXPECT_DOUBLE_EQ((*ok)[1], 1);
}

TEST(PerspectiveCorrection, PlainStateKeepsTheClickedCorners) {
    // With no rotation, flip or earlier correction the corners must come back exactly, not just
    // closely. The fractions are binary ones, so a detour through rounding would show.
    const std::vector<PointD> clicked{{12.25, 480.5}, {470, 500}, {455.75, 15}, {30, 40.125}};
    const auto correction = makePerspectiveCorrection(clicked, {}, 520, 520);
    std::array<PointD, 4> corners;
    std::copy(clicked.begin(), clicked.end(), corners.begin());
    EXPECT_EQ(correction.corners, corners);
    EXPECT_EQ(correction.targets, perspectiveTargets(corners));
}

TEST(PerspectiveCorrection, BadCornersAreRefused) {
    const int w = 400, h = 300;
    struct Case {
        const char* name;
        std::vector<PointD> corners;
    };
    // Valid corners run clockwise from the top left with y up. The first six cases break the
    // shape, order, count or values; the last two are proper quads whose warp of the whole 400 ×
    // 300 image would be unusable.
    const Case cases[] = {
        {"bow tie", {{50, 250}, {350, 250}, {50, 50}, {350, 50}}},
        {"counter-clockwise", {{50, 250}, {50, 50}, {350, 50}, {350, 250}}},
        {"three collinear", {{50, 250}, {200, 250}, {350, 250}, {50, 50}}},
        {"two equal", {{50, 250}, {50, 250}, {350, 50}, {50, 50}}},
        {"five corners", {{50, 250}, {350, 250}, {350, 50}, {50, 50}, {60, 60}}},
        {"not finite", {{50, NAN}, {350, 250}, {350, 50}, {50, 50}}},
        // A strongly converging quad sends the far image corners past the horizon.
        {"past the horizon", {{190, 160}, {210, 160}, {390, 10}, {10, 10}}},
        // A tiny quad blown up to its own size would need far more than 4 × the pixels.
        {"too large", {{195, 155}, {205, 155}, {205, 145}, {195, 140}}},
    };
    for (const auto& c : cases) {
        // Catching by hand lets the message be checked as well as the type; ADD_FAILURE is reached
        // only when nothing was thrown.
        try {
            makePerspectiveCorrection(c.corners, {}, w, h);
            ADD_FAILURE() << c.name;
        } catch (const PerspectiveCorrectionError& e) {
            EXPECT_STREQ(e.what(),
                         "These corners do not form a usable quadrilateral. Click the four corners of the chart in "
                         "the order top left, top right, bottom right, bottom left.");
        }
    }
    // A stored correction that fails the checks is skipped with a warning.
    auto source = noisy(w, h);
    // The stored correction is built by hand because makePerspectiveCorrection would throw on
    // these corners.
    ScanTransformState state;
    state.hasPerspectiveCorrection = true;
    state.appliedPerspectiveCorners = PerspectiveCorrection{
        {PointD{190, 160}, PointD{210, 160}, PointD{390, 10}, PointD{10, 10}},
        perspectiveTargets({PointD{190, 160}, PointD{210, 160}, PointD{390, 10}, PointD{10, 10}})};
    auto result = renderScanTransforms(source, state);
    EXPECT_EQ(result.image, source);
    EXPECT_EQ(result.warnings,
              std::vector<std::string>{"The perspective correction could not be applied to this image."});
    // The overload that takes corners has no warnings to return; it signals refusal only by giving
    // back the same pointer.
    EXPECT_EQ(applyPerspective(source, std::vector<PointD>(state.appliedPerspectiveCorners->corners.begin(),
                                                           state.appliedPerspectiveCorners->corners.end())),
              source);
}

TEST(ScanTransforms, StopTokenStopsTheRender) {
    auto source = noisy(300, 300);
    std::stop_source stop;
    // The stop is requested before the render starts, so the result doesn't depend on timing.
    stop.request_stop();
    EXPECT_FALSE(renderScanTransforms(source, rotated(7), stop.get_token()).image);
}

// --- De-skew of a chart photographed at an angle -------------------------------------------

using testing::clickOrder;
using testing::SkewedChart;

// Straightens the chart from what a user would see under the given state, then checks the geometry
// and the colours. The state is taken by value, so the correction added here doesn't reach the
// caller.
void deskewAndCheck(const SkewedChart& chart, ScanTransformState state) {
    std::array<PointD, 4> displayed;
    const auto corners = chart.gridCorners();
    for (std::size_t i = 0; i < 4; ++i)
        displayed[i] = mapSourceToDisplayed(corners[i], state, chart.width, chart.height);
    // The clicks are mapped back through the state they were made in, so this has to run before
    // the state is changed. The result refers to the decoded scan and replaces an earlier
    // correction rather than adding to it.
    const auto correction = makePerspectiveCorrection(clickOrder(displayed), state, chart.width, chart.height);
    state.hasPerspectiveCorrection = true;
    state.appliedPerspectiveCorners = correction;

    // In an upright rectangle the sorted x values form two equal pairs, left and right, and so do
    // the y values. Sorting makes the check independent of which corner a turn or flip has moved
    // where.
    std::vector<double> xs, ys;
    for (auto c : corners) {
        const PointD d = mapSourceToDisplayed(c, state, chart.width, chart.height);
        xs.push_back(d.x);
        ys.push_back(d.y);
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    EXPECT_NEAR(xs[0], xs[1], 0.5);
    EXPECT_NEAR(xs[2], xs[3], 0.5);
    EXPECT_NEAR(ys[0], ys[1], 0.5);
    EXPECT_NEAR(ys[2], ys[3], 0.5);

    auto result = renderScanTransforms(chart.scan, state);
    ASSERT_TRUE(result.image);
    EXPECT_TRUE(result.warnings.empty());
    PatchSampler sampler;
    sampler.ciSampleImage = result.image;
    // The grid corners lie half a cell outside the outer patch centres, so the width spans 17 + 1
    // = 18 cells.
    const double cell = (xs[3] - xs[0]) / 18;
    for (const auto& patch : PLMCalTargetV1::reference().patches) {
        const RectD& n = patch.normalizedRect;
        const PointD centre =
            mapSourceToDisplayed(chart.onScan(n.x + n.width / 2, n.y + n.height / 2), state, chart.width, chart.height);
        // Reading 0.7 of a cell leaves 15% free on each side, so the half-pixel tolerance above
        // can't bring in a neighbour's level. The chart is grey, so one channel is enough, and it
        // may differ by one 8-bit level.
        const double side = 0.7 * cell;
        ASSERT_TRUE(sampler.averageColor({centre.x - side / 2, centre.y - side / 2, side, side}));
        EXPECT_NEAR(sampler.colorSample.RGB[0], patch.dv8 / 255.0, 1.0 / 255) << patch.row << "," << patch.col;
    }
}

TEST(PerspectiveCorrection, DeSkewsAsDisplayed) {
    const SkewedChart chart;
    ScanTransformState plain;
    {
        SCOPED_TRACE("plain");
        deskewAndCheck(chart, plain);
    }
    {
        SCOPED_TRACE("90");
        deskewAndCheck(chart, rotated(90));
    }
    {
        SCOPED_TRACE("7");
        deskewAndCheck(chart, rotated(7));
    }
    {
        SCOPED_TRACE("flip");
        ScanTransformState flipped;
        flipped.isFlippedHorizontal = true;
        deskewAndCheck(chart, flipped);
    }
    {
        SCOPED_TRACE("over a correction");
        ScanTransformState corrected;
        // The first correction is made from corners that are off by 15 and 10 pixels, so the
        // displayed chart is still crooked. Clicking on that image must still give a straight
        // result, which fails if the clicks aren't taken back through the first warp.
        auto rough = chart.gridCorners();
        rough[0].x += 15;
        rough[2].y += 10;
        corrected.hasPerspectiveCorrection = true;
        corrected.appliedPerspectiveCorners =
            makePerspectiveCorrection(clickOrder(rough), {}, chart.width, chart.height);
        deskewAndCheck(chart, corrected);
    }
}

}  // namespace
}  // namespace palomir
