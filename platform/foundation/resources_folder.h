#pragma once

#include <filesystem>

namespace palomir {

// The application's read-only resources (test charts, built-in profiles):
// $PALOMIR_RESOURCE_DIR when set, else <executable folder>/../share/palomir-pro, which
// holds both for an installed program and in the build tree, where CMake copies the
// resources. Read afresh on every call so tests can point it elsewhere.
std::filesystem::path resourcesFolder();

}  // namespace palomir
