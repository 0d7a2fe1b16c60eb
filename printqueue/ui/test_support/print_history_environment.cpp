#include <gtest/gtest.h>

#include "platform/graphics/process_memory_policy.h"
#include "platform/ui/test_support/ui_test_support.h"

namespace palomir {
namespace {

// Set up as main sets up the application, before any thread: starting libvips writes VIPSHOME
// into the environment, which the launch backfill's first decode on a worker would otherwise
// do while a test's sqlite run copies the environment for its child.
[[maybe_unused]] const bool processConfigured = (configureProcessMemory(), true);

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

}  // namespace
}  // namespace palomir
