/*
 * Serialises a gray ramp into the bytes of an ICC profile. The input is checked and repaired
 * first, because the table helpers index and search without checks of their own. Each tag body is
 * then built in a separate buffer, the offsets are worked out from the body sizes, and header, tag
 * table and bodies are written in that order. Device to Lab tables interpolate the ramp itself,
 * while Lab to device tables search a strictly increasing copy of its lightness. Several table
 * entries point at one body, so a body's position in the list matters.
 */
#include "imaging/gray_ramp_icc_builder.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace palomir {

const char* ICCBuildError::what() const noexcept {
    return code_ == invalidRamp ? "The gray ramp needs at least 16 entries and a grid of 5 to 33 points."
                                : "The tone curve needs at least two values.";
}

namespace {

// Big-endian bytes, the only byte order of an ICC profile.
class ProfileWriter {
public:
    std::vector<std::uint8_t> bytes;

    void u8(std::uint8_t v) { bytes.push_back(v); }
    void u16(std::uint16_t v) {
        u8(static_cast<std::uint8_t>(v >> 8));
        u8(static_cast<std::uint8_t>(v & 0xFF));
    }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v >> 16));
        u16(static_cast<std::uint16_t>(v & 0xFFFF));
    }
    // The array type admits only four-character literals with their terminator, which is not
    // written.
    void signature(const char (&s)[5]) {
        for (int i = 0; i < 4; ++i) u8(static_cast<std::uint8_t>(s[i]));
    }
    void s15Fixed16(double v) {
        // The upper bound keeps the scaled value within 32 bits: 32767.99998 rounds to 2147483647,
        // while 32768 would overflow. Negative values pass through the signed type to become two's
        // complement. For example, 0.9642 is stored as 63190, or 0xF6D6.
        double clamped = std::clamp(v, -32768.0, 32767.99998);
        u32(static_cast<std::uint32_t>(static_cast<std::int32_t>(std::lround(clamped * 65536.0))));
    }
    void zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    // Counts from the start of this buffer, so a body padded here stays aligned only if it is
    // placed at a multiple of 4.
    void padTo4() {
        while (bytes.size() % 4) u8(0);
    }
    // Overwrites four bytes that must already have been written; it never grows the buffer.
    void putAt(std::size_t at, std::uint32_t v) {
        bytes[at] = static_cast<std::uint8_t>(v >> 24);
        bytes[at + 1] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
        bytes[at + 2] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
        bytes[at + 3] = static_cast<std::uint8_t>(v & 0xFF);
    }
};

// A finished tag body waiting for its offset. TableEntry::data refers to it by its position in the
// list.
struct PendingTag {
    std::array<char, 5> sig;
    std::vector<std::uint8_t> blob;
};

using Table256 = std::array<std::uint16_t, 256>;

// Needs a finite value; the clamp comes before the rounding so that the result fits 16 bits.
std::uint16_t rounded16(double v) { return static_cast<std::uint16_t>(std::lround(std::clamp(v, 0.0, 65535.0))); }

std::string asciiOrEmpty(const std::string& text) {
    // A single byte above 127 drops the whole text, not just that character. The unsigned type
    // matters: as a signed char such a byte would be negative and pass the test.
    for (unsigned char c : text)
        if (c > 127) return {};
    return text;
}

std::vector<std::uint8_t> descTag(const std::string& description) {
    std::string ascii = asciiOrEmpty(description);
    ProfileWriter w;
    w.signature("desc");
    w.u32(0);
    // The count includes the terminator, so a text that was dropped is stored with a count of 1.
    w.u32(static_cast<std::uint32_t>(ascii.size() + 1));
    for (char c : ascii) w.u8(static_cast<std::uint8_t>(c));
    w.u8(0);
    w.u32(0);  // Unicode language
    w.u32(0);  // Unicode count
    w.u16(0);  // ScriptCode code
    w.u8(0);   // ScriptCode count
    // The ScriptCode text has a fixed length of 67 bytes and takes up its room even with a count
    // of 0. An 18-character description thus makes 109 bytes, padded to 112.
    w.zeros(67);
    w.padTo4();
    return w.bytes;
}

std::vector<std::uint8_t> textTag(const std::string& text) {
    ProfileWriter w;
    w.signature("text");
    w.u32(0);
    for (char c : asciiOrEmpty(text)) w.u8(static_cast<std::uint8_t>(c));
    w.u8(0);
    w.padTo4();
    return w.bytes;
}

std::vector<std::uint8_t> whitePointTag(const CIELab& white) {
    double fy = (std::clamp(white.L, 0.0, 100.0) + 16.0) / 116.0;
    double fx = fy + white.a / 500.0;
    double fz = fy - white.b / 200.0;
    // These constants are the profile writer's own, not the shared colour maths'.
    auto f = [](double t) {
        // The cube decides between the two branches; small values take the straight segment. L* 0
        // gives t = 16/116 and so exactly 0, and L* 100 with no tint gives 1, which leaves the D50
        // factors themselves.
        double cube = t * t * t;
        return cube > 0.008856 ? cube : (t - 16.0 / 116.0) / 7.787;
    };
    ProfileWriter w;
    w.signature("XYZ ");
    w.u32(0);
    w.s15Fixed16(f(fx) * 0.9642);
    w.s15Fixed16(f(fy));
    w.s15Fixed16(f(fz) * 0.8249);
    return w.bytes;
}

void writeLab16(ProfileWriter& w, const CIELab& lab) {
    // The version 2 encoding puts L* 100 at 65280 (0xFF00), not at 65535, which stands for about
    // 100.39. Neutral a* and b* become 128 * 256 = 32768.
    w.u16(rounded16(std::clamp(lab.L, 0.0, 100.0) * 65280.0 / 100.0));
    w.u16(rounded16((std::clamp(lab.a, -128.0, 127.0) + 128.0) * 65280.0 / 255.0));
    w.u16(rounded16((std::clamp(lab.b, -128.0, 127.0) + 128.0) * 65280.0 / 255.0));
}

CIELab rampAt(const std::vector<CIELab>& ramp, double t) {
    double x = std::clamp(t, 0.0, 1.0) * static_cast<double>(ramp.size() - 1);
    std::size_t k = static_cast<std::size_t>(std::floor(x));
    // At t = 1 both indices are the last entry, which avoids a read past the end. With 21 entries,
    // t = 0.33 gives x = 6.6, six tenths of the way from entry 6 to entry 7.
    std::size_t k1 = std::min(k + 1, ramp.size() - 1);
    double f = x - static_cast<double>(k);
    const CIELab& p = ramp[k];
    const CIELab& q = ramp[k1];
    return CIELab(std::clamp(p.L + f * (q.L - p.L), 0.0, 100.0), p.a + f * (q.a - p.a), p.b + f * (q.b - p.b));
}

// Linear reading of the curve at x. The curve must not be empty, or size() - 1 would wrap around;
// build lets none shorter than two values through.
double trcAt(const std::vector<double>& trc, double x) {
    double position = std::clamp(x, 0.0, 1.0) * static_cast<double>(trc.size() - 1);
    std::size_t k = static_cast<std::size_t>(std::floor(position));
    std::size_t k1 = std::min(k + 1, trc.size() - 1);
    double f = position - static_cast<double>(k);
    return trc[k] + f * (trc[k1] - trc[k]);
}

Table256 identityTable() {
    Table256 t{};
    // 257 is 65535 / 255, so index 255 reaches full scale exactly.
    for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint16_t>(i * 257);
    return t;
}

Table256 forwardTable(const std::vector<double>& trc) {
    Table256 t{};
    for (int i = 0; i < 256; ++i) t[i] = rounded16(trcAt(trc, i / 255.0) * 65535.0);
    return t;
}

// Inverts the curve by bisection, which works only because build has made the curve
// non-decreasing. The search settles on the lowest input that reaches y, so a flat stretch
// resolves to its start. A y below the curve's first value gives 0, and one above its last gives
// 65535.
Table256 inverseTable(const std::vector<double>& trc) {
    Table256 t{};
    for (int i = 0; i < 256; ++i) {
        double y = i / 255.0, lo = 0.0, hi = 1.0;
        // After 24 halvings the interval is 2^-24 wide, far finer than one 16-bit step.
        for (int step = 0; step < 24; ++step) {
            double mid = (lo + hi) / 2.0;
            if (trcAt(trc, mid) < y)
                lo = mid;
            else
                hi = mid;
        }
        t[i] = rounded16((lo + hi) / 2.0 * 65535.0);
    }
    return t;
}

// Writes what comes before the grid: 52 bytes of header and 1536 of input tables, so the grid
// starts at byte 1588. The caller adds g * g * g nodes of three values, then calls lut16Suffix;
// the format has no markers between these parts.
void lut16Prefix(ProfileWriter& w, int g, const Table256& input) {
    w.signature("mft2");
    w.u32(0);
    w.u8(3);
    w.u8(3);
    w.u8(static_cast<std::uint8_t>(g));
    w.u8(0);
    // Elements 0, 4 and 8 are the diagonal, which makes this the identity matrix.
    for (int i = 0; i < 9; ++i) w.s15Fixed16(i % 4 == 0 ? 1.0 : 0.0);
    w.u16(256);
    w.u16(256);
    for (int c = 0; c < 3; ++c)
        for (std::uint16_t v : input) w.u16(v);
}

void lut16Suffix(ProfileWriter& w, const Table256& output) {
    for (int c = 0; c < 3; ++c)
        for (std::uint16_t v : output) w.u16(v);
    w.padTo4();
}

std::vector<std::uint8_t> a2b0Tag(const std::vector<CIELab>& ramp, int g, const Table256& input) {
    ProfileWriter w;
    lut16Prefix(w, g, input);
    // Kept as a double so that the divisions below are not integer ones.
    double last = g - 1;
    for (int r = 0; r < g; ++r)
        for (int gi = 0; gi < g; ++gi)
            for (int b = 0; b < g; ++b) writeLab16(w, rampAt(ramp, (b / last + gi / last + r / last) / 3.0));
    lut16Suffix(w, identityTable());
    return w.bytes;
}

// Gives each lightness plane the device level whose lightness matches it. It needs at least two
// readings in strictly increasing order, and the output table then undoes the tone curve.
std::vector<std::uint8_t> b2a0Tag(const std::vector<double>& lightness, int g, const Table256& output) {
    ProfileWriter w;
    lut16Prefix(w, g, identityTable());
    double lmin = lightness.front(), lmax = lightness.back();
    std::size_t n = lightness.size();
    for (int i = 0; i < g; ++i) {
        // The lightness that plane i stands for in the 16-bit encoding. In a 33-point grid plane
        // 16 is code 32768, or L* 50.196, and the last plane is about 100.39.
        double f = static_cast<double>(std::lround(static_cast<double>(i) / (g - 1) * 65535.0)) * 100.0 / 65280.0;
        // Planes beyond the ramp take its nearest end. The cap at 100 matters when several
        // readings are clamped to 100: the search then finds the first of them rather than the
        // last.
        double target = std::max(lmin, std::min(std::min(f, lmax), 100.0));
        std::size_t lo = 0, hi = n - 1;
        // The target stays between the readings at lo and hi throughout, so the loop ends on the
        // two neighbours that enclose it.
        while (hi - lo > 1) {
            std::size_t mid = (lo + hi) / 2;
            if (target <= lightness[mid])
                hi = mid;
            else
                lo = mid;
        }
        double fraction =
            lightness[hi] > lightness[lo] ? (target - lightness[lo]) / (lightness[hi] - lightness[lo]) : 0.0;
        double p = (static_cast<double>(lo) + fraction) / static_cast<double>(n - 1);
        std::uint16_t value = p >= 1.0 ? 65535 : rounded16(std::max(p, 0.0) * 65535.0);
        // Lightness is the first input and varies slowest, so the g * g nodes of a plane are
        // contiguous. They share one value because a* and b* do not affect the result.
        for (int k = 0; k < g * g; ++k) {
            w.u16(value);
            w.u16(value);
            w.u16(value);
        }
    }
    lut16Suffix(w, output);
    return w.bytes;
}

// The gamut a gray ramp prints: every colour whose lightness lies between the darkest and
// the lightest reading (a* and b* play no part). A 2-point lut16 from Lab to one channel,
// 0 in gamut and 65535 outside; the lightness input table does the deciding, so the edge
// is as sharp as its 256 entries (0.4 L*) allow.
std::vector<std::uint8_t> gamutTag(double lmin, double lmax) {
    ProfileWriter w;
    w.signature("mft2");
    w.u32(0);
    w.u8(3);
    w.u8(1);
    w.u8(2);
    w.u8(0);
    for (int i = 0; i < 9; ++i) w.s15Fixed16(i % 4 == 0 ? 1.0 : 0.0);
    w.u16(256);
    w.u16(2);
    for (int i = 0; i < 256; ++i) {
        double lightness = i * 257 * 100.0 / 65280.0;
        // The small margin keeps the ramp's own end readings inside despite rounding. For a ramp
        // from 8 to 96, entry 20 (about 7.87) is outside and entry 21 (about 8.27) is inside.
        w.u16(lightness >= lmin - 1e-6 && lightness <= lmax + 1e-6 ? 0 : 65535);
    }
    const Table256 identity = identityTable();
    for (int c = 1; c < 3; ++c)
        for (std::uint16_t v : identity) w.u16(v);
    // The four nodes at the low end of lightness answer 0 and the four at the high end 65535,
    // whatever a* and b* are.
    for (int l = 0; l < 2; ++l)
        for (int ab = 0; ab < 4; ++ab) w.u16(l == 0 ? 0 : 65535);
    w.u16(0);
    w.u16(65535);
    w.padTo4();
    return w.bytes;
}

}  // namespace

std::vector<std::uint8_t> GrayRampICCBuilder_TRC_LABPCS::build(const std::vector<CIELab>& ramp,
                                                               const std::string& description, int gridPoints,
                                                               const std::optional<std::vector<double>>& trc) {
    if (ramp.size() < 16 || gridPoints < 5 || gridPoints > 33) throw ICCBuildError(ICCBuildError::invalidRamp);
    // A NaN would pass every clamp below and reach the integer conversions.
    for (const CIELab& lab : ramp)
        if (!std::isfinite(lab.L) || !std::isfinite(lab.a) || !std::isfinite(lab.b))
            throw ICCBuildError(ICCBuildError::invalidRamp);
    // The repaired curve; empty without one (a present curve has at least two values).
    std::vector<double> curve;
    // A curve that is present but empty is an error, not the same as having no curve.
    if (trc) {
        if (trc->size() < 2) throw ICCBuildError(ICCBuildError::invalidTRC);
        for (double v : *trc)
            if (!std::isfinite(v)) throw ICCBuildError(ICCBuildError::invalidTRC);
        curve = *trc;
        // A running maximum removes dips, which the bisection in inverseTable could not handle:
        // 0.2, 0.6, 0.5, 1.1 becomes 0.2, 0.6, 0.6, 1.0 once clamped.
        for (std::size_t i = 1; i < curve.size(); ++i) curve[i] = std::max(curve[i], curve[i - 1]);
        for (double& v : curve) v = std::clamp(v, 0.0, 1.0);
    }

    std::vector<double> lightness;
    lightness.reserve(ramp.size());
    for (const CIELab& lab : ramp) {
        double l = std::clamp(lab.L, 0.0, 100.0);
        // Equal or falling readings are lifted by a tiny step, so b2a0Tag can search them and
        // divide by their differences. The ramp itself is left alone and A2B0 still holds the
        // readings as given.
        if (!lightness.empty()) l = std::max(l, lightness.back() + 1e-9);
        lightness.push_back(l);
    }

    // The two tables are inverses of each other: one is applied ahead of the A2B grid, the other
    // after the B2A grid.
    Table256 deviceIn = curve.empty() ? identityTable() : forwardTable(curve);
    Table256 deviceOut = curve.empty() ? identityTable() : inverseTable(curve);
    std::vector<PendingTag> tags;
    // The order of these entries is fixed by the indices in the table below; a new body belongs at
    // the end, or the indices must change with it.
    tags.push_back({{'d', 'e', 's', 'c', 0}, descTag(description)});
    tags.push_back({{'c', 'p', 'r', 't', 0}, textTag(copyrightNotice)});
    // The tables hold measured Lab, paper tint included, and version 2 has no tables of its own
    // for absolute intent: readers make those from the colorimetric ones, scaled by the media
    // white. The white is therefore D50, so that absolute intent shows the paper as measured
    // instead of tinting it a second time; relative intent is the measured ramp either way.
    tags.push_back({{'w', 't', 'p', 't', 0}, whitePointTag(CIELab(100, 0, 0))});
    tags.push_back({{'A', '2', 'B', '0', 0}, a2b0Tag(ramp, gridPoints, deviceIn)});
    tags.push_back({{'B', '2', 'A', '0', 0}, b2a0Tag(lightness, gridPoints, deviceOut)});
    tags.push_back({{'g', 'a', 'm', 't', 0}, gamutTag(lightness.front(), std::min(lightness.back(), 100.0))});

    // An output profile must answer every rendering intent; a gray ramp has one rendering,
    // so the colorimetric and saturation tables share the perceptual ones' data, as the
    // format allows, rather than repeating them.
    struct TableEntry {
        std::array<char, 5> sig;
        std::size_t data;
    };
    const std::vector<TableEntry> table = {{{'d', 'e', 's', 'c', 0}, 0}, {{'c', 'p', 'r', 't', 0}, 1},
                                           {{'w', 't', 'p', 't', 0}, 2}, {{'A', '2', 'B', '0', 0}, 3},
                                           {{'B', '2', 'A', '0', 0}, 4}, {{'A', '2', 'B', '1', 0}, 3},
                                           {{'B', '2', 'A', '1', 0}, 4}, {{'A', '2', 'B', '2', 0}, 3},
                                           {{'B', '2', 'A', '2', 0}, 4}, {{'g', 'a', 'm', 't', 0}, 5}};

    auto roundUp4 = [](std::size_t v) { return (v + 3) & ~std::size_t(3); };
    // With ten entries the bodies start at 128 + 12 + 120 = 260. The count takes only four of the
    // 12 bytes, so eight zero bytes follow the tag table.
    std::size_t running = 128 + 12 + 12 * table.size();
    std::vector<std::size_t> offsets;
    for (const PendingTag& tag : tags) {
        std::size_t offset = roundUp4(running);
        offsets.push_back(offset);
        running = offset + tag.blob.size();
    }
    std::size_t total = roundUp4(running);

    ProfileWriter w;
    w.u32(static_cast<std::uint32_t>(total));
    w.signature("    ");
    w.u32(0x02100000);
    w.signature("prtr");
    w.signature("RGB ");
    w.signature("Lab ");
    // The creation date is a constant, so equal inputs give byte-identical profiles.
    for (std::uint16_t v : {2025, 1, 1, 0, 0, 0}) w.u16(v);
    w.signature("acsp");
    w.signature("APPL");
    w.u32(0);    // flags
    w.u32(0);    // manufacturer
    w.u32(0);    // model
    w.zeros(8);  // attributes
    w.u32(0);    // perceptual
    w.s15Fixed16(0.9642);
    w.s15Fixed16(1.0);
    w.s15Fixed16(0.8249);
    w.signature("QOLM");
    // Fills the header up to its fixed 128 bytes; the tag count must come right after it.
    w.zeros(44);

    w.u32(static_cast<std::uint32_t>(table.size()));
    for (const TableEntry& entry : table) {
        for (int c = 0; c < 4; ++c) w.u8(static_cast<std::uint8_t>(entry.sig[c]));
        w.u32(static_cast<std::uint32_t>(offsets[entry.data]));
        w.u32(static_cast<std::uint32_t>(tags[entry.data].blob.size()));
    }
    for (std::size_t i = 0; i < tags.size(); ++i) {
        // The difference is unsigned, so the buffer must never have passed the offset. That holds
        // because the offsets were computed from these same bodies in this same order.
        w.zeros(offsets[i] - w.bytes.size());
        w.bytes.insert(w.bytes.end(), tags[i].blob.begin(), tags[i].blob.end());
        w.padTo4();
    }
    w.zeros(total - w.bytes.size());
    w.putAt(0, static_cast<std::uint32_t>(w.bytes.size()));
    return w.bytes;
}

}  // namespace palomir
