#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace palomir {

// The user's library of printable test charts: a folder seeded from the application's
// resources once per version, listed with the charts the user added, and opened in the
// print layout. No state of its own: every call reads the disk afresh.
class TestChartLibrary {
public:
    struct Chart {
        std::filesystem::path url;
        std::string name;  // file name without extension
        bool isCalibrationTarget = false;
        bool operator==(const Chart&) const = default;
    };

    static constexpr const char* seedVersionKey = "PLMTestChartSeedBundleVersion";

    static const std::set<std::string>& chartImageExtensions();
    static const std::set<std::string>& chartDataExtensions();

    // Resources/TestCharts in the application-support folder, created when missing.
    static std::optional<std::filesystem::path> folderURL();
    static void seedFromBundleIfNeeded();
    static std::vector<std::filesystem::path> resourceChartURLs();
    static std::vector<Chart> builtInCharts();
    static std::vector<Chart> userCharts();
    static bool isTestChart(const std::filesystem::path& image);
    static bool isInkSeparationChartName(const std::string& name);
    static void addChartsToLibrary();
    static void chooseAndLoadCharts();
    static bool loadCharts(const std::vector<std::filesystem::path>& urls, bool noteRecent);
    static void revealFolder();

    // Puts a copy of `source` at `destination` so that a failure leaves whatever stood
    // there untouched. Returns the reason on failure.
    static std::optional<std::string> replaceWithCopy(const std::filesystem::path& source,
                                                      const std::filesystem::path& destination);
};

}  // namespace palomir
