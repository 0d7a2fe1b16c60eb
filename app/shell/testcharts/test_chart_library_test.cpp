/*
 * Runs the static chart-library calls against real files in a temporary home and a temporary
 * resource folder, both supplied by the fixture. A test puts files in place, makes the call, then
 * checks the disk, the stored seed version, or what the fake screens and services recorded. Tests
 * that expect charts to reach a print layout register the fake screens first. The windows opened
 * that way stay in a shared registry, so teardown deletes them before the next test looks there.
 */
#include "app/shell/testcharts/test_chart_library.h"

#include <gtest/gtest.h>

#include "app/shell/test_support/shell_fakes.h"
#include "app/shell/testcharts/test_support/test_chart_fixture.h"
#include "platform/foundation/system_log.h"
#include "platform/testing/fake_services.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_registry.h"

namespace palomir {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<fs::path>;

// Keeps the order of the list, so a comparison with the result checks the sorting as well as the
// contents.
std::vector<std::string> names(const std::vector<TestChartLibrary::Chart>& charts) {
    std::vector<std::string> result;
    for (const auto& c : charts) result.push_back(c.name);
    return result;
}

class TestChartLibraryTest : public TestChartFixture {
protected:
    void TearDown() override {
        // The window registry is shared by the whole process. A window left over here would be
        // found by printLayout() in a later test and would break the checks that no window was
        // opened.
        for (ScreenWindow* w : WindowRegistry::shared().windows()) delete w;
        // The sink set in the adding test writes to a vector local to that test's body, so it must
        // not stay installed after the test ends.
        SystemLog::setSink({});
        TestChartFixture::TearDown();
    }
    SheetLayoutViewController* printLayout() {
        // Gives the first window whose screen is a print layout, and null when no window has one.
        // The dynamic_cast also passes over windows that show another kind of screen.
        for (ScreenWindow* w : WindowRegistry::shared().windows()) {
            if (auto* s = dynamic_cast<SheetLayoutViewController*>(w->screen())) return s;
        }
        return nullptr;
    }
};

TEST_F(TestChartLibraryTest, SeedsOncePerVersionAndKeepsTheUsersOwnCharts) {
    resource("Step Wedge 21.tif", "wedge v1");
    // The two data files are copied along with the image but are not charts themselves, which is
    // why the built-in list below has one entry from three resources.
    resource("Step Wedge 21.ti2");
    resource("Target-reference.txt");
    write(library() / "My Wedge.tif", "mine");

    // The fixture cleared the stored version, so this call copies the resources and then records
    // the running version, 118.
    TestChartLibrary::seedFromBundleIfNeeded();
    EXPECT_EQ(read(library() / "Step Wedge 21.tif"), "wedge v1");
    EXPECT_TRUE(fs::exists(library() / "Step Wedge 21.ti2"));
    EXPECT_TRUE(fs::exists(library() / "Target-reference.txt"));
    EXPECT_EQ(Settings::shared().getString(TestChartLibrary::seedVersionKey), "118");

    // Same version: a deleted chart stays deleted and the list points at the resource.
    fs::remove(library() / "Step Wedge 21.tif");
    // The stored 118 equals the running version, so nothing is copied and the deletion stands.
    TestChartLibrary::seedFromBundleIfNeeded();
    EXPECT_FALSE(fs::exists(library() / "Step Wedge 21.tif"));
    auto builtIn = TestChartLibrary::builtInCharts();
    ASSERT_EQ(builtIn.size(), 1u);
    EXPECT_EQ(builtIn[0].url, resources_ / "TestCharts" / "Step Wedge 21.tif");

    // Any other version seeds again, a lower one too; edited copies are overwritten.
    Settings::shared().setString(TestChartLibrary::seedVersionKey, "2.0");
    runVersion("1.9");
    write(library() / "Step Wedge 21.ti2", "edited");
    TestChartLibrary::seedFromBundleIfNeeded();
    EXPECT_EQ(read(library() / "Step Wedge 21.tif"), "wedge v1");
    EXPECT_EQ(read(library() / "Step Wedge 21.ti2"), "resource");
    // No resource has this name, so the second seeding has nothing to write over it.
    EXPECT_EQ(read(library() / "My Wedge.tif"), "mine");
    EXPECT_EQ(Settings::shared().getString(TestChartLibrary::seedVersionKey), "1.9");
    EXPECT_EQ(TestChartLibrary::builtInCharts()[0].url, library() / "Step Wedge 21.tif");
}

TEST_F(TestChartLibraryTest, AFileInPlaceOfTheLibraryRecordsNoVersion) {
    // A plain file with the library's own name keeps the folder from being created. Seeding must
    // then leave the version unset, because a recorded version would make the next call skip the
    // copy.
    write(home_.dataHome() / "Palomir" / "Resources" / "TestCharts", "not a folder");
    resource("Step Wedge 21.tif");
    TestChartLibrary::seedFromBundleIfNeeded();
    EXPECT_FALSE(Settings::shared().getString(TestChartLibrary::seedVersionKey).has_value());
    EXPECT_TRUE(TestChartLibrary::userCharts().empty());
}

TEST_F(TestChartLibraryTest, UserChartsAreImagesNotNamedLikeResourcesInFileManagerOrder) {
    resource("Step Wedge 21.tif");
    TestChartLibrary::seedFromBundleIfNeeded();
    // Four names drop out: the first equals a resource name apart from case, notes.txt and
    // chart.jpg have the wrong extension, and .hidden.tif is a hidden file.
    for (const char* name : {"STEP WEDGE 21.TIF", "notes.txt", "chart.jpg", "Wedge 2.tif", "wedge 10.png",
                             "Wedge 1.tiff", ".hidden.tif", "P900_Ink-Seperation.tif"}) {
        write(library() / name, "x");
    }
    auto user = TestChartLibrary::userCharts();
    // Numbers in names count by value, so 2 comes before 10. A text comparison that merely ignored
    // case would put wedge 10 ahead of Wedge 2.
    EXPECT_EQ(names(user), (std::vector<std::string>{"P900_Ink-Seperation", "Wedge 1", "Wedge 2", "wedge 10"}));
    // The file name spells the word "Seperation", and that spelling has to count as an ink
    // separation target too.
    EXPECT_TRUE(user[0].isCalibrationTarget);
    EXPECT_FALSE(user[1].isCalibrationTarget);
}

TEST_F(TestChartLibraryTest, RecognisesTestChartsByFolderOrResourceName) {
    resource("step wedge 21.png");
    TestChartLibrary::seedFromBundleIfNeeded();
    write(library() / "photo.jpg", "x");
    write(library() / "Mine.tif", "x");
    palomir::testing::TempDir elsewhere;
    write(elsewhere / "Step Wedge 21.PNG", "x");
    write(elsewhere / "Other.tif", "x");
    // Reaches the library by a second path, so the test fails if folders are compared by their
    // spelling instead of by the place they lead to.
    fs::create_directory_symlink(library(), elsewhere / "link");

    // The first image lies outside the library and matches a resource name in another case.
    // photo.jpg lies inside but is not of a chart image type, so the folder alone is not enough.
    struct Case {
        fs::path image;
        bool expected;
    } cases[] = {
        {elsewhere / "Step Wedge 21.PNG", true}, {library() / "photo.jpg", false}, {library() / "Mine.tif", true},
        {elsewhere / "link" / "Mine.tif", true}, {elsewhere / "Other.tif", false},
    };
    for (const auto& c : cases) EXPECT_EQ(TestChartLibrary::isTestChart(c.image), c.expected) << c.image;
}

TEST_F(TestChartLibraryTest, InkSeparationNamesIgnoreCaseSpacesAndPunctuation) {
    EXPECT_TRUE(TestChartLibrary::isInkSeparationChartName("Ink Separation 8ch"));
    EXPECT_TRUE(TestChartLibrary::isInkSeparationChartName("P900_Ink-Seperation"));
    // The middle dot and the Ø are multi-byte characters; the dot between the two words has to be
    // skipped just like the hyphen in the name above.
    EXPECT_TRUE(TestChartLibrary::isInkSeparationChartName("INK·SEPARATION (Ø 2)"));
    EXPECT_FALSE(TestChartLibrary::isInkSeparationChartName("Step Wedge 21"));
}

TEST_F(TestChartLibraryTest, AddingCopiesIntoTheLibraryAndLoadsIntoThePrintLayout) {
    registerFakeScreens();
    testing::InstalledFilePanelService panels;
    std::vector<std::string> logged;
    SystemLog::setSink([&](LogLevel, std::string_view, std::string_view m) { logged.emplace_back(m); });
    palomir::testing::TempDir outside;
    auto fresh = write(outside / "New Chart.tif", "new");
    auto vanished = outside / "Wedge.tif";  // chosen, then gone before the copy
    TestChartLibrary::seedFromBundleIfNeeded();
    // This chart is chosen although it already lies in the library, so it must keep its contents
    // and be loaded from where it is.
    auto inLibrary = write(library() / "Kept.tif", "kept");
    write(library() / "Wedge.tif", "old wedge");

    panels->enqueueOpenResponse({fresh, vanished, inLibrary});
    TestChartLibrary::addChartsToLibrary();

    ASSERT_EQ(panels->openRequests().size(), 1u);
    const auto& request = panels->openRequests()[0];
    EXPECT_EQ(request.title, "Add Charts to Library");
    EXPECT_EQ(request.prompt, "Add");
    EXPECT_EQ(request.message, "The charts are copied into the test-chart library and listed under Your Charts.");
    EXPECT_TRUE(request.allowsMultipleSelection);
    EXPECT_EQ(read(library() / "New Chart.tif"), "new");
    // The copy failed because the source was gone, and the older chart of the same name has to
    // survive that.
    EXPECT_EQ(read(library() / "Wedge.tif"), "old wedge");
    EXPECT_EQ(read(inLibrary), "kept");
    ASSERT_EQ(logged.size(), 1u);
    // A result of 0 from rfind with position 0 means the message starts with this text. The reason
    // after the colon is left open, as its wording comes from the failure itself.
    EXPECT_EQ(logged[0].rfind("[TestChartLibrary] add failed for Wedge.tif: ", 0), 0u) << logged[0];

    auto* layout = printLayout();
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->log.calls, (std::vector<std::string>{"shown", "addImagesToSheet(noteRecent)"}));
    // The failed Wedge.tif is not loaded, even though an older file of that name is in the
    // library. The others keep the order in which they were chosen.
    EXPECT_EQ(layout->log.files, (Paths{library() / "New Chart.tif", inLibrary}));
    EXPECT_EQ(std::distance(fs::directory_iterator(library()), {}), 3);  // no temporary left behind
}

TEST_F(TestChartLibraryTest, ReplacingAFolderInTheWayKeepsItWhenTheCopyFails) {
    palomir::testing::TempDir dir;
    write(dir / "target" / "inside.txt", "old");
    // The source does not exist, so the call returns a reason and the folder standing at the
    // destination keeps its contents.
    EXPECT_TRUE(TestChartLibrary::replaceWithCopy(dir / "missing.tif", dir / "target").has_value());
    EXPECT_EQ(read(dir / "target" / "inside.txt"), "old");
    write(dir / "source.tif", "new");
    EXPECT_FALSE(TestChartLibrary::replaceWithCopy(dir / "source.tif", dir / "target").has_value());
    EXPECT_EQ(read(dir / "target"), "new");
    // The entries are target and source.tif; a folder set aside or a temporary copy left behind
    // would raise the count.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 2);

    // A relative link is copied as the file it names, never as a link.
    write(dir / "charts" / "real.tif", "linked");
    // The link's text is relative to its own folder. Copied as a link into library, it would point
    // to library/charts/real.tif, which does not exist.
    fs::create_symlink("charts/real.tif", dir / "link.tif");
    fs::create_directory(dir / "library");
    EXPECT_FALSE(TestChartLibrary::replaceWithCopy(dir / "link.tif", dir / "library" / "link.tif").has_value());
    EXPECT_FALSE(fs::is_symlink(dir / "library" / "link.tif"));
    EXPECT_EQ(read(dir / "library" / "link.tif"), "linked");
    // The link names a file that does not exist, so the copy has to fail and leave the earlier
    // link.tif as it was.
    fs::create_symlink("charts/none.tif", dir / "dangling.tif");
    EXPECT_TRUE(TestChartLibrary::replaceWithCopy(dir / "dangling.tif", dir / "library" / "link.tif").has_value());
    EXPECT_EQ(read(dir / "library" / "link.tif"), "linked");
}

TEST_F(TestChartLibraryTest, LoadingNeedsImagesAndAPrintLayout) {
    registerFakeScreens();
    // Neither file is a chart image, so the call returns false before any window is opened.
    EXPECT_FALSE(TestChartLibrary::loadCharts({"/x/notes.txt", "/x/a.jpg"}, true));
    EXPECT_TRUE(WindowRegistry::shared().windows().empty());
    // The test creates nothing under /x, so the choice rests on the extension, compared without
    // regard to case. The text file is dropped and the image still loads.
    EXPECT_TRUE(TestChartLibrary::loadCharts({"/x/notes.txt", "/x/a.TIF"}, false));
    EXPECT_EQ(printLayout()->log.files, Paths{"/x/a.TIF"});
}

TEST_F(TestChartLibraryTest, ChoosingStartsInTheLibraryAndRevealingShowsIt) {
    registerFakeScreens();
    testing::InstalledFilePanelService panels;
    testing::InstalledWorkspaceService workspace;
    // An empty answer means that nothing was chosen, so no print layout may open.
    panels->enqueueOpenResponse({});
    TestChartLibrary::chooseAndLoadCharts();
    ASSERT_EQ(panels->openRequests().size(), 1u);
    EXPECT_EQ(panels->openRequests()[0].title, "Load Test Chart");
    EXPECT_EQ(panels->openRequests()[0].directory, library());
    EXPECT_TRUE(WindowRegistry::shared().windows().empty());

    TestChartLibrary::revealFolder();
    ASSERT_EQ(workspace->calls().size(), 1u);
    EXPECT_EQ(workspace->calls()[0].files, Paths{library()});
}

}  // namespace
}  // namespace palomir
