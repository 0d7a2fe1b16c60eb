// How the application's process shares memory among its threads. Set once, first thing in
// main, before any thread starts; the benchmarks whose bars are the application's memory
// figures set it the same way before theirs.
#pragma once

namespace palomir {

// The most threads libvips runs one pipeline on (fewer on a smaller machine). Each worker
// holds buffers of its own for every operation of a pipeline, and an image read once from
// top to bottom keeps a line cache that grows with the count; past this many our pipelines
// run no faster.
inline constexpr int kMaxImagingWorkers = 8;

// One allocator arena for the whole process, and libvips' workers capped at
// kMaxImagingWorkers unless VIPS_CONCURRENCY names a count.
void configureProcessMemory();

}  // namespace palomir
