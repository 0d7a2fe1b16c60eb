#pragma once

// The value model of a print sheet: paper and output settings and the images placed
// on it, their JSON form, and the rules that the screen, the print and the recorded
// job all take from it. Geometry is in points (1/72 inch), origin at the paper's
// lower-left corner, y upward.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/colour/cielab.h"
#include "core/curves/correction_domain.h"
#include "platform/foundation/json_fwd.h"
#include "platform/foundation/url.h"
#include "platform/foundation/uuid.h"
#include "platform/graphics/double_geometry.h"

namespace palomir {

enum class PaperOrientation { portrait, landscape };
enum class SheetRenderMode { negative, softProof };
enum class SheetOutputMode { negativeFilm, qtrPositive, positivePrint };
enum class PixelColorMode { grayGamma22, printerManagedRGB, appManagedRGB, unmanagedDeviceRGB };
enum class VarnelRenderingIntent { perceptual, relativeColorimetric, saturation, absoluteColorimetric };
enum class TrimMarkStyle { none, crosshair, line };
enum class ProcessKind { negative, positive };

std::string_view rawValue(PaperOrientation v);
std::string_view rawValue(SheetRenderMode v);
std::string_view rawValue(SheetOutputMode v);
std::string_view rawValue(PixelColorMode v);
std::string_view rawValue(VarnelRenderingIntent v);
std::string_view rawValue(TrimMarkStyle v);
std::string_view rawValue(ProcessKind v);

// The case whose raw value is `text`; nullopt for any other string.
// Defined for the seven sheet enumerations and CorrectionDomain.
template <class E>
std::optional<E> enumFromRawValue(std::string_view text);

struct LineSegment {
    PointD start;
    PointD end;
    friend bool operator==(const LineSegment&, const LineSegment&) = default;
};

// Marks as stroked segments around a rectangle (in its units). The renderer passes
// gap 0 and its pixels-per-point factor as scale.
std::vector<LineSegment> segments(TrimMarkStyle style, const RectD& around, double scale, double gap);

struct MarginInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;
    friend bool operator==(const MarginInsets&, const MarginInsets&) = default;
};

struct Levels {
    double inputBlack = 0;
    double inputWhite = 1;
    double gamma = 1;
    double outputBlack = 0;
    double outputWhite = 1;
    friend bool operator==(const Levels&, const Levels&) = default;
};

struct ImageEdits {
    double brightness = 0;
    double contrast = 1;
    double highlights = 0;
    double shadows = 0;
    std::optional<Levels> levels;
    std::optional<std::vector<PointD>> toneCurve;  // absent differs from empty

    // Exact comparisons (so -0.0 counts as 0); absent or identity levels; absent or empty curve.
    bool isIdentity() const;
    friend bool operator==(const ImageEdits&, const ImageEdits&) = default;
};

struct SoftProofRamps {
    std::vector<CIELab> measured;
    std::vector<CIELab> target;

    // The target's tone scale with the measured colour, lightest first.
    std::vector<CIELab> proofRamp() const;
    // Tone 1 is the lightest end, 0 the darkest; clamped. Nullopt for an empty ramp.
    std::optional<CIELab> proofLab(double tone) const;
    friend bool operator==(const SoftProofRamps&, const SoftProofRamps&) = default;
};

struct TileProfile {
    std::vector<double> curve;  // 0...100
    std::string name;
    ProcessKind processKind = ProcessKind::negative;
    std::optional<SoftProofRamps> ramps;
    std::optional<std::string> calibrationContext;
    std::optional<CorrectionDomain> curveDomain;
    std::optional<URL> sourceURL;
    friend bool operator==(const TileProfile&, const TileProfile&) = default;
};

struct ChartCaption {
    std::string title;
    std::string quadFileName;
    int page = 0;
    std::string attribution;

    // Title; "<quad>.quad  |  Page <n>  |  yyyy-MM-dd HH:mm" in local time; attribution.
    std::vector<std::string> lines(std::chrono::system_clock::time_point date) const;
    friend bool operator==(const ChartCaption&, const ChartCaption&) = default;
};

struct SheetLayout;

struct PlacedImage {
    Uuid id;
    URL sourceURL = URL::fileURL("/");
    RectD frame;
    std::optional<bool> mirrorOverride;
    int rotationQuarterTurns = 0;  // clockwise, used modulo 4
    ImageEdits edits;
    std::optional<TileProfile> profile;
    MarginInsets margins;
    TrimMarkStyle markStyle = TrimMarkStyle::none;
    std::optional<ChartCaption> chartCaption;

    // rotationQuarterTurns modulo 4 in 0...3.
    int quarterTurns() const { return ((rotationQuarterTurns % 4) + 4) % 4; }
    PlacedImage withNewID() const;
    // The room its margins, marks, label and caption take around the frame.
    MarginInsets clearanceInsets(const SheetLayout& layout, double border) const;
    friend bool operator==(const PlacedImage&, const PlacedImage&) = default;
};

struct SheetLayout {
    SizeD paperSize{612, 792};
    RectD imageableBounds{18, 18, 576, 756};
    PaperOrientation orientation = PaperOrientation::portrait;
    SheetRenderMode renderMode = SheetRenderMode::negative;
    SheetOutputMode outputMode = SheetOutputMode::negativeFilm;
    double borderInches = 0;
    bool showRegistrationMarks = false;
    bool showProfileLabels = false;
    bool mirrorDefault = true;
    MarginInsets defaultMargins;
    TrimMarkStyle defaultMarkStyle = TrimMarkStyle::none;
    PixelColorMode pixelColorMode = PixelColorMode::grayGamma22;
    std::optional<std::string> colorProfilePath;
    VarnelRenderingIntent colorIntent = VarnelRenderingIntent::relativeColorimetric;
    bool blackPointCompensation = true;
    bool use16BitOutput = true;
    bool advancedBlackAndWhite = false;
    bool ripCalibration = false;
    bool mirrorPositive = false;

    bool isPositiveOutput() const;
    bool rendersInColor() const;
    // Bytes of a one-channel raster of the whole paper at 720 ppi.
    std::int64_t renderPixelLoad() const;
    bool shouldMirror(const PlacedImage& image) const;
    friend bool operator==(const SheetLayout&, const SheetLayout&) = default;
};

struct SheetDocument {
    SheetLayout layout;
    std::vector<PlacedImage> images;
    std::optional<TileProfile> defaultProfile;
    ProcessKind defaultProcessKind = ProcessKind::negative;

    std::optional<TileProfile> effectiveProfile(const PlacedImage& image) const;
    bool isPositiveProcess(const PlacedImage& image) const;
    std::optional<std::string> calibrationContext(const PlacedImage& image) const;
    friend bool operator==(const SheetDocument&, const SheetDocument&) = default;
};

// JSON form. Writing is compact with "/" escaped, keys in declaration order, absent
// optionals left out; nullopt when a number is not finite. Reading yields nullopt on
// any failure (missing required key, wrong type, bad enumeration, UUID or URL, nesting
// deeper than 8 levels, malformed text).
Json toJsonValue(const MarginInsets& v);
Json toJsonValue(const Levels& v);
Json toJsonValue(const ImageEdits& v);
Json toJsonValue(const SoftProofRamps& v);
Json toJsonValue(const TileProfile& v);
Json toJsonValue(const ChartCaption& v);
Json toJsonValue(const PlacedImage& v);
Json toJsonValue(const SheetLayout& v);
Json toJsonValue(const SheetDocument& v);

// Defined for the same types as toJsonValue.
template <class T>
std::optional<std::string> encodeSheetJSON(const T& value);

// Defined for MarginInsets, Levels, ImageEdits, SoftProofRamps, TileProfile,
// ChartCaption, PlacedImage, SheetLayout and SheetDocument.
template <class T>
std::optional<T> decodeSheetJSON(std::string_view text);

}  // namespace palomir
