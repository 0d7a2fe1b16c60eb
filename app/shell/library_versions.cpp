/*
 * Collects the version of each outside library through that library's own call or macros, builds
 * dotted text where only numbers are given, and pairs it with a display name.
 */
#include "app/shell/library_versions.h"

#include <cups/cups.h>
#include <lcms2.h>
#include <sqlite3.h>
#include <vips/vips.h>
#include <zip.h>

namespace palomir {

std::vector<std::pair<std::string, std::string>> libraryVersions() {
    // Asking for the version does not start libvips.
    const std::string vips =
        std::to_string(vips_version(0)) + "." + std::to_string(vips_version(1)) + "." + std::to_string(vips_version(2));
    const int cms = cmsGetEncodedCMMversion();  // 2140 for 2.14
    // For 2140, 2140 / 1000 gives 2 and 2140 % 1000 / 10 gives 14; the last digit is dropped.
    const std::string lcms = std::to_string(cms / 1000) + "." + std::to_string(cms % 1000 / 10);
    const std::string cups = std::to_string(CUPS_VERSION_MAJOR) + "." + std::to_string(CUPS_VERSION_MINOR) + "." +
                             std::to_string(CUPS_VERSION_PATCH);
    return {{"libvips", vips},
            {"LittleCMS", lcms},
            {"SQLite", sqlite3_libversion()},
            {"CUPS", cups},
            {"libzip", zip_libzip_version()}};
}

}  // namespace palomir
