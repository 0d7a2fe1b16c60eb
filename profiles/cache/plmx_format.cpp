/*
 * Turns a cube and a LUT into the bytes of a .plmx file and back, and computes the key that ties
 * the file to its reference samples. encodePlmx checks all its input before it writes the first
 * byte; decodePlmx reads the same fields in the same order, so the two must change together.
 * Numbers are little-endian, table values are f32 and bounds are f64. Invalid input gives nullopt,
 * not part of a table.
 */
#include "profiles/cache/plmx_format.h"

#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace palomir {

namespace {

// Start value and multiplier of 64-bit FNV-1a. Changing either changes the keys, so files already
// written would no longer match.
constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnvPrime = 0x100000001b3ull;
// The largest value of a u32 field. Counts are compared as 64-bit numbers, before they are
// narrowed.
constexpr std::int64_t maxCount = 4294967295ll;

class Writer {
public:
    explicit Writer(std::size_t capacity) { bytes_.reserve(capacity); }
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    // Moves the buffer out, so this is the last call on a Writer.
    std::vector<std::byte> take() { return std::move(bytes_); }

private:
    // Shifts the lowest byte out first, whatever the host's byte order: 0x01020304 with size 4
    // becomes 04 03 02 01.
    void put(std::uint64_t v, int size) {
        for (int i = 0; i < size; ++i) bytes_.push_back(static_cast<std::byte>((v >> (8 * i)) & 0xFF));
    }
    std::vector<std::byte> bytes_;
};

// A cursor over bytes it does not own; they must outlive it.
class Reader {
public:
    explicit Reader(std::span<const std::byte> bytes) : bytes_(bytes) {}
    // The offset must not pass the end, or this unsigned difference would wrap to a huge number.
    std::uint64_t remaining() const { return bytes_.size() - offset_; }
    std::optional<std::uint32_t> u32() {
        auto v = get(4);
        return v ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*v)) : std::nullopt;
    }
    std::optional<std::uint64_t> u64() { return get(8); }
    std::optional<double> f64() {
        auto v = get(8);
        return v ? std::optional<double>(std::bit_cast<double>(*v)) : std::nullopt;
    }
    // The next `size` bytes; only after remaining() has been checked.
    const std::byte* take(std::size_t size) {
        const std::byte* at = bytes_.data() + offset_;
        offset_ += size;
        return at;
    }

private:
    std::optional<std::uint64_t> get(int size) {
        // A short read leaves the offset where it was.
        if (remaining() < static_cast<std::uint64_t>(size)) return std::nullopt;
        std::uint64_t v = 0;
        for (int i = 0; i < size; ++i) v |= static_cast<std::uint64_t>(bytes_[offset_ + i]) << (8 * i);
        offset_ += static_cast<std::size_t>(size);
        return v;
    }
    std::span<const std::byte> bytes_;
    std::size_t offset_ = 0;
};

// A little-endian u32 from four bytes, whatever the host's byte order.
std::uint32_t loadU32(const std::byte* at) {
    std::uint32_t v;
    // Copied, because a table's bytes need not be aligned for a u32.
    std::memcpy(&v, at, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

// Whether all `count` f32 values from `at` are finite. An all-ones exponent (infinity or
// NaN) is the only one that carries into bit 31 when 1 is added to it; the loop has no
// branch, so it vectorises. The table loops are functions of their own because GCC does
// not vectorise them once they are inlined into the decoder.
[[gnu::noinline]] bool allFiniteFloats(const std::byte* at, std::size_t count) {
    std::uint32_t carried = 0;
    // The largest finite exponent gives 0x7F000000 + 0x00800000 = 0x7F800000, with bit 31 clear;
    // infinity gives 0x7F800000 + 0x00800000 = 0x80000000. The OR keeps that bit, so one bad value
    // is enough.
    for (std::size_t i = 0; i < count; ++i) carried |= (loadU32(at + 4 * i) & 0x7F800000u) + 0x00800000u;
    return (carried & 0x80000000u) == 0;
}

double loadF32(const std::byte* at) { return static_cast<double>(std::bit_cast<float>(loadU32(at))); }

// A cell takes 20 bytes, four weights and then the luminance at byte 16, so cell 2 starts at byte
// 40. Both outputs must already hold `count` elements.
[[gnu::noinline]] void loadCells(const std::byte* at, std::size_t count, std::array<double, 4>* weights,
                                 double* luminance) {
    for (std::size_t i = 0; i < count; ++i, at += 20) {
        weights[i] = {loadF32(at), loadF32(at + 4), loadF32(at + 8), loadF32(at + 12)};
        luminance[i] = loadF32(at + 16);
    }
}

// A node is eight f32 values, 32 bytes; `nodes` must already have room for `count` of them.
[[gnu::noinline]] void loadNodes(const std::byte* at, std::size_t count, std::array<double, 8>* nodes) {
    for (std::size_t i = 0; i < count; ++i, at += 32)
        for (std::size_t j = 0; j < 8; ++j) nodes[i][j] = loadF32(at + 4 * j);
}

bool validRange(double min, double max) { return std::isfinite(min) && std::isfinite(max) && max > min; }

// Used by the encoder and the decoder alike, so both refuse the same layouts. Bounds must be
// strictly increasing: 0 to 0 is refused.
bool validLayout(std::int64_t resolution, std::int64_t l, std::int64_t a, std::int64_t b, const PlmxLUTData& lut) {
    return resolution >= 2 && l >= 2 && a >= 2 && b >= 2 && validRange(lut.lMin, lut.lMax) &&
           validRange(lut.aMin, lut.aMax) && validRange(lut.bMin, lut.bMax);
}

// 1e39 is finite as a double but beyond f32, where it becomes infinity; the decoder would refuse
// such a file.
bool finiteAsFloat(double v) { return std::isfinite(static_cast<float>(v)); }

}  // namespace

std::uint64_t compiledProfileKey(std::span<const std::array<double, 8>> samples) {
    std::uint64_t h = fnvOffsetBasis;
    // The FNV-1a step, xor and then multiply, taken over whole 64-bit words instead of single
    // bytes. The unsigned product wraps by definition.
    auto mix = [&h](std::uint64_t word) { h = (h ^ word) * fnvPrime; };
    mix(static_cast<std::uint64_t>(samples.size()));
    // Bits are hashed, not values: 0.0 and -0.0 compare equal but give different keys. The order
    // of the samples counts too.
    for (const auto& sample : samples)
        for (double value : sample) mix(std::bit_cast<std::uint64_t>(value));
    return h;
}

std::optional<std::vector<std::byte>> encodePlmx(const PlmxCubeData& cube, const PlmxLUTData& lut, std::uint64_t key) {
    const auto cells = static_cast<std::int64_t>(lut.gridWeights.size());
    const auto nodes = static_cast<std::int64_t>(cube.nodes.size());
    // Must come before the casts below: a negative count would turn into a huge unsigned one.
    for (std::int64_t count : {cube.resolution, lut.lSteps, lut.aSteps, lut.bSteps, cells, nodes})
        if (count < 0 || count > maxCount) return std::nullopt;
    // The loops index gridLuminance by the weights' index. Surplus luminance values are allowed
    // and not written.
    if (lut.gridLuminance.size() < lut.gridWeights.size()) return std::nullopt;
    if (!validLayout(cube.resolution, lut.lSteps, lut.aSteps, lut.bSteps, lut)) return std::nullopt;
    // Each step count fits in 32 bits, so the product of three cannot overflow 128 bits;
    // compare in two stages to stay within 64.
    const auto la = static_cast<std::uint64_t>(lut.lSteps) * static_cast<std::uint64_t>(lut.aSteps);
    // For 2 × 2 × 2 steps la is 4, and the cell count must be 8.
    if (la > static_cast<std::uint64_t>(maxCount) ||
        la * static_cast<std::uint64_t>(lut.bSteps) != static_cast<std::uint64_t>(cells))
        return std::nullopt;
    for (std::size_t i = 0; i < lut.gridWeights.size(); ++i) {
        for (double w : lut.gridWeights[i])
            if (!finiteAsFloat(w)) return std::nullopt;
        if (!finiteAsFloat(lut.gridLuminance[i])) return std::nullopt;
    }
    for (const auto& node : cube.nodes)
        for (double v : node)
            if (!finiteAsFloat(v)) return std::nullopt;

    Writer out(plmxHeaderSize + 4 + 20 * static_cast<std::size_t>(cells) + 32 * static_cast<std::size_t>(nodes));
    out.u32(plmxMagic);
    out.u32(plmxFormatVersion);
    out.u64(key);
    out.u32(static_cast<std::uint32_t>(cube.resolution));
    out.u32(static_cast<std::uint32_t>(lut.lSteps));
    out.u32(static_cast<std::uint32_t>(lut.aSteps));
    out.u32(static_cast<std::uint32_t>(lut.bSteps));
    for (double bound : {lut.lMin, lut.lMax, lut.aMin, lut.aMax, lut.bMin, lut.bMax}) out.f64(bound);
    out.u32(static_cast<std::uint32_t>(cells));
    for (std::size_t i = 0; i < lut.gridWeights.size(); ++i) {
        for (double w : lut.gridWeights[i]) out.f32(static_cast<float>(w));
        out.f32(static_cast<float>(lut.gridLuminance[i]));
    }
    out.u32(static_cast<std::uint32_t>(nodes));
    for (const auto& node : cube.nodes)
        for (double v : node) out.f32(static_cast<float>(v));
    return out.take();
}

std::optional<std::pair<PlmxCubeData, PlmxLUTData>> decodePlmx(std::span<const std::byte> bytes, std::uint64_t key) {
    Reader in(bytes);
    // An empty optional differs from any value, so a file that is too short fails these
    // comparisons as well.
    if (in.u32() != plmxMagic) return std::nullopt;
    if (in.u32() != plmxFormatVersion) return std::nullopt;
    // Refuses tables made from other samples before any of them is read.
    if (in.u64() != key) return std::nullopt;

    PlmxCubeData cube;
    PlmxLUTData lut;
    auto resolution = in.u32();
    auto l = in.u32();
    auto a = in.u32();
    auto b = in.u32();
    if (!resolution || !l || !a || !b) return std::nullopt;
    cube.resolution = *resolution;
    lut.lSteps = *l;
    lut.aSteps = *a;
    lut.bSteps = *b;
    for (double* bound : {&lut.lMin, &lut.lMax, &lut.aMin, &lut.aMax, &lut.bMin, &lut.bMax}) {
        auto v = in.f64();
        if (!v) return std::nullopt;
        *bound = *v;
    }
    auto cellCount = in.u32();
    if (!cellCount) return std::nullopt;
    // The product is taken in 32 bits, as the format has always checked it: a product that
    // wraps is invalid even when the wrapped value matches.
    const std::uint64_t la = static_cast<std::uint64_t>(*l) * *a;
    // 65,536 × 65,536 steps give 2^32, one above the limit. The check also keeps the next product
    // within 64 bits.
    if (la > 0xFFFFFFFFull) return std::nullopt;
    const std::uint64_t product = la * *b;
    if (product == 0 || product > 0xFFFFFFFFull || product != *cellCount) return std::nullopt;
    // Step counts of 1, a resolution of 1 and empty or non-finite bounds make the tables'
    // users index outside them or convert infinities to integers.
    if (!validLayout(cube.resolution, lut.lSteps, lut.aSteps, lut.bSteps, lut)) return std::nullopt;

    // Counts come from the file: never reserve more than the bytes present can fill.
    if (in.remaining() < 20ull * *cellCount) return std::nullopt;
    // take does no check of its own; the size test above covers it.
    const std::byte* cells = in.take(20ull * *cellCount);
    // Five values per cell, checked before the resize so that a bad table allocates nothing.
    if (!allFiniteFloats(cells, 5ull * *cellCount)) return std::nullopt;
    lut.gridWeights.resize(*cellCount);
    lut.gridLuminance.resize(*cellCount);
    loadCells(cells, *cellCount, lut.gridWeights.data(), lut.gridLuminance.data());
    auto nodeCount = in.u32();
    // The same order as for the cells: first the size, then the values, and only then the
    // allocation.
    if (!nodeCount || in.remaining() < 32ull * *nodeCount) return std::nullopt;
    const std::byte* nodes = in.take(32ull * *nodeCount);
    if (!allFiniteFloats(nodes, 8ull * *nodeCount)) return std::nullopt;
    cube.nodes.resize(*nodeCount);
    loadNodes(nodes, *nodeCount, cube.nodes.data());
    // Bytes after the last node are not looked at, so a longer file still decodes.
    return std::make_pair(std::move(cube), std::move(lut));
}

std::string plmxFileName(std::uint64_t key) {
    char name[32];
    // Sixteen hex digits with leading zeros: key 255 gives 00000000000000ff.plmx. That is 21
    // characters and the terminator, which fit in the 32 bytes.
    std::snprintf(name, sizeof name, "%016" PRIx64 ".plmx", key);
    return name;
}

}  // namespace palomir
