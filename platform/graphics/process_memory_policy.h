// How the application's process shares memory and cores among its threads. Set once, first
// thing in main, before any thread starts; the benchmarks whose bars are the application's
// figures set it the same way before theirs.
#pragma once

namespace palomir {

// The most threads libvips runs one pipeline on (fewer on a smaller machine). Each worker
// holds buffers of its own for every operation of a pipeline, and an image read once from
// top to bottom keeps a line cache that grows with the count; past this many our pipelines
// run no faster.
inline constexpr int kMaxImagingWorkers = 8;

// One allocator arena for the whole process, and libvips' workers capped at
// kMaxImagingWorkers unless VIPS_CONCURRENCY names a count. libvips itself is not started
// here: it starts on first use (ensureImagingStarted), with the cap, so that a launch that
// only hands its files to the running instance never loads its decoders and modules.
void configureProcessMemory();
// Called by ensureImagingStarted once libvips is up: caps its workers when the process was
// configured.
void applyImagingWorkerCap();

// The threads our own loops over whole rasters (a scan's turns, flips and perspective
// correction) run on: the count VIPS_CONCURRENCY names, which bounds all image work, else
// every core. They keep no buffers per thread, so the cap on libvips' workers does not
// apply to them.
unsigned rasterLoopThreads();
// Fixes that count for the rest of the process, so benchmarks and tests can compare thread
// counts; 0 returns to the default above.
void setRasterLoopThreads(unsigned threads);

}  // namespace palomir
