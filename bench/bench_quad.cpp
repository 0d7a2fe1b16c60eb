// Reading and writing .quad curves. Compare the ratios: a load should cost a small
// multiple of parsing its value lines alone, and a write of formatting its values alone.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "core/quad/quad_data_file.h"
#include "core/quad/test_support/quad_files.h"

namespace {

using namespace palomir;

const std::vector<std::string> kTenInks{"K", "C", "M", "Y", "LC", "LM", "LK", "LLK", "OR", "GR"};

// Header, 250 comment lines and 257 lines per channel: 2,821 lines for ten channels.
std::vector<std::string> quadLines(size_t channels) {
    // `channels` must not exceed 10, the length of kTenInks, or the end iterator would run past
    // the list.
    std::vector<std::string> inks(kTenInks.begin(), kTenInks.begin() + static_cast<std::ptrdiff_t>(channels));
    std::string header = "## QuadToneRIP ";
    for (size_t i = 0; i < inks.size(); ++i) header += (i ? "," : "") + inks[i];
    std::vector<std::string> comments;
    for (int i = 0; i < 250; ++i) comments.push_back("# comment line " + std::to_string(i));
    // Values rise by 255 per step and differ by 1 between channels; step 255 of channel 9 gives
    // 65,034, still within 16 bits.
    return quad_test::quadLines(header, inks, comments,
                                [](std::size_t channel, int step) { return long(step) * 255 + long(channel); });
}

// Counts only curve values as items, 2,560 for ten channels, although the header, comments and
// channel markers are read too. Their cost is thus spread over the values and shows up against
// BM_ParseBaseline, which counts the same number.
void BM_QuadLoad(benchmark::State& state) {
    auto lines = quadLines(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        QuadDataFile quad = quad_test::loadedQuad(lines);
        benchmark::DoNotOptimize(quad.inputQuadCurveArray);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 256);
}
BENCHMARK(BM_QuadLoad)->Arg(4)->Arg(10);

void BM_ParseBaseline(benchmark::State& state) {
    auto lines = quadLines(static_cast<size_t>(state.range(0)));
    std::vector<std::string> values;
    // The value lines are picked out before timing, so the baseline holds nothing but parsing.
    // Without the empty check, a blank line would pass as a value, since its first character is
    // not '#'.
    for (const auto& l : lines)
        if (!l.empty() && l[0] != '#') values.push_back(l);
    for (auto _ : state) {
        double sum = 0;
        // The sum uses each parsed result, so the compiler cannot remove the calls.
        for (const auto& v : values) sum += parseQuadValue(v).value_or(0);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ParseBaseline)->Arg(4)->Arg(10);

void BM_QuadText(benchmark::State& state) {
    auto lines = quadLines(static_cast<size_t>(state.range(0)));
    const QuadDataFile quad = quad_test::loadedQuad(lines);
    // A reference into `quad`, so copying the curves is not part of the timed work.
    const auto& curves = *quad.outputQuadCurveArray;
    for (auto _ : state) benchmark::DoNotOptimize(quad.quadText(curves));
    state.SetItemsProcessed(state.iterations() * state.range(0) * 256);
}
BENCHMARK(BM_QuadText)->Arg(4)->Arg(10);

void BM_FormatBaseline(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0)) * 256;
    for (auto _ : state) {
        std::string out;
        // Six characters per value cover five digits and the newline, so the string does not grow
        // during the loop.
        out.reserve(count * 6);
        char buf[8];
        for (size_t i = 0; i < count; ++i) {
            // The largest value, for ten channels, is 2,559 × 25 = 63,975, which fits 16 bits. At
            // most five digits go into the eight-character buffer, so the error code can be
            // ignored.
            auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::uint16_t>(i * 25));
            (void)ec;
            out.append(buf, end);
            out += '\n';
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_FormatBaseline)->Arg(4)->Arg(10);

}  // namespace
