// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "imaging/image_preview_segue_target.h"
#include "imaging/preview_image_writer.h"
#include "rip/ui/rip_windows.h"
#include "sheet/image_editor_intake.h"

#include "app/shell/screenshots/rip_image_screenshots.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "app/shell/screenshots/sheet_canvas_screenshot.h"
#include "app/shell/screenshots/shown_window.h"
#include "imaging/ui/image_editor_view_controller.h"
#include "imaging/ui/image_preview_view_controller.h"
#include "platform/foundation/atomic_file.h"
#include "platform/printing/test_support/fake_printers.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/window_opener.h"
#include "rip/ui/ink_descriptor_reader_view_controller.h"
#include "rip/ui/qtr_installer_utility_view_controller.h"
#include "rip/varnel_chrome_profile.h"
#include "rip/varnel_rip_profile_saver.h"
#include "views/panels/qt_varnel_rip_save_panel.h"

namespace palomir {

// Opens the descriptor window with fake printers and a fixture file. The printers go into the
// screen's context before loadPrinters() reads them, and the file arrives through a fake file
// panel, so no real dialog opens and the list does not depend on the machine.
std::unique_ptr<QObject> inkDescriptorReaderWindow() {
    auto [window, screen] = shownWindow<InkDescriptorReaderViewController>(inkDescriptorReaderScreen, {560, 480});
    // Three entries share the same third field and Office_Laser differs, so the list also holds a
    // queue that does not belong in the pop-up.
    screen->context().printers = print_test::fakePrinters({{"QuadP900", "QuadP900", "QuadToneRIP"},
                                                           {"Quad3880", "Quad3880", "QuadToneRIP"},
                                                           {"Office_Laser", "Office Laser", "Laser"},
                                                           {"QuadP700_studio", "QuadP700 @ studio", "QuadToneRIP"}});
    screen->loadPrinters();
    auto panels = std::make_shared<testing::FakeFilePanelService>();
    panels->enqueueOpenResponse({std::filesystem::path(PALOMIR_SOURCE_DIR) / "rip/ui/testdata/P900-10.qidf"});
    // The file panel service is global, so the current one is kept and put back right after the
    // call. This happens before the check for a loaded file, so that the exception does not leave
    // the fake installed.
    auto previous = FilePanelService::currentShared();
    FilePanelService::setCurrent(panels);
    screen->openDescriptorFile();
    FilePanelService::setCurrent(previous);
    if (!screen->inkDescriptorFile) throw std::runtime_error("the .qidf fixture did not open");
    screen->printerModelSelection->setCurrentIndex(0);
    // The handler is called directly, as index 0 may already be current and setting it again would
    // then emit no change signal.
    screen->didSelectPrinterModel();
    return std::move(window);
}

// Opens the installer over three generated scripts and runs the one for the P700-P900. The scripts
// only echo text, so running them changes nothing on the machine.
std::unique_ptr<QObject> quadToneRIPInstallerWindow() {
    // A resources folder of our own, so the pop-up lists the same models on every machine.
    const auto resources = std::filesystem::temp_directory_path() / "palomir-screenshot-installers";
    const auto commands = resources / "Printers-InstallCommands";
    std::filesystem::create_directories(commands);
    for (const char* model : {"P700-P900", "P800", "3880"}) {
        const auto script = commands / (std::string("Install") + model + ".command");
        writeFileAtomically(script, std::string("#!/bin/sh\necho \"Installing QuadToneRIP for the ") + model +
                                        "\"\necho \"Copying curves to Quad" + model + "\"\necho \"Adding printer Quad" +
                                        model + " to CUPS\"\necho Done.\n");
        // perm_options::add keeps the other permission bits. The execute bit is set after the
        // write, when the file is sure to exist, and on every run.
        std::filesystem::permissions(script, std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
    }
    const char* previous = std::getenv("PALOMIR_RESOURCE_DIR");
    // The text is copied because the pointer from getenv() may no longer be valid once setenv()
    // changes the same variable.
    const std::optional<std::string> saved = previous ? std::optional<std::string>(previous) : std::nullopt;
    ::setenv("PALOMIR_RESOURCE_DIR", resources.c_str(), 1);
    auto [window, screen] = shownWindow<QTRInstallerUtilityViewController>(qtrInstallerScreen, {560, 420});
    // The override covers only the making of the window. A variable that was not set before is
    // removed again, since an empty value is not the same as none.
    if (saved) {
        ::setenv("PALOMIR_RESOURCE_DIR", saved->c_str(), 1);
    } else {
        ::unsetenv("PALOMIR_RESOURCE_DIR");
    }
    // One entry is expected for each model in the loop above, so a new model there means a new
    // count here.
    if (screen->printerNamesPopupMenu->count() != 3) throw std::runtime_error("the install scripts were not listed");
    screen->printerNamesPopupMenu->setCurrentIndex(screen->printerNamesPopupMenu->findText("P700-P900"));
    screen->didPressRunInstallButton();
    return std::move(window);
}

// Opens the editor on a photograph with edits already made. The edits and ramps are handed over
// together in prepareForOpening(), then the mode is switched, and renderPreview() runs last so
// that the picture reflects both.
std::unique_ptr<QObject> imageEditorWindow() {
    auto [window, screen] = shownWindow<ImageEditorViewController>(imageEditorScreen, {720, 640});
    auto source = openImage(screenshotPhotograph(2));
    if (!source) throw std::runtime_error("the photograph did not decode");
    ImageEdits edits;
    edits.contrast = 1.15;
    edits.shadows = 0.2;
    edits.levels = Levels{0.04, 0.94, 1.1, 0, 1};
    // An S-shaped curve: 0.25 drops to 0.2 and 0.75 rises to 0.8, while the middle and both ends
    // stay where they are.
    edits.toneCurve = std::vector<PointD>{{0, 0}, {0.25, 0.2}, {0.5, 0.5}, {0.75, 0.8}, {1, 1}};
    // Both ramps run from lightest to darkest; the first is warm, the second has no colour at all.
    const SoftProofRamps ramps{{CIELab(94, 0.5, 4), CIELab(60, 1.5, 7), CIELab(12, 2, 5)},
                               {CIELab(96, 0, 0), CIELab(50, 0, 0), CIELab(4, 0, 0)}};
    screen->prepareForOpening(makePreviewImage(*source), edits, ramps, {});
    screen->modeControl->setSelectedSegment(1);
    screen->renderPreview();
    return std::move(window);
}

// Shows a photograph through two ramps, which are prepared before the image is set. The control is
// switched in code, so refreshPreview() is called to draw the chosen mode.
std::unique_ptr<QObject> imagePreviewWindow() {
    auto [window, screen] = shownWindow<ImagePreviewViewController>(imagePreviewScreen, {760, 600});
    const auto path = screenshotPhotograph(4);
    auto source = openImage(path);
    if (!source) throw std::runtime_error("the photograph did not decode");
    // A warm-toned ink: measured lightest first, the corrected ramp darkest first as published.
    const std::vector<CIELab> measured{CIELab(93, 0.8, 3.5), CIELab(78, 1.6, 6.5), CIELab(62, 2.2, 8.5),
                                       CIELab(45, 2.4, 8.8), CIELab(30, 2, 6.5),   CIELab(17, 1.2, 3)};
    const std::vector<CIELab> corrected{CIELab(17, 1, 3), CIELab(32, 2, 6),   CIELab(48, 2, 8),
                                        CIELab(63, 2, 8), CIELab(78, 1.5, 6), CIELab(93, 0.8, 3.5)};
    // Reversing puts L 93 first in the corrected ramp, so that it runs in the same direction as
    // the measured one.
    screen->prepareImagePreview(measured, std::vector<CIELab>(corrected.rbegin(), corrected.rend()), {});
    screen->setImage(*source, path);
    screen->colorPreviewSelectionControl->setSelectedSegment(1);
    screen->refreshPreview();
    return std::move(window);
}

// Fills a save dialog with the options for one made-up queue and a folder of sample files, shows
// it and hands it to the caller.
std::unique_ptr<QObject> varnelRIPSaveDialog() {
    VarnelRIPQueue queue;
    queue.name = "Pro4900_Varnel";
    queue.driver = "escp2-4900";
    queue.channels = 10;
    queue.inkCodes = {"K", "LK", "LLK", "C", "LC", "M", "LM", "Y", "OR", "GR"};
    queue.resolutions = {{"1440x720", "1440 x 720 dpi", "1440x720sw"}, {"2880x1440", "2880 x 1440 dpi", "2880x1440sw"}};
    // Has to equal the first field of one of the resolutions above; here it is the second.
    queue.defaultResolutionChoice = "2880x1440";
    // Kept to the end of the run: the dialog the runner deletes owns the options view then.
    static auto* const panel = new QtVarnelRIPSavePanel;
    // All eight channel names are among the queue's ten ink codes, which leaves OR and GR over.
    panel->prepareOptions({queue}, {"K", "LK", "LLK", "C", "LC", "M", "LM", "Y"}, true);
    VarnelRIPSavePanel::Spec spec;
    spec.proposedName = "Warm Carbon 4900";
    spec.message = "Save the VarnelChrome profile where VarnelRIP can read it.";
    const auto folder = std::filesystem::temp_directory_path() / "palomir-screenshot-vcp" / "VarnelRIP Profiles";
    std::filesystem::create_directories(folder);
    // The folder stays between runs, so a file is written only where it is missing. The content is
    // an empty JSON object, as only the names are needed in the listing.
    for (const char* name : {"Warm Carbon 3880.vcp", "Selenium Split 4900.vcp", "Neutral Piezo 4900.vcp"})
        if (!std::filesystem::exists(folder / name)) writeFileAtomically(folder / name, "{}");
    spec.directory = folder;
    auto dialog = panel->makeDialog(spec);
    dialog->show();
    QCoreApplication::processEvents();
    return dialog;
}

// Runs a real install against a temporary folder and turns the alert it raises into a dialog. A
// fake alert service records the alert, so the install is not held up by a modal window.
std::unique_ptr<QObject> varnelRIPInstallAlert() {
    // A VarnelRIP installation whose tools are the fake tool of scripts/fake-rip: it copies
    // the profile into the queue's folder and answers as varnel-queue does.
    testing::TempDir folder;
    RipContext ctx;
    ctx.paths.varnelRIPRoot = folder / "VarnelRIP";
    ctx.paths.varnelRIPToolsFallbackFolder = folder / "local-bin";
    const auto tools = ctx.paths.varnelBundleToolsFolder();
    std::filesystem::create_directories(tools);
    for (const char* tool : {"varnel-curves", "varnel-queue"}) {
        std::filesystem::copy_file(std::filesystem::path(PALOMIR_SOURCE_DIR) / "scripts" / "fake-rip" / "fake-tool",
                                   tools / tool);
        // Without an option, permissions() replaces the mode, which leaves the owner read, write
        // and execute and everybody else nothing.
        std::filesystem::permissions(tools / tool, std::filesystem::perms::owner_all);
    }
    VarnelRIPQueue queue;
    queue.name = "Varnel_P900";
    queue.driver = "escp2-p900";
    // The queue repeats the paths of ctx as strings; both must name the same installation, or the
    // profile would go to another folder than the one prepared here.
    queue.varnelRIPRoot = ctx.paths.varnelRIPRoot.string();
    queue.curvesRoot = (ctx.paths.varnelRIPRoot / "Curves").string();
    std::filesystem::create_directories(ctx.paths.varnelRIPRoot / "Curves" / queue.name);
    const auto scenario = folder / "scenario";
    std::filesystem::create_directories(scenario);
    // The scenario folder tells the fake tool what to do: the text to answer with and the curves
    // folder to copy into.
    writeFileAtomically(scenario / "output", "installed Warm Selenium Matte\n");
    writeFileAtomically(scenario / "copy-to", queue.curvesRoot);
    VarnelChromeProfile warm;
    warm.profileName = "Warm Selenium Matte";
    warm.correctionCurve = std::vector<double>{0, 18, 41, 68, 100};
    const auto profile = folder / "Warm Selenium Matte.vcp";
    writeFileAtomically(profile, *warm.jsonData());

    testing::InstalledAlertService alerts;
    // Queued before the install, which asks while it runs.
    alerts->enqueueResponse(0);
    ctx.alerts = alerts.shared();
    ::setenv("FAKE_RIP_SCENARIO", scenario.c_str(), 1);
    // The tool finds its scenario through the environment it inherits, so the variable is set for
    // just this call.
    VarnelRIPProfileSaver::installSavedProfile(ctx, profile, queue);
    ::unsetenv("FAKE_RIP_SCENARIO");
    if (alerts->alerts().empty()) throw std::runtime_error("the install showed no alert");
    // The last recorded alert is the one shown, in case the install raises several.
    return QtAlertService::makeDialog(alerts->alerts().back());
}

}  // namespace palomir
