/*
 * Holds the layout rules of a sheet and turns its types into JSON and back. The rules answer from
 * the layout, the placed image and the default profile which profile applies, whether a tile is
 * mirrored and how much room it needs. Writing goes through nested toJsonValue calls to
 * encodeSheetJSON; reading goes from decodeSheetJSON through decode to the read specializations,
 * which call one another for nested types. Enum names come from shared tables, so both directions
 * agree. Failures while reading are thrown inside and leave decode as an empty optional.
 */
#include "sheet/sheet_document.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "imaging/image_editor_rendering.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/json_writer.h"

namespace palomir {

namespace {

// The match is exact, including case. An unknown name gives nullopt, which the JSON readers turn
// into a refusal.
template <class E, std::size_t N>
std::optional<E> lookup(std::string_view text, const std::array<std::pair<E, std::string_view>, N>& table) {
    for (const auto& [value, name] : table)
        if (name == text) return value;
    return std::nullopt;
}

// A value without a table entry gives an empty name, which `lookup` would not find again. A new
// enumerator therefore needs its entry in the table below. The returned view points to a string
// literal and stays valid.
template <class E, std::size_t N>
std::string_view nameOf(E v, const std::array<std::pair<E, std::string_view>, N>& table) {
    for (const auto& [value, name] : table)
        if (value == v) return name;
    return {};
}

// These tables serve both writing and reading. The names are part of the stored JSON: after
// renaming one, text that holds the old name no longer decodes. The array sizes are spelled out
// and must grow with the entries.
constexpr std::array<std::pair<PaperOrientation, std::string_view>, 2> kOrientation{
    {{PaperOrientation::portrait, "portrait"}, {PaperOrientation::landscape, "landscape"}}};
constexpr std::array<std::pair<SheetRenderMode, std::string_view>, 2> kRenderMode{
    {{SheetRenderMode::negative, "negative"}, {SheetRenderMode::softProof, "softProof"}}};
constexpr std::array<std::pair<SheetOutputMode, std::string_view>, 3> kOutputMode{
    {{SheetOutputMode::negativeFilm, "negativeFilm"},
     {SheetOutputMode::qtrPositive, "qtrPositive"},
     {SheetOutputMode::positivePrint, "positivePrint"}}};
constexpr std::array<std::pair<PixelColorMode, std::string_view>, 4> kPixelMode{
    {{PixelColorMode::grayGamma22, "grayGamma22"},
     {PixelColorMode::printerManagedRGB, "printerManagedRGB"},
     {PixelColorMode::appManagedRGB, "appManagedRGB"},
     {PixelColorMode::unmanagedDeviceRGB, "unmanagedDeviceRGB"}}};
constexpr std::array<std::pair<VarnelRenderingIntent, std::string_view>, 4> kIntent{
    {{VarnelRenderingIntent::perceptual, "perceptual"},
     {VarnelRenderingIntent::relativeColorimetric, "relativeColorimetric"},
     {VarnelRenderingIntent::saturation, "saturation"},
     {VarnelRenderingIntent::absoluteColorimetric, "absoluteColorimetric"}}};
constexpr std::array<std::pair<TrimMarkStyle, std::string_view>, 3> kMarkStyle{
    {{TrimMarkStyle::none, "none"}, {TrimMarkStyle::crosshair, "crosshair"}, {TrimMarkStyle::line, "line"}}};
constexpr std::array<std::pair<ProcessKind, std::string_view>, 2> kProcess{
    {{ProcessKind::negative, "negative"}, {ProcessKind::positive, "positive"}}};

}  // namespace

std::string_view rawValue(PaperOrientation v) { return nameOf(v, kOrientation); }
std::string_view rawValue(SheetRenderMode v) { return nameOf(v, kRenderMode); }
std::string_view rawValue(SheetOutputMode v) { return nameOf(v, kOutputMode); }
std::string_view rawValue(PixelColorMode v) { return nameOf(v, kPixelMode); }
std::string_view rawValue(VarnelRenderingIntent v) { return nameOf(v, kIntent); }
std::string_view rawValue(TrimMarkStyle v) { return nameOf(v, kMarkStyle); }
std::string_view rawValue(ProcessKind v) { return nameOf(v, kProcess); }

template <>
std::optional<PaperOrientation> enumFromRawValue(std::string_view t) {
    return lookup(t, kOrientation);
}
template <>
std::optional<SheetRenderMode> enumFromRawValue(std::string_view t) {
    return lookup(t, kRenderMode);
}
template <>
std::optional<SheetOutputMode> enumFromRawValue(std::string_view t) {
    return lookup(t, kOutputMode);
}
template <>
std::optional<PixelColorMode> enumFromRawValue(std::string_view t) {
    return lookup(t, kPixelMode);
}
template <>
std::optional<VarnelRenderingIntent> enumFromRawValue(std::string_view t) {
    return lookup(t, kIntent);
}
template <>
std::optional<TrimMarkStyle> enumFromRawValue(std::string_view t) {
    return lookup(t, kMarkStyle);
}
template <>
std::optional<ProcessKind> enumFromRawValue(std::string_view t) {
    return lookup(t, kProcess);
}
// The names of this enum come from the function called here and not from a table above. The
// specialization lets `enumeration` read it like the others.
template <>
std::optional<CorrectionDomain> enumFromRawValue(std::string_view t) {
    return correctionDomainFromRawValue(t);
}

// ---------------------------------------------------------------------------------
// Rules

bool ImageEdits::isIdentity() const {
    // The neutral contrast is 1, while the other three sliders are neutral at 0. The comparisons
    // are exact, so a value of 0.0001 already counts as an edit.
    if (!(brightness == 0 && contrast == 1 && highlights == 0 && shadows == 0)) return false;
    // Levels that are present but equal to the defaults change nothing, and neither does an empty
    // curve. A curve with points counts as an edit whatever its shape.
    if (levels && !(*levels == Levels{})) return false;
    if (toneCurve && !toneCurve->empty()) return false;
    return true;
}

namespace {
// Takes the ramp by value, so the caller's copy keeps its order. The stable sort leaves patches of
// equal lightness in the order they came.
std::vector<CIELab> sortedLightestFirst(std::vector<CIELab> ramp) {
    std::stable_sort(ramp.begin(), ramp.end(), [](const CIELab& l, const CIELab& r) { return l.L > r.L; });
    return ramp;
}
}  // namespace

std::vector<CIELab> SoftProofRamps::proofRamp() const { return combineRamps(target, measured); }

// Reads the proof ramp at a tone between 0, the darkest patch, and 1, the lightest, interpolating
// linearly in Lab. Tones outside that range are clamped. An empty ramp gives nullopt, and a single
// patch answers for every tone.
std::optional<CIELab> SoftProofRamps::proofLab(double tone) const {
    auto ramp = proofRamp();
    if (ramp.empty()) return std::nullopt;
    if (ramp.size() == 1) return ramp.front();
    ramp = sortedLightestFirst(std::move(ramp));
    const auto n = ramp.size();
    const double t = tone <= 0 ? 0.0 : std::min(tone, 1.0);
    // The ramp runs from light to dark, so the tone is reversed to get a position in it. With five
    // patches and tone 0.6, f is 4 * 0.4 = 1.6: i is 1, j is 2 and w is 0.6, which takes 40% of
    // the second patch and 60% of the third.
    const double f = static_cast<double>(n - 1) * (1.0 - t);
    const auto i = std::min(static_cast<std::size_t>(std::floor(f)), n - 1);
    // At tone 0, i is already the last patch. Without this limit j would point past the end.
    const auto j = std::min(i + 1, n - 1);
    const double w = f - static_cast<double>(i);
    const CIELab& a = ramp[i];
    const CIELab& b = ramp[j];
    return CIELab(a.L + w * (b.L - a.L), a.a + w * (b.a - a.a), a.b + w * (b.b - a.b));
}

// Gives three lines: the title, the file name with page and time, and the attribution. The time is
// in the machine's local zone, so the same `date` can read differently elsewhere.
std::vector<std::string> ChartCaption::lines(std::chrono::system_clock::time_point date) const {
    std::time_t t = std::chrono::system_clock::to_time_t(date);
    std::tm local{};
    // localtime_r fills the caller's own struct, where localtime would use a buffer shared between
    // threads.
    localtime_r(&t, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M", &local);
    return {title, quadFileName + ".quad  |  Page " + std::to_string(page) + "  |  " + stamp, attribution};
}

// The copy keeps everything but the identity, so both images can stand in one document and still
// be told apart.
PlacedImage PlacedImage::withNewID() const {
    PlacedImage copy = *this;
    copy.id = Uuid::random();
    return copy;
}

// Works out the room to keep free on each side of the picture for its border, marks, label and
// caption. Each step only raises a side, so the largest need wins and the needs are not added
// together.
MarginInsets PlacedImage::clearanceInsets(const SheetLayout& layout, double border) const {
    // 9 is the length of a crosshair's arm in segments() at scale 1. The two must change together,
    // or the marks outgrow the room kept for them.
    const double reach = markStyle == TrimMarkStyle::crosshair ? 9.0 : 0.0;
    MarginInsets c{std::max(border, reach + margins.top), std::max(border, reach + margins.left),
                   std::max(border, reach + margins.bottom), std::max(border, reach + margins.right)};
    if (layout.showProfileLabels) {
        const double labelReach = markStyle == TrimMarkStyle::crosshair ? 21.0 : 14.0;
        auto grow = [&](double& side, double margin) {
            // The 0.0 keeps a negative border and margin from shortening the label's reach. With
            // crosshairs, a border of 10 and a bottom margin of 5, the bottom is first max(10, 9 +
            // 5) = 14, and the label raises it to 21 + 10 = 31.
            side = std::max(side, labelReach + std::max({border, margin, 0.0}));
        };
        // The label follows the bottom edge of the source. One quarter turn brings that edge to
        // the left, two to the top and three to the right, so only that side grows.
        switch (quarterTurns()) {
        case 0: grow(c.bottom, margins.bottom); break;
        case 1: grow(c.left, margins.left); break;
        case 2: grow(c.top, margins.top); break;
        default: grow(c.right, margins.right); break;
        }
    }
    // The caption's room is always taken at the bottom, whatever the rotation. With a bottom
    // margin of 5 it needs 5 + 6 + 39 + 6 = 56, which replaces the 31 of the label example above.
    if (chartCaption) c.bottom = std::max(c.bottom, margins.bottom + 6 + 39 + 6);
    return c;
}

// Gives the lines to draw around `r`. The line style traces the four sides and ignores `scale` and
// `gap`. The crosshair style gives two crossing lines per corner, eight in all.
std::vector<LineSegment> segments(TrimMarkStyle style, const RectD& r, double scale, double gap) {
    switch (style) {
    case TrimMarkStyle::none: return {};
    case TrimMarkStyle::line:
        return {{{r.minX(), r.minY()}, {r.maxX(), r.minY()}},
                {{r.maxX(), r.minY()}, {r.maxX(), r.maxY()}},
                {{r.maxX(), r.maxY()}, {r.minX(), r.maxY()}},
                {{r.minX(), r.maxY()}, {r.minX(), r.minY()}}};
    case TrimMarkStyle::crosshair: {
        const double arm = 9 * scale;
        // The centres move outward from the corners by `gap` in both directions. At scale 2 an arm
        // is 18 long, so each line measures 36 and reaches back over the picture's edge lines when
        // the gap is smaller than the arm.
        const PointD corners[] = {{r.minX() - gap, r.minY() - gap},
                                  {r.maxX() + gap, r.minY() - gap},
                                  {r.minX() - gap, r.maxY() + gap},
                                  {r.maxX() + gap, r.maxY() + gap}};
        std::vector<LineSegment> out;
        for (const auto& c : corners) {
            out.push_back({{c.x - arm, c.y}, {c.x + arm, c.y}});
            out.push_back({{c.x, c.y - arm}, {c.x, c.y + arm}});
        }
        return out;
    }
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

bool SheetLayout::isPositiveOutput() const {
    return outputMode == SheetOutputMode::qtrPositive || outputMode == SheetOutputMode::positivePrint;
}

// Both conditions are needed: a film or a qtrPositive sheet stays grey whatever its pixel mode,
// and a positive print is grey in the grayGamma22 mode.
bool SheetLayout::rendersInColor() const {
    return outputMode == SheetOutputMode::positivePrint && pixelColorMode != PixelColorMode::grayGamma22;
}

// Measures how heavy a render is: the pixels of the whole paper at 720 per inch, counted twice for
// 16-bit output. The paper size is in 1/72 inch, so 612 by 792 gives 6120 * 7920 = 48,470,400, or
// 96,940,800 with 16 bits.
std::int64_t SheetLayout::renderPixelLoad() const {
    const auto w = static_cast<std::int64_t>(std::round(paperSize.width / 72.0 * 720.0));
    const auto h = static_cast<std::int64_t>(std::round(paperSize.height / 72.0 * 720.0));
    // The factors are 64-bit, so the product of a large sheet does not overflow an int.
    return w * h * (use16BitOutput ? 2 : 1);
}

// The order of the tests is the rule. Unmanaged device RGB is never mirrored, not even when the
// image asks for it; after that the image's own choice wins, and only then the layout's default
// for its kind of output.
bool SheetLayout::shouldMirror(const PlacedImage& image) const {
    if (pixelColorMode == PixelColorMode::unmanagedDeviceRGB) return false;
    if (image.mirrorOverride) return *image.mirrorOverride;
    return isPositiveOutput() ? mirrorPositive : mirrorDefault;
}

// For positive output the image's own profile is ignored and the whole sheet uses the default one.
// Otherwise the image's profile comes first. The result is empty when the profile that applies is
// not set.
std::optional<TileProfile> SheetDocument::effectiveProfile(const PlacedImage& image) const {
    if (layout.isPositiveOutput()) return defaultProfile;
    if (image.profile) return image.profile;
    return defaultProfile;
}

// The process kind of the profile in effect outranks the document's default kind, which counts
// only for a tile without a profile.
bool SheetDocument::isPositiveProcess(const PlacedImage& image) const {
    if (layout.isPositiveOutput()) return true;
    if (auto p = effectiveProfile(image)) return p->processKind == ProcessKind::positive;
    return defaultProcessKind == ProcessKind::positive;
}

// Empty both when no profile applies and when the profile has no context; the caller cannot tell
// the two apart.
std::optional<std::string> SheetDocument::calibrationContext(const PlacedImage& image) const {
    auto p = effectiveProfile(image);
    if (!p) return std::nullopt;
    return p->calibrationContext;
}

// ---------------------------------------------------------------------------------
// JSON writing

namespace {
Json point(const PointD& p) { return Json::array({p.x, p.y}); }
Json size(const SizeD& s) { return Json::array({s.width, s.height}); }
// A rectangle is written as [[x, y], [width, height]], the shape that readRect expects.
Json rect(const RectD& r) { return Json::array({Json::array({r.x, r.y}), Json::array({r.width, r.height})}); }
Json str(std::string_view s) { return Json(std::string(s)); }
}  // namespace

Json toJsonValue(const MarginInsets& v) {
    Json j = Json::object();
    j["top"] = v.top;
    j["left"] = v.left;
    j["bottom"] = v.bottom;
    j["right"] = v.right;
    return j;
}

Json toJsonValue(const Levels& v) {
    Json j = Json::object();
    j["inputBlack"] = v.inputBlack;
    j["inputWhite"] = v.inputWhite;
    j["gamma"] = v.gamma;
    j["outputBlack"] = v.outputBlack;
    j["outputWhite"] = v.outputWhite;
    return j;
}

Json toJsonValue(const ImageEdits& v) {
    Json j = Json::object();
    j["brightness"] = v.brightness;
    j["contrast"] = v.contrast;
    j["highlights"] = v.highlights;
    j["shadows"] = v.shadows;
    // An optional that is not set leaves its key out instead of writing null. This holds for the
    // other writers here too.
    if (v.levels) j["levels"] = toJsonValue(*v.levels);
    // A curve that is present but empty is written as [], so it comes back as an empty curve and
    // not as none.
    if (v.toneCurve) {
        Json a = Json::array();
        for (const auto& p : *v.toneCurve) a.push_back(point(p));
        j["toneCurve"] = std::move(a);
    }
    return j;
}

Json toJsonValue(const SoftProofRamps& v) {
    Json j = Json::object();
    Json m = Json::array(), t = Json::array();
    for (const auto& lab : v.measured) m.push_back(lab.toJson());
    for (const auto& lab : v.target) t.push_back(lab.toJson());
    j["measured"] = std::move(m);
    j["target"] = std::move(t);
    return j;
}

Json toJsonValue(const TileProfile& v) {
    Json j = Json::object();
    j["curve"] = Json(v.curve);
    j["name"] = v.name;
    j["processKind"] = str(rawValue(v.processKind));
    if (v.ramps) j["ramps"] = toJsonValue(*v.ramps);
    if (v.calibrationContext) j["calibrationContext"] = *v.calibrationContext;
    if (v.curveDomain) j["curveDomain"] = str(rawValue(*v.curveDomain));
    // The URL is stored as its absolute string, which readURL parses again.
    if (v.sourceURL) j["sourceURL"] = v.sourceURL->absoluteString();
    return j;
}

Json toJsonValue(const ChartCaption& v) {
    Json j = Json::object();
    j["title"] = v.title;
    j["quadFileName"] = v.quadFileName;
    j["page"] = v.page;
    j["attribution"] = v.attribution;
    return j;
}

Json toJsonValue(const PlacedImage& v) {
    Json j = Json::object();
    j["id"] = v.id.string();
    j["sourceURL"] = v.sourceURL.absoluteString();
    j["frame"] = rect(v.frame);
    if (v.mirrorOverride) j["mirrorOverride"] = *v.mirrorOverride;
    // The stored number is written, not the result of quarterTurns(), so a round trip keeps it as
    // it was.
    j["rotationQuarterTurns"] = v.rotationQuarterTurns;
    j["edits"] = toJsonValue(v.edits);
    if (v.profile) j["profile"] = toJsonValue(*v.profile);
    j["margins"] = toJsonValue(v.margins);
    j["markStyle"] = str(rawValue(v.markStyle));
    if (v.chartCaption) j["chartCaption"] = toJsonValue(*v.chartCaption);
    return j;
}

// Writes each setting under the key that the layout's reader looks for. A new field needs a line
// in both places: without one here its value is lost on saving, and without one there it is
// ignored on loading.
Json toJsonValue(const SheetLayout& v) {
    Json j = Json::object();
    j["paperSize"] = size(v.paperSize);
    j["imageableBounds"] = rect(v.imageableBounds);
    j["orientation"] = str(rawValue(v.orientation));
    j["renderMode"] = str(rawValue(v.renderMode));
    j["outputMode"] = str(rawValue(v.outputMode));
    j["borderInches"] = v.borderInches;
    j["showRegistrationMarks"] = v.showRegistrationMarks;
    j["showProfileLabels"] = v.showProfileLabels;
    j["mirrorDefault"] = v.mirrorDefault;
    j["defaultMargins"] = toJsonValue(v.defaultMargins);
    j["defaultMarkStyle"] = str(rawValue(v.defaultMarkStyle));
    j["pixelColorMode"] = str(rawValue(v.pixelColorMode));
    if (v.colorProfilePath) j["colorProfilePath"] = *v.colorProfilePath;
    j["colorIntent"] = str(rawValue(v.colorIntent));
    j["blackPointCompensation"] = v.blackPointCompensation;
    j["use16BitOutput"] = v.use16BitOutput;
    j["advancedBlackAndWhite"] = v.advancedBlackAndWhite;
    j["ripCalibration"] = v.ripCalibration;
    j["mirrorPositive"] = v.mirrorPositive;
    return j;
}

Json toJsonValue(const SheetDocument& v) {
    Json j = Json::object();
    j["layout"] = toJsonValue(v.layout);
    Json images = Json::array();
    for (const auto& image : v.images) images.push_back(toJsonValue(image));
    j["images"] = std::move(images);
    if (v.defaultProfile) j["defaultProfile"] = toJsonValue(*v.defaultProfile);
    j["defaultProcessKind"] = str(rawValue(v.defaultProcessKind));
    return j;
}

// ---------------------------------------------------------------------------------
// JSON reading

namespace {

namespace jr = json_reader;
using In = jr::Value;

// Thrown by the readers below for a value of the wrong shape or range. It carries no detail,
// because decode turns it into an empty result.
struct Malformed {};

// Down to a ramp's colours a document nests six levels: document, images, image, profile, ramps
// and the list of colours, before the colour itself. A format that nests deeper must raise this
// limit, or its own output is refused.
constexpr int kMaxDepth = 8;

// Peers may write an integer as 2.0; 2.5 is refused.
int integer(const In& v) {
    const std::int64_t i = jr::integer(v);
    // Checked before the cast, which would otherwise wrap: 4294967297 would become 1 instead of
    // being refused.
    if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max()) throw Malformed{};
    return static_cast<int>(i);
}
// An unknown name refuses the whole text and does not fall back to a default.
template <class E>
E enumeration(const In& v) {
    auto e = enumFromRawValue<E>(jr::string(v));
    if (!e) throw Malformed{};
    return *e;
}
PointD readPoint(const In& v) {
    // Exactly two elements are accepted; a third is refused and not ignored.
    if (!v.is_array() || v.size() != 2) throw Malformed{};
    return {jr::number(v[0]), jr::number(v[1])};
}
SizeD readSize(const In& v) {
    auto p = readPoint(v);
    return {p.x, p.y};
}
RectD readRect(const In& v) {
    if (!v.is_array() || v.size() != 2) throw Malformed{};
    auto o = readPoint(v[0]);
    auto s = readSize(v[1]);
    return {o.x, o.y, s.width, s.height};
}
Uuid readUuid(const In& v) {
    auto u = Uuid::parse(jr::string(v));
    if (!u) throw Malformed{};
    return *u;
}
URL readURL(const In& v) {
    auto u = URL::parse(jr::string(v));
    if (!u) throw Malformed{};
    return *u;
}
std::vector<CIELab> readLabs(const In& v) {
    return jr::list(v, {}, [](const In& e, std::string_view) { return CIELab::fromJson(e); });
}

// Only declared, so each type needs its own specialization. That one must stand before the first
// reader that uses it, which is why the nested types come first and the document last.
template <class T>
T read(const In& v);

template <>
MarginInsets read(const In& v) {
    jr::object(v);
    // Filled by position, so the order here must be that of the struct's fields. All four are
    // doubles, and a swapped pair would still compile.
    return {jr::number(jr::requiredMember(v, "top")), jr::number(jr::requiredMember(v, "left")),
            jr::number(jr::requiredMember(v, "bottom")), jr::number(jr::requiredMember(v, "right"))};
}

template <>
Levels read(const In& v) {
    jr::object(v);
    // Also filled by position: five doubles, whose order must follow the declaration of Levels.
    return {jr::number(jr::requiredMember(v, "inputBlack")), jr::number(jr::requiredMember(v, "inputWhite")),
            jr::number(jr::requiredMember(v, "gamma")), jr::number(jr::requiredMember(v, "outputBlack")),
            jr::number(jr::requiredMember(v, "outputWhite"))};
}

template <>
ImageEdits read(const In& v) {
    jr::object(v);
    ImageEdits e;
    e.brightness = jr::number(jr::requiredMember(v, "brightness"));
    e.contrast = jr::number(jr::requiredMember(v, "contrast"));
    e.highlights = jr::number(jr::requiredMember(v, "highlights"));
    e.shadows = jr::number(jr::requiredMember(v, "shadows"));
    if (auto* l = jr::optionalMember(v, "levels")) e.levels = read<Levels>(*l);
    if (auto* c = jr::optionalMember(v, "toneCurve")) {
        if (!c->is_array()) throw Malformed{};
        std::vector<PointD> points;
        for (const auto& p : *c) points.push_back(readPoint(p));
        e.toneCurve = std::move(points);
    }
    return e;
}

template <>
SoftProofRamps read(const In& v) {
    jr::object(v);
    // Both lists have the same type, so only their order keeps the measured ramp and the target
    // apart.
    return {readLabs(jr::requiredMember(v, "measured")), readLabs(jr::requiredMember(v, "target"))};
}

template <>
TileProfile read(const In& v) {
    jr::object(v);
    TileProfile p;
    const In& curve = jr::requiredMember(v, "curve");
    if (!curve.is_array()) throw Malformed{};
    // The curve may have any length, also none; only its elements are checked to be numbers.
    for (const auto& c : curve) p.curve.push_back(jr::number(c));
    p.name = jr::string(jr::requiredMember(v, "name"));
    p.processKind = enumeration<ProcessKind>(jr::requiredMember(v, "processKind"));
    if (auto* r = jr::optionalMember(v, "ramps")) p.ramps = read<SoftProofRamps>(*r);
    if (auto* c = jr::optionalMember(v, "calibrationContext")) p.calibrationContext = jr::string(*c);
    if (auto* d = jr::optionalMember(v, "curveDomain")) p.curveDomain = enumeration<CorrectionDomain>(*d);
    if (auto* u = jr::optionalMember(v, "sourceURL")) p.sourceURL = readURL(*u);
    return p;
}

template <>
ChartCaption read(const In& v) {
    jr::object(v);
    return {jr::string(jr::requiredMember(v, "title")), jr::string(jr::requiredMember(v, "quadFileName")),
            integer(jr::requiredMember(v, "page")), jr::string(jr::requiredMember(v, "attribution"))};
}

// The id, source, frame and edits must be there. For the other members an absent key leaves the
// default that PlacedImage gives itself.
template <>
PlacedImage read(const In& v) {
    jr::object(v);
    PlacedImage p;
    p.id = readUuid(jr::requiredMember(v, "id"));
    p.sourceURL = readURL(jr::requiredMember(v, "sourceURL"));
    p.frame = readRect(jr::requiredMember(v, "frame"));
    if (auto* m = jr::optionalMember(v, "mirrorOverride")) p.mirrorOverride = jr::boolean(*m);
    if (auto* r = jr::optionalMember(v, "rotationQuarterTurns")) p.rotationQuarterTurns = integer(*r);
    p.edits = read<ImageEdits>(jr::requiredMember(v, "edits"));
    if (auto* pr = jr::optionalMember(v, "profile")) p.profile = read<TileProfile>(*pr);
    if (auto* m = jr::optionalMember(v, "margins")) p.margins = read<MarginInsets>(*m);
    if (auto* s = jr::optionalMember(v, "markStyle")) p.markStyle = enumeration<TrimMarkStyle>(*s);
    if (auto* c = jr::optionalMember(v, "chartCaption")) p.chartCaption = read<ChartCaption>(*c);
    return p;
}

// The first eight members are required, and the others keep the defaults of SheetLayout when
// absent. A setting added later belongs in the second group: as a required one it would make text
// saved without it undecodable.
template <>
SheetLayout read(const In& v) {
    jr::object(v);
    SheetLayout l;
    l.paperSize = readSize(jr::requiredMember(v, "paperSize"));
    l.imageableBounds = readRect(jr::requiredMember(v, "imageableBounds"));
    l.orientation = enumeration<PaperOrientation>(jr::requiredMember(v, "orientation"));
    l.renderMode = enumeration<SheetRenderMode>(jr::requiredMember(v, "renderMode"));
    l.borderInches = jr::number(jr::requiredMember(v, "borderInches"));
    l.showRegistrationMarks = jr::boolean(jr::requiredMember(v, "showRegistrationMarks"));
    l.showProfileLabels = jr::boolean(jr::requiredMember(v, "showProfileLabels"));
    l.mirrorDefault = jr::boolean(jr::requiredMember(v, "mirrorDefault"));
    if (auto* x = jr::optionalMember(v, "outputMode")) l.outputMode = enumeration<SheetOutputMode>(*x);
    if (auto* x = jr::optionalMember(v, "defaultMargins")) l.defaultMargins = read<MarginInsets>(*x);
    if (auto* x = jr::optionalMember(v, "defaultMarkStyle")) l.defaultMarkStyle = enumeration<TrimMarkStyle>(*x);
    if (auto* x = jr::optionalMember(v, "pixelColorMode")) l.pixelColorMode = enumeration<PixelColorMode>(*x);
    if (auto* x = jr::optionalMember(v, "colorProfilePath")) l.colorProfilePath = jr::string(*x);
    if (auto* x = jr::optionalMember(v, "colorIntent")) l.colorIntent = enumeration<VarnelRenderingIntent>(*x);
    if (auto* x = jr::optionalMember(v, "blackPointCompensation")) l.blackPointCompensation = jr::boolean(*x);
    if (auto* x = jr::optionalMember(v, "use16BitOutput")) l.use16BitOutput = jr::boolean(*x);
    if (auto* x = jr::optionalMember(v, "advancedBlackAndWhite")) l.advancedBlackAndWhite = jr::boolean(*x);
    if (auto* x = jr::optionalMember(v, "ripCalibration")) l.ripCalibration = jr::boolean(*x);
    if (auto* x = jr::optionalMember(v, "mirrorPositive")) l.mirrorPositive = jr::boolean(*x);
    return l;
}

template <>
SheetDocument read(const In& v) {
    jr::object(v);
    SheetDocument d;
    d.layout = read<SheetLayout>(jr::requiredMember(v, "layout"));
    const In& images = jr::requiredMember(v, "images");
    if (!images.is_array()) throw Malformed{};
    // One image that cannot be read refuses the whole document; no image is skipped.
    for (const auto& i : images) d.images.push_back(read<PlacedImage>(i));
    if (auto* p = jr::optionalMember(v, "defaultProfile")) d.defaultProfile = read<TileProfile>(*p);
    d.defaultProcessKind = enumeration<ProcessKind>(jr::requiredMember(v, "defaultProcessKind"));
    return d;
}

// The common path of every decodeSheetJSON. It gives either a complete value or nothing, and the
// cause of a failure is not passed on.
template <class T>
std::optional<T> decode(std::string_view text) {
    // The depth is tested on the raw text, before the parser and the readers go down into it.
    if (!jr::nestingWithin(text, kMaxDepth)) return std::nullopt;
    auto parsed = jr::parse(text);
    if (!parsed) return std::nullopt;
    try {
        return read<T>(*parsed);
    } catch (const Malformed&) {
        return std::nullopt;
    } catch (const DecodingError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// `decode` and `read` are local to this file, so these specializations are the way in from other
// sources. Every part can be decoded on its own, not just a whole document.
template <>
std::optional<MarginInsets> decodeSheetJSON(std::string_view t) {
    return decode<MarginInsets>(t);
}
template <>
std::optional<Levels> decodeSheetJSON(std::string_view t) {
    return decode<Levels>(t);
}
template <>
std::optional<ImageEdits> decodeSheetJSON(std::string_view t) {
    return decode<ImageEdits>(t);
}
template <>
std::optional<SoftProofRamps> decodeSheetJSON(std::string_view t) {
    return decode<SoftProofRamps>(t);
}
template <>
std::optional<TileProfile> decodeSheetJSON(std::string_view t) {
    return decode<TileProfile>(t);
}
template <>
std::optional<ChartCaption> decodeSheetJSON(std::string_view t) {
    return decode<ChartCaption>(t);
}
template <>
std::optional<PlacedImage> decodeSheetJSON(std::string_view t) {
    return decode<PlacedImage>(t);
}
template <>
std::optional<SheetLayout> decodeSheetJSON(std::string_view t) {
    return decode<SheetLayout>(t);
}
template <>
std::optional<SheetDocument> decodeSheetJSON(std::string_view t) {
    return decode<SheetDocument>(t);
}

// Gives nullopt when the writer throws JsonWriteError, so callers must check the result before
// they store it.
template <class T>
std::optional<std::string> encodeSheetJSON(const T& value) {
    try {
        return JsonWriter::compact(toJsonValue(value), false, true);
    } catch (const JsonWriteError&) {
        return std::nullopt;
    }
}
// The template's body is in this source file, so others can link only against the types
// instantiated here. A new type needs a line in this list besides its toJsonValue.
template std::optional<std::string> encodeSheetJSON(const MarginInsets&);
template std::optional<std::string> encodeSheetJSON(const Levels&);
template std::optional<std::string> encodeSheetJSON(const ImageEdits&);
template std::optional<std::string> encodeSheetJSON(const SoftProofRamps&);
template std::optional<std::string> encodeSheetJSON(const TileProfile&);
template std::optional<std::string> encodeSheetJSON(const ChartCaption&);
template std::optional<std::string> encodeSheetJSON(const PlacedImage&);
template std::optional<std::string> encodeSheetJSON(const SheetLayout&);
template std::optional<std::string> encodeSheetJSON(const SheetDocument&);

}  // namespace palomir
