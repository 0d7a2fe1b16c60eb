/*
 * Turns build facts, the kernel release and a product-name file into printable texts. Absent or
 * unreadable values become a fixed word or zeros instead of an error, so callers can print the
 * result unchecked. The two machine texts each pair a function that finds the raw value with one
 * that cleans it.
 */
#include "diagnostics/version_strings.h"

#include <sys/utsname.h>

#include <array>
#include <fstream>
#include <iterator>

#include "diagnostics/app_info.h"
#include "diagnostics/diagnostic_text.h"
#include "platform/foundation/unicode_text.h"

namespace palomir {

namespace {

constexpr std::string_view kUnknown = "unknown";

}  // namespace

std::string appVersionString() { return AppInfo::current().version.value_or(std::string(kUnknown)); }

std::string appBuildString() { return AppInfo::current().buildNumber.value_or(std::string(kUnknown)); }

std::string osVersionFromRelease(std::string_view release) {
    // "6.1.0-18-amd64" → 6.1.0; "6.8" → 6.8.0. Missing numbers count as 0.
    std::array<unsigned long, 3> parts{0, 0, 0};
    std::size_t i = 0;
    for (std::size_t part = 0; part < parts.size(); ++part) {
        if (i >= release.size() || release[i] < '0' || release[i] > '9') break;
        unsigned long value = 0;
        while (i < release.size() && release[i] >= '0' && release[i] <= '9') {
            value = value * 10 + static_cast<unsigned long>(release[i] - '0');
            ++i;
        }
        parts[part] = value;
        // Anything but a dot ends the scan after the number is stored: "6.8-rc1" keeps 6 and 8,
        // and the third part stays 0.
        if (i >= release.size() || release[i] != '.') break;
        ++i;
    }
    return std::to_string(parts[0]) + "." + std::to_string(parts[1]) + "." + std::to_string(parts[2]);
}

std::string osVersionString() {
    utsname name{};
    // An empty release gives "0.0.0", so a failed call still yields three numbers.
    if (uname(&name) != 0) return osVersionFromRelease("");
    return osVersionFromRelease(name.release);
}

std::string hardwareModelFrom(const std::filesystem::path& productNameFile) {
    std::ifstream in(productNameFile, std::ios::binary);
    if (!in) return std::string(kUnknown);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::string(kUnknown);
    // The cut at the first zero byte comes before the newline trim, because a newline just before
    // that byte becomes the last character only then.
    if (const auto zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
    while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
    if (bytes.empty()) return std::string(kUnknown);
    return repairedUtf8(bytes);
}

std::string hardwareModel() { return hardwareModelFrom("/sys/devices/virtual/dmi/id/product_name"); }

}  // namespace palomir
