#pragma once

#include <filesystem>

namespace palomir {

// The application's read-only resources: $PALOMIR_RESOURCE_DIR when set, else
// <executable folder>/../share/palomir-pro, which holds both for an installed program and
// in the build tree, where CMake copies the resources.
std::filesystem::path resourcesFolder();

}  // namespace palomir
