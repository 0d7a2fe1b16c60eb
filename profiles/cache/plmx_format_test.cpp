/*
 * Encodes one small valid table pair and checks the bytes by decoding them, by reading them with
 * od and a Python script, and by damaging them. The edits use fixed offsets: step counts at 20, 24
 * and 28, six f64 bounds from 32, the cell count at 80, 20-byte cells from 84, then a 4-byte node
 * count and 32-byte nodes. With 12 cells the nodes start at 88 + 240 = 328, so a layout change has
 * to be carried into these offsets.
 */
#include "profiles/cache/plmx_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/json_reader.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/temp_home.h"

namespace palomir {
namespace {

// A small valid table: 2 × 3 × 2 cells, 5 nodes, values that f32 cannot hold exactly.
std::pair<PlmxCubeData, PlmxLUTData> sampleTables(std::int64_t nodeCount = 5) {
    PlmxCubeData cube;
    // The node count is not tied to the resolution: 17 goes with five nodes here, or with none,
    // and both must decode.
    cube.resolution = 17;
    for (std::int64_t i = 0; i < nodeCount; ++i)
        cube.nodes.push_back({0.1 * i, 0.2, 1.0 / 3, 0.7, 0.01 * i, 50.123456789 + i, -2.2, 3.3e-5});
    PlmxLUTData lut;
    lut.lSteps = 2;
    lut.aSteps = 3;
    lut.bSteps = 2;
    // The bounds are stored as f64, so these are values that a detour through float would change:
    // 100.000000001 would come back as 100.
    lut.lMin = 0.1;
    lut.lMax = 100.000000001;
    lut.aMin = -128.3;
    lut.aMax = 127.7;
    lut.bMin = -1e-9;
    lut.bMax = 1.0 / 7;
    for (int i = 0; i < 12; ++i) {
        lut.gridWeights.push_back({1.0 / (i + 3), 0.3, 0.6, 0.1 * i});
        lut.gridLuminance.push_back(0.05 * i + 1.0 / 9);
    }
    return {cube, lut};
}

// Dereferences the result unchecked, so sampleTables must stay encodable. The default key is the
// 42 that the decode tests pass.
std::vector<std::byte> encoded(std::uint64_t key = 42) {
    auto [cube, lut] = sampleTables();
    return *encodePlmx(cube, lut, key);
}

// The value a double has after being stored as f32. Widening back to double is exact, so the tests
// can compare without a tolerance.
double f32(double v) { return static_cast<double>(static_cast<float>(v)); }

TEST(PlmxFormat, KeyAndFileName) {
    // With no samples the only word hashed is the count 0, so the key is the FNV-1a offset basis
    // multiplied once by the prime.
    EXPECT_EQ(compiledProfileKey({}), 0xaf63bd4c8601b7dfull);
    EXPECT_EQ(plmxFileName(0xaf63bd4c8601b7dfull), "af63bd4c8601b7df.plmx");
    EXPECT_EQ(plmxFileName(0x1f), "000000000000001f.plmx");
    std::array<double, 8> zero{}, negativeZero{};
    // 0.0 and -0.0 compare equal but differ in the sign bit, and the key is taken from bit
    // patterns, so the two samples must get different keys.
    negativeZero[5] = -0.0;
    EXPECT_NE(compiledProfileKey(std::span(&zero, 1)), compiledProfileKey(std::span(&negativeZero, 1)));
}

TEST(PlmxFormat, DecodeGivesTheFloatRoundings) {
    auto [cube, lut] = sampleTables();
    auto bytes = encoded();
    // 84 header bytes and 4 for the node count, then 12 cells of five floats and 5 nodes of eight:
    // 88 + 240 + 160 = 488.
    EXPECT_EQ(bytes.size(), 88u + 20 * 12 + 32 * 5);
    auto decoded = decodePlmx(bytes, 42);
    ASSERT_TRUE(decoded);
    const auto& [c, l] = *decoded;
    EXPECT_EQ(c.resolution, 17);
    ASSERT_EQ(c.nodes.size(), 5u);
    for (size_t i = 0; i < 5; ++i)
        for (size_t j = 0; j < 8; ++j) EXPECT_EQ(c.nodes[i][j], f32(cube.nodes[i][j]));
    EXPECT_EQ(std::tie(l.lSteps, l.aSteps, l.bSteps), std::tie(lut.lSteps, lut.aSteps, lut.bSteps));
    EXPECT_EQ(std::tie(l.lMin, l.lMax, l.aMin, l.aMax, l.bMin, l.bMax),
              std::tie(lut.lMin, lut.lMax, lut.aMin, lut.aMax, lut.bMin, lut.bMax));
    for (size_t i = 0; i < 12; ++i) {
        for (size_t j = 0; j < 4; ++j) EXPECT_EQ(l.gridWeights[i][j], f32(lut.gridWeights[i][j]));
        EXPECT_EQ(l.gridLuminance[i], f32(lut.gridLuminance[i]));
    }
    // Trailing bytes are ignored; no nodes at all is fine.
    bytes.push_back(std::byte{7});
    EXPECT_TRUE(decodePlmx(bytes, 42));
    auto [cube0, lut0] = sampleTables(0);
    auto empty = encodePlmx(cube0, lut0, 42);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->size(), 88u + 20 * 12);
    EXPECT_TRUE(decodePlmx(*empty, 42)->first.nodes.empty());
}

ProcessResult run(std::string executable, std::vector<std::string> arguments) {
    ProcessRunner runner;
    runner.executable = std::move(executable);
    runner.arguments = std::move(arguments);
    runner.timeout = std::chrono::seconds(30);
    return runner.run();
}

TEST(PlmxFormat, IndependentReaderAgrees) {
    testing::TempDir dir;
    const std::string samplesFile = PALOMIR_TESTDATA_DIR "/plmx_samples.json";
    auto samplesJson = json_reader::parse(readFile(samplesFile));
    ASSERT_TRUE(samplesJson);
    std::vector<std::array<double, 8>> samples;
    for (const auto& row : *samplesJson) {
        auto values = json_reader::numbers(row, "");
        // Has to end the test before the copy below, which would write past the eight-element
        // array if a row were longer.
        ASSERT_EQ(values.size(), 8u);
        std::array<double, 8> sample;
        std::copy(values.begin(), values.end(), sample.begin());
        samples.push_back(sample);
    }
    const auto key = compiledProfileKey(samples);
    auto [cube, lut] = sampleTables();
    auto bytes = *encodePlmx(cube, lut, key);
    auto file = dir / plmxFileName(key);
    writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));

    // od prints single bytes in file order, so the result does not depend on the host's byte
    // order: the low byte 58 of 0x504C4D58 comes first.
    auto od = run("od", {"-A", "n", "-t", "x1", "-N", "4", file.string()});
    EXPECT_EQ(od.standardOutput, " 58 4d 4c 50\n");

    auto result = run("python3", {PALOMIR_TESTDATA_DIR "/plmx_reader.py", file.string(), samplesFile});
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    auto fields = json_reader::parse(result.standardOutput);
    ASSERT_TRUE(fields) << result.standardOutput;
    const auto& f = *fields;
    EXPECT_EQ(f["magicBytes"], "584d4c50");
    EXPECT_EQ(f["magic"], 0x504C4D58);
    EXPECT_EQ(f["version"], 2);
    EXPECT_EQ(f["key"], plmxFileName(key).substr(0, 16));
    // The script is also given the samples file, and the key it reports for the samples must equal
    // the one it reports for the table.
    EXPECT_EQ(f["sampleKey"], f["key"]);
    EXPECT_EQ(f["resolution"], cube.resolution);
    EXPECT_EQ(f["steps"], (std::vector<std::int64_t>{lut.lSteps, lut.aSteps, lut.bSteps}));
    const double bounds[] = {lut.lMin, lut.lMax, lut.aMin, lut.aMax, lut.bMin, lut.bMax};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(f["bounds"][i].get<double>(), bounds[i]);
    ASSERT_EQ(f["cells"].size(), lut.gridWeights.size());
    for (size_t i = 0; i < lut.gridWeights.size(); ++i) {
        for (size_t j = 0; j < 4; ++j) EXPECT_EQ(f["cells"][i][j].get<double>(), f32(lut.gridWeights[i][j]));
        // The luminance, a separate vector in memory, is the fifth float of its cell in the file.
        EXPECT_EQ(f["cells"][i][4].get<double>(), f32(lut.gridLuminance[i]));
    }
    ASSERT_EQ(f["nodes"].size(), cube.nodes.size());
    for (size_t i = 0; i < cube.nodes.size(); ++i)
        for (size_t j = 0; j < 8; ++j) EXPECT_EQ(f["nodes"][i][j].get<double>(), f32(cube.nodes[i][j]));
    EXPECT_EQ(f["length"], f["expectedLength"]);
}

// Writes the low byte first, so the patch matches the file on any host. The four bytes must lie
// inside the vector, since operator[] does not check.
void putU32(std::vector<std::byte>& bytes, size_t offset, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
}
void putF64(std::vector<std::byte>& bytes, size_t offset, double v) {
    auto bits = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) bytes[offset + i] = static_cast<std::byte>((bits >> (8 * i)) & 0xFF);
}
void putF32(std::vector<std::byte>& bytes, size_t offset, float v) {
    putU32(bytes, offset, std::bit_cast<std::uint32_t>(v));
}

TEST(PlmxFormat, DecodeRefusesInvalidFiles) {
    using Edit = std::function<void(std::vector<std::byte>&)>;
    const size_t nodesAt = 88 + 20 * 12;
    // The key edit turns 42 into 43. The NaN lands in aMin and the infinity in bMax; 0.1 is lMin's
    // own value, and an aMax of -200 falls below the aMin of -128.3. The cut inside the nodes
    // leaves 487 of 488 bytes, so a single missing byte is enough.
    const std::pair<const char*, Edit> cases[] = {
        {"wrong magic", [](auto& b) { putU32(b, 0, 0x58504C4D); }},
        {"version 1", [](auto& b) { putU32(b, 4, 1); }},
        {"wrong key", [](auto& b) { b[8] ^= std::byte{1}; }},
        {"cell count not the product", [](auto& b) { putU32(b, 80, 11); }},
        {"product overflows 32 bits",
         [](auto& b) {
             // 65536 × 65536 × 1 is 2^32, which wraps to 0 in 32 bits, so a product taken in that
             // width would agree with the cell count of 0.
             putU32(b, 20, 65536);
             putU32(b, 24, 65536);
             putU32(b, 28, 1);
             putU32(b, 80, 0);
         }},
        {"product of 0",
         [](auto& b) {
             // 0 × 3 × 2 equals the count of 0, so the product rule holds and the minimum of 2
             // steps has to refuse the file.
             putU32(b, 20, 0);
             putU32(b, 80, 0);
         }},
        {"step count of 1",
         [](auto& b) {
             // 1 × 6 × 2 is still 12, so only the minimum step count is broken.
             putU32(b, 20, 1);
             putU32(b, 24, 6);
         }},
        {"resolution of 1", [](auto& b) { putU32(b, 16, 1); }},
        {"NaN bound", [](auto& b) { putF64(b, 48, std::nan("")); }},
        {"infinite bound", [](auto& b) { putF64(b, 72, INFINITY); }},
        {"lMax equals lMin", [](auto& b) { putF64(b, 40, 0.1); }},
        {"max below min", [](auto& b) { putF64(b, 56, -200); }},
        {"NaN cell", [](auto& b) { putF32(b, 84 + 20 * 3 + 8, std::nanf("")); }},
        {"infinite node", [=](auto& b) { putF32(b, nodesAt + 32 * 2 + 4, INFINITY); }},
        {"cut inside the header", [](auto& b) { b.resize(50); }},
        {"cut inside the cells", [](auto& b) { b.resize(84 + 20 * 5 + 3); }},
        {"cut before the node count", [=](auto& b) { b.resize(nodesAt - 2); }},
        {"cut inside the nodes", [=](auto& b) { b.resize(nodesAt + 32 * 4 + 31); }},
        {"huge node count", [=](auto& b) { putU32(b, nodesAt - 4, 0xFFFFFFFF); }},
        {"empty", [](auto& b) { b.clear(); }},
    };
    for (const auto& [name, edit] : cases) {
        auto bytes = encoded();
        edit(bytes);
        EXPECT_FALSE(decodePlmx(bytes, 42)) << name;
    }
    // A 100-byte file claiming 0xFFFFFFFF cells must not ask for 80 GB.
    auto bytes = encoded();
    bytes.resize(100);
    // 65535 × 65537 × 1 is exactly 0xFFFFFFFF, so steps and count agree, while the 16 bytes after
    // the header cannot hold even one 20-byte cell.
    putU32(bytes, 20, 0xFFFF);
    putU32(bytes, 24, 0x10001);
    putU32(bytes, 28, 1);
    putU32(bytes, 80, 0xFFFFFFFF);
    EXPECT_FALSE(decodePlmx(bytes, 42));
}

TEST(PlmxFormat, EncodeRefusesWhatDecodeWould) {
    using Edit = std::function<void(PlmxCubeData&, PlmxLUTData&)>;
    // Removing a luminance leaves 11 for 12 cells; removing a cell leaves 11 against a product of
    // 12. 4294967296 is 2^32, one more than 32 bits can hold. 1e39 is finite as a double but above
    // the float maximum of about 3.4e38.
    const std::pair<const char*, Edit> cases[] = {
        {"one step",
         [](auto&, auto& l) {
             l.lSteps = 1;
             l.aSteps = 6;
         }},
        {"fewer luminances", [](auto&, auto& l) { l.gridLuminance.pop_back(); }},
        {"product differs", [](auto&, auto& l) { l.gridWeights.pop_back(); }},
        {"resolution 1", [](auto& c, auto&) { c.resolution = 1; }},
        {"negative resolution", [](auto& c, auto&) { c.resolution = -5; }},
        {"count above 32 bits", [](auto& c, auto&) { c.resolution = 4294967296; }},
        {"NaN bound", [](auto&, auto& l) { l.bMax = std::nan(""); }},
        {"empty range", [](auto&, auto& l) { l.aMax = l.aMin; }},
        {"cell beyond float", [](auto&, auto& l) { l.gridWeights[2][1] = 1e39; }},
        {"NaN luminance", [](auto&, auto& l) { l.gridLuminance[0] = std::nan(""); }},
        {"infinite node", [](auto& c, auto&) { c.nodes[0][7] = -INFINITY; }},
    };
    for (const auto& [name, edit] : cases) {
        auto [cube, lut] = sampleTables();
        edit(cube, lut);
        EXPECT_FALSE(encodePlmx(cube, lut, 1)) << name;
    }
    // More luminances than cells are allowed; the extra ones are not written.
    auto [cube, lut] = sampleTables();
    lut.gridLuminance.push_back(5);
    EXPECT_TRUE(encodePlmx(cube, lut, 1));
}

}  // namespace
}  // namespace palomir
