/*
 * Computes and renders the geometric edits of a scan: perspective correction, then rotation, then
 * flips. chainGeometry folds a ScanTransformState into matrices and an output size without
 * touching pixels, and renderChain turns that into an image, by a lossless permutation where
 * possible and by resampling otherwise. Point mapping and the checking of clicked corners use the
 * same geometry, so they agree with what is rendered. Coordinates are in pixels with y upwards
 * until outputIndexToSourceIndex converts to row and column indices. Each render starts from the
 * source image, so edits do not pile up resampling losses.
 */
#include "targets/scan_transforms.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Dense>

namespace palomir {

// Walks the corners clockwise from the top left, the order that isUsableQuadrilateral requires.
// Any other state is returned unchanged.
DeSkewState advanceDeSkewStep(DeSkewState state) {
    switch (state) {
    case DeSkewState::selectingTopLeft: return DeSkewState::selectingTopRight;
    case DeSkewState::selectingTopRight: return DeSkewState::selectingBottomRight;
    case DeSkewState::selectingBottomRight: return DeSkewState::selectingBottomLeft;
    case DeSkewState::selectingBottomLeft: return DeSkewState::cornersPicked;
    default: return state;
    }
}

// Keeps the angle at or below 180 while preserving a free tilt: 10 becomes 100, and 180 becomes
// 270 and then -90.
void ScanTransformState::rotate90CW() {
    rotationAngle += 90;
    while (rotationAngle > 180) rotationAngle -= 360;
}

// Mirrors rotate90CW at the other end: -180 becomes -270 and then 90. Both 180 and -180 can occur
// and mean the same turn.
void ScanTransformState::rotate90CCW() {
    rotationAngle -= 90;
    while (rotationAngle < -180) rotationAngle += 360;
}

void ScanTransformState::reset() { *this = ScanTransformState{}; }

// Rounds to the nearest quarter turn clockwise and returns its EXIF orientation code. For example,
// -90 becomes 270 and gives 8, while 350 rounds to 360, wraps to 0 and gives 1.
int orientationForRightAngle(double angle) {
    double r = std::fmod(angle, 360.0);
    int nearest = static_cast<int>(std::lround(r / 90.0)) * 90;
    // The remainder keeps the sign of its left operand, so 360 is added before the second one.
    nearest = ((nearest % 360) + 360) % 360;
    switch (nearest) {
    case 90: return 6;
    case 180: return 3;
    case 270: return 8;
    default: return 1;
    }
}

// Solves a square system by LU factorisation with partial pivoting. Returns nothing for an empty,
// ragged or mismatched system, for non-finite input and for a matrix that is singular or nearly
// so.
std::optional<std::vector<double>> solveLinearSystem(const std::vector<std::vector<double>>& rows,
                                                     const std::vector<double>& b) {
    const std::size_t n = rows.size();
    if (n == 0 || b.size() != n) return std::nullopt;
    Eigen::MatrixXd a(static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(n));
    for (std::size_t i = 0; i < n; ++i) {
        if (rows[i].size() != n) return std::nullopt;
        for (std::size_t j = 0; j < n; ++j) a(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(j)) = rows[i][j];
    }
    if (!a.allFinite()) return std::nullopt;
    Eigen::PartialPivLU<Eigen::MatrixXd> lu(a);
    // Eigen factorises a singular matrix without complaint; refuse a vanishing pivot.
    const Eigen::MatrixXd& packed = lu.matrixLU();
    // The diagonal of the packed matrix holds the pivots of U; the unit diagonal of L is implied.
    // The negated comparison also refuses NaN.
    for (Eigen::Index j = 0; j < packed.rows(); ++j)
        if (!(std::abs(packed(j, j)) >= 1e-10)) return std::nullopt;
    Eigen::VectorXd rhs = Eigen::Map<const Eigen::VectorXd>(b.data(), static_cast<Eigen::Index>(n));
    Eigen::VectorXd x = lu.solve(rhs);
    if (!x.allFinite()) return std::nullopt;
    return std::vector<double>(x.data(), x.data() + n);
}

// Finds the map that takes four points to four others. Each pair gives two equations, from
// multiplying X = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) by its denominator and the same for Y,
// which makes eight equations for eight unknowns. Degenerate points, such as three on one line in
// only one of the sets, make the system singular and return nothing.
std::optional<Homography> computeHomography(const std::vector<PointD>& from, const std::vector<PointD>& to) {
    if (from.size() != 4 || to.size() != 4) return std::nullopt;
    std::vector<std::vector<double>> rows;
    std::vector<double> b;
    for (std::size_t k = 0; k < 4; ++k) {
        const double x = from[k].x, y = from[k].y, X = to[k].x, Y = to[k].y;
        rows.push_back({x, y, 1, 0, 0, 0, -X * x, -X * y});
        b.push_back(X);
        rows.push_back({0, 0, 0, x, y, 1, -Y * x, -Y * y});
        b.push_back(Y);
    }
    auto h = solveLinearSystem(rows, b);
    if (!h) return std::nullopt;
    Homography out;
    std::copy(h->begin(), h->end(), out.begin());
    // The ninth entry is fixed at 1, because scaling all nine leaves the map unchanged.
    out[8] = 1;
    return out;
}

PointD applyHomography(const Homography& h, PointD p) {
    const double w = h[6] * p.x + h[7] * p.y + h[8];
    return {(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
}

PerspectiveCorrectionError::PerspectiveCorrectionError()
    : std::runtime_error(
          "These corners do not form a usable quadrilateral. Click the four corners of the chart in the order top "
          "left, top right, bottom right, bottom left.") {}

// Builds the upright rectangle that the corners are moved to, centred on their mean. Its sides are
// the averages of opposite edges: a top of 100 and a bottom of 80 give hw = 45 and a width of 90.
// The result keeps the corner order, and the top corners have the larger y.
std::array<PointD, 4> perspectiveTargets(const std::array<PointD, 4>& p) {
    const PointD c{(p[0].x + p[1].x + p[2].x + p[3].x) / 4, (p[0].y + p[1].y + p[2].y + p[3].y) / 4};
    auto length = [](PointD a, PointD b) { return std::hypot(b.x - a.x, b.y - a.y); };
    const double hw = (length(p[0], p[1]) + length(p[3], p[2])) / 4;
    const double hh = (length(p[1], p[2]) + length(p[0], p[3])) / 4;
    return {PointD{c.x - hw, c.y + hh}, PointD{c.x + hw, c.y + hh}, PointD{c.x + hw, c.y - hh},
            PointD{c.x - hw, c.y - hh}};
}

namespace {

using Matrix = Eigen::Matrix3d;

constexpr const char* kPerspectiveSkipped = "The perspective correction could not be applied to this image.";
constexpr double kMaximumSide = 65535;

Matrix toMatrix(const Homography& h) {
    Matrix m;
    m << h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], h[8];
    return m;
}

PointD mapPoint(const Matrix& m, PointD p) {
    const Eigen::Vector3d v = m * Eigen::Vector3d(p.x, p.y, 1.0);
    return {v.x() / v.z(), v.y() / v.z()};
}

Matrix translation(double dx, double dy) {
    Matrix m = Matrix::Identity();
    m(0, 2) = dx;
    m(1, 2) = dy;
    return m;
}

// Whole-pixel extent, y up.
struct Extent {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
};

constexpr double kSnap = 1e-7;  // keeps arithmetic noise from adding a row of pixels

// Bounding box of the extent's corners through m, with w checked positive; nothing when a
// corner goes past the horizon.
std::optional<Extent> mappedBounds(const Matrix& m, const Extent& e) {
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (PointD p : {PointD{e.x0, e.y0}, PointD{e.x1, e.y0}, PointD{e.x1, e.y1}, PointD{e.x0, e.y1}}) {
        const Eigen::Vector3d v = m * Eigen::Vector3d(p.x, p.y, 1.0);
        // w is linear in x and y, so a positive value at all four corners means it is positive
        // over the whole extent. Only then do the mapped corners bound the mapped picture.
        if (!(v.z() > 0) || !v.allFinite()) return std::nullopt;
        const double x = v.x() / v.z(), y = v.y() / v.z();
        if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
    return Extent{x0, y0, x1, y1};
}

// Widens to whole pixels but ignores errors below kSnap: an upper edge of 100.00000001 stays 100
// instead of becoming 101, and a lower edge of -0.00000001 stays 0 instead of -1.
Extent roundedOutward(const Extent& e) {
    return {std::floor(e.x0 + kSnap), std::floor(e.y0 + kSnap), std::ceil(e.x1 - kSnap), std::ceil(e.y1 - kSnap)};
}

// The perspective step of a correction: H and its rounded extent, or nothing when the warp is
// singular, crosses the horizon or would be unreasonably large.
struct PerspectiveStep {
    Matrix H;
    Extent extent;
};

std::optional<PerspectiveStep> perspectiveStep(const std::array<PointD, 4>& corners,
                                               const std::array<PointD, 4>& targets, int sourceWidth,
                                               int sourceHeight) {
    auto h = computeHomography({corners.begin(), corners.end()}, {targets.begin(), targets.end()});
    if (!h) return std::nullopt;
    const Matrix H = toMatrix(*h);
    auto bounds = mappedBounds(H, Extent{0, 0, static_cast<double>(sourceWidth), static_cast<double>(sourceHeight)});
    if (!bounds) return std::nullopt;
    const Extent e = roundedOutward(*bounds);
    const double area = e.width() * e.height();
    // Besides the limit on each side, the result may hold at most four times the source's pixels,
    // so a 1000 by 800 scan allows 3,200,000. Corners close to the horizon can otherwise stretch
    // the frame enormously.
    if (!(e.width() >= 1) || !(e.height() >= 1) || e.width() > kMaximumSide || e.height() > kMaximumSide ||
        area > 4.0 * static_cast<double>(sourceWidth) * sourceHeight)
        return std::nullopt;
    return PerspectiveStep{H, e};
}

// The whole chain as maps, without pixels: source (y up) → perspective frame → displayed.
struct ChainGeometry {
    std::optional<Matrix> H;  // the perspective step, when it is applied
    // Rotation, flips and the final shift to the origin, applied after H.
    Matrix post = Matrix::Identity();
    int width = 0;
    int height = 0;
    bool permutation = true;  // rotation by right angles and flips only
    std::vector<std::string> warnings;

    // Points are column vectors, so the matrix on the right acts first.
    Matrix total() const { return H ? Matrix(post * *H) : post; }
};

// Carries the extent through each step, because rotation and flips need the box left by the step
// before. New steps multiply post from the left. The returned map places the lower left corner of
// the picture at the origin.
ChainGeometry chainGeometry(const ScanTransformState& state, int sourceWidth, int sourceHeight) {
    ChainGeometry g;
    Extent extent{0, 0, static_cast<double>(sourceWidth), static_cast<double>(sourceHeight)};
    if (state.hasPerspectiveCorrection && state.appliedPerspectiveCorners) {
        const auto& c = *state.appliedPerspectiveCorners;
        if (auto step = perspectiveStep(c.corners, c.targets, sourceWidth, sourceHeight)) {
            g.H = step->H;
            extent = step->extent;
            g.permutation = false;
        } else {
            // A perspective step that fails is dropped with a warning, and the remaining steps
            // work on the full source extent.
            g.warnings.push_back(kPerspectiveSkipped);
        }
    }
    Matrix post = Matrix::Identity();
    const double angle = state.rotationAngle;
    if (std::abs(angle) > 0.01) {
        const double e = std::fmod(angle, 360.0);
        bool rightAngle = false;
        // Angles within 0.1 degrees of a quarter turn count as exact: 90.05 is rendered as 90,
        // without resampling.
        for (double r : {0.0, 90.0, 180.0, 270.0, -90.0, -180.0, -270.0})
            if (std::abs(e - r) <= 0.1) rightAngle = true;
        Matrix turn = Matrix::Identity();
        if (rightAngle) {
            // Lossless: the picture turns clockwise for orientation 6.
            switch (orientationForRightAngle(e)) {
            // Maps (x, y) to (y, -x), so up becomes right, which is a clockwise quarter turn when
            // y points upwards.
            case 6: turn << 0, 1, 0, -1, 0, 0, 0, 0, 1; break;
            case 3: turn << -1, 0, 0, 0, -1, 0, 0, 0, 1; break;
            case 8: turn << 0, -1, 0, 1, 0, 0, 0, 0, 1; break;
            default: break;
            }
            const Extent turned = *mappedBounds(turn, extent);
            // Turning about the origin moves the box away from it. A 300 by 200 picture turned
            // clockwise spans y from -300 to 0, and the shift brings it back as 200 by 300.
            post = translation(-turned.x0, -turned.y0) * turn * post;
            extent = Extent{0, 0, std::round(turned.width()), std::round(turned.height())};
        } else {
            // Positive angles turn the picture clockwise, as the right-angle buttons do.
            const double radians = -angle * M_PI / 180.0;
            turn << std::cos(radians), -std::sin(radians), 0, std::sin(radians), std::cos(radians), 0, 0, 0, 1;
            const Extent turned = *mappedBounds(turn, extent);
            post = translation(-turned.x0, -turned.y0) * turn * post;
            // The frame grows to hold the tilted picture: 100 by 100 at 45 degrees measures 141.42
            // and becomes 142 by 142.
            extent = Extent{0, 0, std::ceil(turned.width() - kSnap), std::ceil(turned.height() - kSnap)};
            g.permutation = false;
        }
    }
    if (state.isFlippedHorizontal) {
        Matrix flip = Matrix::Identity();
        flip(0, 0) = -1;
        // Mirrors about the middle of the extent, x to x0 + x1 - x, so the box stays where it is.
        // With an extent of 10 to 110, the edge at 10 moves to 110.
        flip(0, 2) = extent.x0 + extent.x1;
        post = flip * post;
    }
    if (state.isFlippedVertical) {
        Matrix flip = Matrix::Identity();
        flip(1, 1) = -1;
        flip(1, 2) = extent.y0 + extent.y1;
        post = flip * post;
    }
    // A perspective step without rotation can leave the box off the origin. This has to follow the
    // flips, which use the unshifted extent.
    if (extent.x0 != 0 || extent.y0 != 0) post = translation(-extent.x0, -extent.y0) * post;
    g.post = post;
    g.width = static_cast<int>(extent.width());
    g.height = static_cast<int>(extent.height());
    return g;
}

// Output pixel index (x right, y down) → source pixel index, pixel centres at integers.
Matrix outputIndexToSourceIndex(const ChainGeometry& g, int sourceHeight) {
    // The centre of column 0 is at x = 0.5, and with a height of 100 the centre of row 0 is at y =
    // 99.5.
    Matrix outIndexToYUp;
    outIndexToYUp << 1, 0, 0.5, 0, -1, g.height - 0.5, 0, 0, 1;
    Matrix yUpToSourceIndex;
    yUpToSourceIndex << 1, 0, -0.5, 0, -1, sourceHeight - 0.5, 0, 0, 1;
    // The chain is inverted because rendering asks, for each output pixel, where in the source it
    // comes from.
    return yUpToSourceIndex * g.total().inverse() * outIndexToYUp;
}

// Returns the source pointer itself when nothing changes, and null when a stop was requested. The
// profile is carried over to new images.
std::shared_ptr<const ScanImage> renderChain(const std::shared_ptr<const ScanImage>& source, const ChainGeometry& g,
                                             const std::stop_token& stop) {
    if (g.width == source->width() && g.height == source->height() && g.total().isIdentity(0)) return source;
    const Matrix m = outputIndexToSourceIndex(g, source->height());
    if (g.permutation) {
        if (stop.stop_requested()) return nullptr;
        std::array<int, 6> p;
        // Takes the first two rows of the matrix in row order. Rounding removes the noise of the
        // inversion; the exact entries are whole numbers here.
        for (int i = 0; i < 6; ++i) p[static_cast<std::size_t>(i)] = static_cast<int>(std::lround(m(i / 3, i % 3)));
        return std::make_shared<const ScanImage>(permuteRaster(source->raster(), g.width, g.height, p),
                                                 source->iccProfile());
    }
    std::array<double, 9> inverse;
    for (int i = 0; i < 9; ++i) inverse[static_cast<std::size_t>(i)] = m(i / 3, i % 3);
    auto warped = warpRaster(source->raster(), g.width, g.height, inverse, [&] { return stop.stop_requested(); });
    if (!warped) return nullptr;
    return std::make_shared<const ScanImage>(std::move(*warped), source->iccProfile());
}

// Accepts four finite points more than one pixel apart that form a convex quadrilateral in
// clockwise order.
bool isUsableQuadrilateral(const std::vector<PointD>& p) {
    if (p.size() != 4) return false;
    for (const auto& q : p)
        if (!std::isfinite(q.x) || !std::isfinite(q.y)) return false;
    for (std::size_t i = 0; i < 4; ++i)
        for (std::size_t j = i + 1; j < 4; ++j)
            if (std::hypot(p[i].x - p[j].x, p[i].y - p[j].y) <= 1.0) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const PointD a = p[i], b = p[(i + 1) % 4], c = p[(i + 2) % 4];
        const double cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
        // With y upwards a clockwise turn has a negative cross product: going right and then down
        // gives -1 for unit steps. Zero means three corners in a line, which is refused as well.
        if (!(cross < 0)) return false;
    }
    return true;
}

}  // namespace

// Derives the target rectangle from the corners before warping. A null image or a wrong number of
// corners returns the input unchanged.
std::shared_ptr<const ScanImage> applyPerspective(const std::shared_ptr<const ScanImage>& image,
                                                  const std::vector<PointD>& corners) {
    if (!image || corners.size() != 4) return image;
    PerspectiveCorrection correction;
    std::copy(corners.begin(), corners.end(), correction.corners.begin());
    correction.targets = perspectiveTargets(correction.corners);
    return applyPerspective(image, correction);
}

std::shared_ptr<const ScanImage> applyPerspective(const std::shared_ptr<const ScanImage>& image,
                                                  const PerspectiveCorrection& correction) {
    if (!image) return image;
    ScanTransformState state;
    state.hasPerspectiveCorrection = true;
    state.appliedPerspectiveCorners = correction;
    const ChainGeometry g = chainGeometry(state, image->width(), image->height());
    // Without a usable perspective step the caller gets the original image back, and the warning
    // is not passed on.
    if (!g.H) return image;
    auto out = renderChain(image, g, {});
    return out ? out : image;
}

// Converts corners clicked on the displayed picture into a correction that starts from the source.
// Corners and targets are first taken back through the rotation and flips. The corners alone then
// go back through any earlier perspective step, so the new correction replaces that step instead
// of stacking on it, and the rotation and flips still apply afterwards. The state and source size
// must be those of the picture that was clicked.
PerspectiveCorrection makePerspectiveCorrection(const std::vector<PointD>& clickedCorners,
                                                const ScanTransformState& state, int sourceWidth, int sourceHeight) {
    if (!isUsableQuadrilateral(clickedCorners)) throw PerspectiveCorrectionError();
    std::array<PointD, 4> clicked;
    std::copy(clickedCorners.begin(), clickedCorners.end(), clicked.begin());
    std::array<PointD, 4> targets = perspectiveTargets(clicked);

    const ChainGeometry g = chainGeometry(state, sourceWidth, sourceHeight);
    PerspectiveCorrection correction{clicked, targets};
    if (!g.post.isIdentity(0)) {
        const Matrix back = g.post.inverse();
        for (std::size_t i = 0; i < 4; ++i) {
            correction.corners[i] = mapPoint(back, clicked[i]);
            correction.targets[i] = mapPoint(back, targets[i]);
        }
    }
    if (g.H) {
        const Matrix back = g.H->inverse();
        for (auto& c : correction.corners) c = mapPoint(back, c);
    }
    // Runs the same test that chainGeometry applies, so a correction returned here is not skipped
    // later for a source of this size.
    if (!perspectiveStep(correction.corners, correction.targets, sourceWidth, sourceHeight))
        throw PerspectiveCorrectionError();
    return correction;
}

// Maps with the same matrices as the renderer, so marks placed on the source follow the picture.
// The result is not clipped to the displayed frame.
PointD mapSourceToDisplayed(PointD point, const ScanTransformState& state, int sourceWidth, int sourceHeight) {
    return mapPoint(chainGeometry(state, sourceWidth, sourceHeight).total(), point);
}

// A null source gives a default result. After a stop request the image may be null, while the
// warnings are still filled in.
ScanTransformResult renderScanTransforms(const std::shared_ptr<const ScanImage>& source,
                                         const ScanTransformState& state, std::stop_token stop) {
    ScanTransformResult result;
    if (!source) return result;
    const ChainGeometry g = chainGeometry(state, source->width(), source->height());
    result.warnings = g.warnings;
    result.image = renderChain(source, g, stop);
    return result;
}

}  // namespace palomir
