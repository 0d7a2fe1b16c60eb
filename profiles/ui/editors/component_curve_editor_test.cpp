/*
 * Drives the component curve editor through its own handlers and public widgets, with fake alert,
 * file panel and workspace services answering in place of dialogs and the desktop. The fixture
 * makes one editor on a profile built in memory. Tests change its model or controls, then look at
 * the profile the editor shares with them, at the files it wrote and at the calls the fakes
 * recorded. Answers have to be queued before the action that consumes them. The saving tests add a
 * helper that picks a format and presses Save, and they read the written files back to compare
 * them with the curves in memory.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QSlider>
#include <cmath>

#include "core/quad/encoded_quad.h"
#include "core/quad/file_loaders.h"
#include "core/quad/quad_data_file.h"
#include "core/quad/test_support/quad_channels_in_place.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/url.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "profiles/documents/plm_file_loaders.h"
#include "profiles/documents/profile_files.h"
#include "profiles/ui/editors/component_curve_editor_view_controller.h"
#include "profiles/ui/profile_windows.h"
#include "profiles/ui/test_support/profile_fixtures.h"
#include "views/editors/quad_curve_editor_view.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {
namespace {

// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest takes ownership of the pointer, which is why it must not be deleted here.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

using Inks = std::vector<std::string>;

// Makes a component with the given number of channels and peak value. The a and b values matter
// only where a test relies on the name suggested from the component's colour.
std::shared_ptr<PLM_InkComponent> component(const std::string& name, int channels, double peak, double a = 0,
                                            double b = 0) {
    return std::make_shared<PLM_InkComponent>(name, testing::makeComponent(channels, peak, a, b));
}

// The profile takes its ink list from its first component, so the order of the arguments matters.
// With no components the list stays as a new profile has it.
std::shared_ptr<PLM_Profile> profileOf(std::vector<std::shared_ptr<PLM_InkComponent>> components) {
    auto profile = std::make_shared<PLM_Profile>();
    profile->inkComponents = std::move(components);
    if (!profile->inkComponents.empty()) profile->inkList = profile->inkComponents.front()->inkList;
    return profile;
}

class ComponentCurveEditorTest : public ::testing::Test {
protected:
    void SetUp() override { registerProfileWindows(ScreenFactory::shared()); }
    // Runs refreshes still waiting on the main queue while the editor is alive, so that none of
    // them carries over into the next test.
    void TearDown() override { MainQueue::drain(); }

    // The registered editor on `profile`, shown at a size its curve view can edit in.
    ComponentCurveEditorViewController& open(std::shared_ptr<PLM_Profile> profile) {
        // Assigning here destroys the editor of an earlier call, so a reference returned by that
        // call must not be used after a second open in the same test.
        editor = ComponentCurveEditorViewController::make(std::move(profile));
        EXPECT_TRUE(editor);
        editor->resize(900, 620);
        // Showing the window is what loads the first component, through showEvent. Before this the
        // editor has a profile but no model.
        editor->show();
        EXPECT_TRUE(testing::processEventsUntil([&] { return editor->isVisible(); }));
        // Loading a component can queue a refresh. Draining it here lets the test start from a
        // settled view.
        MainQueue::drain();
        return *editor;
    }

    testing::TempHome home;
    testing::TempDir dir;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    testing::InstalledWorkspaceService workspace;
    // Declared last so that it is destroyed first, while the fake services and the temporary
    // folders above still exist.
    std::unique_ptr<ComponentCurveEditorViewController> editor;
};

TEST_F(ComponentCurveEditorTest, TheFactoryMakesTheEditorThatEditsTheCallersProfile) {
    // With the screen unregistered, make has nothing to cast and returns null. The registration is
    // put back at once because the rest of the test needs it.
    ScreenFactory::shared().remove(componentCurveEditorScreen);
    EXPECT_FALSE(ComponentCurveEditorViewController::make(profileOf({})));
    registerProfileWindows(ScreenFactory::shared());

    auto profile = profileOf({component("Warm", 4, 30000), component("Cool", 4, 20000)});
    auto screen = ScreenFactory::shared().instantiate("ComponentCurveEditor", "ComponentCurveEditorViewController");
    auto* intake = dynamic_cast<ComponentCurveEditorIntake*>(screen.get());
    ASSERT_TRUE(intake);
    // The profile is handed over before the window is shown, since showEvent loads the first
    // component only if a profile is already there.
    intake->setProfile(profile);
    auto* window = static_cast<ComponentCurveEditorViewController*>(screen.get());
    window->show();
    MainQueue::drain();
    EXPECT_EQ(window->componentMenu->count(), 2);
    EXPECT_EQ(window->componentMenu->itemText(1), "Cool");
    // Four inks plus the "Select Channel" entry give five items, so the menu position of an ink is
    // its channel number plus one.
    EXPECT_EQ(window->channelMenu->count(), 5);
    EXPECT_EQ(window->channelMenu->itemText(0), "Select Channel");
    // Index 2 is the combined format, the one for which the encoded step choice is visible.
    EXPECT_EQ(window->saveAsPopup->currentIndex(), 2);
    EXPECT_FALSE(window->stepSizeStackView->isHidden());
    // A curve pushed over the top reaches the caller's own component, capped.
    (*window->model->outputQuadCurve)[0][255] = 70000;
    // Selecting component 1 commits component 0 first, and that commit is where 70000 is cut to
    // 65535.
    window->didSelectComponent(1);
    EXPECT_EQ((*profile->inkComponents[0]->curveArray)[0][255], 65535);
    ASSERT_EQ(window->cappedChannels.count(0), 1u);
    // One step of K was too high. The first flag is true because that step, 255, is the end of the
    // curve. The second is false because the black boost slider stood at its middle.
    EXPECT_EQ(window->cappedChannels[0], (std::vector<CappedChannel>{{"K", 1, true, false}}));

    // No components: an empty menu and nothing selected.
    auto& empty = open(profileOf({}));
    EXPECT_EQ(empty.componentMenu->count(), 0);
    EXPECT_FALSE(empty.model);
    EXPECT_FALSE(empty.didLoadFirstComponent);
}

TEST_F(ComponentCurveEditorTest, AnAcceptedChannelIsReplacedAloneAndBlackBoostRecomputesFromTheInput) {
    auto& window = open(profileOf({component("Warm", 4, 40000)}));
    ASSERT_TRUE(window.model && window.model->outputQuadCurve);
    // A copy, not a reference: the accepted edit below changes the model's output in place, and a
    // reference would then compare the curves with themselves.
    const auto before = *window.model->outputQuadCurve;
    window.channelMenu->setCurrentIndex(3);
    window.didSelectChannel(3);
    // Menu entry 3 is channel 2, because entry 0 is the "Select Channel" line.
    EXPECT_EQ(window.channelIndex, 2);
    EXPECT_TRUE(window.quadGraph->isHidden());
    EXPECT_FALSE(window.curveEditor->isHidden());
    EXPECT_FALSE(window.editChannelButtonsStackView->isHidden());
    // Zero changes only the points in the curve view. The model gets the flat curve when the edit
    // is accepted.
    window.didPressZero();
    window.didAcceptChannelEdit();
    const auto& after = *window.model->outputQuadCurve;
    // Accepting channel 2 must leave the other three exactly as they were, so this compares whole
    // curves without any tolerance.
    for (size_t c = 0; c < after.size(); ++c) {
        if (c == 2)
            EXPECT_EQ(after[c], std::vector<double>(256, 0.0));
        else
            EXPECT_EQ(after[c], before[c]) << c;
    }
    // Accepting also leaves the channel editor: the menu returns to its first entry and the graph
    // replaces the curve view.
    EXPECT_EQ(window.channelMenu->currentIndex(), 0);
    EXPECT_FALSE(window.quadGraph->isHidden());

    // Moving the slider emits valueChanged, which runs applyBlackBoost at once. The value 60 is
    // ten above the neutral 50, hence the mainBoost of 10 in the expected model.
    window.blackBoostSlider->setValue(60);
    // Built from the window's current input curves, which already hold the zeroed channel. Equal
    // outputs show that the accepted edit reached the input and that the boost was worked out from
    // there.
    auto expected = makeQuadEditorModel(*window.model->inputQuadCurve, window.model->quadData->inkList, nullptr);
    expected->mainBoost = 10;
    expected->updateOutputQuadCurve();
    EXPECT_EQ(*window.model->outputQuadCurve, *expected->outputQuadCurve);
    EXPECT_NE((*window.model->outputQuadCurve)[0], before[0]);
    // The refresh the model asked for arrives later and shows the boosted curves.
    EXPECT_TRUE(
        testing::processEventsUntil([&] { return window.quadGraph->quadCurve == *window.model->outputQuadCurve; }));
}

TEST_F(ComponentCurveEditorTest, RenameResetAndGraphAll) {
    // The first component's a and b of -10 and -20 are what make the rename dialog suggest "Cyan"
    // further down.
    auto profile = profileOf({component("One", 4, 30000, -10, -20), component("Two", 4, 20000)});
    (*profile->inkComponents[1]->curveArray)[1][250] = 80000;
    // Copied before the editor opens, so the second set still contains the 80000 that a later
    // commit cuts to 65535.
    const auto originals =
        std::vector<QuadCurveSet>{*profile->inkComponents[0]->curveArray, *profile->inkComponents[1]->curveArray};
    auto& window = open(profile);

    auto menu = window.makeComponentContextMenu();
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[0]->text(), "Rename\u2026");
    EXPECT_EQ(menu->actions()[1]->text(), "Reset");
    // The fake replies as soon as the dialog is run, so the reply is queued before the action is
    // triggered. The spaces and the newline around the name check that it is trimmed.
    alerts->enqueueButton("Rename", {"  Cyan Toner \n"});
    menu->actions()[0]->trigger();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const Alert& alert = alerts->alerts()[0];
    EXPECT_EQ(alert.messageText, "Rename Component");
    EXPECT_EQ(alert.informativeText, "This name is written into the PLM file.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Rename", "Cancel"}));
    ASSERT_EQ(alert.textFields.size(), 1u);
    EXPECT_EQ(alert.textFields[0].initialText, "Cyan");  // a = -10, b = -20
    EXPECT_EQ(alert.textFields[0].width, 220);
    EXPECT_EQ(alert.textFields[0].height, 24);
    EXPECT_EQ(profile->inkComponents[0]->name, "Cyan Toner");
    EXPECT_EQ(window.componentMenu->itemText(0), "Cyan Toner");
    // A name of blanks is empty once trimmed, so pressing Rename keeps the earlier name.
    alerts->enqueueButton("Rename", {"   "});
    window.renameSelectedComponent();
    EXPECT_EQ(profile->inkComponents[0]->name, "Cyan Toner");

    // A boost of 80 - 50 = 30 goes into component 0's model. Its curves in the profile change only
    // when the next line selects another component.
    window.blackBoostSlider->setValue(80);
    window.didSelectComponent(1);
    window.didSelectComponent(0);
    // Leaving component 1 committed its curve capped, recorded as no boost's doing.
    EXPECT_EQ((*profile->inkComponents[1]->curveArray)[1][250], 65535);
    // The final false holds although the slider had been at 80: selecting component 1 set it back
    // to 50 before that component was committed.
    EXPECT_EQ(window.cappedChannels[1], (std::vector<CappedChannel>{{"C", 1, false, false}}));
    EXPECT_NE(*profile->inkComponents[0]->curveArray, originals[0]);
    // Leaves a new boost in the model that is not committed yet. The reset has to throw it away
    // instead of writing it over the restored curves.
    window.blackBoostSlider->setValue(70);
    window.resetSelectedComponent();
    EXPECT_EQ(*profile->inkComponents[0]->curveArray, originals[0]);
    EXPECT_EQ(window.blackBoostSlider->value(), 50);
    // Reset restores curves only, so the new name survives it.
    EXPECT_EQ(profile->inkComponents[0]->name, "Cyan Toner");
    EXPECT_FALSE(window.cappedChannels.count(0));

    // Graph all: the edits are committed capped, and the sums are drawn against the originals' sums.
    window.didSelectComponent(1);
    // setChecked does not emit clicked, the signal the editor listens to, so the handler is called
    // by hand on the next line.
    window.graphAllCheckbox->setChecked(true);
    window.didToggleGraphAll();
    EXPECT_EQ(window.quadGraph->quadCurve,
              sumCurves({*profile->inkComponents[0]->curveArray, *profile->inkComponents[1]->curveArray}));
    // The reference keeps the values the profile had on opening. At step 250 of C the second
    // component counts as 80000 in this sum and as 65535 in the one above.
    EXPECT_EQ(window.quadGraph->ogQuadCurve, sumCurves(originals));
}

// Saving: each test chooses the folder or file the panels answer.
class ComponentCurveSavingTest : public ComponentCurveEditorTest {
protected:
    // Format 0 is single .quad files, 1 is .plmc files and 2 is the combined .plm with its .quad.
    // Setting the index from code does not emit activated, so didChangeSaveAs has to be called
    // here to update the step row.
    void saveAs(int format) {
        editor->saveAsPopup->setCurrentIndex(format);
        editor->didChangeSaveAs();
        editor->didPressSave();
    }
};

TEST_F(ComponentCurveSavingTest, QuadFilesNameTheirOwnInksAndFailuresAreListed) {
    auto r1800 = component("R1800", 8, 30000);
    // The ink list decides the header of the .quad. Eight channels alone would give the
    // K,C,M,Y,LC,LM,LK,LLK header, but these names need the one that starts with MK.
    r1800->inkList =
        Inks{"# MK Curve", "# C Curve", "# M Curve", "# Y Curve", "# R Curve", "# B Curve", "# PK Curve", "# GL Curve"};
    auto odd = component("Odd", 6, 30000);
    odd->inkList = Inks{"# K Curve", "# C Curve", "# M Curve", "# Y Curve", "# LK Curve", "# LLK Curve"};
    auto warm = component("Warm", 7, 30000);
    (*warm->curveArray)[0][255] = 70000;
    // Warm is not the component on screen, so only the save's own capping touches it.
    auto profile = profileOf({component("Pro", 10, 30000), warm, r1800, odd});
    auto& window = open(profile);
    EXPECT_TRUE(window.stepSizeStackView->isHidden() == false);

    // The panel answers with the folder and the workspace accepts the request to open it. Both
    // replies are used up by the single save below.
    panels->enqueueOpenResponse({dir.path()});
    workspace->enqueueResult(true);
    alerts->enqueueButton("OK");  // the capped-channel report
    saveAs(0);
    EXPECT_TRUE(window.stepSizeStackView->isHidden());
    ASSERT_EQ(panels->openRequests().size(), 1u);
    EXPECT_FALSE(panels->openRequests()[0].canChooseFiles);
    EXPECT_TRUE(panels->openRequests()[0].canChooseDirectories);
    EXPECT_TRUE(panels->openRequests()[0].canCreateDirectories);
    EXPECT_EQ(panels->openRequests()[0].prompt, "Choose Save Folder");
    // In the same order as the components in the profile, since the loop uses one index for both.
    const std::pair<const char*, const char*> headers[] = {
        {"Pro", "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,V,MK"},
        {"Warm", "## QuadToneRIP K,C,M,Y,LC,LM,LK"},
        {"R1800", "## QuadToneRIP MK,C,M,Y,R,B,PK,GL"},
        {"Odd", "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK"},  // LK and LLK have no place in the six-ink set
    };
    for (size_t i = 0; i < 4; ++i) {
        const auto path = dir / (std::string(headers[i].first) + ".quad");
        auto quad = readQuadFile(path);
        ASSERT_TRUE(quad) << headers[i].first;
        EXPECT_EQ(quad->rawQuadData.front(), headers[i].second);
        // readQuadFile leaves the lines raw here. The curves to compare exist only after load has
        // parsed them.
        quad->load(quad->rawQuadData);
        ASSERT_TRUE(quad->inputQuadCurveArray) << headers[i].first;
        // A .quad holds whole numbers: the writer drops the fractions.
        auto whole = *profile->inkComponents[i]->curveArray;
        for (auto& channel : whole)
            for (double& value : channel) value = std::floor(value);
        // Odd's LK and LLK in their places of the eight-ink set, LC and LM empty between.
        if (i == 3) whole.insert(whole.begin() + 4, 2, std::vector<double>(256, 0.0));
        EXPECT_EQ(*quad->inputQuadCurveArray, whole) << headers[i].first;
    }
    // The cap is applied to the profile as well as to the file, so the component in memory agrees
    // with what was saved.
    EXPECT_EQ((*profile->inkComponents[1]->curveArray)[0][255], 65535);
    ASSERT_EQ(workspace->calls().size(), 1u);
    EXPECT_EQ(workspace->calls()[0].url, URL::fileURL(dir.path()).absoluteString());
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Some Steps Were Saved at 100%");
    // The wording "in the last 1 step" comes from the capped step being the end of the curve. A
    // capped step further down is reported as "in 1 step".
    EXPECT_EQ(alerts->alerts()[0].informativeText, "Warm: K was above 100% in the last 1 step; saved at 100%.");
    // Once a save has reported them, the records are dropped, so the same capping is not announced
    // twice.
    EXPECT_TRUE(window.cappedChannels.empty());

    // A second save without changes reports nothing.
    panels->enqueueOpenResponse({dir.path()});
    workspace->enqueueResult(true);
    saveAs(0);
    // Still one alert in total: the curve now peaks at 65535, so the second save had nothing to
    // cap.
    EXPECT_EQ(alerts->alerts().size(), 1u);
}

TEST_F(ComponentCurveSavingTest, QuadFailuresAndUnusableNamesWriteNothingOutside) {
    auto shortOne = component("Short", 4, 30000);
    (*shortOne->curveArray)[0].pop_back();
    auto capped = component("Capped", 4, 30000);
    (*capped->curveArray)[1][100] = 90000;
    // The component on screen would be rebuilt by its model: the faulty ones come later.
    auto profile = profileOf({component("Fine", 4, 30000), shortOne, capped, component("../x", 4, 1),
                              component("/abs/x", 4, 1), component("..", 4, 1)});
    open(profile);
    // A folder inside the temporary one, so that a file written for "../x" would land in dir and
    // show up in the listing below.
    const auto folder = dir / "out";
    std::filesystem::create_directory(folder);
    panels->enqueueOpenResponse({folder});
    workspace->enqueueResult(true);
    // Two replies, because two reports follow each other: first the components that failed, then
    // the steps that were capped.
    alerts->enqueueButton("OK");
    alerts->enqueueButton("OK");
    saveAs(0);
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Some Components Were Not Saved");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "Short: The K channel has 255 values; a .quad needs 256.\n"
              "../x: This name cannot be used as a file name.\n"
              "/abs/x: This name cannot be used as a file name.\n"
              "..: This name cannot be used as a file name.\n\nThe other components were saved.");
    EXPECT_EQ(alerts->alerts()[1].messageText, "Some Steps Were Saved at 100%");
    EXPECT_EQ(alerts->alerts()[1].informativeText, "Capped: C was above 100% in 1 step; saved at 100%.");
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        written.push_back(entry.path().filename());
    // Only the save folder itself may be here. A further entry would mean that a component's name
    // had led the writer out of the chosen folder.
    EXPECT_EQ(written, std::vector<std::string>{"out"});
    written.clear();
    for (const auto& entry : std::filesystem::directory_iterator(folder)) written.push_back(entry.path().filename());
    // A directory iterator gives no fixed order, so the names are sorted before they are compared.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"Capped.quad", "Fine.quad"}));

    // Everything failing: nothing opens and the records stay for a later save.
    auto& failing = open(profileOf({component("a/b", 4, 30000), shortOne, component("Later", 4, 30000)}));
    (*failing.profile->inkComponents[2]->curveArray)[0][10] = 70000;
    // Renamed after opening, so that this component fails on its name while its 70000 still has to
    // be capped by the save.
    failing.profile->inkComponents[2]->name = "c/d";
    panels->enqueueOpenResponse({folder});
    alerts->enqueueButton("OK");
    saveAs(0);
    EXPECT_EQ(alerts->alerts().back().messageText, "Components Not Saved");
    EXPECT_EQ(alerts->alerts().back().informativeText,
              "a/b: This name cannot be used as a file name.\nShort: The K channel has 255 values; a .quad needs "
              "256.\nc/d: This name cannot be used as a file name.\n\nNothing was saved.");
    // The one call is from the first save. When no component could be written, the folder is not
    // opened.
    EXPECT_EQ(workspace->calls().size(), 1u);
    // The capped record of component 2 is kept because nothing was saved, and a later save can
    // still report it.
    EXPECT_EQ(failing.cappedChannels.count(2), 1u);
}

TEST_F(ComponentCurveSavingTest, ComponentFilesNameFailuresAndSkipIncompleteComponents) {
    auto noLab = component("NoLab", 4, 30000);
    // Without its Lab values the component is incomplete. It is left out without a word in the
    // report, unlike "a/b", which is listed by name.
    noLab->labArray.reset();
    auto profile = profileOf({component("Warm", 4, 30000), noLab, component("a/b", 4, 30000)});
    open(profile);
    panels->enqueueOpenResponse({dir.path()});
    workspace->enqueueResult(true);
    alerts->enqueueButton("OK");
    saveAs(1);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Some Components Were Not Saved");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "a/b: This name cannot be used as a file name.\n\nThe other components were saved.");
    EXPECT_TRUE(std::filesystem::exists(dir / "Warm.plmc"));
    EXPECT_FALSE(std::filesystem::exists(dir / "NoLab.plmc"));
    auto read = readPLMComponent(dir / "Warm.plmc");
    ASSERT_TRUE(read);
    // Compared without rounding: a .plmc brings the curves back exactly, where a .quad keeps only
    // whole numbers.
    EXPECT_EQ(read->curveArray, profile->inkComponents[0]->curveArray);
    EXPECT_EQ(workspace->calls().size(), 1u);
}

TEST_F(ComponentCurveSavingTest, TheCombinedProfileWritesThePlmAndItsEncodedQuad) {
    auto profile = profileOf({component("Neutral", 8, 30000), component("Warm", 8, 26000, 3, 9)});
    auto& window = open(profile);
    // Segment 1 is "51 steps", which the test finds again in the header lines of the encoded
    // .quad.
    window.stepControl->setSelectedSegment(1);
    panels->enqueueSaveResponse(dir / "Portrait.plm");
    saveAs(2);
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue, "CustomCurve");
    EXPECT_EQ(panels->saveRequests()[0].allowedExtensions, std::vector<std::string>{"plm"});
    EXPECT_TRUE(alerts->alerts().empty());
    const auto document = readPLMInkProfileStruct(dir / "Portrait.plm");
    ASSERT_TRUE(document);
    // The components are stored under their names as keys, which is why two components of one name
    // cannot go into the same file.
    EXPECT_TRUE(testing::jqHolds(R"((.PLMInkComponents|keys)==["Neutral","Warm"])", dir / "Portrait.plm"));
    // The .quad is written beside the .plm under the same base name, without a second panel.
    auto quad = readQuadFile(dir / "Portrait.quad");
    ASSERT_TRUE(quad);
    const auto& lines = quad->rawQuadData;
    EXPECT_EQ(lines.front(), "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK");
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# Palomir Encoded Quad Data"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "# Encoded to nSteps : 51"), lines.end());
    ASSERT_EQ(workspace->calls().size(), 1u);
    // The combined save points out the one new file, where the formats of many files open their
    // folder.
    EXPECT_EQ(workspace->calls()[0].kind, testing::WorkspaceCall::Kind::reveal);
    EXPECT_EQ(workspace->calls()[0].files, std::vector<std::filesystem::path>{dir / "Portrait.plm"});

    // A folder where the .quad goes: the .plm is saved, the folder stays, and the report still follows.
    (*profile->inkComponents[1]->curveArray)[0][255] = 70000;
    // A directory with the target's name makes the .quad impossible to write while the .plm beside
    // it can still be saved.
    std::filesystem::create_directory(dir / "Second.quad");
    panels->enqueueSaveResponse(dir / "Second.plm");
    alerts->enqueueButton("OK");
    alerts->enqueueButton("OK");
    saveAs(2);
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Encoded Quad Not Saved");
    // Searching from position 0 only makes this a test for the beginning of the message. What
    // follows the colon is the reason for the failure, which the test leaves open.
    EXPECT_EQ(
        alerts->alerts()[0].informativeText.rfind("The .plm was saved, but Second.quad could not be written: ", 0), 0u)
        << alerts->alerts()[0].informativeText;
    EXPECT_EQ(alerts->alerts()[1].messageText, "Some Steps Were Saved at 100%");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Second.quad"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "Second.quad"));
    EXPECT_TRUE(std::filesystem::exists(dir / "Second.plm"));
    // The .plm is revealed this time too, so a failed .quad does not stop the rest of the save.
    EXPECT_EQ(workspace->calls().size(), 2u);

    // Two components of one name: a warning, and nothing written.
    profile->inkComponents[1]->name = "Neutral";
    alerts->enqueueButton("OK");
    saveAs(2);
    EXPECT_EQ(alerts->alerts().back().messageText, "Two Components Are Named \u201cNeutral\u201d");
    // Still the two panels of the earlier saves: the names are compared before the user is asked
    // for a file.
    EXPECT_EQ(panels->saveRequests().size(), 2u);
}

// Profiles whose inks are not the header's set in order: every .quad the editor writes
// holds each ink in the place its header names, as QuadToneRIP and Gutenprint read it.
TEST_F(ComponentCurveSavingTest, QuadsOfInksOutOfHeaderOrderHoldEachInkInItsPlace) {
    // LK comes second in the first list but has a later place in the header, and the second list
    // is in reverse order. A writer that simply copied channels by position would fail on both.
    const std::vector<Inks> inkLists = {{"# K Curve", "# LK Curve"},
                                        {"# Y Curve", "# M Curve", "# C Curve", "# K Curve"}};
    for (const Inks& inks : inkLists) {
        SCOPED_TRACE(inks.front() + " + " + std::to_string(inks.size()));
        std::vector<std::shared_ptr<PLM_InkComponent>> components;
        for (const char* name : {"Neutral", "Warm"}) {
            auto c = component(name, static_cast<int>(inks.size()), name[0] == 'N' ? 30000 : 20000);
            c->inkList = inks;
            // Channel k is scaled by (k + 1) / n, so with four inks the factors are 1/4, 2/4, 3/4
            // and 1. Each ink then has its own curve and a swap shows. Rounding down makes the
            // values whole, so the .quad loses nothing.
            for (std::size_t k = 0; k < inks.size(); ++k)
                for (double& v : (*c->curveArray)[k]) v = std::floor(v * (k + 1) / inks.size());
            components.push_back(std::move(c));
        }
        auto profile = profileOf(components);
        open(profile);
        // Named after the ink count, "2" or "4", so the two rounds do not write over each other's
        // files.
        const auto folder = dir / std::to_string(inks.size());
        std::filesystem::create_directory(folder);

        // One .quad of each component's own curves.
        panels->enqueueOpenResponse({folder});
        workspace->enqueueResult(true);
        saveAs(0);
        for (const auto& c : components) {
            // Gives the curves read from the file by ink name, so the checks below do not depend
            // on channel positions.
            const auto byInk = quad_test::expectChannelsInPlace(folder / (c->name + ".quad"));
            ASSERT_FALSE(byInk.empty()) << c->name;
            for (const auto& [ink, values] : byInk) {
                const auto at = std::find(inks.begin(), inks.end(), "# " + ink + " Curve");
                // Inks that the header names but the component lacks must be all zeros, so that is
                // the starting value.
                std::vector<double> expected(256, 0.0);
                if (at != inks.end())
                    for (std::size_t i = 0; i < 256; ++i)
                        expected[i] = quadValueUInt16((*c->curveArray)[static_cast<std::size_t>(at - inks.begin())][i]);
                EXPECT_EQ(values, expected) << c->name << " " << ink;
            }
        }

        // The combined profile's encoded quad.
        panels->enqueueSaveResponse(folder / "Portrait.plm");
        saveAs(2);
        EXPECT_TRUE(alerts->alerts().empty()) << alerts->alerts().front().informativeText;
        // Encodes the same profile directly to get the expected curves. The step count is 21
        // because the step control of a new editor starts at its first segment.
        const auto encoder = PLMtoQuadEncoder::make(encodableProfile(*profile), nSteps::n21, std::string("Palomir"));
        ASSERT_TRUE(encoder && encoder->encodedQuad);
        const auto byInk = quad_test::expectChannelsInPlace(folder / "Portrait.quad");
        ASSERT_FALSE(byInk.empty());
        for (const auto& [ink, values] : byInk) {
            const auto at = std::find(inks.begin(), inks.end(), "# " + ink + " Curve");
            std::vector<double> expected(256, 0.0);
            if (at != inks.end()) {
                // The encoder keeps the profile's ink order, so the index found in inks is valid
                // here, while the file is looked up by name.
                const auto& encoded = (*encoder->encodedQuad)[static_cast<std::size_t>(at - inks.begin())];
                for (std::size_t i = 0; i < 256; ++i) expected[i] = quadValueUInt16(encoded[i]);
            }
            EXPECT_EQ(values, expected) << ink;
        }
    }
}

}  // namespace
}  // namespace palomir
