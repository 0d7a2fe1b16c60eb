/*
 * Checks the profile library from its list of rows up to its window, against real files in a
 * temporary home. The first tests drive ProfileLibraryEntries directly; the later ones build a
 * ProfileLibraryViewController and read its labels, buttons and rows. Panels, alerts and the
 * workspace are scripted: a test queues the answers first, runs the action, then looks at the
 * recorded requests and at the folder. Window registry, screen factory, menu model and recent
 * documents are shared by the whole process, so tests clear or undo the parts that their counts
 * depend on.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QLabel>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>

#include <fstream>
#include <thread>

#include "diagnostics/application_support_folders.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/recent_documents.h"
#include "platform/foundation/url.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/qt_workspace_service.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"
#include "profiles/documents/hybrid_profile_v3.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "profiles/documents/profile_files.h"
#include "profiles/ui/library/profile_library_view_controller.h"
#include "profiles/ui/profile_windows.h"
#include "rip/vdn_process_file.h"

namespace palomir {
namespace {

// Registered while statics are initialised, so it is in place before the tests run. GoogleTest
// takes ownership of the environment, and the pointer itself is not read again.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

using Entries = ProfileLibraryEntries;

// Replaces a file of the same name. The temporary stream closes at the end of the statement, so
// size and modification time are settled when the caller goes on, and binary mode keeps the bytes
// exactly as given.
void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Writes a preset that its reader accepts. A missing printer and an empty one are different inputs
// here, and the grouping test uses both.
void writeVcp(const std::filesystem::path& folder, const std::string& name, std::optional<std::string> printer,
              bool quad = false, std::optional<std::string> curveName = std::nullopt) {
    VarnelChromeProfile vcp;
    // The inner name differs from the file name, so a test can tell which of the two the window
    // shows: "Toner.vcp" is listed as "Toner" while its detail says "from Toner Profile".
    vcp.profileName = name + " Profile";
    vcp.printer = std::move(printer);
    vcp.curveName = std::move(curveName);
    vcp.correctionCurve = std::vector<double>(256, 0.5);
    if (quad) {
        vcp.kind = VarnelChromeProfile::Kind::quad;
        vcp.inkList = {"# K Curve"};
        vcp.quadCurves = std::vector<std::vector<double>>{std::vector<double>(256, 1000)};
    }
    write(folder / (name + ".vcp"), *vcp.jsonData());
}

// The Lab rows go in as given, even with too few or too many numbers, so that a test can see what
// the library makes of them. Every channel gets the same ink name and the same flat curve.
void writePlmc(const std::filesystem::path& path, std::vector<std::vector<double>> lab, int channels = 1) {
    PLMInkComponent component;
    component.inkList = std::vector<std::string>(static_cast<size_t>(channels), "# K Curve");
    component.quad = QuadCurveSet(static_cast<size_t>(channels), std::vector<double>(256, 100));
    component.lab = std::move(lab);
    write(path, *encode(component, JsonLayout::pretty));
}

// The value becomes the second number of the first K curve, which the preview test reads back as
// kChannels[0][1]. std::to_string prints six decimals, so 1000 and 2000 give files of equal
// length, and only the modification time can tell the cache that the file changed.
void writeV3(const std::filesystem::path& path, double value) {
    write(path, R"({"version":3,"inkList":["K","C"],"inkComponents":[{"name":"K","channels":[[0,)" +
                    std::to_string(value) + R"(],[1,2]]},{"name":"W","channels":[]}],"other":{"x":1}})");
}

// Flattens the rows into one list that can be compared at a glance, with "# " in front of group
// titles. The tests find the groups again by that mark, so no file in them may have a display name
// that begins with it.
std::vector<std::string> texts(const std::vector<Entries::Row>& rows) {
    std::vector<std::string> out;
    for (const auto& row : rows) {
        if (const auto* group = std::get_if<Entries::Group>(&row))
            out.push_back("# " + group->text);
        else
            out.push_back(Entries::displayName(std::get<Entries::Entry>(row)));
    }
    return out;
}

TEST(ProfileLibraryEntriesTest, GroupsAndOrdersTheFolder) {
    testing::TempHome home;
    // Asked for after the temporary home exists, so that the path lies inside it and not in the
    // real home.
    const auto folder = *profilesFolderURL();
    writeVcp(folder, "Warm", "P900");
    writeVcp(folder, "cool", "p900", true);
    writeVcp(folder, "Loose", std::nullopt);
    writeVcp(folder, "Blank", std::string());
    writeVcp(folder, "Alpha", "Epson 3880");
    // Cut off in the middle of the JSON. It must not turn up among the presets without a printer,
    // where the check below expects just two names.
    write(folder / "Broken.vcp", "{\"version\": 1");
    write(folder / "Portrait.PLM", "{}");
    // Only the last extension is dropped for display, so this hidden file is expected as ".x".
    write(folder / ".x.plm", "{}");
    write(folder / "Skip.plmx", "{}");
    write(folder / "b.vdn", *VDNProcessFile().jsonData());
    write(folder / "A.vdn", *VDNProcessFile().jsonData());
    write(folder / "Bad.vdn", "[]");
    // The first Lab row has two numbers and the second has four. The checks at the end expect the
    // short row to be dropped and the long one to be cut to its first three, leaving a single
    // colour with L 40 and b 3.
    writePlmc(folder / "Warm Split.2.plmc", {{50, 1}, {40, 2, 3, 9}});

    Entries entries;
    entries.reload(folder);
    const auto names = texts(entries.rows());
    const std::vector<std::string> expectedGroups = {"# V3 Toning Profiles", "# Toner Presets \u2014 Epson 3880",
                                                     "# Toner Presets \u2014 No printer assigned",
                                                     "# Linearization Processes (.vdn)", "# Components (.plmc)"};
    std::vector<std::string> groups;
    for (const auto& n : names)
        if (n.rfind("# ", 0) == 0) groups.push_back(n);
    // P900 and p900 are two groups in either order, between the others.
    ASSERT_EQ(groups.size(), 7u);
    EXPECT_EQ(groups[0], expectedGroups[0]);
    EXPECT_EQ(groups[1], expectedGroups[1]);
    EXPECT_EQ((std::set<std::string>{groups[2], groups[3]}),
              (std::set<std::string>{"# Toner Presets \u2014 P900", "# Toner Presets \u2014 p900"}));
    EXPECT_EQ(groups[4], expectedGroups[2]);
    EXPECT_EQ(groups[5], expectedGroups[3]);
    EXPECT_EQ(groups[6], expectedGroups[4]);

    // Returns the names between a header and the next one, or the end of the list. The header must
    // be in the list, since the range starts one past the place where it was found.
    auto after = [&](const std::string& header) {
        auto it = std::find(names.begin(), names.end(), header);
        return std::vector<std::string>(
            it + 1, std::find_if(it + 1, names.end(), [](const std::string& n) { return n.rfind("# ", 0) == 0; }));
    };
    EXPECT_EQ(after(expectedGroups[0]), (std::vector<std::string>{".x", "Portrait"}));
    // An empty printer name and a missing one end up in the same group.
    EXPECT_EQ(after(expectedGroups[2]), (std::vector<std::string>{"Blank", "Loose"}));
    EXPECT_EQ(after(expectedGroups[3]), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(after(expectedGroups[4]), (std::vector<std::string>{"Warm Split.2"}));

    // Components are the last group, so the last row is the .plmc entry and not a header, which
    // std::get would reject by throwing.
    const auto& component = std::get<Entries::Entry>(entries.rows().back());
    ASSERT_TRUE(component.componentLab);
    ASSERT_EQ(component.componentLab->size(), 1u);
    EXPECT_EQ(component.componentLab->front().L, 40);
    EXPECT_EQ(component.componentLab->front().b, 3);

    // No folder: the presets alone.
    entries.reload(std::nullopt);
    // The presets are still found because reload looks for them on its own, whatever folder it is
    // given.
    EXPECT_EQ(texts(entries.rows()).front(), "# Toner Presets \u2014 Epson 3880");
}

TEST(ProfileLibraryEntriesTest, PreviewIsReadOnceUntilTheFileChanges) {
    testing::TempDir dir;
    Entries entries;
    writeV3(dir / "V3.plm", 1000);
    auto first = entries.plmPreview(dir / "V3.plm");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->inkList, (std::vector<std::string>{"K", "C"}));
    EXPECT_EQ(first->kChannels, (std::vector<std::vector<double>>{{0, 1000}, {1, 2}}));
    // Answered from the cache: the file is unchanged, so the counter stays at 1.
    EXPECT_TRUE(entries.plmPreview(dir / "V3.plm"));
    EXPECT_EQ(entries.previewReads(), 1);

    // Rewritten under the same name (same size, later time): read again.
    std::filesystem::last_write_time(dir / "V3.plm", std::filesystem::last_write_time(dir / "V3.plm"));
    writeV3(dir / "V3.plm", 2000);
    // Moved two seconds ahead so that the change shows even where the file system keeps coarse
    // times. Without it the rewrite could carry the old time along with the old size, and the
    // cache would answer with 1000.
    std::filesystem::last_write_time(dir / "V3.plm",
                                     std::filesystem::last_write_time(dir / "V3.plm") + std::chrono::seconds(2));
    EXPECT_EQ(entries.plmPreview(dir / "V3.plm")->kChannels[0][1], 2000);
    EXPECT_EQ(entries.previewReads(), 2);

    // A version 1 profile, an empty first component and a broken file give none, each time read.
    PLMInkProfileStruct v1;
    write(dir / "V1.plm", *encode(v1, JsonLayout::pretty));
    // The second component does have a curve, but the preview takes only the first one and must
    // not fall back to it.
    write(dir / "Empty.plm", R"({"inkComponents":[{"channels":[]},{"channels":[[1]]}]})");
    write(dir / "Bad.plm", R"({"inkComponents":[{"name":3,"channels":[[1]]}]})");
    for (const char* name : {"V1.plm", "Empty.plm", "Bad.plm", "Missing.plm"})
        EXPECT_FALSE(entries.plmPreview(dir / name)) << name;
    EXPECT_FALSE(entries.plmPreview(dir / "Empty.plm"));
    // Two reads came before this block. V1, Empty and Bad add one each, Missing adds none, and the
    // second try of Empty adds another because failures are not kept: 2 + 3 + 1 = 6.
    EXPECT_EQ(entries.previewReads(), 6);  // a missing file is not even opened
}

class ProfileLibraryWindowTest : public ::testing::Test {
protected:
    // Declared before folder, since members are initialised in order and the folder has to be
    // looked up inside the temporary home.
    testing::TempHome home;
    std::filesystem::path folder = *profilesFolderURL();
    void SetUp() override { registerProfileWindows(ScreenFactory::shared()); }
    // The registry outlives the test, so a window left open would be counted by the next one.
    // Processing events lets work queued by the closing run while the fixture still exists.
    void TearDown() override {
        for (ScreenWindow* window : WindowRegistry::shared().windows()) window->close();
        QCoreApplication::processEvents();
    }
    // Counts by the screen's type name, so windows that show other screens do not matter.
    static int libraryWindows() {
        int n = 0;
        for (ScreenWindow* window : WindowRegistry::shared().windows())
            if (window->screen() && window->screen()->typeName() == "ProfileLibraryViewController") ++n;
        return n;
    }
    // Gives an index into rows(), where group headers count too, and the table uses the same
    // numbering: the first file under the first header is row 1. Returns -1 when the name is not
    // listed.
    static int rowOf(ProfileLibraryViewController& library, const std::string& name) {
        for (size_t i = 0; i < library.rows().size(); ++i)
            if (const auto* entry = std::get_if<Entries::Entry>(&library.rows()[i]))
                if (Entries::displayName(*entry) == name) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(ProfileLibraryWindowTest, DetailPaneFollowsTheSelection) {
    // Built before any file is written, so it shows the text for an empty library. The second
    // controller below is built after the files and starts with "No selection" instead.
    ProfileLibraryViewController empty;
    EXPECT_EQ(empty.kindLabel->text().toStdString(), ProfileLibraryViewController::kEmptyLibraryText);
    EXPECT_FALSE(empty.useInLayoutButton->isEnabled());

    writeVcp(folder, "Toner", std::nullopt, false, "Warm curve");
    writePlmc(folder / "One.plmc", {{50, 0, 0}});
    VDNProcessFile vdn;
    vdn.notes = "";
    vdn.printer = "P900";
    vdn.sourceFileName = "wedge.ti3";
    write(folder / "Run.vdn", *vdn.jsonData());
    writeV3(folder / "Portrait.plm", 1000);

    ProfileLibraryViewController library;
    EXPECT_EQ(library.kindLabel->text().toStdString(), "No selection");
    library.selectRow(0);  // a group header
    EXPECT_FALSE(library.selectedEntry());
    // A header has no flags at all, so it can be neither selected nor enabled in the table.
    EXPECT_EQ(library.tableView->model()->flags(library.tableView->model()->index(0, 0)), Qt::NoItemFlags);
    // The buttons that act on the selected file say so while none is selected, and not after.
    const std::vector<std::pair<QAbstractButton*, std::string>> waiting{
        {library.exportButton, "Select a file in the list to export it"},
        {library.duplicateButton, "Select a file in the list to duplicate it"},
        {library.renameButton, "Select a file in the list to rename it"},
        {library.deleteButton, "Select a file in the list to delete it"},
        {library.useInLayoutButton, "Select a file in the list to use it in the print layout"},
    };
    // Still waiting at this point, because selecting the header did not select a file.
    for (const auto& [button, need] : waiting) EXPECT_EQ(button->toolTip().toStdString(), need);

    struct Case {
        const char* name;
        std::string kind, detail, notes;
        bool useEnabled;
    };
    // Each case names a row by its display name and gives the texts expected for it. The detail
    // line draws on different fields by kind: profile and curve name for a preset, channel count
    // for a component, printer and source file for a process.
    const Case cases[] = {
        {"Toner", "Toner preset \u2014 correction", "from Toner Profile  \u00b7  curve \u201cWarm curve\u201d", "",
         true},
        {"One", "Component (.plmc)", "1 ink channels", "", true},
        {"Run", "Linearization process (.vdn)", "P900  \u00b7  from wedge.ti3", "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        library.selectRow(rowOf(library, c.name));
        EXPECT_EQ(library.nameLabel->text().toStdString(), c.name);
        EXPECT_EQ(library.kindLabel->text().toStdString(), c.kind);
        EXPECT_EQ(library.detailLabel->text().toStdString(), c.detail);
        EXPECT_EQ(library.notesLabel->text().toStdString(), c.notes);
        EXPECT_EQ(library.useInLayoutButton->isEnabled(), c.useEnabled);
        // With a usable file selected, the hints must be gone from all five buttons.
        for (const auto& [button, need] : waiting) EXPECT_TRUE(button->toolTip().isEmpty()) << need;
    }
    library.selectRow(rowOf(library, "Portrait"));
    const std::string detail = library.detailLabel->text().toStdString();
    // The date depends on when the test runs, so only the start of the line and the part after the
    // date are compared. rfind with position 0 matches at the very beginning or not at all.
    EXPECT_EQ(detail.rfind("modified ", 0), 0u) << detail;
    EXPECT_NE(detail.find("  \u00b7  2-channel \u00b7 K component shown"), std::string::npos) << detail;
    EXPECT_EQ(library.notesLabel->text().toStdString(), "Open from the Advanced Toning screen to blend and print.");
    // A toning profile is the one kind here that keeps the button off, and the tooltip gives the
    // reason instead of asking for a selection.
    EXPECT_FALSE(library.useInLayoutButton->isEnabled());
    EXPECT_EQ(library.useInLayoutButton->toolTip().toStdString(), "A toning profile is not used in the print layout");

    // Without a print layout registered, nothing happens.
    library.selectRow(rowOf(library, "Toner"));
    // Called directly on an enabled kind, so what stops it is the missing layout and not the
    // button.
    library.useSelectedInPrintLayout();
}

TEST_F(ProfileLibraryWindowTest, OneWindowRescansWhenBroughtForwardAndOneMenuItem) {
    auto* first = ProfileLibraryViewController::showLibraryWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->rows().empty());
    // Written after the window has opened. It can only be listed if asking for the window again
    // rescans the folder.
    writeVcp(folder, "Late", "P900");
    auto* second = ProfileLibraryViewController::showLibraryWindow();
    EXPECT_EQ(second, first);
    EXPECT_EQ(libraryWindows(), 1);
    // Row 0 is the printer's header, so the only preset sits at 1.
    EXPECT_EQ(rowOf(*second, "Late"), 1);

    // The launcher's item is looked for in a "Window" submenu, so the test puts an empty one into
    // the shared menu first.
    MainMenuModel::shared().root().addItem([] {
        auto holder = MenuItem::make("Window");
        holder->setSubmenu(std::make_shared<Menu>("Window"));
        return holder;
    }());
    ProfileLibraryWindowLauncher::shared().installMenuItem();
    // The second call must find the item already there; the count below would be 2 if it added
    // another.
    ProfileLibraryWindowLauncher::shared().installMenuItem();
    int items = 0;
    for (const auto& item : MainMenuModel::shared().menu({"Window"})->items())
        if (item->title() == "Profile Library\u2026") ++items;
    EXPECT_EQ(items, 1);
}

// The library's actions, with scripted panels and alerts and a recording workspace.
class ProfileLibraryActionsTest : public ProfileLibraryWindowTest {
protected:
    // These stand in for the real services. Answers are used up in the order they were queued, so
    // a test has to queue them before the action that asks.
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    testing::InstalledWorkspaceService workspace;
    testing::TempDir outside;

    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // A failed ASSERT leaves only this helper and not the calling test, which then goes on with
    // the old selection. The name is added to the message to show which lookup failed.
    static void select(ProfileLibraryViewController& library, const std::string& name) {
        const int row = rowOf(library, name);
        ASSERT_GE(row, 0) << name;
        library.selectRow(row);
    }
    // The files are checked and copied on a worker; the window hears when it is done.
    static void importAndWait(ProfileLibraryViewController& library) {
        library.importProfiles();
        // The end of the import reaches the window through the event loop, so the test has to
        // process events here; simply waiting would never see it finish.
        EXPECT_TRUE(testing::processEventsUntil([&] { return !library.importing(); }));
    }
};

TEST_F(ProfileLibraryActionsTest, DuplicateNumbersItsCopiesAndRenameKeepsTheExtensionAndReplacesNothing) {
    writeVcp(folder, "Warm", "P900");
    writeVcp(folder, "Cool", "P900");
    const std::string warm = readFile(folder / "Warm.vcp"), cool = readFile(folder / "Cool.vcp");
    ProfileLibraryViewController library;
    // The original is picked again in each round, so the three copies become "Warm copy", "Warm
    // copy 2" and "Warm copy 3" rather than copies of copies.
    for (int i = 0; i < 3; ++i) {
        select(library, "Warm");
        library.duplicateSelected();
    }
    // Plain byte order: a space sorts before a dot, so "Warm copy 2.vcp" comes before "Warm
    // copy.vcp", and that one before "Warm.vcp".
    EXPECT_EQ(files(), (std::vector<std::string>{"Cool.vcp", "Warm copy 2.vcp", "Warm copy 3.vcp", "Warm copy.vcp",
                                                 "Warm.vcp"}));
    EXPECT_EQ(readFile(folder / "Warm copy 3.vcp"), warm);
    EXPECT_GE(rowOf(library, "Warm copy 3"), 0);  // listed after the reload

    // The Rename alert: one field holding the name; spaces at the ends go, "/" becomes "-".
    select(library, "Warm copy");
    // The typed text has blanks and a newline at its ends and a slash inside. The file becomes
    // "Toner A-B.vcp", with the extension kept although it was not typed.
    alerts->enqueueButton("Rename", {" Toner A/B \n"});
    library.renameSelected();
    const Alert& rename = alerts->alerts().back();
    EXPECT_EQ(rename.messageText, "Rename \u201cWarm copy\u201d");
    EXPECT_EQ(rename.buttons, (std::vector<std::string>{"Rename", "Cancel"}));
    ASSERT_EQ(rename.textFields.size(), 1u);
    EXPECT_EQ(rename.textFields[0].initialText, "Warm copy");
    EXPECT_EQ(rename.textFields[0].width, 260);
    EXPECT_EQ(rename.textFields[0].height, 24);
    EXPECT_TRUE(std::filesystem::exists(folder / "Toner A-B.vcp"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Warm copy.vcp"));
    EXPECT_GE(rowOf(library, "Toner A-B"), 0);

    // Onto another file's name: refused, both files as they were.
    select(library, "Warm");
    // Two answers are needed, one for the rename alert and one for the failure alert that follows
    // it.
    alerts->enqueueButton("Rename", {"Cool"});
    alerts->enqueueButton("OK");
    library.renameSelected();
    EXPECT_EQ(alerts->alerts().back().messageText, "Rename failed");
    EXPECT_EQ(readFile(folder / "Warm.vcp"), warm);
    EXPECT_EQ(readFile(folder / "Cool.vcp"), cool);
    // The same name, blanks only, or Cancel: nothing changes.
    for (const auto& [button, text] :
         std::vector<std::pair<std::string, std::string>>{{"Rename", "Warm"}, {"Rename", "   "}, {"Cancel", "Other"}}) {
        // "Warm" is still selected after the refused rename, so all three rounds act on it.
        alerts->enqueueButton(button, {text});
        library.renameSelected();
    }
    EXPECT_EQ(files().size(), 5u);
    EXPECT_EQ(alerts->pendingResponses(), 0u);
    // One alert for the first rename, two for the refused one and one for each of the three
    // rounds: 1 + 2 + 3 = 6. A seventh would mean that a harmless rename was reported as a
    // failure.
    EXPECT_EQ(alerts->alerts().size(), 6u);  // no further failure

    // Nothing selected: no action asks anything.
    library.tableView->clearSelection();
    library.duplicateSelected();
    library.renameSelected();
    library.exportSelected();
    library.deleteSelected();
    EXPECT_EQ(files().size(), 5u);
}

TEST_F(ProfileLibraryActionsTest, ImportCopiesWhatItCanAndNeverLosesTheLibrarysFile) {
    writeVcp(outside.path(), "A", "P900");
    writePlmc(outside / "B.plmc", {{50, 0, 0}});
    writeVcp(outside.path(), "Gone", std::nullopt);
    writeVcp(folder, "Gone", "P900");  // already in the library
    // Kept for comparison: the outside file of the same name has no printer, so its contents
    // differ and an overwrite would show.
    const std::string kept = readFile(folder / "Gone.vcp");
    // The list is shared by the process; cleared here so that the count further down covers this
    // import alone.
    RecentDocuments::shared().clearRecentDocuments();
    ProfileLibraryViewController library;

    panels->enqueueOpenResponse({outside / "A.vcp", outside / "Gone.vcp", outside / "B.plmc"});
    // The queued answer still names the file, so the import meets a path that no longer exists.
    std::filesystem::remove(outside / "Gone.vcp");  // vanished after the panel answered
    alerts->enqueueButton("OK");
    importAndWait(library);
    const OpenPanelRequest& request = panels->openRequests().back();
    EXPECT_EQ(request.title, "Import profiles into the library");
    EXPECT_EQ(request.allowedExtensions, (std::vector<std::string>{"vcp", "plm", "plmx", "plmc", "vdn"}));
    EXPECT_TRUE(request.allowsMultipleSelection);
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Import failed");
    // Only the start is compared, because the reason after the name is the system's own text.
    EXPECT_EQ(alerts->alerts()[0].informativeText.rfind("Gone.vcp: ", 0), 0u) << alerts->alerts()[0].informativeText;
    EXPECT_EQ(files(), (std::vector<std::string>{"A.vcp", "B.plmc", "Gone.vcp"}));
    EXPECT_EQ(readFile(folder / "A.vcp"), readFile(outside / "A.vcp"));
    EXPECT_EQ(readFile(folder / "Gone.vcp"), kept);
    // A and B were imported; the refused file must not be remembered.
    EXPECT_EQ(RecentDocuments::shared().recentDocuments().size(), 2u);
    EXPECT_GE(rowOf(library, "B"), 0);

    // Imported from the library into itself, or exported onto itself: the file stays.
    panels->enqueueOpenResponse({folder / "A.vcp"});
    importAndWait(library);
    select(library, "A");
    panels->enqueueSaveResponse(folder / "A.vcp");
    library.exportSelected();
    EXPECT_EQ(readFile(folder / "A.vcp"), readFile(outside / "A.vcp"));
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "A.vcp");
    // Exported elsewhere: a copy; onto a folder: refused, the folder untouched.
    panels->enqueueSaveResponse(outside / "copy.vcp");
    library.exportSelected();
    EXPECT_EQ(readFile(outside / "copy.vcp"), readFile(folder / "A.vcp"));
    // The target folder is given a subfolder, so the check afterwards shows that the refused
    // export did not remove or replace it.
    std::filesystem::create_directories(outside / "Folder" / "inside");
    panels->enqueueSaveResponse(outside / "Folder");
    alerts->enqueueButton("OK");
    library.exportSelected();
    EXPECT_EQ(alerts->alerts().back().messageText, "Export failed");
    EXPECT_TRUE(std::filesystem::is_directory(outside / "Folder" / "inside"));
    EXPECT_EQ(alerts->pendingResponses(), 0u);
}

// Each file is checked by its own reader before anything is copied: a damaged, truncated or
// foreign file, a FIFO, a device and a file above its kind's limit are all refused, in one
// alert naming each, and never reach the library or its list.
TEST_F(ProfileLibraryActionsTest, ImportChecksEachFileWithItsReaderAndNamesEveryRefusalInOneAlert) {
    writeVcp(outside.path(), "Good", "P900");
    // A complete profile passed through the real encoder, since the import decodes the whole
    // document and a hand-written fragment might not pass.
    HybridProfileV3 toning;
    toning.profileName = "Toning";
    toning.inkList = {"K"};
    toning.samples = {{0, 0.5, 0.5, 0, 0, 0, 50, 0, 0}};
    toning.inkComponents = {{"K", QuadCurveSet(1, std::vector<double>(256, 1000))}};
    write(outside / "Toning.plm", *toning.encoded());
    write(outside / "Process.vdn", *VDNProcessFile().jsonData());
    const std::string vcp = readFile(outside / "Good.vcp");
    // Half of a valid preset, so the beginning looks right and only full decoding finds the
    // damage.
    write(outside / "Truncated.vcp", vcp.substr(0, vcp.size() / 2));
    write(outside / "Garbage.plm", "\x89PNG\r\n\x1a\n not a profile");
    write(outside / "Garbage.plmc", "{\"inkList\": 12}");
    // Long enough to get past the 16-byte check for the key, so it is the table decoder that
    // refuses it.
    write(outside / "Garbage.plmx", std::string(200, '\x07'));
    write(outside / "Empty.vdn", "");
    // Opening a FIFO for reading normally blocks until somebody writes to it, so it has to be
    // refused by its type and not by trying to read it.
    ASSERT_EQ(::mkfifo((outside / "Pipe.vdn").c_str(), 0600), 0);
    // The name and the link look harmless, but the target is a device that never reaches an end.
    // The type has to be judged behind the link.
    std::filesystem::create_symlink("/dev/zero", outside / "Zero.plm");
    {
        // The inner block closes the stream, so the file has its full size before the import looks
        // at it.
        std::ofstream huge(outside / "Huge.vcp", std::ios::binary);
        // 64 << 20 is 67,108,864. Seeking one past that and writing one byte gives 67,108,866
        // bytes, two over the limit, and most file systems store the gap without using disk space.
        huge.seekp((64 << 20) + 1);
        huge << '}';
    }
    // Good and bad files are mixed so that the test sees the import go on after each refusal, and
    // the alert lists the refusals in this order.
    const std::vector<std::string> chosen{"Truncated.vcp", "Good.vcp",  "Garbage.plm", "Garbage.plmc",
                                          "Toning.plm",    "Pipe.vdn",  "Zero.plm",    "Garbage.plmx",
                                          "Huge.vcp",      "Empty.vdn", "Process.vdn"};
    std::vector<std::filesystem::path> urls;
    for (const auto& name : chosen) urls.push_back(outside / name);
    RecentDocuments::shared().clearRecentDocuments();
    ProfileLibraryViewController library;
    panels->enqueueOpenResponse(urls);
    alerts->enqueueButton("OK");
    importAndWait(library);

    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Import failed");
    // Eight refusals joined by line breaks in a single alert. FIFO and device are stopped at
    // opening, the huge file by its size, and the other five by their readers.
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "Truncated.vcp: not a toner preset that can be read; the file may be damaged or incomplete\n"
              "Garbage.plm: not a toning profile that can be read; the file may be damaged or incomplete\n"
              "Garbage.plmc: not an ink component that can be read; the file may be damaged or incomplete\n"
              "Pipe.vdn: not a regular file\n"
              "Zero.plm: not a regular file\n"
              "Garbage.plmx: not a compiled profile table that can be read; the file may be damaged or incomplete\n"
              "Huge.vcp: larger than 64 MiB, too large for a file of this kind\n"
              "Empty.vdn: not a linearization process that can be read; the file may be damaged or incomplete");
    EXPECT_EQ(files(), (std::vector<std::string>{"Good.vcp", "Process.vdn", "Toning.plm"}));
    // What was written must match the chosen file byte for byte, so the import must not encode the
    // decoded document anew.
    for (const char* name : {"Good.vcp", "Process.vdn", "Toning.plm"})
        EXPECT_EQ(readFile(folder / name), readFile(outside / name)) << name;
    EXPECT_EQ(RecentDocuments::shared().recentDocuments().size(), 3u);
    EXPECT_GE(rowOf(library, "Toning"), 0);
    EXPECT_LT(rowOf(library, "Garbage"), 0);
    EXPECT_TRUE(library.importButton->isEnabled());
}

// Large files are read on a worker behind a progress sheet; the button waits for the end.
TEST_F(ProfileLibraryActionsTest, ALargeImportShowsProgressAndKeepsTheWindowResponsive) {
    PLMInkComponent component;
    component.inkList = std::vector<std::string>{"# K Curve"};
    component.quad = QuadCurveSet(1, std::vector<double>(256, 100));
    component.lab = {{50, 0, 0}};
    // The notes alone reach the size from which progress is shown, and the JSON around them only
    // adds to it.
    component.notes = std::string(ProfileLibraryViewController::importProgressBytes, 'n');
    write(outside / "Large.plmc", *encode(component, JsonLayout::pretty));
    ProfileLibraryViewController library;
    // Connected before the import starts, so the signal cannot be missed.
    QSignalSpy finished(&library, &ProfileLibraryViewController::importFinished);
    panels->enqueueOpenResponse({outside / "Large.plmc"});
    library.importProfiles();
    // The finished import is announced through the event loop, and no events have been processed
    // yet, so this holds however fast the worker is.
    ASSERT_TRUE(library.importing());
    EXPECT_FALSE(library.importButton->isEnabled());
    EXPECT_EQ(library.importButton->toolTip().toStdString(), "Profiles are being imported into the library.");
    // QPointer turns null when the dialog is destroyed, which is what the second wait below looks
    // for. A plain pointer would dangle.
    QPointer<QProgressDialog> progress = library.findChild<QProgressDialog*>();
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->labelText().toStdString(), "Importing profiles into the library\u2026");
    // A second Import while the first runs asks nothing.
    library.importProfiles();
    // Still the one request from the first import: the second call returned before it opened a
    // panel.
    EXPECT_EQ(panels->openRequests().size(), 1u);

    ASSERT_TRUE(testing::processEventsUntil([&] { return finished.count() == 1; }));
    // Waited for separately, because the dialog may be destroyed only some events after the
    // signal.
    EXPECT_TRUE(testing::processEventsUntil([&] { return !progress; }));
    EXPECT_TRUE(library.importButton->isEnabled());
    EXPECT_TRUE(library.importButton->toolTip().isEmpty());
    EXPECT_EQ(readFile(folder / "Large.plmc"), readFile(outside / "Large.plmc"));
    EXPECT_GE(rowOf(library, "Large"), 0);
    EXPECT_TRUE(alerts->alerts().empty());
}

TEST_F(ProfileLibraryActionsTest, DeleteMovesTheFileToTheTrashAndRevealWithoutSelectionOpensTheFolder) {
    writeVcp(folder, "Old", "P900");
    writeVcp(folder, "Keep", "P900");
    // Read before the delete, to compare with the copy in the trash.
    const std::string old = readFile(folder / "Old.vcp");
    ProfileLibraryViewController library;
    select(library, "Old");
    {
        // The real service: gio puts the file into the trash of the test's XDG_DATA_HOME.
        auto previous = WorkspaceService::currentShared();
        // The real service is in place for this one delete only. The recording one comes back
        // afterwards, so it knows nothing of this call.
        WorkspaceService::setCurrent(std::make_shared<QtWorkspaceService>());
        library.deleteSelected();
        WorkspaceService::setCurrent(previous);
    }
    // The desktop trash keeps the file under "files" and a record of where it came from under
    // "info", with the same name plus ".trashinfo".
    const std::filesystem::path trash = std::filesystem::path(getenv("XDG_DATA_HOME")) / "Trash";
    EXPECT_EQ(readFile(trash / "files" / "Old.vcp"), old);
    // The record percent-encodes the path, so this plain comparison relies on a temporary folder
    // whose name needs no escaping.
    EXPECT_NE(readFile(trash / "info" / "Old.vcp.trashinfo").find("Path=" + (folder / "Old.vcp").string()),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(folder / "Old.vcp"));
    EXPECT_EQ(rowOf(library, "Old"), -1);

    // A trash that refuses: the alert, and the list is read again.
    select(library, "Keep");
    // One refused call to the trash, followed by the answer that closes the alert about it.
    workspace->enqueueResult(false);
    alerts->enqueueButton("OK");
    library.deleteSelected();
    EXPECT_EQ(alerts->alerts().back().messageText, "Delete failed");
    EXPECT_EQ(alerts->alerts().back().informativeText, "\u201cKeep.vcp\u201d could not be moved to the trash.");

    // "Keep" is still selected after the failed delete, so this call reveals the file; the next
    // one, without a selection, opens the folder.
    library.revealSelected();
    library.tableView->clearSelection();
    workspace->enqueueResult(true);
    library.revealSelected();
    // The refused delete, the reveal and the opened folder. The delete of "Old" is not among them,
    // as it went to the real service.
    ASSERT_EQ(workspace->calls().size(), 3u);
    EXPECT_EQ(workspace->calls()[1].kind, testing::WorkspaceCall::Kind::reveal);
    EXPECT_EQ(workspace->calls()[1].files, std::vector<std::filesystem::path>{folder / "Keep.vcp"});
    EXPECT_EQ(workspace->calls()[2].kind, testing::WorkspaceCall::Kind::openURL);
    EXPECT_EQ(workspace->calls()[2].url, URL::fileURL(folder).absoluteString());
}

// A print layout for the hand-over: records what it is handed.
class SheetLayoutViewController : public Screen, public PrintLayoutCorrectionOpening {
    Q_OBJECT
public:
    // Static because the factory creates the screen and the test never holds the instance. The
    // list therefore lasts between tests and has to be cleared before use.
    static inline std::vector<std::filesystem::path> opened;
    void openCorrectionProfile(const std::filesystem::path& path) override { opened.push_back(path); }
};

TEST_F(ProfileLibraryActionsTest, UseInPrintLayoutHandsPresetsComponentsAndProcessesToTheLayout) {
    writeVcp(folder, "Toner", "P900");
    writePlmc(folder / "One.plmc", {{50, 0, 0}});
    VDNProcessFile vdn;
    write(folder / "Run.vdn", *vdn.jsonData());
    writeV3(folder / "Portrait.plm", 1000);
    ProfileLibraryViewController library;
    select(library, "Toner");
    // Runs before the layout is registered below, so it must not open a window.
    library.useSelectedInPrintLayout();  // no print layout: nothing happens

    SheetLayoutViewController::opened.clear();
    // The closure builds a new layout each time the factory is asked for this screen, which lets
    // the window count at the end show whether one was reused.
    ScreenFactory::shared().add({"PrintLayoutScene", "SheetLayoutViewController", "SheetLayoutViewController",
                                 [] { return std::make_unique<SheetLayoutViewController>(); }, std::nullopt,
                                 std::nullopt, std::nullopt});
    for (const char* name : {"Toner", "One", "Run", "Portrait"}) {
        select(library, name);
        // Clicking a disabled Qt button does nothing, so "Portrait" must be missing from the
        // recorded paths.
        library.useInLayoutButton->click();  // disabled for the toning profile
    }
    // The factory is shared by the process, and tests that expect no print layout would otherwise
    // find this one.
    ScreenFactory::shared().remove("PrintLayoutScene", "SheetLayoutViewController");
    EXPECT_EQ(SheetLayoutViewController::opened,
              (std::vector<std::filesystem::path>{folder / "Toner.vcp", folder / "One.plmc", folder / "Run.vdn"}));
    int layouts = 0;
    for (ScreenWindow* window : WindowRegistry::shared().windows())
        if (window->screen() && window->screen()->typeName() == "SheetLayoutViewController") ++layouts;
    // Three files were handed over but one window is open, so the later ones went to the layout
    // that was already there.
    EXPECT_EQ(layouts, 1);
}

}  // namespace
}  // namespace palomir

#include "profile_library_test.moc"
