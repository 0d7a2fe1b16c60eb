#include "platform/graphics/process_memory_policy.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>

#include "platform/graphics/image.h"
#include "platform/graphics/vips_support.h"

namespace palomir {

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
    ensureImagingStarted();
    if (!std::getenv("VIPS_CONCURRENCY")) vips_concurrency_set(std::min(vips_concurrency_get(), kMaxImagingWorkers));
}

}  // namespace palomir
