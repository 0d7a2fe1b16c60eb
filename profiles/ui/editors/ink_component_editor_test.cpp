/*
 * Drives the ink component editor through its public fields and methods, with scripted alerts and
 * file panels in place of real dialogs and a recording delegate in place of a profile manager.
 * Each test loads files written to a temporary folder, then compares the component, the views and
 * the alert texts. Answers are queued before the call that opens the dialog, because that call
 * uses them up before it returns. What finishing hands over lands in one of the delegate's two
 * lists, depending on whether the editor is adding or editing.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "measurements/measurement_data.h"
#include "measurements/test_support/broken_measurement_files.h"
#include "platform/foundation/atomic_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "profiles/ui/editors/ink_component_editor_view_controller.h"
#include "profiles/ui/test_support/profile_fixtures.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/color_sample_view.h"

namespace palomir {
namespace {

// Registered during static initialization, so the environment is set up before the first test
// runs. The variable exists only to make that call happen, hence maybe_unused.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// Records what the editor hands over, with no profile behind it.
class RecordingDelegate : public InkComponentEditorDelegate {
public:
    void didFinishEditingComponent(const std::shared_ptr<PLM_InkComponent>& c) override { finished.push_back(c); }
    void didAddComponent(const std::shared_ptr<PLM_InkComponent>& c) override { added.push_back(c); }
    void removeDuplicateComponents(const std::string&, const std::shared_ptr<PLM_InkComponent>&, bool) override {}
    // Reports no duplicates whatever the name, so a name clash never plays a part in these tests.
    std::vector<int> duplicateComponentIndices(const std::string&, const std::shared_ptr<PLM_InkComponent>&,
                                               bool) override {
        return {};
    }
    std::vector<std::shared_ptr<PLM_InkComponent>> finished, added;
};

// Member order matters: the temporary folders, the fake services and the delegate are constructed
// before the editor and destroyed after it, so the editor never outlives what it uses or points
// to.
class InkComponentEditorTest : public ::testing::Test {
protected:
    void SetUp() override { editor.delegate = &delegate; }
    void type(const QString& text) {
        editor.componentNameTextField->setFocus();
        // Selecting everything first makes the typed keys replace the old text instead of adding
        // to it.
        editor.componentNameTextField->selectAll();
        QTest::keyClicks(editor.componentNameTextField, text);
    }

    testing::TempHome home;
    testing::TempDir dir;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    RecordingDelegate delegate;
    InkComponentEditorViewController editor;
};

// Follows the list of missing parts as it shrinks: with nothing loaded both the .quad and the
// measurement file are named, after the .quad only the measurement file. Finishing at that point
// must raise an alert and hand over nothing.
TEST_F(InkComponentEditorTest, AnIncompleteComponentIsNotHandedOver) {
    EXPECT_EQ(editor.componentNameTextField->text(), "Curve Name");
    EXPECT_EQ(editor.missingParts(), (std::vector<std::string>{"the component's .quad file",
                                                               "the component's measurement file (.txt or .ti3)"}));
    EXPECT_EQ(testing::toolTipAsShown(editor.finishButton).toStdString(),
              "Open Component\u2026 and load the component's .quad file, then the component's measurement file "
              "(.txt or .ti3) to finish");
    testing::writeQuad(dir / "four.quad", "## QuadToneRIP K,C,M,Y", 4, 40000, "Four-ink neutral");
    panels->enqueueOpenResponse({dir / "four.quad"});
    editor.openComponentFile();
    ASSERT_EQ(panels->openRequests().size(), 1u);
    EXPECT_EQ(panels->openRequests()[0].title, "Select a PLM Component, measurement, or quad file");
    EXPECT_EQ(editor.quadNotesTextField->text(), "Four-ink neutral");
    // The header names K, C, M and Y, so the graph holds four curves.
    EXPECT_EQ(editor.quadCurveGraph->quadCurve.size(), 4u);
    EXPECT_EQ(testing::toolTipAsShown(editor.finishButton).toStdString(),
              "Open Component\u2026 and load the component's measurement file (.txt or .ti3) to finish");

    alerts->enqueueButton("OK");
    editor.finishEditing();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "This Component Isn't Complete");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "Click Open Component and load the component's measurement file (.txt or .ti3).\n\nTo leave without "
              "adding a component, close this window.");
    EXPECT_TRUE(delegate.added.empty());
}

// Loads a .plmc and then a .quad over it, to show which parts each one replaces. The second file
// swaps the eight inks for four, while the name and the Lab ramp of the first stay.
TEST_F(InkComponentEditorTest, APlmcNamesTheComponentAndALaterQuadKeepsNameAndLab) {
    testing::writePlmc(dir / "Warm.plmc", testing::makeComponent(8, 50000, 2, 6));
    editor.loadComponentFile(dir / "Warm.plmc");
    EXPECT_EQ(editor.inkComponent->name, "Warm.plmc");
    // The component takes the file's name, extension included, but the text field keeps its
    // default. The name handed over at the end shows that finishing doesn't write this untouched
    // default over the loaded name.
    EXPECT_EQ(editor.componentNameTextField->text(), "Curve Name");
    ASSERT_TRUE(editor.labArray);
    // A copy, not a reference, so the comparison after the second load is against the ramp as it
    // was here.
    const auto lab = *editor.labArray;
    EXPECT_EQ(editor.inkSampleView->colorSamples, lab);
    EXPECT_EQ(editor.quadCurveGraph->inkList.size(), 8u);

    testing::writeQuad(dir / "four.quad", "## QuadToneRIP K,C,M,Y", 4, 40000);
    editor.loadComponentFile(dir / "four.quad");
    EXPECT_EQ(editor.inkComponent->name, "Warm.plmc");
    EXPECT_EQ(editor.inkComponent->labArray, lab);
    EXPECT_EQ(editor.inkComponent->inkList->size(), 4u);
    EXPECT_TRUE(testing::toolTipAsShown(editor.finishButton).isEmpty());  // complete: nothing missing

    // A .quad of no known ink set changes nothing and says so.
    const auto before = *editor.inkComponent->curveArray;
    // Taken before the refused load, so that the component's curves, the editor's quad and the
    // graph can each be shown unchanged after it.
    const auto quadBefore = editor.quad;
    testing::writeQuad(dir / "odd.quad", "## QuadToneRIP K,C,M,Y,LC,XX", 6, 40000);
    alerts->enqueueButton("OK");
    editor.loadComponentFile(dir / "odd.quad");
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Can't open Quad File");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "Could not read \u201codd.quad\u201d. Its first line, \u201c## QuadToneRIP K,C,M,Y,LC,XX\u201d, names "
              "no ink set QuadToneRIP knows. Choose a different file.");
    EXPECT_EQ(*editor.inkComponent->curveArray, before);
    EXPECT_EQ(editor.quad, quadBefore);
    EXPECT_EQ(editor.quadCurveGraph->quadCurve, before);

    // isEditing was not set here, so the finished component arrives in the delegate's added list.
    editor.finishEditing();
    ASSERT_EQ(delegate.added.size(), 1u);
    EXPECT_EQ(delegate.added[0]->name, "Warm.plmc");
}

// The first half loads a .ti3 whose extension is in capitals, so the choice of reader can't depend
// on letter case. The second half checks the wording of the alert for formats the editor doesn't
// read.
TEST_F(InkComponentEditorTest, MeasurementsAreReadByExtensionAndUnreadableFormatsNamed) {
    const auto ti3 = testing::makeWedgeTi3(dir.path());
    std::filesystem::copy_file(ti3, dir / "WEDGE.TI3");
    editor.loadComponentFile(dir / "WEDGE.TI3");
    // An assertion that stops the test, since the lines below dereference the ramp.
    ASSERT_TRUE(editor.inkComponent->labArray);
    ASSERT_EQ(editor.inkComponent->labArray->size(), 21u);
    // The ramp runs from light to dark: its 21 samples start above L 95 and end below L 5.
    EXPECT_GT(editor.inkComponent->labArray->front().L, 95);
    EXPECT_LT(editor.inkComponent->labArray->back().L, 5);
    EXPECT_EQ(editor.inkSampleView->colorSamples, *editor.inkComponent->labArray);

    const std::pair<const char*, const char*> cases[] = {
        {"PLMCIELab", "a Palomir Lab file"},
        {"CMXF", "a CxF file"},
        {"Density File", "a file of density readings"},
        {"Odd Format", "in the \u201cOdd Format\u201d format"},
    };
    // Known tokens become a phrase of their own, while an unknown one is quoted: "Odd Format"
    // gives "This file is in the “Odd Format” format, which the Profile Component Editor can't
    // read."
    for (const auto& [token, description] : cases) {
        alerts->enqueueButton("OK");
        InkComponentEditorViewController::presentUnsupportedMeasurementAlert(token);
        const Alert& alert = alerts->alerts().back();
        EXPECT_EQ(alert.messageText, "Can't Use This Measurement File");
        EXPECT_EQ(alert.informativeText,
                  std::string("This file is ") + description +
                      ", which the Profile Component Editor can't read.\n\nLoad the component's measurements as a "
                      ".txt file from i1Profiler, SpyderPrint or the QuadToneRIP Step Wedge Tool, or as an ArgyllCMS "
                      ".ti3 file.");
    }
}

// A good ramp is loaded first so that there is something to lose; each broken file then has to
// leave both the component and the sample view with exactly that ramp.
TEST_F(InkComponentEditorTest, EveryBrokenMeasurementFileEndsInOneAlertAndTheRampBeforeStays) {
    editor.loadComponentFile(testing::makeWedgeTi3(dir.path()));
    ASSERT_TRUE(editor.inkComponent->labArray);
    const auto lab = *editor.inkComponent->labArray;
    for (const auto& broken : testing::brokenMeasurementFiles()) {
        SCOPED_TRACE(broken.what);
        writeFileAtomically(dir / broken.name, broken.bytes);
        // Alerts pile up over the loop, so each round compares with its own starting count:
        // exactly one more, neither none nor two.
        const size_t before = alerts->alerts().size();
        alerts->enqueueButton("OK");  // a second alert would be unscripted and fail the test
        panels->enqueueOpenResponse({dir / broken.name});
        editor.openComponentFile();
        ASSERT_EQ(alerts->alerts().size(), before + 1);
        EXPECT_EQ(alerts->alerts().back().messageText, "Failed to Load Measurement Data");
        EXPECT_EQ(alerts->alerts().back().informativeText, measurementRefusalText(broken.sentence));
        EXPECT_EQ(editor.inkComponent->labArray, lab);
        EXPECT_EQ(editor.inkSampleView->colorSamples, lab);
    }
}

// Covers three ways a name can arrive: by a direct call of the update method, by Return, and by
// finishing with the text unconfirmed.
TEST_F(InkComponentEditorTest, TheNameFieldKeepsTypedSpacesAndIgnoresBlankNames) {
    type("   ");
    editor.didUpdateInkComponentTextField();
    // Three spaces count as blank, so the default name stays; " Warm " below has visible text and
    // is stored with its outer spaces untrimmed.
    EXPECT_EQ(editor.inkComponent->name, "Curve Name");
    type(" Warm ");
    QTest::keyClick(editor.componentNameTextField, Qt::Key_Return);
    EXPECT_EQ(editor.inkComponent->name, " Warm ");
    // Typed and never confirmed: Finish still takes it.
    type("Cool");
    // Puts the editor in editing mode, so finishing reports to didFinishEditingComponent and not
    // to didAddComponent.
    editor.isEditing = true;
    editor.finishEditing();
    ASSERT_EQ(delegate.finished.size(), 1u);
    EXPECT_EQ(delegate.finished[0]->name, "Cool");
}

}  // namespace
}  // namespace palomir
