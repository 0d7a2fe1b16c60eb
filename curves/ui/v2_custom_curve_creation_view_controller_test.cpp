/*
 * Drives a real custom curve window through its public members and checks what its rows, graphs
 * and manager hold afterwards. Charts are synthesised as ink strips, measured by fakeread and
 * passed to loadMeasurementFile, which fills the rows and leads to curves that arrive later
 * through the event loop. Alerts and file panels are answered from queues, so a test has to
 * enqueue its replies before the action that asks for them. The window registry and the screen
 * factory are shared by the whole process, so the fixture clears what a test put there.
 */
#include "curves/ui/v2_custom_curve_creation_view_controller.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>

#include "curves/test_support/argyll_wedges.h"
#include "measurements/measurement_data.h"
#include "measurements/measurement_file.h"
#include "measurements/test_support/broken_measurement_files.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/numbers.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"
#include "profiles/documents/component_curve_editor_intake.h"
#include "profiles/documents/plm_profile.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/measured_patch_grid_window_controller.h"

namespace palomir {
namespace {

// Registered while the program's statics initialise, before the tests run; GoogleTest takes
// ownership of the object. The variable exists only to make that call happen, hence maybe_unused.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

using Window = v2CustomCurveCreationViewController;

// Stands in for the component curve editor at the end of Save. It derives from both Screen and the
// intake so that a window can host it and it can still receive a profile; it keeps the last
// profile handed over for the test to inspect.
class FakeComponentCurveEditor : public Screen, public ComponentCurveEditorIntake {
public:
    std::shared_ptr<PLM_Profile> profile;
    void setProfile(std::shared_ptr<PLM_Profile> p) override { profile = std::move(p); }
};

// Members are destroyed in reverse order, so the window goes first, while the alert and panel
// services it may call and the directory holding its charts still exist. Keep the window declared
// last.
class CustomCurveWindowTest : public ::testing::Test {
protected:
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    testing::TempDir dir;
    Window window;

    void SetUp() override {
        // Skipping here keeps the test body from running, but TearDown still runs, so it must cope
        // with a test that registered nothing.
        if (!testing::argyllReferenceProfileInstalled()) GTEST_SKIP() << "Argyll's reference profiles are missing";
    }
    // Without this, editor windows opened by one test would be counted by the next: the save tests
    // rely on exact window counts, one of them on an empty registry. Removing the factory entry
    // lets a later test meet an unregistered editor again.
    void TearDown() override {
        for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
        ScreenFactory::shared().remove("ComponentCurveEditor", "ComponentCurveEditorViewController");
    }

    // A chart of `wedges` wedges of 21 patches measured by fakeread, less `dropped` patches at the end.
    std::shared_ptr<MeasurementFile> chart(const std::string& name, int wedges, int dropped = 0) {
        auto patches = testing::inkWedges(wedges);
        // Trimming from the end leaves the last strip short while the earlier ones stay whole:
        // five wedges less one patch is 104 patches, or four full strips and one of 20.
        patches.resize(patches.size() - std::size_t(dropped));
        // The name becomes the measurement file's name, so "wedge" is later seen as "wedge.ti3". A
        // failed load is reported by the expectation below but does not stop the test; the null
        // pointer is still returned.
        auto file = MeasurementFile::load(testing::measureWithFakeread(dir.path(), name, patches));
        EXPECT_TRUE(file);
        return file;
    }
    std::vector<int> visibleRows() const {
        std::vector<int> rows;
        // isHidden reports whether the row itself was hidden. isVisible would be false for every
        // row here unless the window had been shown, which most of these tests never do.
        for (int i = 0; i < Window::rowCount; ++i)
            if (!window.inkSettingHStackViews[std::size_t(i)]->isHidden()) rows.push_back(i);
        return rows;
    }
    // The rows expected for n channels: 4 gives 0, 1, 2, 3. Comparing it with visibleRows also
    // proves that the rows fill from the top without gaps.
    static std::vector<int> firstRows(int n) {
        std::vector<int> rows(std::size_t(n), 0);
        for (int i = 0; i < n; ++i) rows[std::size_t(i)] = i;
        return rows;
    }
    std::string text(const QComboBox* menu) const { return menu->currentText().toStdString(); }
    static std::vector<std::string> items(const QComboBox* menu) {
        std::vector<std::string> titles;
        for (int i = 0; i < menu->count(); ++i) titles.push_back(menu->itemText(i).toStdString());
        return titles;
    }
    const Window::InkRow& row(int i) const { return window.rows[std::size_t(i)]; }
};

// A readable second file would raise the replace-or-add question, so exactly one new alert per
// broken file also shows that the refusal comes before that question. The loop reuses one window,
// which means each file must leave the first chart intact for the next round.
TEST_F(CustomCurveWindowTest, EveryBrokenFileEndsInOneAlertAndTheChartLoadedBeforeStays) {
    window.loadMeasurementFile(chart("wedge", 4));
    ASSERT_EQ(visibleRows(), firstRows(4));
    for (const auto& broken : testing::brokenMeasurementFiles()) {
        SCOPED_TRACE(broken.what);
        writeFileAtomically(dir / broken.name, broken.bytes);
        // The alert service accumulates across the loop, so each round compares against the count
        // at its own start.
        const size_t before = alerts->alerts().size();
        alerts->enqueueResponse(0);  // a second alert would be unscripted and fail the test
        panels->enqueueOpenResponse({dir / broken.name});
        window.openMeasurementData();
        ASSERT_EQ(alerts->alerts().size(), before + 1);
        EXPECT_EQ(alerts->alerts().back().messageText, "Failed to Load Measurement Data");
        EXPECT_EQ(alerts->alerts().back().informativeText, measurementRefusalText(broken.sentence));
        // Nothing of the broken file reaches the rows: the chart before is still the one shown.
        EXPECT_EQ(visibleRows(), firstRows(4));
        EXPECT_EQ(window.model->loadedMeasurementFileName, "wedge.ti3");
    }
}

TEST_F(CustomCurveWindowTest, UntilAFileIsOpenedItsEmptySpaceSaysWhatToOpen) {
    window.resize(1360, 720);
    // The window has to be really shown here: isVisible on the label depends on its ancestors, and
    // the final check that it is gone would hold trivially in a window never shown.
    window.show();
    QCoreApplication::processEvents();
    // The graphs, half the window, and the space under the controls name the file to open.
    EXPECT_EQ(window.multiCIELabGraph->noDataText(),
              "Open a measurement file of ink strips to see each ink's measured lightness");
    EXPECT_EQ(window.quadGraph->noDataText(), "Open a measurement file of ink strips to see the curves made from it");
    ASSERT_TRUE(window.emptyStateLabel());
    EXPECT_TRUE(window.emptyStateLabel()->isVisible());
    EXPECT_TRUE(
        window.emptyStateLabel()->text().startsWith(QString::fromUtf8("Open\u2026 a measurement file of ink strips")));
    EXPECT_TRUE(window.emptyStateLabel()->wordWrap());
    // Once the file's inks have their rows, the space is theirs.
    window.loadMeasurementFile(chart("wedge", 4));
    EXPECT_EQ(visibleRows(), firstRows(4));
    EXPECT_FALSE(window.emptyStateLabel()->isVisible());
}

TEST_F(CustomCurveWindowTest, TheArgyllChartFillsRowsAndGraphsAndSaveOpensTheEditor) {
    EXPECT_EQ(testing::toolTipAsShown(window.showMeasuredPatchesButton()),
              "Open a measurement file of ink strips to see its patches");
    QPushButton* autoLimit = nullptr;
    // Found by its title among the window's buttons, so the check also covers the text on the
    // button; the assertion below stops the test if no button bears it.
    for (QPushButton* b : window.findChildren<QPushButton*>())
        if (b->text() == "Auto Limit") autoLimit = b;
    ASSERT_TRUE(autoLimit);
    EXPECT_EQ(testing::toolTipAsShown(autoLimit), "Open a measurement file of ink strips to limit its inks");
    window.loadMeasurementFile(chart("wedge", 4));
    EXPECT_TRUE(testing::toolTipAsShown(window.showMeasuredPatchesButton()).isEmpty());
    EXPECT_TRUE(testing::toolTipAsShown(autoLimit).isEmpty());
    EXPECT_EQ(visibleRows(), firstRows(4));
    // The classifier files the four strips without help: black goes to the first gray curve and
    // the colours to the toner curves in chart order.
    const std::vector<std::pair<std::string, std::string>> expected{{"Black", "Gray Curve 1"},
                                                                    {"Cyan", "Toner Curve 1"},
                                                                    {"Magenta", "Toner Curve 2"},
                                                                    {"Yellow", "Toner Curve 3"}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(text(row(i).channelMenu), expected[std::size_t(i)].first) << i;
        EXPECT_EQ(text(row(i).typeMenu), expected[std::size_t(i)].second) << i;
        EXPECT_TRUE(row(i).endingOverlapSlider->isEnabled());
    }
    // The curves are not ready when loadMeasurementFile returns. Events have to be processed until
    // the graph receives them, and the assertion ends the test if they never come.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !window.quadGraph->quadCurve.empty(); }));
    // The graph gets one curve of 256 values per ink of the eight-ink list, although the chart
    // supplied only four inks.
    ASSERT_EQ(window.quadGraph->quadCurve.size(), 8u);
    EXPECT_EQ(window.saveRequirementText(), "");
    for (const auto& curve : window.quadGraph->quadCurve) EXPECT_EQ(curve.size(), 256u);
    EXPECT_EQ(window.quadGraph->inkList, InkList().inkListfor8Ink);
    EXPECT_EQ(window.multiCIELabGraph->inkChannelSettings.size(), 5u);  // all, then four curves

    window.showMeasuredPatchesButton()->click();
    auto& grid = MeasuredPatchGridWindowController::shared();
    EXPECT_EQ(grid.window()->windowTitle().toStdString(), "Measured Patches \u2014 wedge.ti3");
    EXPECT_TRUE(grid.window()->isVisible());
    // The grid's controller is shared by the process, so its window would otherwise stay on screen
    // beyond this test.
    grid.window()->hide();

    // No editor registered yet, then a fake one.
    alerts->enqueueButton("OK");
    window.saveButton()->click();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Editor Unavailable");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "The Component Curve Editor scene (ComponentCurveEditor) has not been added to the project yet.");
    // From here on the factory can build the editor, and each Save gets a new instance. The two
    // identifiers must match those Save looks up; the scene name is the one quoted in the alert
    // above.
    ScreenFactory::shared().add(
        {"ComponentCurveEditor", "ComponentCurveEditorViewController", "FakeComponentCurveEditor",
         [] { return std::make_unique<FakeComponentCurveEditor>(); }, "Component Curve Editor"});
    for (int save = 0; save < 2; ++save) {  // the window keeps its state and saves again
        window.saveButton()->click();
        std::vector<ScreenWindow*> editors;
        for (ScreenWindow* w : WindowRegistry::shared().windows())
            if (dynamic_cast<FakeComponentCurveEditor*>(w->screen())) editors.push_back(w);
        // Editors are hidden after each round, not destroyed, so they stay in the registry: one
        // after the first save, two after the second.
        ASSERT_EQ(editors.size(), std::size_t(save + 1));
        ScreenWindow* editorWindow = editors.back();
        EXPECT_EQ(editorWindow->windowModality(), Qt::ApplicationModal);
        EXPECT_TRUE(editorWindow->isVisible());
        auto* editor = dynamic_cast<FakeComponentCurveEditor*>(editorWindow->screen());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(editor->profile);
        EXPECT_EQ(editor->profile->profileName, "CustomCurve");
        std::vector<std::string> names;
        for (const auto& component : editor->profile->inkComponents) names.push_back(component->name);
        // Only the four curves that have inks become components, and the spaces of the curve
        // titles turn into underscores.
        EXPECT_EQ(names, (std::vector<std::string>{"Gray_Curve_1", "Toner_Curve_1", "Toner_Curve_2", "Toner_Curve_3"}));
        // Hiding ends the application-wide modality before the next save while keeping the window
        // registered, which the count above depends on.
        editorWindow->hide();
    }
    // Still the single alert from the missing editor, so neither of the two later saves raised
    // one.
    EXPECT_EQ(alerts->alerts().size(), 1u);
}

TEST_F(CustomCurveWindowTest, TonerWeightsShowTheirValues) {
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(window.tonerPercentLabels[i]);
        EXPECT_EQ(window.tonerPercentLabels[i]->text(), "100");
        // The values 40, 41 and 42 differ on purpose: a slider wired to another slider's label
        // would show the wrong number.
        window.tonerPercentSliders[i]->setValue(int(40 + i));
        EXPECT_EQ(window.tonerPercentLabels[i]->text().toInt(), int(40 + i));
    }
}

// Save stays callable without curves and answers with an alert; the requirement text has to say
// the same beforehand. The empty registry shows that it stops before opening an editor.
TEST_F(CustomCurveWindowTest, SaveBeforeAnyCurveShowsNoCurveData) {
    EXPECT_EQ(window.saveRequirementText(), "Open a measurement file of ink strips to make curves to save");
    alerts->enqueueButton("OK");
    window.saveCurves();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "No Curve Data");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "Generate curves before saving.");
    EXPECT_TRUE(WindowRegistry::shared().windows().empty());
}

TEST_F(CustomCurveWindowTest, StripCountsOfAFirstLoad) {
    struct Case {
        int wedges, dropped;
        std::vector<int> rows;
        std::optional<std::string> refusal;
    };
    // With 21 patches to a strip, 105 patches give five rows, 104 give four because the incomplete
    // strip is left out, and 42 give two. Eleven strips exceed the ten rows, and the whole load is
    // refused, not cut down to ten.
    for (const Case& c : {Case{5, 0, firstRows(5), {}}, Case{5, 1, firstRows(4), {}}, Case{2, 0, firstRows(2), {}},
                          Case{11, 0, {}, "Adding would result in 11 channels. Maximum is 10."}}) {
        SCOPED_TRACE(c.wedges * 21 - c.dropped);
        // A new window for each case makes every load a first load; a reused one would ask whether
        // to replace or add.
        Window fresh;
        if (c.refusal) alerts->enqueueButton("OK");
        const auto before = alerts->alerts().size();
        fresh.loadMeasurementFile(chart("strips" + std::to_string(c.wedges * 21 - c.dropped), c.wedges, c.dropped));
        std::vector<int> rows;
        for (int i = 0; i < Window::rowCount; ++i)
            if (!fresh.inkSettingHStackViews[std::size_t(i)]->isHidden()) rows.push_back(i);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(fresh.model->originalInkChannels.size(), c.rows.size());
        ASSERT_EQ(alerts->alerts().size(), before + (c.refusal ? 1 : 0));
        if (c.refusal) {
            EXPECT_EQ(alerts->alerts().back().messageText, "Too Many Channels");
            EXPECT_EQ(alerts->alerts().back().informativeText, *c.refusal);
            // The refusal must leave nothing behind in the manager, so a later load still starts
            // from an empty state.
            EXPECT_TRUE(fresh.model->separatedMeasurements.empty());
        }
    }
}

TEST_F(CustomCurveWindowTest, AddingReplacingAndCancellingASecondChart) {
    window.loadMeasurementFile(chart("six", 6));
    ASSERT_EQ(window.model->originalInkChannels.size(), 6u);
    const InkChannelList six = window.model->originalInkChannels;
    const std::string rowFour = text(row(4).typeMenu);

    // Too many: refused with the total, the six stay.
    alerts->enqueueButton("Add To Existing");
    alerts->enqueueButton("OK");
    window.loadMeasurementFile(chart("five", 5));
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Measurement Data Already Loaded");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "Replace existing measurements or add these 5 channel(s) to them?");
    EXPECT_EQ(alerts->alerts()[0].buttons, (std::vector<std::string>{"Replace", "Add To Existing", "Cancel"}));
    EXPECT_EQ(alerts->alerts()[1].messageText, "Too Many Channels");
    EXPECT_EQ(alerts->alerts()[1].informativeText, "Adding would result in 11 channels. Maximum is 10.");
    EXPECT_EQ(window.model->originalInkChannels, six);
    EXPECT_EQ(visibleRows(), firstRows(6));

    // Cancel keeps the channels, while the patch grid now shows the new file.
    alerts->enqueueButton("Cancel");
    window.loadMeasurementFile(chart("cancelled", 2));
    EXPECT_EQ(window.model->originalInkChannels, six);
    EXPECT_EQ(window.rawMeasurementFileName, "cancelled.ti3");
    EXPECT_EQ(window.rawLocatedSamples.size(), 42u);

    // Four more fit: rows 6 to 9 show "Not Used", the first six are as they were.
    alerts->enqueueButton("Add To Existing");
    window.loadMeasurementFile(chart("four", 4));
    EXPECT_EQ(window.model->originalInkChannels.size(), 10u);
    EXPECT_EQ(visibleRows(), firstRows(10));
    for (int i = 6; i < 10; ++i) EXPECT_EQ(text(row(i).typeMenu), "Not Used") << i;
    EXPECT_EQ(text(row(4).typeMenu), rowFour);
    // After an addition the graph holds a single list with all ten channels, unlike the five lists
    // that a first load shows.
    EXPECT_EQ(window.multiCIELabGraph->inkChannelSettings.size(), 1u);
    EXPECT_EQ(window.multiCIELabGraph->inkChannelSettings[0].size(), 10u);

    // Replace starts over with the new chart.
    alerts->enqueueButton("Replace");
    window.loadMeasurementFile(chart("replaced", 2));
    EXPECT_EQ(window.model->originalInkChannels.size(), 2u);
    EXPECT_EQ(visibleRows(), firstRows(2));
}

TEST_F(CustomCurveWindowTest, PrinterChoiceFillsChannelAndInksetMenus) {
    const InkList inks;
    struct Case {
        const char* printer;
        PrinterModelType model;
        std::vector<std::string> names, inksets;
    };
    // The cases run on one window, so each must replace the previous printer's entries in both
    // kinds of menu; leftovers would break the exact comparisons.
    for (const Case& c :
         {Case{"x600", PrinterModelType::x600, inks.inkNamesfor7Ink, {"UCK2", "UmbraProK4", "Custom"}},
          Case{"R1800", PrinterModelType::R1800, inks.inkNamesforR1800, {"Custom"}},
          Case{"P700/P900", PrinterModelType::P700, inks.inkNamesforPro10Ink, window.supportedInksets.pro10}}) {
        SCOPED_TRACE(c.printer);
        window.printModelPopupMenu->setCurrentText(QString::fromUtf8(c.printer));
        window.didChangePrinterModel();
        EXPECT_EQ(window.model->printerModel, c.model);
        for (QComboBox* menu : window.inkChannelMenus) EXPECT_EQ(items(menu), c.names);
        EXPECT_EQ(items(window.inksetTypePopupMenu), c.inksets);
    }
    // Titles that match no printer fall back to x800.
    EXPECT_EQ(Window::printerModelType("anything else"), PrinterModelType::x800);
}

TEST_F(CustomCurveWindowTest, RowEditsReachTheManager) {
    window.loadMeasurementFile(chart("wedge", 4));
    auto& manager = *window.model;
    // This is a handle to the manager's own channel, not a copy of its data, so the rename made
    // through the row's menu further down can be read through it.
    const InkChannel cyan = manager.originalInkChannels[1];

    // Shared Gray Ink files the channel under both gray curves, from the type or the name menu.
    row(1).typeMenu->setCurrentText("Shared Gray Ink");
    window.inkTypeDidChange(row(1).typeMenu);
    // Gray Curve 1 already holds black, so cyan is searched for in it. Gray Curve 2 was empty and
    // must now hold cyan alone, and Toner Curve 1 must have lost the only ink it had.
    EXPECT_NE(std::find(manager.grayCurve1InkChannelSettings.begin(), manager.grayCurve1InkChannelSettings.end(), cyan),
              manager.grayCurve1InkChannelSettings.end());
    EXPECT_EQ(manager.grayCurve2InkChannelSettings, InkChannelList{cyan});
    EXPECT_TRUE(manager.tonerCurve1InkChannelSettings.empty());
    row(1).channelMenu->setCurrentText("Light Black");
    window.inkChannelDidChange(row(1).channelMenu);
    EXPECT_EQ(cyan->inkName, "Light Black");
    // Choosing another name must not refile the ink: a shared channel stays under the gray curves.
    EXPECT_EQ(manager.grayCurve2InkChannelSettings, InkChannelList{cyan});

    // A typed limit beyond the slider goes to the manager as typed.
    row(0).limitLabel->setText("150");
    window.inkLimitLabelDidChange(row(0).limitLabel);
    EXPECT_EQ(row(0).limitSlider->value(), 100);
    EXPECT_EQ(manager.inkLimit("Black", CurveType::GrayCurve1), 150);
    row(0).limitSlider->setValue(80);  // the slider's own action
    EXPECT_EQ(row(0).limitLabel->text(), "80");
    EXPECT_EQ(manager.inkLimit("Black", CurveType::GrayCurve1), 80);
    // The manager stores overlaps at three quarters of the control's value: 40 becomes 30, and 20
    // becomes 15. Setting one overlap must keep the other, so the ending value is checked again
    // after the starting one changes.
    row(2).endingOverlapSlider->setValue(40);
    EXPECT_EQ(row(2).endingOverlapLabel->text(), "40");
    EXPECT_DOUBLE_EQ(manager.tonerCurve2InkChannelSettings[0]->endingOverlap, 40 * 0.75);
    row(2).startingOverlapLabel->setText("20");
    window.inkStartingOverlapLabelDidChange(row(2).startingOverlapLabel);
    EXPECT_EQ(row(2).startingOverlapSlider->value(), 20);
    EXPECT_DOUBLE_EQ(manager.tonerCurve2InkChannelSettings[0]->startingOverlap, 20 * 0.75);
    EXPECT_DOUBLE_EQ(manager.tonerCurve2InkChannelSettings[0]->endingOverlap, 40 * 0.75);
    // The row is found by the sender's tag, so a control that is not the starting pair still
    // resolves to row 2; the ending overlap must nevertheless stay at 30.
    window.inkStartingOverlapLabelDidChange(row(2).endingOverlapSlider);  // another control of the row
    EXPECT_DOUBLE_EQ(manager.tonerCurve2InkChannelSettings[0]->endingOverlap, 40 * 0.75);

    // Auto Limit leaves "Not Used" rows as they were.
    row(3).typeMenu->setCurrentText("Not Used");
    window.inkTypeDidChange(row(3).typeMenu);
    row(3).limitSlider->setValue(37);
    window.autoLimitButtonPressed();
    EXPECT_EQ(row(3).limitSlider->value(), 37);
    EXPECT_EQ(row(3).limitLabel->text(), "37");
    // The label shows the manager's new limit without decimals, so the expectation is formatted
    // the same way and does not assume a particular limit.
    EXPECT_EQ(row(0).limitLabel->text().toStdString(),
              formatFixed(*manager.inkLimit("Black", CurveType::GrayCurve1), 0));

    // Weights: a slider at 50 sets 0.5 and writes its field; a toner slider has no field.
    window.curve1PercentSlider->setValue(50);
    EXPECT_DOUBLE_EQ(manager.curve1Percent, 0.5);
    EXPECT_EQ(window.curve1PercentTextField->text(), "50");
    // The opposite direction: a typed 25 has to reach the manager as 0.25 and move the slider to
    // match.
    window.curve2PercentTextField->setText("25");
    window.curvePercentTextFieldDidChange(window.curve2PercentTextField);
    EXPECT_DOUBLE_EQ(manager.curve2Percent, 0.25);
    EXPECT_EQ(window.curve2PercentSlider->value(), 25);
    // Index 2 is the third toner, whose slider carries tag 4, so a slip between index and tag
    // would change another weight.
    window.tonerPercentSliders[2]->setValue(10);
    EXPECT_DOUBLE_EQ(manager.toner3Percent, 0.1);

    window.partitionShapeCheckBox()->setChecked(true);
    EXPECT_TRUE(manager.usePartitionHermite);
}

TEST_F(CustomCurveWindowTest, WeightsRecomputeInTheBackgroundAndAClosedWindowIsLeftAlone) {
    window.loadMeasurementFile(chart("wedge", 4));
    ASSERT_TRUE(testing::processEventsUntil([&] { return !window.quadGraph->quadCurve.empty(); }));
    // A copy is needed, since the graph's own curves are replaced when the new weight has been
    // computed; the wait below ends once they differ from it.
    const auto before = window.quadGraph->quadCurve;
    window.curve1PercentSlider->setValue(40);
    ASSERT_TRUE(testing::processEventsUntil([&] { return window.quadGraph->quadCurve != before; }));
    EXPECT_GE(window.model->backgroundComputations(), 1);
    EXPECT_EQ(window.quadGraph->quadCurve.size(), 8u);

    // The final curves of a window closed before its report arrives touch nothing.
    auto closing = std::make_unique<Window>();
    closing->loadMeasurementFile(chart("closing", 4));
    closing->curve2PercentSlider->setValue(30);
    closing.reset();
    // Gives a late report the chance to be delivered after the window is gone; touching the
    // destroyed window would then show up as a crash. Each of the 20 rounds handles events for at
    // most about 5 ms and returns sooner if none are pending.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST_F(CustomCurveWindowTest, TypeMenusAndTheDualInksetPick) {
    QComboBox withoutShared;
    // This menu has no "Shared Gray Ink" entry, so selecting that type has to settle for Gray
    // Curve 1, while a type that is listed is selected as such.
    for (const char* title : {"Gray Curve 1", "Gray Curve 2", "Not Used"}) withoutShared.addItem(title);
    Window::selectCurveType(CurveType::SharedGrayInk, &withoutShared);
    EXPECT_EQ(withoutShared.currentText(), "Gray Curve 1");
    Window::selectCurveType(CurveType::NotUsed, &withoutShared);
    EXPECT_EQ(withoutShared.currentText(), "Not Used");
    EXPECT_EQ(Window::curveType("Toner Curve 2"), CurveType::TonerCurve2);
    // Titles are matched with their exact case; anything else reads as NotUsed.
    EXPECT_EQ(Window::curveType("toner curve 2"), CurveType::NotUsed);

    // Empty results leave the rows aside and exercise only the inkset choice. The entry picked for
    // Dual depends on what the menu offers: PSeriesPro10 in the list present at load, UmbraProK4
    // after P600/P800 has refilled it.
    window.didClassifyInkChannels({}, InksetType::Dual);  // the load-time list
    EXPECT_EQ(window.inksetTypePopupMenu->currentText(), "PSeriesPro10");
    window.printModelPopupMenu->setCurrentText("P600/P800");
    window.didChangePrinterModel();
    window.didClassifyInkChannels({}, InksetType::Dual);
    EXPECT_EQ(window.inksetTypePopupMenu->currentText(), "UmbraProK4");
    // Set to the first entry beforehand, so that the check after KCMY shows that this type leaves
    // the selection alone.
    window.inksetTypePopupMenu->setCurrentIndex(0);
    window.didClassifyInkChannels({}, InksetType::KCMY);
    EXPECT_EQ(window.inksetTypePopupMenu->currentIndex(), 0);

    // Classified added channels show their curves from the first new row, within ten rows.
    std::vector<InkChannelClassifier::Result> added(3);
    added[0].curve = CurveType::TonerCurve2;
    added[1].curve = CurveType::SharedGrayInk;
    added[2].curve = CurveType::GrayCurve2;
    const std::string rowSeven = text(row(7).typeMenu);
    window.didClassifyAddedInkChannels(added, 8);
    EXPECT_EQ(text(row(8).typeMenu), "Toner Curve 2");
    EXPECT_EQ(text(row(9).typeMenu), "Shared Gray Ink");
    EXPECT_EQ(text(row(7).typeMenu), rowSeven);

    // A control without a row's tag changes nothing.
    QSlider stray;
    window.inkLimitSliderDidChange(&stray);
    // Here the tag is valid but the manager has no channel for the row, so the action must return
    // without indexing the empty list.
    window.inkTypeDidChange(row(0).typeMenu);  // no channels yet
    EXPECT_TRUE(window.model->originalInkChannels.empty());
}

}  // namespace
}  // namespace palomir
