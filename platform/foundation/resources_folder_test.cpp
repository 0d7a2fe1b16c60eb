/*
 * Checks that the environment variable wins and that an empty or missing one leads to the folder
 * beside the executable.
 */
#include "platform/foundation/resources_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace palomir {
namespace {

TEST(ResourcesFolder, EnvironmentFirstThenBesideTheExecutable) {
    const char* saved = std::getenv("PALOMIR_RESOURCE_DIR");
    // Copied, since the setenv calls below may invalidate the pointer held in saved.
    const std::string old = saved ? saved : "";

    setenv("PALOMIR_RESOURCE_DIR", "/opt/palomir/resources", 1);
    EXPECT_EQ(resourcesFolder(), "/opt/palomir/resources");

    // An empty value counts as unset.
    setenv("PALOMIR_RESOURCE_DIR", "", 1);
    auto beside = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "share/palomir-pro";
    EXPECT_EQ(resourcesFolder(), beside.lexically_normal());
    unsetenv("PALOMIR_RESOURCE_DIR");
    EXPECT_EQ(resourcesFolder(), beside.lexically_normal());

    // When the variable was not set at the start, the unsetenv above has already restored that
    // state.
    if (saved) setenv("PALOMIR_RESOURCE_DIR", old.c_str(), 1);
}

}  // namespace
}  // namespace palomir
