/*
 * Drives the two RIP windows through their widgets, with fake tools and scripted alert, workspace
 * and panel services in place of the real ones. Answers are queued before the action that asks for
 * them, and the tests then check the widgets, the recorded tool calls and the recorded requests.
 * The installer tests also point the resource folder at a scratch directory through an environment
 * variable. One test reads printers from a private CUPS server, and the last checks the factory
 * registrations.
 */
#include "rip/ui/rip_windows.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <fstream>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/url.h"
#include "platform/printing/cups_printers.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/private_cupsd.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "rip/test_support/rip_test_support.h"
#include "rip/ui/ink_descriptor_reader_view_controller.h"
#include "rip/ui/qtr_installer_utility_view_controller.h"

namespace palomir {
namespace {

// Registered while statics are initialised, so the environment is set up before the first test;
// GoogleTest takes ownership and deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

std::string text(QPlainTextEdit* view) { return view->toPlainText().toStdString(); }

// The fake RIP tools and scripted services, installed before a window is made.
class RipWindowTest : public ::testing::Test {
protected:
    rip_test::FakeRip rip;
    testing::InstalledAlertService alerts;
    testing::InstalledWorkspaceService workspace;
    testing::InstalledFilePanelService panels;
    void SetUp() override {
        rip.ctx.alerts = alerts.shared();
        rip.ctx.workspace = workspace.shared();
        rip.installQuadInstall();
        // The list covers the cases loadPrinters tells apart: a capital and a small "quad", a
        // printer that is not a quad one, and a quad printer whose displayed name differs from its
        // queue.
        rip.printers->list = {{"QuadP900", "QuadP900", ""},
                              {"quad3880", "quad3880", ""},
                              {"Office_Laser", "Office Laser", ""},
                              {"QuadStudio", "Quad P900 @ studio", ""}};
    }
    // The constructor has already filled the pop-up from the live context, so the fake one is put
    // in and the printers are loaded again.
    std::unique_ptr<InkDescriptorReaderViewController> inkWindow() {
        auto w = std::make_unique<InkDescriptorReaderViewController>();
        w->context() = rip.ctx;
        w->loadPrinters();
        return w;
    }
    // Setting the index in code does not emit activated, so the helper emits it to stand for a
    // user's choice.
    void choose(InkDescriptorReaderViewController& w, int index) {
        w.printerModelSelection->setCurrentIndex(index);
        emit w.printerModelSelection->activated(index);
    }
};

TEST_F(RipWindowTest, InkDescriptorPopUpHoldsQuadQueuesAndInstallsForTheChosenOne) {
    auto w = inkWindow();
    EXPECT_EQ(w->quadPrinterNames, (std::vector<std::string>{"QuadP900", "quad3880", "Quad P900 @ studio"}));
    EXPECT_EQ(w->nonQuadPrinterNames, std::vector<std::string>{"Office Laser"});
    EXPECT_EQ(w->printerModelSelection->count(), 3);
    EXPECT_EQ(w->printerModelSelection->currentIndex(), -1);
    EXPECT_EQ(w->selectedPrinter, "Select Printer");
    // No queue is chosen yet, so the button must refuse.
    EXPECT_FALSE(w->installButton->isEnabled());

    choose(*w, 2);  // the display name maps to its real queue
    EXPECT_EQ(w->selectedPrinter, "QuadStudio");
    choose(*w, 0);
    EXPECT_EQ(w->selectedPrinter, "QuadP900");
    ASSERT_TRUE(w->installButton->isEnabled());
    rip.scenario({{"output", "    Curve good\n"}});
    // The answer is queued before the click because the alert is raised while the click is being
    // handled.
    alerts->enqueueResponse(0);
    QTest::mouseClick(w->installButton, Qt::LeftButton);
    // The tool receives the queue name without its "Quad" prefix: "QuadP900" becomes "P900".
    EXPECT_EQ(rip.calls(), (std::vector<std::vector<std::string>>{{"P900"}}));
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Sucessfully installed the following curves for QuadP900.");
}

TEST(InkDescriptorCupsTest, PrintersComeFromTheServerWithOnlyQuadQueuesInThePopUp) {
    std::string why;
    auto cupsd = testing::PrivateCupsd::attach(&why);
    // A machine where no private server can be attached skips the test and reports the reason
    // rather than failing.
    if (!cupsd) GTEST_SKIP() << why;
    InkDescriptorReaderViewController w;
    w.context().printers = std::make_shared<LibCupsPrinters>();
    w.loadPrinters();
    for (const char* name : {"Plain Fixture Printer", "QTR Fixture Printer", "Varnel Fixture Printer"})
        EXPECT_NE(std::find(w.allPrinterNames.begin(), w.allPrinterNames.end(), name), w.allPrinterNames.end()) << name;
    // "QTR Fixture Printer" also counts as non-quad, since the test is on the displayed prefix and
    // not on the kind of queue.
    EXPECT_EQ(w.nonQuadPrinterNames, w.allPrinterNames);
    EXPECT_TRUE(w.quadPrinterNames.empty());  // no display name starts with "quad"
    EXPECT_EQ(w.printerModelSelection->count(), 0);
    EXPECT_FALSE(w.installButton->isEnabled());
}

TEST_F(RipWindowTest, InkDescriptorFileShowsItsTextOrTheReadErrorAndCancelKeepsIt) {
    auto w = inkWindow();
    const auto fixture = std::filesystem::path(PALOMIR_TESTDATA_DIR) / "P900-10.qidf";
    panels->enqueueOpenResponse({fixture});
    QTest::mouseClick(w->openButton, Qt::LeftButton);
    EXPECT_EQ(text(w->qidfTextView), readFile(fixture));
    ASSERT_EQ(panels->openRequests().size(), 1u);
    EXPECT_EQ(panels->openRequests()[0].allowedExtensions, (std::vector<std::string>{"qidf", "txt"}));

    // An empty response stands for a cancelled panel; both the text and the parsed file must
    // survive it.
    panels->enqueueOpenResponse({});
    w->openDescriptorFile();
    EXPECT_EQ(text(w->qidfTextView), readFile(fixture));
    ASSERT_TRUE(w->inkDescriptorFile);
    EXPECT_EQ(w->inkDescriptorFile->rawFileContents, readFile(fixture));

    // A file that can't be read still replaces the old one: the parser's raw text then holds the
    // error, and the view shows that.
    panels->enqueueOpenResponse({rip.dir / "missing.qidf"});
    w->openDescriptorFile();
    EXPECT_TRUE(text(w->qidfTextView).starts_with("Error reading file: ")) << text(w->qidfTextView);
}

void writeScript(const std::filesystem::path& path, const std::string& body) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary that closes at the end of this statement, so the script is
    // complete on disk before its mode is changed or it is run.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    std::filesystem::permissions(path, static_cast<std::filesystem::perms>(0755));
}

// Points the resource folder at an empty scratch directory. This must happen before a window is
// made, because the window's constructor searches that folder.
class InstallerWindowTest : public RipWindowTest {
protected:
    void SetUp() override {
        RipWindowTest::SetUp();
        const char* old = std::getenv("PALOMIR_RESOURCE_DIR");
        // The value is copied into a string because setenv may invalidate the pointer getenv
        // returned.
        savedResources = old ? std::optional<std::string>(old) : std::nullopt;
        ::setenv("PALOMIR_RESOURCE_DIR", (rip.dir / "res").c_str(), 1);
        std::filesystem::create_directories(rip.dir / "res");
    }
    void TearDown() override {
        // A variable that was not set before is removed again, which is different from leaving it
        // set to an empty string.
        if (savedResources) {
            ::setenv("PALOMIR_RESOURCE_DIR", savedResources->c_str(), 1);
        } else {
            ::unsetenv("PALOMIR_RESOURCE_DIR");
        }
    }
    // No reload is needed after the context is replaced: the scripts are found through the
    // resource folder, which does not depend on the context.
    std::unique_ptr<QTRInstallerUtilityViewController> window() {
        auto w = std::make_unique<QTRInstallerUtilityViewController>();
        w->context() = rip.ctx;
        return w;
    }
    std::optional<std::string> savedResources;
};

TEST_F(InstallerWindowTest, ListsRunsAndOpensThePrintersCurveFolder) {
    writeScript(rip.dir / "res" / "Printers-InstallCommands" / "InstallP900.command", "echo installing P900\n");
    // "Installer.command" fits the Install<Model>.command pattern with the model "er", which is
    // why the pop-up lists that name.
    writeScript(rip.dir / "res" / "Installer.command", "echo top\n");
    // A curve folder is made for P900 alone, so the two runs below show both outcomes of the
    // folder test.
    std::filesystem::create_directories(rip.ctx.paths.quadToneCurvesFolder() / "QuadP900");
    auto w = window();
    ASSERT_EQ(w->printerNamesPopupMenu->count(), 2);
    EXPECT_EQ(w->printerNamesPopupMenu->itemText(0), "er");
    EXPECT_EQ(w->printerNamesPopupMenu->itemText(1), "P900");
    EXPECT_TRUE(w->runButton->isEnabled());
    // The window is never shown, so isVisible would be false either way; isVisibleTo tells whether
    // the row would appear with its window.
    EXPECT_FALSE(w->customPrinterNameStackView->isVisibleTo(w.get()));
    w->showCustomPrinterStackView->setChecked(true);
    EXPECT_TRUE(w->customPrinterNameStackView->isVisibleTo(w.get()));

    w->printerNamesPopupMenu->setCurrentIndex(1);
    workspace->enqueueResult(true);
    QTest::mouseClick(w->runButton, Qt::LeftButton);
    EXPECT_EQ(text(w->installerOutputTextView), "installing P900\n");
    ASSERT_EQ(workspace->calls().size(), 1u);
    EXPECT_EQ(workspace->calls()[0].url,
              URL::fileURL(rip.ctx.paths.quadToneCurvesFolder() / "QuadP900").absoluteString());

    w->printerNamesPopupMenu->setCurrentIndex(0);
    w->didPressRunInstallButton();
    EXPECT_EQ(text(w->installerOutputTextView), "top\n");
    EXPECT_EQ(workspace->calls().size(), 1u);  // no Quader folder
}

TEST_F(InstallerWindowTest, WithoutInstallersTheMessageSaysWhereItLookedAndRunIsDisabled) {
    auto w = window();
    const std::string message = "No printer installers were found in " + (rip.dir / "res").string() +
                                ".\n\nPalomir-Pro looks in its resource folder (share/palomir-pro beside the program, "
                                "or the folder PALOMIR_RESOURCE_DIR names) for a folder whose name contains "
                                "\"InstallCommands\" holding Install<Model>.command scripts, and for "
                                "Install<Model>.command scripts in the resource folder itself.";
    EXPECT_EQ(text(w->installerOutputTextView), message);
    EXPECT_EQ(w->printerNamesPopupMenu->count(), 0);
    EXPECT_FALSE(w->runButton->isEnabled());
    EXPECT_EQ(w->runButton->toolTip(), "No printer installers were found to run");
    // Called directly, past the disabled button: the index is -1, so the method returns early and
    // the message stays.
    w->didPressRunInstallButton();
    EXPECT_EQ(text(w->installerOutputTextView), message);
}

TEST_F(InstallerWindowTest, CustomScriptIsSavedExecutableAndRun) {
    auto w = window();
    w->customQuadPrinterNameTextField->setText("Quad P900");
    const auto saved = rip.dir / "My Scripts" / "Install-P900.command";
    // The folder must exist before the save; the second half of the test relies on a save into a
    // missing folder failing.
    std::filesystem::create_directories(saved.parent_path());
    panels->enqueueSaveResponse(saved);
    QTest::mouseClick(w->saveButton, Qt::LeftButton);
    ASSERT_EQ(panels->saveRequests().size(), 1u);
    // The suggested name drops the "Quad" prefix and the space: "Quad P900" gives "Install-P900".
    EXPECT_EQ(panels->saveRequests()[0].nameFieldStringValue, "Install-P900");
    EXPECT_EQ(panels->saveRequests()[0].allowedExtensions, std::vector<std::string>{"command"});
    EXPECT_EQ(readFile(saved), customInstallerScript(rip.ctx.paths));
    // Masking with perms::all drops any bits outside the mode before the comparison.
    EXPECT_EQ(std::filesystem::status(saved).permissions() & std::filesystem::perms::all,
              static_cast<std::filesystem::perms>(0755));
    EXPECT_EQ(w->customInstallerURL, saved);
    EXPECT_EQ(rip.calls(), (std::vector<std::vector<std::string>>{{saved.string()}}));

    // Calls are cleared so that an empty list afterwards proves the failed save ran nothing.
    rip.clearCalls();
    panels->enqueueSaveResponse(rip.dir / "missing" / "Install-P900.command");
    alerts->enqueueResponse(0);
    w->didPressSave();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].style, AlertStyle::critical);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Error Saving Install-P900.command file");
    EXPECT_TRUE(rip.calls().empty());
    // The failed save must leave the earlier script's path in place.
    EXPECT_EQ(w->customInstallerURL, saved);
}

TEST(RipWindowsRegistrationTest, PairsMakeTheirTitledScreens) {
    ScreenFactory factory;
    registerRipWindows(factory);
    struct Case {
        const char* resource;
        const char* identifier;
        const char* title;
    };
    for (const Case& c :
         {Case{"InkDescriptorReader", "InkDescriptorReaderViewController", "Ink Descriptor Reader"},
          Case{"QTRInstallerUtility", "QTRInstallerUtilityViewController", "QuadToneRIP Printer Installer"}}) {
        const ScreenRegistration* r = factory.registration(c.resource, c.identifier);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->windowTitle, c.title);
        auto screen = factory.instantiate(c.resource, c.identifier);
        ASSERT_TRUE(screen);
        // The type name has to equal the identifier the screen was looked up by.
        EXPECT_EQ(screen->typeName(), c.identifier);
    }
}

}  // namespace
}  // namespace palomir
