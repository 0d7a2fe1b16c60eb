#include "platform/graphics/process_memory_policy.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace palomir {
namespace {

// The raster loops take the count VIPS_CONCURRENCY names, as libvips reads it, else every
// core (not libvips' capped worker count); a fixed count wins until it is cleared.
TEST(RasterLoopThreads, FollowTheNamedCountElseEveryCore) {
    const char* saved = std::getenv("VIPS_CONCURRENCY");
    const std::optional<std::string> previous = saved ? std::optional<std::string>(saved) : std::nullopt;
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const struct {
        const char* environment;
        unsigned expected;
    } cases[] = {{nullptr, cores}, {"3", 3}, {"48", 48}, {"0", cores}, {"-2", cores}, {"many", cores}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.environment ? c.environment : "unset");
        if (c.environment)
            setenv("VIPS_CONCURRENCY", c.environment, 1);
        else
            unsetenv("VIPS_CONCURRENCY");
        EXPECT_EQ(rasterLoopThreads(), c.expected);
        setRasterLoopThreads(5);
        EXPECT_EQ(rasterLoopThreads(), 5u);
        setRasterLoopThreads(0);
        EXPECT_EQ(rasterLoopThreads(), c.expected);
    }
    if (previous)
        setenv("VIPS_CONCURRENCY", previous->c_str(), 1);
    else
        unsetenv("VIPS_CONCURRENCY");
}

}  // namespace
}  // namespace palomir
