#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <fstream>
#include <thread>

#include "diagnostics/application_support_folders.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "profiles/documents/profile_files.h"
#include "profiles/ui/library/profile_library_view_controller.h"
#include "profiles/ui/profile_windows.h"

namespace palomir {
namespace {

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

using Entries = ProfileLibraryEntries;

void write(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

void writeVcp(const std::filesystem::path& folder, const std::string& name, std::optional<std::string> printer,
              bool quad = false, std::optional<std::string> curveName = std::nullopt) {
    VarnelChromeProfile vcp;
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

void writePlmc(const std::filesystem::path& path, std::vector<std::vector<double>> lab, int channels = 1) {
    PLMInkComponent component;
    component.inkList = std::vector<std::string>(static_cast<size_t>(channels), "# K Curve");
    component.quad = QuadCurveSet(static_cast<size_t>(channels), std::vector<double>(256, 100));
    component.lab = std::move(lab);
    write(path, *encode(component, JsonLayout::pretty));
}

void writeV3(const std::filesystem::path& path, double value) {
    write(path, R"({"version":3,"inkList":["K","C"],"inkComponents":[{"name":"K","channels":[[0,)" +
                    std::to_string(value) + R"(],[1,2]]},{"name":"W","channels":[]}],"other":{"x":1}})");
}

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
    const auto folder = *profilesFolderURL();
    writeVcp(folder, "Warm", "P900");
    writeVcp(folder, "cool", "p900", true);
    writeVcp(folder, "Loose", std::nullopt);
    writeVcp(folder, "Blank", std::string());
    writeVcp(folder, "Alpha", "Epson 3880");
    write(folder / "Broken.vcp", "{\"version\": 1");
    write(folder / "Portrait.PLM", "{}");
    write(folder / ".x.plm", "{}");
    write(folder / "Skip.plmx", "{}");
    write(folder / "b.vdn", *VDNProcessFile().jsonData());
    write(folder / "A.vdn", *VDNProcessFile().jsonData());
    write(folder / "Bad.vdn", "[]");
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

    auto after = [&](const std::string& header) {
        auto it = std::find(names.begin(), names.end(), header);
        return std::vector<std::string>(
            it + 1, std::find_if(it + 1, names.end(), [](const std::string& n) { return n.rfind("# ", 0) == 0; }));
    };
    EXPECT_EQ(after(expectedGroups[0]), (std::vector<std::string>{".x", "Portrait"}));
    EXPECT_EQ(after(expectedGroups[2]), (std::vector<std::string>{"Blank", "Loose"}));
    EXPECT_EQ(after(expectedGroups[3]), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(after(expectedGroups[4]), (std::vector<std::string>{"Warm Split.2"}));

    const auto& component = std::get<Entries::Entry>(entries.rows().back());
    ASSERT_TRUE(component.componentLab);
    ASSERT_EQ(component.componentLab->size(), 1u);
    EXPECT_EQ(component.componentLab->front().L, 40);
    EXPECT_EQ(component.componentLab->front().b, 3);

    // No folder: the presets alone.
    entries.reload(std::nullopt);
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
    EXPECT_TRUE(entries.plmPreview(dir / "V3.plm"));
    EXPECT_EQ(entries.previewReads(), 1);

    // Rewritten under the same name (same size, later time): read again.
    std::filesystem::last_write_time(dir / "V3.plm", std::filesystem::last_write_time(dir / "V3.plm"));
    writeV3(dir / "V3.plm", 2000);
    std::filesystem::last_write_time(dir / "V3.plm",
                                     std::filesystem::last_write_time(dir / "V3.plm") + std::chrono::seconds(2));
    EXPECT_EQ(entries.plmPreview(dir / "V3.plm")->kChannels[0][1], 2000);
    EXPECT_EQ(entries.previewReads(), 2);

    // A version 1 profile, an empty first component and a broken file give none, each time read.
    PLMInkProfileStruct v1;
    write(dir / "V1.plm", *encode(v1, JsonLayout::pretty));
    write(dir / "Empty.plm", R"({"inkComponents":[{"channels":[]},{"channels":[[1]]}]})");
    write(dir / "Bad.plm", R"({"inkComponents":[{"name":3,"channels":[[1]]}]})");
    for (const char* name : {"V1.plm", "Empty.plm", "Bad.plm", "Missing.plm"})
        EXPECT_FALSE(entries.plmPreview(dir / name)) << name;
    EXPECT_FALSE(entries.plmPreview(dir / "Empty.plm"));
    EXPECT_EQ(entries.previewReads(), 6);  // a missing file is not even opened
}

class ProfileLibraryWindowTest : public ::testing::Test {
protected:
    testing::TempHome home;
    std::filesystem::path folder = *profilesFolderURL();
    void SetUp() override { registerProfileWindows(ScreenFactory::shared()); }
    void TearDown() override {
        for (ScreenWindow* window : WindowRegistry::shared().windows()) window->close();
        QCoreApplication::processEvents();
    }
    static int libraryWindows() {
        int n = 0;
        for (ScreenWindow* window : WindowRegistry::shared().windows())
            if (window->screen() && window->screen()->typeName() == "ProfileLibraryViewController") ++n;
        return n;
    }
    static int rowOf(ProfileLibraryViewController& library, const std::string& name) {
        for (size_t i = 0; i < library.rows().size(); ++i)
            if (const auto* entry = std::get_if<Entries::Entry>(&library.rows()[i]))
                if (Entries::displayName(*entry) == name) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(ProfileLibraryWindowTest, DetailPaneFollowsTheSelection) {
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
    EXPECT_FALSE(library.tableView->model()->flags(library.tableView->model()->index(0, 0)) & Qt::ItemIsSelectable);

    struct Case {
        const char* name;
        std::string kind, detail, notes;
        bool useEnabled;
    };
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
    }
    library.selectRow(rowOf(library, "Portrait"));
    const std::string detail = library.detailLabel->text().toStdString();
    EXPECT_EQ(detail.rfind("modified ", 0), 0u) << detail;
    EXPECT_NE(detail.find("  \u00b7  2-channel \u00b7 K component shown"), std::string::npos) << detail;
    EXPECT_EQ(library.notesLabel->text().toStdString(), "Open from the Advanced Toning screen to blend and print.");
    EXPECT_FALSE(library.useInLayoutButton->isEnabled());

    // Without a print layout registered, nothing happens.
    library.selectRow(rowOf(library, "Toner"));
    library.useSelectedInPrintLayout();
}

TEST_F(ProfileLibraryWindowTest, OneWindowRescansWhenBroughtForwardAndOneMenuItem) {
    auto* first = ProfileLibraryViewController::showLibraryWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->rows().empty());
    writeVcp(folder, "Late", "P900");
    auto* second = ProfileLibraryViewController::showLibraryWindow();
    EXPECT_EQ(second, first);
    EXPECT_EQ(libraryWindows(), 1);
    EXPECT_EQ(rowOf(*second, "Late"), 1);

    MainMenuModel::shared().root().addItem([] {
        auto holder = MenuItem::make("Window");
        holder->setSubmenu(std::make_shared<Menu>("Window"));
        return holder;
    }());
    ProfileLibraryWindowLauncher::shared().installMenuItem();
    ProfileLibraryWindowLauncher::shared().installMenuItem();
    int items = 0;
    for (const auto& item : MainMenuModel::shared().menu({"Window"})->items())
        if (item->title() == "Profile Library\u2026") ++items;
    EXPECT_EQ(items, 1);
}

}  // namespace
}  // namespace palomir
