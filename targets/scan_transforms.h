#pragma once

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/graphics/double_geometry.h"
#include "targets/scan_image.h"

namespace palomir {

enum class DeSkewState {
    notStarted,
    selectingTopLeft,
    selectingTopRight,
    selectingBottomRight,
    selectingBottomLeft,
    cornersPicked,
    correctionApplied,
};

// The next corner to pick; states outside the picking stay as they are.
DeSkewState advanceDeSkewStep(DeSkewState state);

// A correction as stored: the four corners in the pixels of the decoded scan (top left,
// top right, bottom right, bottom left; y up) and the points they go to.
struct PerspectiveCorrection {
    std::array<PointD, 4> corners;
    std::array<PointD, 4> targets;
    friend bool operator==(const PerspectiveCorrection&, const PerspectiveCorrection&) = default;
};

// How a scan is turned, mirrored and straightened; never baked into the pixels.
struct ScanTransformState {
    double rotationAngle = 0;  // degrees, positive turns the picture clockwise
    bool isFlippedHorizontal = false;
    bool isFlippedVertical = false;
    bool hasPerspectiveCorrection = false;
    std::optional<PerspectiveCorrection> appliedPerspectiveCorners;

    void rotate90CW();
    void rotate90CCW();
    void setFineRotation(double angle) { rotationAngle = angle; }
    void toggleFlipHorizontal() { isFlippedHorizontal = !isFlippedHorizontal; }
    void toggleFlipVertical() { isFlippedVertical = !isFlippedVertical; }
    void reset();
};

// EXIF orientation for a right angle in degrees: 90 → 6, 180 → 3, 270 → 8, 0 → 1.
int orientationForRightAngle(double angle);

// Row by row, h8 = 1. A point maps to ((h0 x + h1 y + h2) / w, (h3 x + h4 y + h5) / w),
// w = h6 x + h7 y + 1.
using Homography = std::array<double, 9>;

std::optional<Homography> computeHomography(const std::vector<PointD>& from, const std::vector<PointD>& to);
// Gaussian elimination with partial pivoting; nothing when a pivot is below 1e-10.
std::optional<std::vector<double>> solveLinearSystem(const std::vector<std::vector<double>>& rows,
                                                     const std::vector<double>& b);
PointD applyHomography(const Homography& h, PointD p);

class PerspectiveCorrectionError : public std::runtime_error {
public:
    PerspectiveCorrectionError();
};

// The axis-aligned rectangle of the mean edge lengths around the corners' centre.
std::array<PointD, 4> perspectiveTargets(const std::array<PointD, 4>& corners);

// Warps the whole image so that the quadrilateral of the corners becomes a rectangle; the
// image unchanged when there are not four corners or they give no usable warp.
std::shared_ptr<const ScanImage> applyPerspective(const std::shared_ptr<const ScanImage>& image,
                                                  const std::vector<PointD>& corners);
std::shared_ptr<const ScanImage> applyPerspective(const std::shared_ptr<const ScanImage>& image,
                                                  const PerspectiveCorrection& correction);

// The correction for corners clicked on the displayed image (after the current rotation,
// flips and correction), stored in the frame of the decoded scan. Throws
// PerspectiveCorrectionError before anything is allocated when the corners do not make a
// usable, bounded warp.
PerspectiveCorrection makePerspectiveCorrection(const std::vector<PointD>& clickedCorners,
                                                const ScanTransformState& state, int sourceWidth, int sourceHeight);

PointD mapSourceToDisplayed(PointD point, const ScanTransformState& state, int sourceWidth, int sourceHeight);

struct ScanTransformResult {
    std::shared_ptr<const ScanImage> image;  // none when the render was stopped
    std::vector<std::string> warnings;
};

// Perspective, rotation, horizontal flip, vertical flip, origin; one materialised result.
ScanTransformResult renderScanTransforms(const std::shared_ptr<const ScanImage>& source,
                                         const ScanTransformState& state, std::stop_token stop = {});

}  // namespace palomir
