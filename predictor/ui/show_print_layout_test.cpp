#include "predictor/ui/show_print_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/ui/print_layout_handover.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"

namespace palomir {

// Stands in for the print layout screen under its registered name.
class SheetLayoutViewController : public Screen, public PredictorPrintLayoutIntake {
    Q_OBJECT
public:
    void refreshPredictorTarget() override {}
    bool addChartPage(const ChartPageRequest&) override { return true; }
};

// A print layout that offers no intake for toning-profile pages.
class PlainSheetLayout : public Screen {
    Q_OBJECT
};

namespace {

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

int openLayouts() {
    int count = 0;
    for (auto* window : WindowRegistry::shared().windows())
        count += window->screen() && window->screen()->typeName() == "SheetLayoutViewController";
    return count;
}

TEST(ShowPrintLayout, AnswersTheOpenLayoutsIntakeOrNone) {
    const std::vector<ScreenWindow*> before = WindowRegistry::shared().windows();
    ScreenFactory& factory = ScreenFactory::shared();
    factory.remove("PrintLayoutScene", "SheetLayoutViewController");
    EXPECT_EQ(showPrintLayoutForPredictor(), nullptr);

    // A screen of another type under the pair is not taken for the layout.
    factory.add({"PrintLayoutScene", "SheetLayoutViewController", "SheetLayoutViewController",
                 [] { return std::make_unique<PlainSheetLayout>(); }, std::nullopt, std::nullopt, std::nullopt});
    EXPECT_EQ(showPrintLayoutForPredictor(), nullptr);
    EXPECT_EQ(openLayouts(), 0);

    factory.add({"PrintLayoutScene", "SheetLayoutViewController", "SheetLayoutViewController",
                 [] { return std::make_unique<SheetLayoutViewController>(); }, std::nullopt, std::nullopt,
                 std::nullopt});
    PredictorPrintLayoutIntake* first = showPrintLayoutForPredictor();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->addChartPage({"chart.tif", {}, "Warm-P1", std::nullopt}));
    EXPECT_EQ(showPrintLayoutForPredictor(), first);
    EXPECT_EQ(openLayouts(), 1);
    factory.remove("PrintLayoutScene", "SheetLayoutViewController");
    // The layouts opened here would be the ones the next test's predictor windows find.
    for (ScreenWindow* window : WindowRegistry::shared().windows())
        if (std::find(before.begin(), before.end(), window) == before.end()) delete window;
}

}  // namespace
}  // namespace palomir

#include "show_print_layout_test.moc"
