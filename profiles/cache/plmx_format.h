#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace palomir {

// The compiled colour cube of a predictor: each node is luminance, K, KC, KM, KY, L, a, b.
struct PlmxCubeData {
    std::int64_t resolution = 0;
    std::vector<std::array<double, 8>> nodes;
    friend bool operator==(const PlmxCubeData&, const PlmxCubeData&) = default;
};

// The Lab-to-weights lookup table: one cell (K, KC, KM, KY) and one luminance per grid point.
struct PlmxLUTData {
    std::int64_t lSteps = 0, aSteps = 0, bSteps = 0;
    double lMin = 0, lMax = 0, aMin = 0, aMax = 0, bMin = 0, bMax = 0;
    std::vector<std::array<double, 4>> gridWeights;
    std::vector<double> gridLuminance;
    friend bool operator==(const PlmxLUTData&, const PlmxLUTData&) = default;
};

inline constexpr std::uint32_t plmxMagic = 0x504C4D58;  // "PLMX"; stored little-endian it reads "XMLP"
inline constexpr std::uint32_t plmxFormatVersion = 2;
inline constexpr std::size_t plmxHeaderSize = 84;  // up to the first cell
// Files above this size are never read: they cannot come from a real table (51³ cells
// take about 2.7 MB), so reading one would only waste memory.
inline constexpr std::uint64_t plmxMaximumFileSize = 256ull << 20;

// FNV-1a over 64-bit words: the sample count, then each sample's eight doubles
// (inputValue, K, KC, KM, KY, L, a, b) as IEEE bit patterns.
std::uint64_t compiledProfileKey(std::span<const std::array<double, 8>> samples);

// nullopt whenever decodePlmx would refuse the result: a count negative or above 32 bits,
// fewer luminances than cells, a step product other than the cell count, a step count or
// resolution below 2, a bound that is not finite or a max not above its min, or a cell or
// node value that is not finite as a float.
std::optional<std::vector<std::byte>> encodePlmx(const PlmxCubeData& cube, const PlmxLUTData& lut, std::uint64_t key);

// The bytes are outside input (sidecars travel with shared profiles): every count is checked
// against the bytes actually present before anything is allocated, and tables their users
// could not index safely are refused. Bytes after the last node are ignored.
std::optional<std::pair<PlmxCubeData, PlmxLUTData>> decodePlmx(std::span<const std::byte> bytes, std::uint64_t key);

// The key as 16 lower-case hexadecimal digits, then ".plmx".
std::string plmxFileName(std::uint64_t key);

}  // namespace palomir
