// Measurement files (CGATS, TI3, .quad) are read through these decoders line by line;
// a megabyte of text should take well under the time a person notices.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/foundation/numbers.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/unicode_text.h"

using namespace palomir;

namespace {

// Whole lines are added until the text reaches 1 MiB, so it ends on a complete CRLF line. The
// micro sign and accented letters exist in Windows-1252 and Mac Roman too, so one text serves all
// four encodings.
std::string sampleText() {
    std::string s;
    for (int i = 0; s.size() < (1 << 20); ++i)
        s += "# Patch " + std::to_string(i) + "\t" + std::to_string(i * 0.37) +
             "\t98.5\t-0.25\t1.75 \u00B5m \u00C9t\u00E9\r\n";
    return s;
}

void decodeBench(benchmark::State& state, TextEncoding encoding) {
    const std::string bytes = *encodeText(sampleText(), encoding);
    for (auto _ : state) benchmark::DoNotOptimize(decodeText(bytes, encoding));
    // The rate counts encoded bytes. UTF-16 spends two on each ASCII character, so equal rates
    // there mean about half the characters per second of UTF-8.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}

void BM_SplitLines(benchmark::State& state) {
    const std::string text = sampleText();
    for (auto _ : state) benchmark::DoNotOptimize(splitLines(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_ParseDouble(benchmark::State& state) {
    const char* fields[] = {"98.5", "-0.25", "1.75", "0.0001", "65535", "1e-3"};
    size_t i = 0;
    // The index carries over between iterations and wraps after six fields, so the reported time
    // is a mean over plain, negative, integer and exponent spellings.
    for (auto _ : state) benchmark::DoNotOptimize(parseDouble(fields[i++ % std::size(fields)]));
}

}  // namespace

BENCHMARK_CAPTURE(decodeBench, utf8, TextEncoding::utf8);
BENCHMARK_CAPTURE(decodeBench, utf16LittleEndian, TextEncoding::utf16LittleEndian);
BENCHMARK_CAPTURE(decodeBench, windows1252, TextEncoding::windows1252);
BENCHMARK_CAPTURE(decodeBench, macRoman, TextEncoding::macRoman);
BENCHMARK(BM_SplitLines);
BENCHMARK(BM_ParseDouble);
