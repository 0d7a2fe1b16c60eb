/*
 * Drives the KCMY window through its public widgets and methods, with fake alert and file panel
 * services and .plm files written to a temporary directory. One test follows a role from its menu
 * into the open profile's ink map. The other follows that map through encoding into the graph,
 * then checks that selecting a component leaves the graph alone.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "profiles/ui/editors/v2_profile_manager_view_controller.h"
#include "profiles/ui/test_support/profile_fixtures.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {
namespace {

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

// The home and the fake services are declared before the window, so they exist when its
// constructor runs and outlive it.
class KCMYProfileManagerTest : public ::testing::Test {
protected:
    void choose(int tag, const char* title) {
        QComboBox* menu = window.inkTypeMenus[static_cast<size_t>(tag)];
        menu->setCurrentText(QString::fromUtf8(title));
        // setCurrentText() does not emit activated(), the signal the window listens to, so the
        // handler is called by hand.
        window.inkTypeChanged(menu);
    }
    void open(const std::filesystem::path& path) {
        // The answer is queued first because openProfile() asks for a file as soon as it is
        // called.
        panels->enqueueOpenResponse({path});
        window.openProfile();
    }

    testing::TempHome home;
    testing::TempDir dir;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    v2ProfileManagerViewController window;
};

TEST_F(KCMYProfileManagerTest, RoleMenusWriteTheOpenProfilesInkMap) {
    ASSERT_EQ(window.inkTypeMenus.size(), 10u);
    for (int tag = 0; tag < 10; ++tag) {
        EXPECT_EQ(window.inkTypeMenus[static_cast<size_t>(tag)]->property("tag").toInt(), tag);
        // A combo box selects the first item added to it, here "Gray Curve", without any role
        // being written.
        EXPECT_EQ(window.inkTypeMenus[static_cast<size_t>(tag)]->currentText(), "Gray Curve");
    }
    EXPECT_EQ(window.inkChannelLabels[4]->text(), "LC");
    EXPECT_TRUE(window.encodeV3Button->isHidden());
    // The graph says what it shows, and before a profile what to open.
    EXPECT_EQ(window.graphCaption->text(), "Encoded chart curves: the ink each patch of the chart is printed with");
    EXPECT_EQ(window.quadGraph->noDataText(), "Open a KCMY profile to see its encoded chart curves");

    choose(1, "Magenta Curve");  // before any profile: kept by the menu only
    testing::writePlm(dir / "Plain.plm", {{"Black", testing::makeComponent(8, 30000)}});
    open(dir / "Plain.plm");
    EXPECT_FALSE(window.encodeV3Button->isHidden());
    // Opening copies no menu state into the profile: menu 1 still shows Magenta while the map is
    // empty.
    EXPECT_TRUE(window.profile->inkTypeDict.empty());
    EXPECT_EQ(window.inkTypeMenus[1]->currentText(), "Magenta Curve");

    // Tag 4 leads to label 4, "LC", and that text is the key.
    choose(4, "Cyan Curve");
    EXPECT_EQ(window.profile->inkTypeDict, (InkTypeDictionary{{"LC", KCMYInkType::cyan}}));
    // "Not Used" is stored as a value and the key stays, so the map does not become empty again.
    choose(4, "Not Used");
    EXPECT_EQ(window.profile->inkTypeDict, (InkTypeDictionary{{"LC", KCMYInkType::notUsed}}));
}

TEST_F(KCMYProfileManagerTest, AProfileWithRolesEncodesAtOnceAndSelectionLeavesTheGraph) {
    testing::writePlm(dir / "KCMY.plm",
                      {{"Black", testing::makeComponent(8, 30000)},
                       {"Cyan", testing::makeComponent(8, 28000, -8, -12)},
                       {"Magenta", testing::makeComponent(8, 26000, 10, -4)},
                       {"Yellow", testing::makeComponent(8, 24000, 0, 14)}},
                      InkTypeDictionary{{"C", KCMYInkType::cyan}, {"M", KCMYInkType::magenta}});
    window.encodeV3Profile();  // nothing open: nothing happens
    EXPECT_FALSE(window.v3Profile);
    open(dir / "KCMY.plm");
    window.encodeV3Profile();
    ASSERT_TRUE(window.v3Profile);
    ASSERT_TRUE(window.v3Profile->endcoded);
    EXPECT_EQ(window.quadGraph->quadCurve, *window.v3Profile->endcoded);
    EXPECT_EQ(window.quadGraph->inkList, window.profile->inkList.value());

    // This is a copy, so the comparison after the selection is with the earlier curves.
    const auto curves = window.quadGraph->quadCurve;
    window.inkComponentTableView->selectRow(2);
    EXPECT_EQ(window.selectedComponent, 2);
    EXPECT_EQ(window.quadGraph->quadCurve, curves);
    ASSERT_TRUE(window.v3Profile->endcoded);
}

}  // namespace
}  // namespace palomir
