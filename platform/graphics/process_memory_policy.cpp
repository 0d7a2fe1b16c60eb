#include "platform/graphics/process_memory_policy.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <thread>

#include "platform/graphics/image.h"
#include "platform/graphics/vips_support.h"

namespace palomir {

namespace {

// The thread count the user names for image work, read as libvips reads it: a positive
// whole number, anything else counts as unset.
std::optional<unsigned> namedImagingThreads() {
    const char* text = std::getenv("VIPS_CONCURRENCY");
    if (!text) return std::nullopt;
    const long count = std::strtol(text, nullptr, 10);
    if (count <= 0) return std::nullopt;
    return static_cast<unsigned>(std::min<long>(count, 1024));
}

std::atomic<unsigned> fixedRasterLoopThreads{0};
std::atomic<bool> capsImagingWorkers{false};

}  // namespace

void configureProcessMemory() {
    // glibc gives threads that allocate at the same moment arenas of their own, and lets
    // each keep the freed buffers of the largest sizes it has seen at the top of its heap
    // (the threshold rises with them, up to 64 MiB an arena). malloc_trim hands back whole
    // free pages in every arena's free lists but shrinks only the main arena's top, so with
    // libvips' workers each on an arena a long run kept every job's buffers resident. One
    // arena keeps a run the size of one job; our image work allocates per strip, not per
    // pixel, and was measured no slower with it. It must be set before a second thread
    // allocates: glibc fixes its arena limit once it has made more than eight.
    mallopt(M_ARENA_MAX, 1);
    capsImagingWorkers.store(true);
    if (imagingStarted()) applyImagingWorkerCap();
}

void applyImagingWorkerCap() {
    if (capsImagingWorkers.load() && !namedImagingThreads())
        vips_concurrency_set(std::min(vips_concurrency_get(), kMaxImagingWorkers));
}

unsigned rasterLoopThreads() {
    if (const unsigned fixed = fixedRasterLoopThreads.load(std::memory_order_relaxed)) return fixed;
    return namedImagingThreads().value_or(std::max(1u, std::thread::hardware_concurrency()));
}

void setRasterLoopThreads(unsigned threads) { fixedRasterLoopThreads.store(threads, std::memory_order_relaxed); }

}  // namespace palomir
