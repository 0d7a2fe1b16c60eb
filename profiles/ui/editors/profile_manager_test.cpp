/*
 * Drives the profile manager window and the component editor it presents, with alerts and file
 * panels replaced by fakes that give queued answers. Answers are queued before the action that
 * asks for them, and the tests then compare the table, the profile object, the recorded alerts and
 * the files on disk. Sheets close through the event loop, so a test that needs one gone has to
 * process events first.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "platform/foundation/atomic_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/file_size_limit.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "profiles/documents/ink_component_save_manager.h"
#include "profiles/documents/profile_files.h"
#include "profiles/ui/editors/component_list_model.h"
#include "profiles/ui/editors/profile_manager_view_controller.h"
#include "profiles/ui/profile_windows.h"
#include "profiles/ui/test_support/profile_fixtures.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/color_sample_view.h"

namespace palomir {
namespace {

// GoogleTest takes ownership of the environment and sets it up before the first test runs. The
// variable exists only so that the registration happens during static initialisation.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// Reads the names through the table's model, as a user would see them, so a profile changed
// without a table reload can show up as a difference.
std::vector<std::string> tableNames(const ProfileManagerViewController& manager) {
    std::vector<std::string> names;
    auto* model = manager.inkComponentTableView->model();
    for (int row = 0; row < model->rowCount(); ++row)
        names.push_back(model->data(model->index(row, 0), Qt::DisplayRole).toString().toStdString());
    return names;
}

// Each call makes a new object, which matters because the manager tells components apart by
// pointer and not by name.
std::shared_ptr<PLM_InkComponent> component(const std::string& name, int channels = 4, double peak = 30000) {
    return std::make_shared<PLM_InkComponent>(name, testing::makeComponent(channels, peak));
}

class ProfileManagerTest : public ::testing::Test {
protected:
    // The manager creates its editor through the shared ScreenFactory, which has to know the
    // profile screens before an editor is presented.
    void SetUp() override { registerProfileWindows(ScreenFactory::shared()); }

    // A profile of the named components, as if opened.
    void give(const std::vector<std::string>& names) {
        manager.profile = std::make_shared<PLM_Profile>();
        for (const auto& name : names) manager.profile->inkComponents.push_back(component(name));
        // The profile is assigned directly, behind the manager's back, so the table has to be told
        // to read it again.
        manager.reloadTable();
    }
    // The expectation does not stop the test, since a fatal assertion can't be used in a function
    // that returns a value. Callers assert the pointer before they use it.
    InkComponentEditorViewController* editorAfter(const std::function<void()>& present) {
        present();
        auto* editor = manager.presentedEditor();
        EXPECT_TRUE(editor);
        return editor;
    }

    // Members are destroyed in reverse order, so `manager` goes first, while the fake services and
    // temporary folders it may use still exist.
    testing::TempHome home;
    testing::TempDir dir;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    ProfileManagerViewController manager;
};

TEST_F(ProfileManagerTest, OpensAProfileInNameOrderAndSavesItWhole) {
    EXPECT_EQ(manager.inkComponentTableView->objectName(), "idComponentList");
    EXPECT_EQ(manager.inkComponentTableView->model()->headerData(0, Qt::Horizontal, Qt::UserRole).toString(),
              "idComponentColumn");
    EXPECT_TRUE(manager.currentProfileName->text().isEmpty());

    BlendPresets presets{{"Split", {BlendSetting{"A", std::vector<double>{50, 50}}}}};
    // Written as B then A and expected as A then B, so the order in the table can't simply be the
    // order given to the fixture.
    testing::writePlm(dir / "Toned.plm",
                      {{"B", testing::makeComponent(4, 20000)}, {"A", testing::makeComponent(4, 30000)}},
                      InkTypeDictionary{{"C", KCMYInkType::cyan}}, std::string("Old"), presets);
    panels->enqueueOpenResponse({dir / "Toned.plm"});
    manager.openProfile();
    EXPECT_EQ(tableNames(manager), (std::vector<std::string>{"A", "B"}));

    // Set so that the save has something to leave out; the jq check below expects no "encodedQuad"
    // key in the file.
    manager.profile->encodedQuad = QuadCurveSet{std::vector<double>(256, 1)};
    manager.currentProfileName->setFocus();
    // Real key events are needed here: the window listens to textEdited, which setText does not
    // emit.
    QTest::keyClicks(manager.currentProfileName, "Warm");
    EXPECT_EQ(manager.profile->profileName, "Warm");

    panels->enqueueSaveResponse(dir / "Saved.plm");
    manager.didPressSaveProfileButton();
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    EXPECT_EQ(panels->saveRequests()[0].allowedExtensions, std::vector<std::string>{"plm"});
    EXPECT_TRUE(testing::jqHolds(
        R"(.profileName=="Warm" and .blendPresets and .inkTypeDict.C=="cyan" and (has("encodedQuad")|not) and (.PLMInkComponents|keys)==["A","B"])",
        dir / "Saved.plm"));
    EXPECT_TRUE(alerts->alerts().empty());

    // A cancelled open changes nothing.
    panels->enqueueOpenResponse({});
    // With no file chosen, openProfile returns before it touches the profile, so the table still
    // lists the earlier one.
    manager.openProfile();
    EXPECT_EQ(tableNames(manager), (std::vector<std::string>{"A", "B"}));
}

TEST_F(ProfileManagerTest, SaveFailuresAreShownAndKeepTheOldFile) {
    give({"A"});
    // A curve value that JSON cannot hold: no panel opens.
    (*manager.profile->inkComponents[0]->curveArray)[0][3] = std::nan("");
    // The encoding fails before a panel is requested, hence one alert and no save request.
    alerts->enqueueButton("OK");
    manager.didPressSaveProfileButton();
    EXPECT_TRUE(panels->saveRequests().empty());
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could not save file");
    EXPECT_EQ(alerts->alerts()[0].informativeText, InkComponentSaveManager::unwritableNumberText);

    // A new profile gets rid of the NaN, so the next two failures come from writing the file and
    // not from encoding it.
    give({"A", "B"});
    // A path under a regular file fails whoever runs the test.
    writeFileAtomically(dir / "plain", "x");
    alerts->enqueueButton("OK");
    // "plain" is a regular file, so using it as a folder fails with ENOTDIR, even for a user whom
    // permission bits would not stop.
    panels->enqueueSaveResponse(dir / "plain" / "Saved.plm");
    manager.didPressSaveProfileButton();
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[1].messageText, "Could not save file");
    EXPECT_EQ(alerts->alerts()[1].informativeText,
              "Could not write \u201c" + (dir / "plain" / "Saved.plm").string() + "\u201d: " + std::strerror(ENOTDIR));

    // A write cut short by a file-size limit leaves the old file byte for byte.
    const std::string old(100, 'o');
    writeFileAtomically(dir / "Old.plm", old);
    alerts->enqueueButton("OK");
    panels->enqueueSaveResponse(dir / "Old.plm");
    {
        // The encoded profile needs more than 200 bytes while the old file has 100, so the limit
        // hits the new content only. The inner scope lifts the limit before the results are
        // checked.
        testing::FileSizeLimit limit(200);
        manager.didPressSaveProfileButton();
    }
    EXPECT_EQ(alerts->alerts().size(), 3u);
    EXPECT_EQ(readWholeFile(dir / "Old.plm"), old);
}

TEST_F(ProfileManagerTest, AddingThroughTheEditorAppendsAndReplaceRemovesTheOlderComponent) {
    const auto ti3 = testing::makeWedgeTi3(dir.path());
    testing::writeQuad(dir / "four.quad", "## QuadToneRIP K,C,M,Y", 4, 40000);
    give({"X", "New", "Y"});
    // Row 2 is "Y", below the "New" that will be removed, so the selection has to move up with its
    // component.
    manager.inkComponentTableView->selectRow(2);
    EXPECT_EQ(manager.selectedComponent, 2);

    auto* editor = editorAfter([&] { manager.presentAddComponentEditor(); });
    ASSERT_TRUE(editor);
    auto* sheet = qobject_cast<QDialog*>(editor->window());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(editor->delegate, &manager);
    EXPECT_FALSE(editor->isEditing);
    // The measurement is loaded before the .quad to show that neither load discards what the other
    // brought.
    editor->loadComponentFile(ti3);
    editor->loadComponentFile(dir / "four.quad");
    ASSERT_TRUE(editor->inkComponent->labArray);
    EXPECT_EQ(editor->inkComponent->labArray->size(), 21u);
    EXPECT_EQ(editor->inkComponent->inkList->size(), 4u);
    editor->componentNameTextField->setFocus();
    editor->componentNameTextField->selectAll();
    // The typed name is never confirmed with Return; finishEditing has to pick it up from the
    // field.
    QTest::keyClicks(editor->componentNameTextField, "New");

    alerts->enqueueButton("Replace");
    // Keeps the component alive and comparable after finishEditing has closed the sheet.
    const auto added = editor->inkComponent;
    editor->finishEditing();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "A Component Named \u201cNew\u201d Already Exists");
    EXPECT_EQ(alerts->alerts()[0].buttons, (std::vector<std::string>{"Rename", "Replace"}));
    // "New" at row 1 is removed, leaving X and Y, and the added component is appended as row 2.
    EXPECT_EQ(tableNames(manager), (std::vector<std::string>{"X", "Y", "New"}));
    EXPECT_EQ(manager.profile->inkComponents.back(), added);
    EXPECT_EQ(manager.selectedComponent, 1);  // the removed row was above the selection
    // The graph shows the added component although the selected row is still "Y": adding displays
    // the component without selecting it.
    EXPECT_EQ(manager.quadCurveGraph->quadCurve, *added->curveArray);
    EXPECT_EQ(manager.colorSampleView->colorSamples.size(), 21u);
    // The sheet deletes itself on close, but only once events are processed.
    ASSERT_TRUE(testing::processEventsUntil([&] { return !manager.presentedEditor(); }));
}

TEST_F(ProfileManagerTest, EditingARowAndReplacingPutsTheEditAtItsShiftedRow) {
    give({"Cool", "A", "Warm", "B"});
    manager.tableViewDoubleAction(-1);  // below the last row
    EXPECT_FALSE(manager.presentedEditor());

    const auto original = manager.profile->inkComponents[2];
    auto* editor = editorAfter([&] { manager.tableViewDoubleAction(2); });
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->isEditing);
    EXPECT_NE(editor->inkComponent, original);  // a copy: the profile's own object stays as it was
    EXPECT_EQ(manager.componentBeingEdited, original);
    // The fields are filled by the show event, so they can't be checked until the editor is
    // visible.
    ASSERT_TRUE(testing::processEventsUntil([&] { return editor->isVisible(); }));
    EXPECT_EQ(editor->componentNameTextField->text(), "Warm");
    EXPECT_EQ(editor->quadCurveGraph->quadCurve, *original->curveArray);
    EXPECT_EQ(editor->inkSampleView->colorSamples, *original->labArray);

    // Finishing without a name change asks nothing.
    alerts->enqueueButton("Replace");
    // The component's own entry in the profile doesn't count as a duplicate, so "Warm" is free and
    // the queued answer stays unused.
    editor->finishEditing();
    EXPECT_TRUE(alerts->alerts().empty());
    EXPECT_EQ(manager.profile->inkComponents[2]->name, "Warm");
    EXPECT_FALSE(manager.componentBeingEdited);

    // No events have run since the last finish, so the closed sheet may still exist; presenting a
    // new editor deletes it.
    editor = editorAfter([&] { manager.tableViewDoubleAction(2); });
    ASSERT_TRUE(editor);
    (*editor->inkComponent->curveArray)[0][255] = 12345;
    editor->componentNameTextField->setFocus();
    editor->componentNameTextField->selectAll();
    QTest::keyClicks(editor->componentNameTextField, "Cool");
    const auto edited = editor->inkComponent;
    // The "Replace" left over from the first finish answers this alert. "Cool" at row 0 is
    // removed, the edited row moves from 2 to 1, and the edit takes its place there: A, Cool, B.
    editor->finishEditing();
    EXPECT_EQ(tableNames(manager), (std::vector<std::string>{"A", "Cool", "B"}));
    EXPECT_EQ(manager.profile->inkComponents[1], edited);
    EXPECT_EQ((*manager.profile->inkComponents[1]->curveArray)[0][255], 12345);
    EXPECT_EQ(manager.selectedComponent, 1);
    const auto selected = manager.inkComponentTableView->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 1);

    // "Rename" keeps the sheet open and everything as it was.
    editor = editorAfter([&] { manager.tableViewDoubleAction(0); });
    ASSERT_TRUE(editor);
    editor->componentNameTextField->setFocus();
    editor->componentNameTextField->selectAll();
    QTest::keyClicks(editor->componentNameTextField, "B");
    alerts->enqueueButton("Rename");
    // Row 0 is "A", and its new name "B" clashes with row 2. After "Rename", finishEditing returns
    // early without telling the manager to change anything.
    editor->finishEditing();
    EXPECT_EQ(tableNames(manager), (std::vector<std::string>{"A", "Cool", "B"}));
    EXPECT_EQ(manager.presentedEditor(), editor);
    editor->didPressCancel();
    ASSERT_TRUE(testing::processEventsUntil([&] { return !manager.presentedEditor(); }));
    EXPECT_EQ(tableNames(manager), (std::vector<std::string>{"A", "Cool", "B"}));
}

TEST_F(ProfileManagerTest, EncodeV3NeedsInkRoles) {
    give({"Black"});
    EXPECT_EQ(testing::toolTipAsShown(manager.encodeV3Button).toStdString(),
              "Open a profile whose file names the ink role of each channel to encode it");
    // Without ink roles the call returns before it builds anything, so `v3Profile` stays unset.
    manager.didPressEncodeV3Profile();
    EXPECT_FALSE(manager.v3Profile);
    manager.profile = std::make_shared<PLM_Profile>();
    manager.profile->inkTypeDict["C"] = KCMYInkType::cyan;
    EXPECT_TRUE(testing::toolTipAsShown(manager.encodeV3Button).isEmpty());
    manager.didPressEncodeV3Profile();  // no components: a model without a chart
    ASSERT_TRUE(manager.v3Profile);
    EXPECT_FALSE(manager.v3Profile->endcoded);
}

}  // namespace
}  // namespace palomir
