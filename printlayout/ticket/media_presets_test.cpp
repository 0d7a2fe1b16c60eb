// The media preset popup on a real window, over a temporary shared store, a fixture PPD
// and the scripted alerts.

#include "printlayout/window/test_support/print_layout_fixture.h"

#include <sys/stat.h>

#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <fstream>

#include "platform/printing/ppd_source.h"
#include "platform/printing/test_support/fake_printers.h"
#include "platform/testing/tool_output.h"
#include "printlayout/ticket/media_preset_menu_model.h"
#include "printlayout/ticket/media_preset_panel.h"
#include "store/media_preset_capture.h"
#include "store/media_preset_store.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

using testing::sqliteCLI;

[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

namespace fs = std::filesystem;

// What the popup's menu shows: titles, "---" for separators, "Delete Preset: a, b" for the submenu.
std::vector<std::string> shown(QMenu& menu) {
    std::vector<std::string> out;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            out.push_back("---");
        } else if (QMenu* sub = action->menu()) {
            // Entries are joined by spaces, giving for example "Delete Preset: Alpha beta gamma".
            std::string line = action->text().toStdString() + ":";
            for (QAction* entry : sub->actions()) line += " " + entry->text().toStdString();
            out.push_back(line);
        } else {
            out.push_back(action->text().toStdString());
        }
    }
    return out;
}

// Returns the first action with this title, either from the top level or, with inDeleteMenu, from
// the submenu, and null if there is none. The action that opens the submenu is never returned
// itself. With two equal titles only the first can be reached.
QAction* find(QMenu& menu, const std::string& title, bool inDeleteMenu = false) {
    for (QAction* action : menu.actions()) {
        if (QMenu* sub = action->menu()) {
            if (inDeleteMenu)
                for (QAction* entry : sub->actions())
                    if (entry->text().toStdString() == title) return entry;
        } else if (!inDeleteMenu && action->text().toStdString() == title) {
            return action;
        }
    }
    return nullptr;
}

// Adds to the print layout fixture what presets need: a PPD for one fake printer, a store file in
// the test's folder, and helpers that save through the panel and read the database back.
class MediaPresetsTest : public testing::PrintLayoutTest {
protected:
    void SetUp() override {
        PrintLayoutTest::SetUp();
        fs::create_directories(folder / "ppd");
        // The file is named after the printer that window() sets. The readable media names differ
        // from their keys, Luster against "Premium Luster", so a test can tell a translated name
        // from a raw one. The stream is a temporary, closed at the end of this statement and so
        // complete before the folder is used as a source.
        std::ofstream(folder / "ppd" / "Fixture_Printer.ppd")
            << "*PPD-Adobe: \"4.3\"\n*OpenUI *MediaType/Media Type: PickOne\n*DefaultMediaType: SmoothMatte\n"
               "*MediaType SmoothMatte/Smooth Matte: \"\"\n*MediaType Luster/Premium Luster: \"\"\n"
               "*CloseUI: *MediaType\n";
        PpdSource::setCurrent(std::make_shared<FolderPpdSource>(folder / "ppd"));
        // Dropped whenever the PPD source changes, here and in TearDown, so that nothing cached
        // from one test's printer reaches the next.
        MediaPresetCapture::resetCachesForTesting();
    }
    void TearDown() override {
        PrintLayoutTest::TearDown();
        PpdSource::setCurrent(nullptr);
        MediaPresetCapture::resetCachesForTesting();
    }
    // Opens a layout with known printer settings, or returns null, which each test has to check
    // before going on. The store is configured before the layout opens; with openStore false that
    // step is left out and the panel meets a closed store.
    SheetLayoutViewController* window(bool openStore = true) {
        if (openStore) VarnelStore::shared().configure("Palomir-Pro", store);
        SheetLayoutViewController* layout = openLayout();
        if (!layout) return nullptr;
        layout->printInfo().printerName = "Fixture_Printer";
        layout->printInfo().paperName = "US Letter";
        layout->printInfo().paperSize = {612, 792};
        layout->printInfo().settings["MediaType"] = "SmoothMatte";
        // The rebuild comes last, so the popup starts from the store as it stands and with the
        // fixed title.
        layout->mediaPresets().rebuildMenu();
        return layout;
    }
    void save(SheetLayoutViewController& layout, const std::string& name) {
        // The alert is answered from a queue while savePreset() runs, so the answer must be there
        // beforehand. Only one is queued, so this helper suits names that are not taken; a taken
        // one would raise the Replace question as well.
        alerts->enqueueButton("Save", {name});
        layout.mediaPresets().selected({MediaPresetMenuItem::Role::savePreset, saveMediaPresetTitle, {}, {}});
    }
    // Reads the database file from outside the application, so the checks see what was really
    // written. Columns come back separated by "|" and each row ends in a line break.
    std::string sqlite(const std::string& query) const { return sqliteCLI(store, query); }
    static std::string popupText(SheetLayoutViewController& layout) {
        return layout.mediaPresets().popUp()->text().toStdString();
    }

    // The tests can empty this list to make the printer disappear.
    print_test::InstalledPrinters printers{{{"Fixture_Printer", "Fixture Printer", "Fixture Inkjet"}}};
    fs::path store = folder / "Varnel.sqlite";
};

TEST_F(MediaPresetsTest, ThePopupListsTheStoresPresetsIgnoringCase) {
    SheetLayoutViewController* layout = window();
    ASSERT_TRUE(layout);
    // The reference holds across rebuilds, because rebuildMenu() swaps the actions and keeps the
    // QMenu.
    QMenu& menu = *layout->mediaPresets().menu();
    EXPECT_EQ(shown(menu),
              (std::vector<std::string>{"Media Preset\u2026", "---", "Save Current Settings as Preset\u2026"}));
    EXPECT_EQ(popupText(*layout), "Media Preset\u2026");
    // Saved in an order that is not alphabetical, with gamma last, so the list order and the name
    // on the button are checked separately.
    for (const char* name : {"beta", "Alpha", "gamma"}) save(*layout, name);
    EXPECT_EQ(shown(menu),
              (std::vector<std::string>{"Media Preset\u2026", "---", "Alpha", "beta", "gamma", "---",
                                        "Save Current Settings as Preset\u2026", "Delete Preset: Alpha beta gamma"}));
    EXPECT_EQ(popupText(*layout), "gamma");  // the name just saved
}

TEST_F(MediaPresetsTest, ThePopupsChevronIsDrawnWholeInsideItsFrame) {
    SheetLayoutViewController* layout = window();
    ASSERT_TRUE(layout);
    layout->hostView().resize(1280, 760);
    layout->hostView().show();
    // Lets the resize and the layout take effect before the button is measured and drawn.
    QCoreApplication::processEvents();
    QPushButton* popUp = layout->mediaPresets().popUp();
    ASSERT_GT(popUp->width(), 40);
    // What the menu adds to the button's picture is its chevron: it lies inside the frame, clear of
    // every edge, and vertically about the middle.
    const QString title = popUp->text();
    // The text is taken away for both pictures, so the menu mark is the only thing that can differ
    // between them.
    popUp->setText(QString());
    const QImage withMenu = popUp->grab().toImage();
    popUp->setMenu(nullptr);
    const QImage without = popUp->grab().toImage();
    // setMenu() does not hand over ownership, so the panel's menu is still alive and can be put
    // back.
    popUp->setMenu(layout->mediaPresets().menu());
    popUp->setText(title);
    ASSERT_EQ(withMenu.size(), without.size());
    QRect chevron;
    // Joins every differing pixel into one bounding rectangle; it stays empty if the two pictures
    // are equal, which the next check rejects.
    for (int y = 0; y < withMenu.height(); ++y)
        for (int x = 0; x < withMenu.width(); ++x)
            if (withMenu.pixel(x, y) != without.pixel(x, y)) chevron |= QRect(x, y, 1, 1);
    ASSERT_FALSE(chevron.isEmpty());
    // Two pixels on each side are left for the frame.
    const QRect inside = withMenu.rect().adjusted(2, 2, -2, -2);
    EXPECT_TRUE(inside.contains(chevron)) << chevron.x() << "," << chevron.y() << " " << chevron.width() << "x"
                                          << chevron.height() << " in " << withMenu.width() << "x" << withMenu.height();
    EXPECT_LE(std::abs(chevron.center().y() - withMenu.rect().center().y()), 2);
}

TEST_F(MediaPresetsTest, TheSuggestedNameAndBlankNames) {
    SheetLayoutViewController* layout = window();
    ASSERT_TRUE(layout);
    // Cancels the name alert and reads the suggestion from its text field, so the store stays
    // empty however often this is called.
    const auto suggested = [&] {
        alerts->enqueueButton("Cancel");
        layout->mediaPresets().savePreset();
        return alerts->alerts().back().textFields.at(0).initialText;
    };
    EXPECT_EQ(suggested(), "Smooth Matte");  // the PPD's translation of the media type
    EXPECT_EQ(alerts->alerts().back().textFields[0].width, 300);
    // Taking the settings away one at a time walks down the fallbacks in savePreset(): media name,
    // paper name, fixed text.
    layout->printInfo().settings.erase("MediaType");
    EXPECT_EQ(suggested(), "US Letter");
    layout->printInfo().paperName.reset();
    EXPECT_EQ(suggested(), "New Preset");

    const std::size_t before = alerts->alerts().size();
    // Save is pressed, but the name is empty once trimmed, so savePreset() ends with no second
    // alert and no row.
    save(*layout, "   \n ");
    EXPECT_EQ(alerts->alerts().size(), before + 1);  // the name alert only
    EXPECT_EQ(sqlite("SELECT count(*) FROM presets;"), "0\n");
}

TEST_F(MediaPresetsTest, ReplacingKeepsOneRowWithTheNewSettingsAndTheColourPath) {
    SheetLayoutViewController* layout = window();
    ASSERT_TRUE(layout);
    save(*layout, "Matte");
    // The sheet is in grayscale at this point, which records neither a profile nor an intent.
    EXPECT_EQ(sqlite("SELECT media_name, profile IS NULL, intent IS NULL FROM presets;"), "Smooth Matte|1|1\n");

    layout->printInfo().settings["MediaType"] = "Luster";
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.layout.pixelColorMode = PixelColorMode::appManagedRGB;
        // App-managed without a path: the row must then have no profile but still an intent, which
        // shows that the two are stored independently.
        d.layout.colorProfilePath.reset();
        d.layout.colorIntent = VarnelRenderingIntent::perceptual;
    });
    // Answers are used in the order they are queued: first the name, then the Replace question.
    alerts->enqueueButton("Save", {"Matte"});
    alerts->enqueueButton("Replace");
    layout->mediaPresets().savePreset();
    EXPECT_EQ(alerts->alerts().back().messageText, "Replace \u201cMatte\u201d?");
    // A count of 1 rules out a second row beside the old one, and "Premium Luster" shows that the
    // settings were replaced.
    EXPECT_EQ(sqlite("SELECT count(*), media_name, profile IS NULL, intent FROM presets WHERE name = 'Matte';"),
              "1|Premium Luster|1|perceptual\n");

    // Cancel at the question leaves the row alone.
    layout->printInfo().settings["MediaType"] = "SmoothMatte";
    alerts->enqueueButton("Save", {"Matte"});
    alerts->enqueueButton("Cancel");
    layout->mediaPresets().savePreset();
    // Had the cancelled save been written, this would read "Smooth Matte".
    EXPECT_EQ(sqlite("SELECT media_name FROM presets;"), "Premium Luster\n");
}

TEST_F(MediaPresetsTest, ApplyingChecksTheStoredTicketFirst) {
    SheetLayoutViewController* layout = window();
    ASSERT_TRUE(layout);
    layout->printInfo().settings["Resolution"] = "1440dpi";
    save(*layout, "Matte");

    // A removed printer: the drift alert; Cancel keeps the ticket and the title.
    printers->list.clear();
    // The live value now differs from the stored 1440dpi, so the setting tells whether the preset
    // was applied.
    layout->printInfo().settings["Resolution"] = "720dpi";
    alerts->enqueueButton("Cancel");
    layout->mediaPresets().selected({MediaPresetMenuItem::Role::applyPreset, "Matte", "Matte", {}});
    EXPECT_EQ(alerts->alerts().back().messageText, "Preset no longer matches its saved record");
    EXPECT_NE(alerts->alerts().back().informativeText.find(
                  "\u2022 Printer \"Fixture_Printer\" is not available on this computer."),
              std::string::npos)
        << alerts->alerts().back().informativeText;
    // Still the live value: the refusal came before the ticket was copied.
    EXPECT_EQ(layout->printInfo().settings["Resolution"], "720dpi");
    EXPECT_EQ(popupText(*layout), "Media Preset\u2026");

    alerts->enqueueButton("Apply Anyway");
    layout->mediaPresets().applyPreset("Matte");
    EXPECT_EQ(layout->printInfo().settings["Resolution"], "1440dpi");
    EXPECT_EQ(popupText(*layout), "Matte");

    // A ticket stored by something else cannot be read.
    sqlite("UPDATE presets SET vendor_blob = X'0102030405';");
    // Answers the alert about the unreadable ticket.
    alerts->enqueueResponse(0);
    layout->mediaPresets().applyPreset("Matte");
    EXPECT_EQ(alerts->alerts().back().messageText, "Preset ticket unreadable");
    // The button showed "Matte" from the application above, so the fixed title here shows that the
    // failure put it back.
    EXPECT_EQ(popupText(*layout), "Media Preset\u2026");
}

TEST_F(MediaPresetsTest, TheColourPathComesBackOnlyFromARegularFile) {
    SheetLayoutViewController* layout = window();
    ASSERT_TRUE(layout);
    const fs::path icc = folder / "Printer Matte.icc";
    std::ofstream(icc) << "profile";
    const fs::path fifo = folder / "Printer FIFO.icc";
    // Opening a FIFO with no writer blocks the reader, so code that opened this path as a profile
    // would hang the test and not merely fail it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Refers to the live document, so each check below sees what applyColorPath() has just
    // changed.
    const auto& sheet = layout->sheetView().document().layout;

    // With the feature off the call returns at once, and the sheet keeps the mode it started with.
    VarnelFeatureSet::current().pixelPathColor = false;
    layout->mediaPresets().applyColorPath(std::string("No Color Management"), std::nullopt);
    EXPECT_EQ(sheet.pixelColorMode, PixelColorMode::grayGamma22);  // the start-up preset leaves it alone
    VarnelFeatureSet::current().pixelPathColor = true;

    // The order counts: the second case sets the saturation intent, and none of the later ones
    // carries an intent, which the check after the loop relies on.
    const struct {
        std::optional<std::string> profile, intent;
        PixelColorMode mode;
        std::optional<std::string> path;
        std::string missing;  // the file named by "Color profile not found"
    } cases[] = {
        {"No Color Management", std::nullopt, PixelColorMode::unmanagedDeviceRGB, std::nullopt, ""},
        {icc.string(), "saturation", PixelColorMode::appManagedRGB, icc.string(), ""},
        {"Printer Managed", std::nullopt, PixelColorMode::printerManagedRGB, std::nullopt, ""},
        {std::nullopt, std::nullopt, PixelColorMode::grayGamma22, std::nullopt, ""},
        {(folder / "Gone.icc").string(), std::nullopt, PixelColorMode::printerManagedRGB, std::nullopt, "Gone.icc"},
        {fifo.string(), std::nullopt, PixelColorMode::printerManagedRGB, std::nullopt, "Printer FIFO.icc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile.value_or("(none)"));
        const std::size_t before = alerts->alerts().size();
        // Only the missing cases raise an alert; an answer queued for the others would be left
        // over for a later one.
        if (!c.missing.empty()) alerts->enqueueResponse(0);
        layout->mediaPresets().applyColorPath(c.profile, c.intent);
        EXPECT_EQ(sheet.pixelColorMode, c.mode);
        // Applying grayscale sets the mode and does not touch the path, so there is no path to
        // compare.
        if (c.mode != PixelColorMode::grayGamma22) {
            EXPECT_EQ(sheet.colorProfilePath, c.path);
        }
        if (c.missing.empty()) {
            EXPECT_EQ(alerts->alerts().size(), before);
        } else {
            ASSERT_EQ(alerts->alerts().size(), before + 1);
            EXPECT_EQ(alerts->alerts().back().messageText, "Color profile not found");
            // A result of 0 from rfind() with position 0 means that the text starts with this. The
            // message therefore names the file alone, without its folder.
            EXPECT_EQ(alerts->alerts().back().informativeText.rfind("\u201c" + c.missing + "\u201d is no longer", 0),
                      0u);
        }
    }
    // Set by the second case and kept through all the changes of mode after it, since a missing
    // intent changes nothing.
    EXPECT_EQ(sheet.colorIntent, VarnelRenderingIntent::saturation);
}

TEST_F(MediaPresetsTest, DeletingAsksAndPresetsNamedLikeFixedItemsStillActAsPresets) {
    SheetLayoutViewController* layout = window();
    ASSERT_TRUE(layout);
    // The first name has apostrophes, which must get through saving, lookup and deletion unharmed;
    // the second is the exact title of the fixed save item.
    for (const char* name : {"O'Brien's", "Save Current Settings as Preset\u2026"}) save(*layout, name);
    QMenu& menu = *layout->mediaPresets().menu();

    // Cancel changes nothing, the popup included.
    layout->mediaPresets().applyPreset("O'Brien's");
    // Puts the preset's name on the button, so the check after Cancel can tell that no rebuild
    // took place.
    ASSERT_EQ(popupText(*layout), "O'Brien's");
    alerts->enqueueButton("Cancel");
    find(menu, "O'Brien's", true)->trigger();
    EXPECT_EQ(alerts->alerts().back().messageText, "Delete preset \u201cO'Brien's\u201d?");
    EXPECT_EQ(popupText(*layout), "O'Brien's");
    alerts->enqueueButton("Delete");
    // Looked up again and not kept from before, because a rebuild replaces the actions.
    find(menu, "O'Brien's", true)->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(sqlite("SELECT name FROM presets;"), "Save Current Settings as Preset\u2026\n");

    // The preset titled like the Save item applies; the fixed item saves.
    QAction* items[2] = {nullptr, nullptr};
    // find() would only give the first of the two equal titles, so both are collected here: the
    // first match fills slot 0 and the next fills slot 1.
    for (QAction* action : menu.actions()) {
        if (action->text() == QString::fromUtf8(saveMediaPresetTitle)) (items[0] ? items[1] : items[0]) = action;
    }
    ASSERT_TRUE(items[0] && items[1]);
    const std::size_t before = alerts->alerts().size();
    items[0]->trigger();  // the preset, listed first
    // Saving would have asked for a name, so the unchanged count shows that this item applied its
    // preset.
    EXPECT_EQ(alerts->alerts().size(), before);
    EXPECT_EQ(popupText(*layout), "Save Current Settings as Preset\u2026");
    QCoreApplication::processEvents();
    alerts->enqueueButton("Cancel");
    // The pointer taken above is still good, since applying a preset that exists does not rebuild
    // the menu.
    items[1]->trigger();  // the fixed item
    EXPECT_EQ(alerts->alerts().back().messageText, "Save Media Preset");
}

TEST_F(MediaPresetsTest, AClosedStoreSaysSo) {
    // The database is null here, so the model falls back to the menu without presets.
    SheetLayoutViewController* layout = window(false);
    ASSERT_TRUE(layout);
    EXPECT_EQ(shown(*layout->mediaPresets().menu()),
              (std::vector<std::string>{"Media Preset\u2026", "---", "Save Current Settings as Preset\u2026"}));
    // Both actions look at the store before anything else, so each raises the same single alert,
    // and no name is asked for.
    for (const auto& act : std::vector<std::function<void()>>{[&] { layout->mediaPresets().savePreset(); },
                                                              [&] { layout->mediaPresets().applyPreset("x"); }}) {
        alerts->enqueueResponse(0);
        act();
        EXPECT_EQ(alerts->alerts().back().messageText, "Presets unavailable");
        EXPECT_EQ(alerts->alerts().back().informativeText, "The shared Varnel store is not open.");
    }
    alerts->enqueueButton("Delete");
    // Deleting asks first and only then finds the store closed. It goes on to rebuild the menu
    // without a message, so the question is still the last alert.
    layout->mediaPresets().deletePreset("x");
    EXPECT_EQ(alerts->alerts().back().messageText, "Delete preset \u201cx\u201d?");  // and nothing after it
}

}  // namespace
}  // namespace palomir
