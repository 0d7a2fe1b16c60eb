#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace palomir {

// What the print layout asks of the application's test-chart library, which lives in the
// shell. Unset, both answer false.
struct TestChartRecognition {
    std::function<bool(const std::filesystem::path&)> isTestChart;
    std::function<bool(const std::string& fileName)> isInkSeparationChartName;
};

void installTestChartRecognition(TestChartRecognition recognition);
bool isTestChart(const std::filesystem::path& path);
bool isInkSeparationChartName(const std::string& fileName);

}  // namespace palomir
