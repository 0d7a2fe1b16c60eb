// The window's whole loop against a simulated printer: an identity K curve comes in
// through "Open Quad…", its print's readings through "Open Measurements…", and the quad the
// window would save prints straight.

#include <filesystem>

#include "linearization/test_support/gray_chart_printer.h"
#include "linearization/ui/test_support/linearization_window_fixture.h"

namespace palomir::testing {
namespace {

TEST_F(LinearizationWindowTest, TheSavedQuadPrintsStraight) {
    ASSERT_TRUE(std::filesystem::exists(GrayChartPrinter::profile)) << "Argyll's reference profiles are needed";
    GrayChartPrinter printer(dir.path().toStdString());
    panels->enqueueOpenResponse({write("identity.quad", eightInkQuadText())});
    window->openQuadFile();
    ASSERT_TRUE(window->quadData && window->quadData->inputQuadCurveArray);

    const auto before = printer.printAndMeasure((*window->quadData->inputQuadCurveArray)[0], 1.6);
    panels->enqueueOpenResponse({before});
    window->openMeasurementsButton();
    settle();
    ASSERT_TRUE(window->model && window->model->quadToSave);

    const auto after = GrayChartPrinter::readingsOf(printer.printAndMeasure((*window->model->quadToSave)[0], 1.6));
    ASSERT_EQ(after.size(), 21u);
    const double first = after.front().L, last = after.back().L;
    EXPECT_GT(first - last, 80.0) << "the print lost its tonal range";
    for (std::size_t k = 0; k < after.size(); ++k) {
        const double line = first + (last - first) * static_cast<double>(k) / 20.0;
        EXPECT_NEAR(after[k].L, line, 1.0) << "step " << k;
    }
}

}  // namespace
}  // namespace palomir::testing
