/*
 * Runs the ink-channel remapping window and the printer-model migration window through their own
 * handlers, with alerts, file panels and the workspace replaced by installed test services. An
 * answer to an alert or panel is queued before the action that asks for it, and the recorded
 * requests are checked afterwards. Most checks compare the output curves with a copy of the curves
 * taken just after opening, so a channel that moved, emptied or stayed put can be told apart.
 * Saved results are read back from a temporary folder. The last test covers the launchers and the
 * shared window registry.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/printers/ink_list.h"
#include "core/quad/quad_data_file.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_registry.h"
#include "quadtools/ui/quad_file_printer_model_updater_view_controller.h"
#include "quadtools/ui/quad_swapping_view_controller.h"
#include "quadtools/ui/quad_tool_windows.h"
#include "quadtools/ui/test_support/quad_tool_fixtures.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {
namespace {

// Registered while globals are initialised, so it is in place before the tests run. GoogleTest
// takes ownership of the object, and the variable exists just to make the call happen.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

using quadtools_test::fixture;
using quadtools_test::readFile;

// A flat curve of 256 samples; level(0) is what a channel left without ink has to equal.
std::vector<double> level(double value) { return std::vector<double>(256, value); }

// Picks an entry as a user would. QComboBox does not emit activated when the index is set from
// code, so the signal is sent by hand. A missing title gives index -1, and the failed ASSERT then
// leaves this helper but not the calling test.
void choose(QComboBox* popup, const QString& title) {
    const int index = popup->findText(title);
    ASSERT_GE(index, 0) << title.toStdString();
    popup->setCurrentIndex(index);
    emit popup->activated(index);
}

// The services are members, so they are installed before a test body creates its window and
// outlive that window. GoogleTest builds a new fixture object per test, so queued answers do not
// leak into the next one.
class ConversionWindowTest : public ::testing::Test {
protected:
    testing::TempHome home;
    testing::TempDir dir;
    testing::InstalledAlertService alerts;
    testing::InstalledFilePanelService panels;
    testing::InstalledWorkspaceService workspace;

    // A copy of a fixture under another name.
    std::filesystem::path copy(const std::string& name, const std::string& as) {
        // The new name matters because the windows derive their suggested save name from it.
        // copy_file reports an error when the target exists, so one test cannot reuse a name in
        // the same folder.
        std::filesystem::copy_file(fixture(name), dir / as);
        return dir / as;
    }
    // Replaces the window's modifier query and sends a synthetic Enter event to the Save button.
    // sendEvent delivers at once, so the button title can be checked on the next line.
    void hover(QuadConversionScreen& window, bool alt) {
        window.keyboardModifiers = [alt] { return alt ? Qt::AltModifier : Qt::NoModifier; };
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(window.saveButton(), &enter);
    }
    void leave(QuadConversionScreen& window) {
        QEvent event(QEvent::Leave);
        QCoreApplication::sendEvent(window.saveButton(), &event);
    }
};

TEST_F(ConversionWindowTest, RemappingRowsFollowTheOpenedLayout) {
    QuadSwappingViewController window;
    for (int i = 0; i < QuadSwappingViewController::rowCount; ++i) {
        // The window is not shown in this test, so isVisible would be false for any row. isHidden
        // reports the explicit hide flag, which is what the layout code controls.
        EXPECT_TRUE(window.channelRow(i)->isHidden()) << i;
        EXPECT_FALSE(window.outputSelection(i)->isEnabled()) << i;
        EXPECT_EQ(window.outputSelection(i)->count(), 0) << i;
    }
    EXPECT_TRUE(window.optionsStackView()->isHidden());
    EXPECT_FALSE(window.resetButton()->isEnabled());
    EXPECT_FALSE(window.autoInstallCheckbox()->isChecked());
    hover(window, true);  // nothing open: the title stays
    EXPECT_EQ(window.saveButton()->text(), "Save");

    ASSERT_TRUE(window.openExternalFile(fixture("four_ink.quad")));
    for (int i = 0; i < QuadSwappingViewController::rowCount; ++i) {
        EXPECT_EQ(window.channelRow(i)->isHidden(), i >= 4) << i;
        EXPECT_EQ(window.channelNumberLabel(i)->text(), QStringLiteral("Ink %1").arg(i + 1));
    }
    EXPECT_EQ(window.sourceNameLabel(3)->text(), "Y");
    EXPECT_EQ(window.outputSelection(3)->currentText(), "Y");
    // The four inks take indexes 0 to 3, so the entry for no source follows at index 4.
    EXPECT_EQ(window.outputSelection(0)->itemText(4), "Empty");
    EXPECT_EQ(window.printerModelPopupMenu()->currentText(), "1400-1430");
    EXPECT_FALSE(window.optionsStackView()->isHidden());
    EXPECT_TRUE(window.resetButton()->isEnabled());
    EXPECT_EQ(window.outputQuadGraph()->quadCurve.size(), 4u);

    // The refusal raises an alert, so its answer is queued first. The checks after it show that a
    // refused file leaves the four-ink curve loaded.
    alerts->enqueueResponse(0);
    EXPECT_FALSE(window.openExternalFile(fixture("bad_header.quad")));
    EXPECT_EQ(alerts->alerts().back().messageText, "bad_header.quad is not a QuadToneRIP curve");
    EXPECT_EQ(window.quadFile->fileName, "four_ink.quad");
    EXPECT_FALSE(window.openExternalFile(fixture("missing.quad")));
}

// Walks one window through remap, migrate, reset and save in turn. The order matters, since a
// later step checks that an earlier one left no trace.
TEST_F(ConversionWindowTest, RemappingMovesCurvesAndRecordsIt) {
    QuadSwappingViewController window;
    // The copied name contains a space, so the save names checked below show that it turns into a
    // hyphen.
    ASSERT_TRUE(window.openExternalFile(copy("MyCurve.quad", "My Curve.quad")));
    EXPECT_TRUE(window.saveButton()->toolTip().isEmpty());
    // Taken by value, so later changes to the window cannot alter what the curves are compared
    // with.
    const auto opened = window.original->curves;

    // In this layout C is channel 1 and LC is channel 4, so output 4 must now equal opened curve
    // 1. Row 5 is LM, which is emptied next.
    choose(window.outputSelection(4), "C");  // LC takes C
    EXPECT_EQ((*window.quadFile->outputQuadCurveArray)[4], opened[1]);
    choose(window.outputSelection(5), "Empty");
    EXPECT_EQ((*window.quadFile->outputQuadCurveArray)[5], level(0));
    // Both remaps end up in a single line after the opened file's two notes, rather than one line
    // per change.
    const std::string notes =
        "Warm neutral for matte paper\nLinearized on Hahnemuhle Photo Rag\n"
        "Ink channels remapped: LC from C, LM left empty";
    EXPECT_EQ(window.quadFile->quadNotes, notes);
    const std::string shown = window.outputQuadTextView()->toPlainText().toStdString();
    EXPECT_NE(shown.find("# Ink channels remapped: LC from C, LM left empty"), std::string::npos);
    EXPECT_EQ(window.outputQuadGraph()->quadCurve, *window.quadFile->outputQuadCurveArray);

    // Migrating asks the black question and lays the rows out anew.
    alerts->enqueueButton("Photo Black");
    choose(window.printerModelPopupMenu(), "P700-P900");
    EXPECT_EQ(alerts->alerts().back().messageText, "Which black cartridge should the P700-P900 curve use?");
    for (int i = 0; i < QuadSwappingViewController::rowCount; ++i) EXPECT_FALSE(window.channelRow(i)->isHidden());
    EXPECT_EQ(window.sourceNameLabel(8)->text(), "V");
    EXPECT_EQ(window.sourceNameLabel(9)->text(), "MK");
    // The earlier remap of LC from C is gone, because migration starts from the opened file and
    // gives the new rows their own channels.
    EXPECT_EQ(window.outputSelection(4)->currentText(), "LC");  // back to the identity
    EXPECT_EQ(window.quadFile->printerInfo, "## QuadToneRIP K,C,M,Y,LC,LM,LK,LLK,V,MK");
    // An empty answer stands for a cancelled panel. The request is still recorded, so the
    // suggested name can be checked without writing a file.
    panels->enqueueSaveResponse(std::nullopt);
    window.saveOrReset(window.saveButton());
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "My-Curve-P700-P900");

    // Reset brings back the opened layout, text and family.
    hover(window, true);
    EXPECT_EQ(window.saveButton()->text(), "Reset");
    // The same call saved a few lines earlier. It resets here because saveOrReset goes by the
    // button's title, which the Alt hover has changed.
    window.saveOrReset(window.saveButton());
    leave(window);
    EXPECT_EQ(window.saveButton()->text(), "Save");
    EXPECT_EQ(window.quadFile->inkList, InkList().inkList("x800-x890"));
    EXPECT_TRUE(window.channelRow(8)->isHidden());
    EXPECT_EQ(window.printerModelPopupMenu()->currentText(), "x800-x890");
    EXPECT_EQ(window.outputQuadTextView()->toPlainText().toStdString(), window.original->text);
    EXPECT_FALSE(window.migratedModel);

    // Saving without changes writes the opened file's notes only.
    const auto target = dir / "My-Curve-remap.quad";
    panels->enqueueSaveResponse(target);
    window.saveOrReset(window.saveButton());
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "My-Curve-remap");
    // The file may appear after saveOrReset has returned, so the test keeps processing events
    // until it exists.
    ASSERT_TRUE(testing::processEventsUntil([&] { return std::filesystem::exists(target); }));
    const QuadDataFile saved = quad_test::readQuad(target);
    // The remap and migration lines are absent, which shows that reset cleared the recorded
    // changes as well as the curves.
    EXPECT_EQ(saved.quadNotes, "Warm neutral for matte paper\nLinearized on Hahnemuhle Photo Rag");
    EXPECT_EQ(saved.inputQuadCurveArray, opened);
}

TEST_F(ConversionWindowTest, SavingWithNothingOpenAsksForAFile) {
    QuadSwappingViewController remap;
    QuadFilePrinterModelUpdaterViewController migrate;
    EXPECT_EQ(remap.saveButton()->toolTip(), "Open a .quad to save a converted curve");
    EXPECT_EQ(migrate.saveButton()->toolTip(), "Open a .quad to save a converted curve");
    EXPECT_TRUE(remap.saveButton()->isEnabled());
    alerts->enqueueResponse(0);
    alerts->enqueueResponse(0);
    // A null sender is no button titled Reset, so this takes the save path just as the real button
    // does on the next line.
    remap.saveOrReset(nullptr);
    migrate.saveOrReset(migrate.saveButton());
    ASSERT_EQ(alerts->alerts().size(), 2u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Open a .quad file first");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "Open or drop a QuadToneRIP curve, choose the channels, then save.");
    EXPECT_EQ(alerts->alerts()[1].informativeText,
              "Open or drop a QuadToneRIP curve, choose the printer model, then save.");
    EXPECT_TRUE(panels->saveRequests().empty());
}

TEST_F(ConversionWindowTest, MigrationMovesTheBlackAndAlwaysStartsFromTheOpenedFile) {
    QuadFilePrinterModelUpdaterViewController window;
    EXPECT_TRUE(window.optionsStackView()->isHidden());
    // The dropped list starts with a .plmc, so this shows that the first .quad is looked up rather
    // than the first file taken.
    window.dropView(*window.dropArea(),
                    std::vector<std::filesystem::path>{fixture("Warm.plmc"), fixture("MyCurve.quad")});
    ASSERT_TRUE(window.quadFile);
    EXPECT_EQ(window.quadFileName()->text(), "MyCurve.quad");
    EXPECT_EQ(window.printerModelPopupMenu()->currentText(), "x800-x890");
    const auto opened = window.original->curves;

    alerts->enqueueResponse(0);
    window.saveOrReset(window.saveButton());
    EXPECT_EQ(alerts->alerts().back().messageText, "Choose a printer model first");
    EXPECT_EQ(alerts->alerts().back().informativeText,
              "The curve is unchanged from the opened file. Pick the model to migrate it to, then save.");

    alerts->enqueueResponse(0);
    // P600-P800 has the same channels as the opened x800-x890 layout, so there is nothing to
    // convert. The window answers with an alert and records no migrated model.
    choose(window.printerModelPopupMenu(), "P600-P800");
    EXPECT_EQ(alerts->alerts().back().messageText, "MyCurve.quad already uses the P600-P800 ink channels");
    EXPECT_EQ(alerts->alerts().back().informativeText, "Choose a different printer model to migrate the curve to.");
    EXPECT_FALSE(window.migratedModel);

    // The opened black curve stays in channel 0 for photo black and moves to channel 9 for matte
    // black, leaving channel 0 flat at zero. Channel 8 is V, which the eight-ink source cannot
    // fill, so it is empty in both runs.
    for (bool matte : {false, true}) {
        SCOPED_TRACE(matte ? "Matte Black" : "Photo Black");
        alerts->enqueueButton(matte ? "Matte Black" : "Photo Black");
        choose(window.printerModelPopupMenu(), "P700-P900");
        const auto& output = *window.quadFile->outputQuadCurveArray;
        ASSERT_EQ(output.size(), 10u);
        EXPECT_EQ(output[0], matte ? level(0) : opened[0]);
        EXPECT_EQ(output[8], level(0));
        EXPECT_EQ(output[9], matte ? opened[0] : level(0));
        EXPECT_EQ(*window.quadFile->inputQuadCurveArray, opened);
        EXPECT_EQ(window.outputQuadGraph()->quadCurve, output);
        EXPECT_EQ(window.originalQuadGraph()->quadCurve, opened);
        // The same family again would be refused: the file now has its channels.
        if (!matte) window.resetToOriginal();
    }
    // x900 migrates the opened file again, not the matte result.
    choose(window.printerModelPopupMenu(), "x900");
    // The matte run left channel 0 empty. Finding the opened black there again shows that the
    // second migration did not build on the first.
    const auto& output = *window.quadFile->outputQuadCurveArray;
    EXPECT_EQ(output[0], opened[0]);
    EXPECT_EQ(output[9], level(0));

    window.autoInstallCheckbox()->setChecked(false);
    const auto target = dir / "MyCurve-x900.quad";
    panels->enqueueSaveResponse(target);
    window.saveOrReset(window.saveButton());
    EXPECT_EQ(panels->saveRequests().back().nameFieldStringValue, "MyCurve-x900");
    ASSERT_TRUE(testing::processEventsUntil([&] { return std::filesystem::exists(target); }));
    const QuadDataFile saved = quad_test::readQuad(target);
    // The first line of the saved file is its ink header, which must name the ten x900 channels
    // and not the eight of the opened file.
    EXPECT_EQ(saved.rawQuadData.front(), InkList().headerInfo(InkList().inkList("x900")));
    EXPECT_EQ(saved.quadNotes,
              "Warm neutral for matte paper\nLinearized on Hahnemuhle Photo Rag\n"
              "Migrated to x900 (K,C,M,Y,LC,LM,LK,LLK,OR,GR) from a 8-ink curve");
    // Stops the test before the next line reads an optional that holds nothing.
    ASSERT_TRUE(saved.inputQuadCurveArray);
    EXPECT_EQ(saved.inputQuadCurveArray->size(), 10u);

    window.resetToOriginal();
    EXPECT_EQ(window.quadFile->inkList.size(), 8u);
    EXPECT_EQ(window.quadTextView()->toPlainText().toStdString(), window.original->text);
    EXPECT_EQ(window.printerModelPopupMenu()->currentText(), "x800-x890");
}

TEST_F(ConversionWindowTest, LaunchersReuseTheirWindowAndOpenNothingOfAnotherType) {
    ScreenFactory& factory = ScreenFactory::shared();
    // Registers the other window's type under the remapping scene. The launcher must return null
    // for it, and the registry must not keep the wrongly typed window.
    factory.add({"QuadSwappingScene", "", "QuadSwappingViewController",
                 [] { return std::make_unique<QuadFilePrinterModelUpdaterViewController>(); }});
    EXPECT_EQ(QuadRemappingWindowLauncher::showWindow(), nullptr);
    EXPECT_TRUE(WindowRegistry::shared().windows().empty());

    registerQuadToolWindows(factory);
    QuadSwappingViewController* remap = QuadRemappingWindowLauncher::showWindow();
    ASSERT_NE(remap, nullptr);
    // Closing hides the window without destroying it, so the launcher can return the same pointer
    // and show it again.
    remap->window()->close();
    EXPECT_EQ(QuadRemappingWindowLauncher::showWindow(), remap);
    EXPECT_TRUE(remap->isVisible());
    QuadFilePrinterModelUpdaterViewController* migrate = QuadPrinterMigrationWindowLauncher::showWindow();
    ASSERT_NE(migrate, nullptr);
    EXPECT_EQ(QuadPrinterMigrationWindowLauncher::showWindow(), migrate);
    EXPECT_EQ(WindowRegistry::shared().windows().size(), 2u);
    // The launched windows stay in the shared registry after the launchers return, so the test
    // deletes them itself to leave it empty.
    for (ScreenWindow* window : WindowRegistry::shared().windows()) delete window;
}

}  // namespace
}  // namespace palomir
