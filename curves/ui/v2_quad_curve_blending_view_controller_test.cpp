/*
 * Drives the three-slot blending window through fake alert, file panel and workspace services, and
 * checks the model, the views, the messages and the saved files. Components are written to a
 * temporary folder with curves that rise in a straight line, so expected blends can be worked out
 * by hand. Answers for panels and alerts are queued before the action that needs them, because the
 * action asks while it runs. The fixture gives each test a fresh window and fresh services.
 */
#include "curves/ui/v2_quad_curve_blending_view_controller.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QStandardItemModel>
#include <QTest>
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/quad/quad_data_file.h"
#include "core/quad/test_support/quad_files.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/color_sample_view.h"

namespace palomir {
namespace {

// The initializer registers the environment before main() runs the tests. GoogleTest takes
// ownership, so the pointer is not deleted here.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// writeComponent() indexes this list by channel without a check, so a test file can have at most
// eight channels.
const std::vector<std::string> eightInks = {"K", "C", "M", "Y", "LC", "LM", "LK", "LLK"};

// A component file whose channel k holds scale·(k + 1)·i at input step i.
std::filesystem::path writeComponent(const std::filesystem::path& path, int channels, double scale, int values = 256) {
    // With scale 20, channel 2 holds 20·3·100 = 6000 at step 100. A values count other than 256
    // makes a file with curves of the wrong length.
    std::ostringstream json;
    json << "{\"inkList\":[";
    for (int k = 0; k < channels; ++k) json << (k ? "," : "") << "\"# " << eightInks[std::size_t(k)] << " Curve\"";
    json << "],\"quad\":[";
    for (int k = 0; k < channels; ++k) {
        json << (k ? "," : "") << "[";
        for (int i = 0; i < values; ++i) json << (i ? "," : "") << scale * (k + 1) * i;
        json << "]";
    }
    json << "],\"lab\":[";
    // Writes 21 Lab rows whose lightness falls from 100 to 100 − 4·20 = 20.
    for (int s = 0; s < 21; ++s) json << (s ? "," : "") << "[" << 100 - 4 * s << "," << scale << ",2]";
    json << "]}";
    // The temporary stream is destroyed at the end of this statement, so the file is flushed and
    // closed before the path is returned.
    std::ofstream(path) << json.str();
    return path;
}

std::string commandOutput(const std::string& command) {
    // Collects standard output in pieces of up to 255 characters, so longer lines are joined
    // again. If the pipe cannot be opened the result is empty, and the exit status is ignored.
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        std::array<char, 256> buffer{};
        while (fgets(buffer.data(), int(buffer.size()), pipe)) out += buffer.data();
        pclose(pipe);
    }
    return out;
}

class BlendingWindowTest : public ::testing::Test {
protected:
    // Members are built in this order and destroyed in reverse, so the services and the folder
    // exist before the window and outlast it.
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    testing::InstalledWorkspaceService workspace;
    testing::TempDir dir;
    v2QuadCurveBlendingViewController window;

    void load(const std::filesystem::path& file, std::optional<std::string> slotButton = std::nullopt) {
        // Pass slotButton only when the load will ask for a slot, that is, when component1 is
        // already set.
        panels->enqueueOpenResponse({file});
        if (slotButton) alerts->enqueueButton(*slotButton);
        window.didPressLoadQuadButton();
    }
    bool itemEnabled(int index) {
        auto* model = qobject_cast<QStandardItemModel*>(window.componentSelectionPopupButton->model());
        return model->item(index)->isEnabled();
    }
    // c2 flattened at 50 % with the control's own edit paths.
    void flattenC2AtHalf() {
        // Setting the index from code does not emit activated, so the handler is called by hand;
        // the same goes for setText() and editingFinished below.
        window.componentSelectionPopupButton->setCurrentIndex(1);
        window.didChangeComponentSelection(1);
        window.scaleAllCheckBox()->setChecked(true);
        window.outputValueTextField->setText("50");
        window.didChangeOutputTextFieldValue();
    }
};

// Follows the slot question through its cases: a first load without it, Cancel, a chosen slot, and
// a load after component 1 was cleared.
TEST_F(BlendingWindowTest, LoadsAskForASlotFromTheSecondOn) {
    const auto a = writeComponent(dir / "a.plmc", 8, 20);
    const auto b = writeComponent(dir / "b.plmc", 8, 10);
    EXPECT_FALSE(window.saveButton->isEnabled());
    EXPECT_EQ(testing::toolTipAsShown(window.saveButton), "Load a quad to save its blend");
    for (int tag = 1; tag <= 3; ++tag)
        EXPECT_EQ(testing::toolTipAsShown(window.clearComponentButton(tag)),
                  QStringLiteral("Load a quad into component %1 to clear it").arg(tag));
    EXPECT_FALSE(itemEnabled(1));
    load(a);
    EXPECT_TRUE(alerts->alerts().empty());
    ASSERT_TRUE(window.blendModel.component1);
    EXPECT_TRUE(window.saveButton->isEnabled());
    EXPECT_TRUE(testing::toolTipAsShown(window.saveButton).isEmpty());
    EXPECT_TRUE(testing::toolTipAsShown(window.clearComponentButton(1)).isEmpty());
    EXPECT_EQ(testing::toolTipAsShown(window.clearComponentButton(2)), "Load a quad into component 2 to clear it");
    EXPECT_EQ(window.quadGraph->inkList.size(), 8u);

    load(b, "Cancel");
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Load as...");
    EXPECT_EQ(alerts->alerts()[0].buttons,
              (std::vector<std::string>{"Curve One", "Curve Two", "Curve Three", "Cancel"}));
    EXPECT_FALSE(window.blendModel.component2);
    EXPECT_FALSE(window.blendModel.component3);

    load(b, "Curve Two");
    EXPECT_TRUE(window.blendModel.component2);
    EXPECT_TRUE(itemEnabled(1));
    EXPECT_FALSE(itemEnabled(2));
    window.clearComponent(2);
    EXPECT_FALSE(window.blendModel.component2);
    // Clearing a slot empties the model's pointer but leaves the curve selectable.
    EXPECT_TRUE(itemEnabled(1));

    window.clearComponent(1);
    load(b);
    EXPECT_EQ(alerts->alerts().size(), 2u);  // no question this time
    ASSERT_TRUE(window.blendModel.component1);
    EXPECT_EQ(window.blendModel.inkList.size(), 8u);
}

TEST_F(BlendingWindowTest, BlendsBalancedOrAdditiveAfterOneCurveCallback) {
    load(writeComponent(dir / "a.plmc", 8, 20));
    load(writeComponent(dir / "b.plmc", 8, 10), "Curve Two");
    flattenC2AtHalf();
    ASSERT_TRUE(window.blendModel.blendedQuad);
    // Refers into the model's result, so it is good for comparison only until the next blend.
    const auto& balanced = *window.blendModel.blendedQuad;
    ASSERT_EQ(balanced.size(), 8u);
    // At step 100 channel 2 is 6000 in the first file and 3000 in the second. Shares of 1 and 0.5
    // are divided by their sum 1.5, giving 4000 + 1000 = 5000.
    EXPECT_NEAR(balanced[2][100], 2.0 / 3 * 60 * 100 + 1.0 / 3 * 30 * 100, 1e-6);
    EXPECT_EQ(window.quadGraph->quadCurve, balanced);
    EXPECT_EQ(window.colorSampleView->colorSamples.size(), 21u);

    window.blendModeControl()->setSelectedSegment(1);
    window.didChangeBlendMode(1);
    ASSERT_TRUE(window.blendModel.blendedQuad);
    // Additive mode does not divide by the sum: 6000 + 0.5·3000 = 7500.
    EXPECT_NEAR((*window.blendModel.blendedQuad)[2][100], 60 * 100 + 0.5 * 30 * 100, 1e-6);
    EXPECT_EQ(window.quadGraph->quadCurve, *window.blendModel.blendedQuad);
}

TEST_F(BlendingWindowTest, TypedValuesOutsideThePercentRangeAreRefused) {
    auto& geometry = window.blendControlView->geometry();
    geometry.currentIndex = 2;
    window.inputValueTextField->setText("100");
    window.didChangeInputTextFieldValue();
    // 100 is within the accepted range, so there is no alert, but the point cannot pass the next
    // one. Its place, 295 of the control's width of 400, is the 73.75 % restored below.
    EXPECT_EQ(geometry.activePoint.x, 295);  // stopped short of its neighbour
    EXPECT_TRUE(alerts->alerts().empty());

    window.inputValueTextField->setText("100.5");
    alerts->enqueueButton("OK");
    window.didChangeInputTextFieldValue();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Invalid Input Value");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "Input value must be between 0 and 100.");
    EXPECT_EQ(window.inputValueTextField->text(), "73.75");

    window.outputValueTextField->setText("101");
    alerts->enqueueButton("OK");
    window.didChangeOutputTextFieldValue();
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[1].messageText, "Invalid Output Value");
    EXPECT_EQ(alerts->alerts()[1].informativeText, "Output value must be between 0 and 100.");

    // The first point stays at x = 0: a typed 40 is a valid percentage and raises no alert, yet
    // does not move it.
    geometry.currentIndex = 0;
    window.inputValueTextField->setText("40");
    window.didChangeInputTextFieldValue();
    EXPECT_EQ(geometry.points(CurveSet::c1)[0].x, 0);
    EXPECT_EQ(alerts->alerts().size(), 2u);
}

TEST_F(BlendingWindowTest, ResetAsksAboutTheActiveCurve) {
    window.didChangeComponentSelection(1);
    // Adds a sixth point to C2, so that the point count tells whether the reset took place.
    window.blendControlView->geometry().secondaryMouseUp({150, 200});
    alerts->enqueueButton("Cancel");
    window.resetCurrentCurve();
    EXPECT_EQ(window.blendControlView->geometry().points(CurveSet::c2).size(), 6u);
    alerts->enqueueButton("Reset");
    window.resetCurrentCurve();
    ASSERT_EQ(alerts->alerts().size(), 2u);
    const Alert& question = alerts->alerts()[1];
    EXPECT_EQ(question.messageText, "Reset C2 Blend Curve?");
    EXPECT_EQ(question.informativeText, "This will reset the blend percentage curve to default.");
    EXPECT_EQ(question.buttons, (std::vector<std::string>{"Reset", "Cancel"}));
    const auto& points = window.blendControlView->geometry().points(CurveSet::c2);
    ASSERT_EQ(points.size(), 5u);
    for (const point& p : points) EXPECT_EQ(p.y, 0);
}

TEST_F(BlendingWindowTest, SavesTheBlendAsQuadAndAsComponent) {
    load(writeComponent(dir / "a.plmc", 8, 20));
    // The steep second file pushes channel 7 past the 16-bit limit: at step 255 the balanced blend
    // is 27200 + 204000 = 231200.
    load(writeComponent(dir / "b.plmc", 8, 300), "Curve Two");
    flattenC2AtHalf();
    const auto target = dir / "Blended.quad";
    panels->enqueueSaveResponse(target);
    window.didPressSaveButton();
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue, "-blend");
    // The quad may be written after the call returns, so events are processed until the file
    // appears.
    ASSERT_TRUE(testing::processEventsUntil([&] { return std::filesystem::exists(target); }));
    const QuadDataFile saved = quad_test::readQuad(target);
    ASSERT_TRUE(saved.inputQuadCurveArray);
    const auto& blended = *window.blendModel.blendedQuad;
    ASSERT_EQ(saved.inputQuadCurveArray->size(), blended.size());
    for (std::size_t k = 0; k < blended.size(); ++k) {
        for (std::size_t i : {0u, 100u, 255u}) {
            // The file holds whole numbers from 0 to 65535, so the blend is rounded and clamped
            // the same way before comparing.
            const double expected = std::clamp(std::round(blended[k][i]), 0.0, 65535.0);
            EXPECT_NEAR((*saved.inputQuadCurveArray)[k][i], expected, 1.0) << k << " " << i;
        }
    }
    EXPECT_GE((*saved.inputQuadCurveArray)[7][255], 65535.0);  // 8·300·255 is capped
    int commentLines = 0;
    // rfind() with position 0 can match only at the start of the line.
    for (const std::string& line : saved.rawQuadData) commentLines += line.rfind("#", 0) == 0 ? 1 : 0;
    EXPECT_GT(commentLines, 9);

    const auto component = dir / "blended.plmc";
    panels->enqueueSaveResponse(component);
    window.didPressSaveComponentButton();
    ASSERT_TRUE(std::filesystem::exists(component));
    // Needs jq on the path. It prints true only for eight channels, 256 values in the first one
    // and no notes key.
    EXPECT_EQ(commandOutput("jq -e '(.quad|length)==8 and (.quad[0]|length)==256 and (has(\"notes\")|not)' " +
                            component.string()),
              "true\n");
}

TEST_F(BlendingWindowTest, AComponentThatCannotBeBlendedIsRefusedOnce) {
    load(writeComponent(dir / "four.plmc", 4, 20));
    // Used in order: the first answers the slot question, the second closes the error alert.
    alerts->enqueueButton("Curve Two");
    alerts->enqueueButton("OK");
    panels->enqueueOpenResponse(std::vector<std::filesystem::path>{writeComponent(dir / "eight.plmc", 8, 20)});
    window.didPressLoadQuadButton();
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[1].messageText, "Blend Error");
    EXPECT_EQ(alerts->alerts()[1].informativeText,
              "Component channel count mismatch:\nComponent 1 has 4 channels\nComponent 2 has 8 channels\n"
              "All components must have the same number of ink channels.");
    // The refusal must leave no trace: the slot is empty, its item stays disabled and the earlier
    // blend is back.
    EXPECT_FALSE(window.blendModel.component2);
    EXPECT_FALSE(itemEnabled(1));
    EXPECT_TRUE(window.blendModel.blendedQuad);

    alerts->enqueueButton("Curve Three");
    alerts->enqueueButton("OK");
    // Four channels match the loaded component, so the curve length of 255 is what gets this file
    // refused.
    panels->enqueueOpenResponse(std::vector<std::filesystem::path>{writeComponent(dir / "short.plmc", 4, 20, 255)});
    window.didPressLoadQuadButton();
    ASSERT_EQ(alerts->alerts().size(), 4u);
    EXPECT_NE(alerts->alerts()[3].informativeText.find("255 values"), std::string::npos);
    EXPECT_FALSE(window.blendModel.component3);

    // Painting the window and running events must not report the refusals again, so the count
    // stays at four.
    window.show();
    window.blendControlView->repaint();
    (void)window.grab();
    QTest::qWait(20);
    EXPECT_EQ(alerts->alerts().size(), 4u);
}

}  // namespace
}  // namespace palomir
