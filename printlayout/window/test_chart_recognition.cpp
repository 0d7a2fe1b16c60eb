/*
 * Keeps the installed recognition callbacks in a shared port and answers both chart questions
 * through them.
 */
#include "printlayout/window/test_chart_recognition.h"

#include <memory>

#include "platform/foundation/port.h"

namespace palomir {

void installTestChartRecognition(TestChartRecognition recognition) {
    Port<TestChartRecognition>::shared().set(std::make_shared<TestChartRecognition>(std::move(recognition)));
}

bool isTestChart(const std::filesystem::path& path) {
    auto recognition = Port<TestChartRecognition>::shared().currentShared();
    // The local shared pointer keeps the callbacks alive during the call. The member is tested
    // too, because calling an empty std::function throws.
    return recognition && recognition->isTestChart && recognition->isTestChart(path);
}

bool isInkSeparationChartName(const std::string& fileName) {
    auto recognition = Port<TestChartRecognition>::shared().currentShared();
    return recognition && recognition->isInkSeparationChartName && recognition->isInkSeparationChartName(fileName);
}

}  // namespace palomir
