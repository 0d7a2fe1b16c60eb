#pragma once

#include <string>

namespace palomir {

// The application's display name without a trailing version (" v2.1"), for tab titles;
// "Print" when there is no name at all.
std::string appDisplayName();
// The same rule over a given name.
std::string displayNameWithoutVersion(const std::string& name);

}  // namespace palomir
