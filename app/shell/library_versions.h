#pragma once

#include <string>
#include <utility>
#include <vector>

namespace palomir {

// The outside libraries the application runs on, each with the version it loaded (CUPS: the
// version it was built against, which has no run-time query), in the order About lists them.
// Qt is the caller's to add: this source stays free of Qt, whose macros clash with GLib's.
std::vector<std::pair<std::string, std::string>> libraryVersions();

}  // namespace palomir
