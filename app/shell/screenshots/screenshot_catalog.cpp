/*
 * Lists every capture the application can make, each as a name, a size and a function that builds
 * the window, with an optional flag for pictures that are mostly one colour by design. The
 * builders run only when they are called, so reading the catalog opens nothing. Those defined here
 * make their data from fixtures, formulas or Argyll's tools, fill the view and hand over an owned
 * object. A builder that cannot get its data throws, so that a half-filled window does not pass
 * for a good picture. Panels that outlive their capture are held in statics.
 */
#include "app/shell/screenshots/screenshot_catalog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <chrono>
#include <cmath>
#include <sstream>
#include <stdexcept>

#include "app/shell/about_view_controller.h"
#include "app/shell/app_delegate.h"
#include "app/shell/screenshots/curve_screenshots.h"
#include "app/shell/screenshots/dialog_screenshots.h"
#include "app/shell/screenshots/linearization_screenshots.h"
#include "app/shell/screenshots/multi_channel_screenshots.h"
#include "app/shell/screenshots/predictor_screenshots.h"
#include "app/shell/screenshots/print_history_screenshots.h"
#include "app/shell/screenshots/print_layout_screenshots.h"
#include "app/shell/screenshots/print_panel_screenshots.h"
#include "app/shell/screenshots/profile_screenshots.h"
#include "app/shell/screenshots/quad_tool_screenshots.h"
#include "app/shell/screenshots/rip_image_screenshots.h"
#include "app/shell/screenshots/screenshot_host.h"
#include "app/shell/screenshots/sheet_canvas_screenshot.h"
#include "app/shell/screenshots/target_screenshots.h"
#include "core/quad/file_loaders.h"
#include "core/quad/quad_data_file.h"
#include "diagnostics/application_support_folders.h"
#include "measurements/measurement_file.h"
#include "measurements/measurement_text.h"
#include "measurements/readers/argyll_cie_lab.h"
#include "measurements/test_support/argyll_reference_samples.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/process_runner.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "preview/ui/preview_window.h"
#include "printlayout/color/calibration_mode_panel.h"
#include "printlayout/ticket/icc_profile_picker_controller.h"
#include "printlayout/ticket/test_support/icc_fixtures.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "printqueue/ui/print_history_window_launcher.h"
#include "profiles/ui/library/profile_library_view_controller.h"
#include "rip/varnel_chrome_profile.h"
#include "rip/vdn_process_file.h"
#include "views/controls/levels_slider.h"
#include "views/controls/qor_drop_view.h"
#include "views/controls/range_slider.h"
#include "views/editors/tone_curve_editor_view.h"
#include "views/graphs/qor_lab_view.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/ink_sample_view_panel_controller.h"
#include "views/panels/lab3d_panel_controller.h"
#include "views/panels/measured_patch_grid_window_controller.h"

namespace palomir {

namespace {

// The source folder is compiled in, so the fixtures are found whatever the working directory is.
std::string fixture(const std::string& relative) { return std::string(PALOMIR_SOURCE_DIR) + "/" + relative; }

// A 21-step wedge as a printer gives it before linearization: a little dark in the
// middle tones, a slightly warm paper and a cool black, with some measuring noise.
std::vector<CIELab> measuredWedge(double noise) {
    std::vector<CIELab> values;
    for (int i = 0; i < 21; ++i) {
        const double t = i / 20.0;
        // The noise comes from the step number, so each run draws the same picture. (i * 7) % 5 -
        // 2 goes from -2 to 2, which moves L by at most 0.8 when noise is 1. Step 10 gives 97 - 40
        // - 9 = 48 without noise and 47.2 with it.
        const double L = 97 - 80 * t - 9 * std::sin(t * 3.14159) + noise * ((i * 7) % 5 - 2) * 0.4;
        values.emplace_back(L, 1.2 - 2.0 * t, 3.5 - 6.0 * t);
    }
    return values;
}

std::unique_ptr<QObject> previewOf(const std::string& relative) {
    auto window = std::make_unique<PreviewWindow>(fixture(relative));
    // A file that cannot be read is reported by failed() and not by the constructor, so it has to
    // be asked before the window is handed on.
    if (window->failed()) throw std::runtime_error(window->errorText().toStdString());
    return window;
}

// Puts a quad curve graph and a Lab graph side by side in one host. The layout makes both views
// children of the pair widget, which owns them from then on.
std::unique_ptr<QObject> curveGraphsHost() {
    auto quad = readQuadFile(fixture("views/testdata/warm_carbon_8.quad"));
    if (!quad) throw std::runtime_error("the .quad fixture did not load");
    // The curve array checked on the next line is expected only after load() has worked through
    // the raw data.
    quad->load(quad->rawQuadData);
    if (!quad->outputQuadCurveArray) throw std::runtime_error("the .quad fixture has no curves");
    auto pair = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(pair.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* graph = new QuadCurveGraph;
    graph->quadCurve = *quad->outputQuadCurveArray;
    graph->inkList = quad->inkList;
    // The curves and ink names are plain fields, so the chart is told to take them in once both
    // are set.
    graph->updateChartData();
    layout->addWidget(graph, 1);
    auto* lab = new QorLabView;
    lab->setMeasurements(measuredWedge(1));
    // The wedge without noise stands in for a smoothed fit of the noisy readings set above, so the
    // two graphs lie close together.
    lab->smoothedLab = labXvaluePairs(measuredWedge(0));
    std::vector<CIELab> target;
    // A neutral target with evenly spaced lightness: 97 at step 0, 57 at step 10 and 17 at step
    // 20.
    for (int i = 0; i < 21; ++i) target.emplace_back(97 - 80 * i / 20.0, 0, 0);
    lab->targetLab = labXvaluePairs(target);
    layout->addWidget(lab, 1);
    return hostView(std::move(pair), QStringLiteral("Quad curve graph and Lab graph"));
}

// 21 printer profiles made by Little CMS, in the folders their makers install them in; the
// picker opened for a P900 with "p900" typed.
std::unique_ptr<QObject> iccProfilePicker() {
    // Static, so that the folder is still there when the picker is drawn after this function has
    // returned.
    static testing::TempDir folder;
    const std::pair<const char*, std::vector<const char*>> installed[] = {
        {"Epson SC-P900",
         {"SC-P900 Premium Luster", "SC-P900 Velvet Fine Art", "SC-P900 Hot Press Bright",
          "SC-P900 Ultra Premium Glossy", "P900 Baryta Warmtone"}},
        {"Canon PRO-1000", {"PRO-1000 Photo Paper Pro Platinum", "PRO-1000 Fine Art Smooth", "PRO-1000 Baryta"}},
        {"Epson SC-P700", {"SC-P700 Premium Luster", "SC-P700 Velvet Fine Art"}},
        {"Epson Stylus Pro 3880",
         {"Pro3880 Exhibition Fiber", "Pro3880 Hot Press Natural", "Pro3880 Premium Semimatte"}},
        {"Hahnemuehle", {"HFA_Epson P900_PhotoRag308", "HFA_Canon PRO1000_PhotoRag308", "HFA_Epson 3880_Bamboo"}},
        {"Canson",
         {"Canson Baryta Prestige II P900", "Canson Platine Fibre Rag 3880", "Canson Rag Photographique PRO-1000"}},
        {"Ilford", {"Ilford Gold Fibre Gloss SC-P900", "Ilford Smooth Pearl PRO-1000"}},
    };
    // Each maker's name becomes a folder below icc, and the current profile's path is put together
    // in the same way further down. A name changed in the table must be changed there too if it is
    // the selected one.
    for (const auto& [maker, names] : installed)
        for (const char* name : names)
            icc_fixtures::writeProfile(folder / "icc" / maker / (std::string(name) + ".icc"));
    const auto profiles = ICCProfileCatalog::printerProfiles({folder / "icc"});
    // The table adds up to 5 + 3 + 2 + 3 + 3 + 3 + 2 = 21 files. A lower count means that a file
    // was not accepted as a printer profile, so this number must follow the table.
    if (profiles.size() != 21) throw std::runtime_error("the profile fixtures did not all load");
    const std::string current = (folder / "icc" / "Epson SC-P900" / "SC-P900 Velvet Fine Art.icc").string();
    auto picker = std::make_unique<ICCProfilePickerController>(profiles, current, "Epson SC-P900");
    // Eight of the 21 file names contain this text when case is ignored, so a filtered list still
    // has several rows.
    picker->searchField()->setText(QStringLiteral("p900"));
    return picker;
}

// Four 21-step ramps of a toning ink set (neutral black, then black toned cool, warm and
// sepia), "printed" through Argyll's sRGB profile and measured by its fakeread.
std::vector<std::vector<CIELab>> fakereadTonerRamps() {
    // Factors for red, green and blue at full tint; 1 leaves the channel at the grey level.
    struct Tint {
        double r, g, b;
    };
    const Tint tints[] = {{1, 1, 1}, {0.86, 0.97, 1.06}, {1.08, 0.96, 0.9}, {1.1, 1.0, 0.74}};
    std::ostringstream ti1;
    // The number of sets is written before the rows, so it has to equal 4 tints times 21 steps, or
    // 84.
    ti1 << "CTI1\n\nDESCRIPTOR \"toner ramps\"\nORIGINATOR \"Palomir screenshots\"\nKEYWORD \"COLOR_REP\"\n"
           "COLOR_REP \"RGB\"\n\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\n"
           "END_DATA_FORMAT\n\nNUMBER_OF_SETS 84\nBEGIN_DATA\n";
    // The sample number runs on through all four ramps, from 1 to 84, so that no two rows share
    // one.
    int id = 1;
    for (const Tint& tint : tints)
        for (int i = 0; i < 21; ++i) {
            // Paper white to a deep shadow; the tint strongest in the middle tones.
            const double level = 1 - 0.9 * i / 20.0;
            // 0 at paper white, 1 at step 10 and almost 0 at step 20, so all ramps start at the
            // same white and meet again in the shadow.
            const double strength = std::sin(3.14159 * i / 20.0);
            // Scales the grey level by the tint and returns a percentage. For the last tint at
            // step 10 the level is 0.55, so blue is 0.55 * 0.74, or 40.7, and red is 60.5. The
            // clamp keeps a factor above 1 from passing 100.
            auto channel = [&](double t) { return std::clamp(level * (1 + (t - 1) * strength), 0.0, 1.0) * 100; };
            ti1 << id++ << ' ' << channel(tint.r) << ' ' << channel(tint.g) << ' ' << channel(tint.b) << '\n';
        }
    ti1 << "END_DATA\n";
    testing::TempDir folder;
    // The base name has no extension, because fakeread is given it as it is, reads the .ti1 and
    // leaves its readings in a .ti3 beside it.
    const auto base = (folder / "ramps").string();
    writeFileAtomically(base + ".ti1", ti1.str());
    ProcessRunner fakeread;
    fakeread.executable = "fakeread";
    fakeread.arguments = {"-l", "-I", "r", "/usr/share/color/argyll/ref/sRGB.icm", base};
    // Ends a run that hangs, which would otherwise hold up all the captures after it.
    fakeread.timeout = std::chrono::seconds(60);
    const auto result = fakeread.run();
    // A nonzero status also stops the code before it looks for a .ti3 that may not have been
    // written. The tool's own error text is passed on in the exception.
    if (result.exitStatus != 0) throw std::runtime_error("fakeread failed: " + result.standardError);
    ArgyllCIELab reader(MeasurementText::lines(readFile(base + ".ti3", measurementFileSizeLimit), false),
                        MeasurementDataUsage::Partitioning);
    reader.parse();
    // The loop below divides the index by 21 into four ramps, so any other number of readings
    // would run past the last ramp or leave one short.
    if (reader.measuredLab.size() != 84) throw std::runtime_error("fakeread's readings did not load");
    std::vector<std::vector<CIELab>> ramps(4);
    // Relies on the readings coming back in the order they were written: 0 to 20 go to the first
    // ramp, 21 to 41 to the second, and reading 50 to the third.
    for (std::size_t i = 0; i < 84; ++i) ramps[i / 21].push_back(reader.measuredLab[i]);
    return ramps;
}

std::unique_ptr<QObject> lab3DPanel() {
    // The controller is kept for the rest of the run, while the caller gets its window. The
    // function is therefore meant to be used once in a run.
    static auto* const panel = new Lab3DPanelController;
    // Comes before the window is shown, so a missing tool throws while nothing is open yet.
    const auto ramps = fakereadTonerRamps();
    panel->setComponentNames({"K", "KC", "KM", "KY"});
    panel->showWindow();
    // The neutral targets the linearization aims the ramps at: the black ramp's lightness
    // spread evenly, without colour.
    std::vector<CIELab> targets;
    // Each ramp starts at paper white and ends at the shadow, so the first and last readings are
    // its two ends.
    const double white = ramps[0].front().L;
    const double black = ramps[0].back().L;
    // A straight line between the two ends. With a white of 96 and a black of 10, step 10 would be
    // 53.
    for (int i = 0; i < 21; ++i) targets.emplace_back(white + (black - white) * i / 20.0, 0, 0);
    panel->measuredLabArrays = ramps;
    // The arrays are stored before each check, so a rebuild finds the new data. While the scene is
    // not ready there are no nodes to rebuild, and the call is left out.
    if (panel->sceneIsReady) panel->rebuildMeasuredNodes();
    panel->targetLabArrays = {targets};
    if (panel->sceneIsReady) panel->rebuildTargetNodes();
    return std::unique_ptr<QObject>(panel->window());
}

// The label belongs to its parent, so callers add it to the grid and never delete it.
QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// The controls other windows embed, each set as its window would show it.
std::unique_ptr<QObject> curveControlsHost() {
    // Sets one control in each grid row, with its caption in column 0. The widgets are made
    // without a parent and belong to the controls widget once they are in its grid.
    auto controls = std::make_unique<QWidget>();
    auto* grid = new QGridLayout(controls.get());
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(14);

    auto* limits = new RangeSlider;
    limits->colorStyle = RangeSliderColorStyle::aqua;
    limits->setFixedHeight(20);
    limits->setSelection({0.08, 0.86});
    grid->addWidget(caption(QStringLiteral("Ink limits"), controls.get()), 0, 0);
    grid->addWidget(limits, 0, 1);

    // Keeps the slider's default colour style, so that the picture shows it beside the aqua one
    // above.
    auto* grey = new RangeSlider;
    grey->setFixedHeight(20);
    grey->setSelection({0.25, 0.7});
    grid->addWidget(caption(QStringLiteral("Range"), controls.get()), 1, 0);
    grid->addWidget(grey, 1, 1);

    auto* levels = new LevelsSlider;
    levels->setLevels(0.06, 0.93, 1.25);
    grid->addWidget(caption(QStringLiteral("Levels"), controls.get()), 2, 0);
    grid->addWidget(levels, 2, 1);

    auto* curve = new ToneCurveEditorView;
    // Points run from left to right. The ends are lifted to 0.02 and lowered to 0.97, so the
    // picture shows end points that have been moved off the corners.
    curve->setPoints(std::vector<QPointF>{{0, 0.02}, {0.22, 0.16}, {0.5, 0.46}, {0.78, 0.83}, {1, 0.97}});
    // Index 2 is the middle point, at 0.5 and 0.46.
    curve->setSelectedIndex(2);
    curve->setFixedSize(260, 260);
    // The editor is 260 pixels high, so the caption is held at its top instead of being centred
    // beside it.
    grid->addWidget(caption(QStringLiteral("Tone curve"), controls.get()), 3, 0, Qt::AlignTop | Qt::AlignRight);
    grid->addWidget(curve, 3, 1, Qt::AlignLeft);

    auto* drop = new QorDropView;
    drop->setMinimumHeight(64);
    auto* dropLayout = new QVBoxLayout(drop);
    auto* hint = new QLabel(QStringLiteral("Drop a .quad file here"), drop);
    hint->setAlignment(Qt::AlignCenter);
    dropLayout->addWidget(hint);
    grid->addWidget(caption(QStringLiteral("Input quad"), controls.get()), 4, 0);
    grid->addWidget(drop, 4, 1);
    grid->setColumnStretch(1, 1);
    // Row 5 holds nothing and takes up the spare height, which keeps the five rows above from
    // being spread apart.
    grid->setRowStretch(5, 1);
    return hostView(std::move(controls), QStringLiteral("Range, levels and tone curve controls"));
}

}  // namespace

// The library over a folder with every kind of file, a toner preset selected.
std::unique_ptr<QObject> profileLibraryWindow() {
    // The folder is the one the library itself reads, so the files have to be written before its
    // window is shown. The names are fixed, so a later call replaces the same six files and adds
    // no rows.
    const auto folder = profilesFolderURL();
    if (!folder) throw std::runtime_error("no profiles folder");
    auto put = [&](const std::string& name, const std::string& text) { writeFileAtomically(*folder / name, text); };
    // Writes a preset with a curve and a soft-proof ramp. A null printer or date leaves that field
    // unset, which gives the library one entry with gaps, Neutral Test.
    auto preset = [&](const std::string& name, const char* printer, const char* curve, const char* created) {
        VarnelChromeProfile vcp;
        vcp.profileName = name;
        if (printer) vcp.printer = printer;
        vcp.curveName = curve;
        if (created) vcp.createdISO8601 = created;
        vcp.notes = "Hahnemühle Photo Rag 308, warm split toned with the Eco inks.";
        std::vector<double> curve256(256);
        // The exponent below 1 lifts the middle while the ends stay at 0 and 100: entry 128 is
        // about 53.8, where a straight line would give 50.2.
        for (int i = 0; i < 256; ++i) curve256[i] = 100 * std::pow(i / 255.0, 0.9);  // percent
        vcp.correctionCurve = curve256;
        // Lightness falls by 4.3 a step, from 96 to 10 at step 20, and the warm tint fades out on
        // the way.
        for (int i = 0; i < 21; ++i) vcp.softProofLab.emplace_back(96 - i * 4.3, 0.6 - i * 0.05, 2.5 - i * 0.12);
        put(name + ".vcp", *vcp.jsonData());
    };
    preset("Warm Selenium", "P900", "Warm Rag", "2026-11-03T14:20:00Z");
    preset("Cool Platinum", "P900", "Baryta Cool", "2026-10-21T09:05:00Z");
    preset("Neutral Test", nullptr, "Neutral", nullptr);
    VDNProcessFile vdn;
    vdn.printer = "P900";
    vdn.paper = "Canson Platine";
    vdn.createdISO8601 = "2026-12-01T10:00:00Z";
    vdn.sourceFileName = "platine-21.ti3";
    put("Platine Linearization.vdn", *vdn.jsonData());
    put("Portrait Split.plm", R"({"inkList":["K","C","M","Y"],"inkComponents":[{"name":"K","channels":[[0,30000]]}]})");
    put("Warm Component.plmc",
        R"({"inkList":["# K Curve","# LK Curve"],"quad":[[0,1000],[0,500]],"lab":[[95,0,2],[20,0.5,1]]})");

    auto* library = ProfileLibraryViewController::showLibraryWindow();
    if (!library) throw std::runtime_error("the profile library is not registered");
    // A row may hold something other than an entry, and get_if() gives null for those. The entry
    // is looked up by its name, as its row depends on how the library orders and groups the files.
    for (size_t i = 0; i < library->rows().size(); ++i)
        if (const auto* entry = std::get_if<ProfileLibraryViewController::Entry>(&library->rows()[i]))
            if (ProfileLibraryEntries::displayName(*entry) == "Warm Selenium") library->selectRow(static_cast<int>(i));
    // The window goes to the caller, but the dialog captures below still need its controller and
    // get it by calling showLibraryWindow() again.
    return std::unique_ptr<QObject>(library->window());
}

// Gives the one list, built on the first call and kept to the end of the run, so references to its
// entries stay valid.
const std::vector<ScreenshotEntry>& screenshotCatalog() {
    static const std::vector<ScreenshotEntry> catalog{
        {"start_window",
         {360, 419},
         [] { return std::unique_ptr<QObject>(AppDelegate::current()->showStartWindow()); }},
        {"about", {620, 300}, [] { return std::unique_ptr<QObject>(WindowOpener::shared().makeWindow(aboutScreen)); }},
        {"load_test_chart_panel", {800, 520}, loadTestChartPanel},
        {"report_problem_alert", {560, 260}, reportProblemAlert},
        {"crash_report_prompt", {520, 200}, crashReportPrompt},
        {"quad_save_panel", {800, 520}, quadSavePanel},
        {"quad_install_panel", {800, 520}, quadInstallPanel},
        {"preview_window", {760, 540}, [] { return previewOf("preview/testdata/k_cmy.quad"); }},
        // The preview's pages of a linearization process file (its measurements) and of a
        // VarnelChrome profile: a strip and one graph on the page's own ground, which is most
        // of each by design.
        {"preview_process_file", {760, 540}, [] { return previewOf("preview/testdata/platinum.vdn"); }, true},
        {"preview_varnelchrome_profile",
         {760, 540},
         [] { return previewOf("preview/testdata/gray_baryta.vcp"); },
         true},
        {"curve_graphs", {960, 460}, curveGraphsHost},
        {"ink_samples",
         {420, 170},
         [] {
             // Kept to the end of the run; the runner deletes its window, which the panel allows.
             static auto* const panel = new InkSampleViewPanelController;
             // The same wedge with and without noise, so that the two strips differ only slightly.
             panel->updateColorRamps({measuredWedge(1), measuredWedge(0)});
             return std::unique_ptr<QObject>(panel->window());
         }},
        {"sheet_canvas", {1000, 760}, sheetCanvasHost},
        {"linearization", {1180, 820}, linearizationWindow},
        // Mostly one colour by design: the editor is one plot; the 3-D scenes are drawn on
        // their dark ground; the print panel's guidance is a page of text on its own ground.
        {"manual_curve_editor", {440, 520}, manualCurveEditorWindow, true},
        {"linearization_export_menu", {1180, 820}, linearizationExportMenu},
        {"gutenprint_export_panel", {800, 520}, gutenprintExportPanel},
        {"measurement_text_save_panel", {800, 520}, measurementTextSavePanel},
        {"refine_correction_panel", {800, 520}, refineCorrectionPanel},
        {"device_regrouping_offer", {560, 230}, deviceRegroupingOffer},
        {"chart_reference_panel", {800, 520}, chartReferencePanel},
        {"linearization_calibration_target", {1180, 820}, calibrationTargetLinearizationWindow},
        {"calibration_target_offer", {560, 260}, calibrationTargetOffer},
        {"calibration_quality_report", {660, 360}, calibrationQualityReport},
        {"multi_channel_linearization", {1180, 820}, multiChannelLinearizationWindow},
        {"multi_channel_lab3d_panel", {620, 640}, multiChannelLab3DPanel, true},
        {"multi_channel_save_panel", {800, 520}, multiChannelSavePanel},
        {"profile_creation", {1100, 760}, profileCreationWindow, true},
        {"profile_creation_chart_pages_panel", {800, 520}, profileCreationChartPagesPanel},
        {"profile_creation_save_panel", {800, 520}, profileCreationSavePanel},
        {"predictor_image_preview", {760, 600}, predictorImagePreview},
        {"predictor_window", {1280, 860}, predictorWindow},
        {"predictor_lab_curve_tab", {1280, 860}, [] { return predictorTab(1); }},
        {"predictor_blend_curves_tab", {1280, 860}, [] { return predictorTab(2); }},
        {"quad_graph_panel", {560, 440}, quadGraphPanel},
        {"quad_editor", {980, 640}, quadEditorWindow},
        {"quad_editor_channel_edit", {980, 640}, quadEditorChannelEditWindow},
        {"ink_channel_remapping", {1120, 700}, inkChannelRemappingWindow},
        {"printer_model_migration", {980, 620}, printerModelMigrationWindow},
        {"quad_curve_blending", {1000, 620}, quadCurveBlendingWindow},
        {"custom_curve_creation", {1360, 720}, customCurveCreationWindow},
        {"toning_blend", {1100, 720}, toningBlendWindow},
        {"measured_patches",
         {620, 660},
         [] {
             // The panel is the shared one and stays after the capture; only its window is passed
             // to the caller.
             auto& panel = MeasuredPatchGridWindowController::shared();
             const auto samples = testing::argyllReferenceSamples("/usr/share/color/argyll/ref/ColorChecker.cie");
             // The chart comes from the installed Argyll files, so without them this stops here
             // instead of showing an empty grid.
             if (samples.empty()) throw std::runtime_error("Argyll's ColorChecker.cie did not load");
             panel.show(samples, "Measured Patches", std::string("ColorChecker.cie"));
             return std::unique_ptr<QObject>(panel.window());
         }},
        {"lab3d_panel", {620, 640}, lab3DPanel, true},
        {"curve_controls", {560, 520}, curveControlsHost},
        {"icc_profile_picker", {520, 420}, iccProfilePicker},
        {"ink_descriptor_reader", {560, 480}, inkDescriptorReaderWindow},
        {"quadtonerip_installer", {560, 420}, quadToneRIPInstallerWindow},
        {"image_editor", {720, 640}, imageEditorWindow},
        {"image_preview", {760, 600}, imagePreviewWindow},
        {"varnel_rip_save_panel", {760, 560}, varnelRIPSaveDialog},
        {"varnel_rip_install_alert", {520, 200}, varnelRIPInstallAlert},
        {"scanned_target_reader", {1100, 760}, scannedTargetReaderWindow},
        {"de_skew_started", {520, 260}, deSkewStarted},
        {"scan_calibration_complete", {520, 260}, scanCalibrationComplete},
        {"grid_size_alert", {460, 230}, gridSizeAlert},
        {"profile_library", {720, 440}, profileLibraryWindow},
        // The library's dialogs, over the same folder with Warm Selenium selected.
        {"profile_library_rename",
         {460, 200},
         [] {
             // The local holds the library's window open while the dialog is being made, and
             // deletes it when the function returns.
             const auto window = profileLibraryWindow();
             auto* library = ProfileLibraryViewController::showLibraryWindow();
             // The action is passed as a function because the dialog appears only while it runs,
             // so firstAlert() has to be ready beforehand.
             return firstAlert("Rename", "Cancel", [library] { library->renameSelected(); });
         }},
        {"profile_library_import_panel",
         {800, 520},
         [] {
             const auto window = profileLibraryWindow();
             auto* library = ProfileLibraryViewController::showLibraryWindow();
             return firstPanel("Import", PanelKind::open, [library] { library->importProfiles(); });
         }},
        {"profile_library_export_panel",
         {800, 520},
         [] {
             const auto window = profileLibraryWindow();
             auto* library = ProfileLibraryViewController::showLibraryWindow();
             // Exports the selected row, so it depends on profileLibraryWindow() having selected
             // Warm Selenium.
             return firstPanel("Export", PanelKind::save, [library] { library->exportSelected(); });
         }},
        // Delete moves the file to the trash without asking; the dialog is the one a refusal
        // (a library on a volume without a trash) ends in.
        {"profile_library_delete_failed",
         {460, 200},
         [] {
             const auto window = profileLibraryWindow();
             auto* library = ProfileLibraryViewController::showLibraryWindow();
             return firstAlert("Delete", "OK", [library] {
                 // Installed inside the action, so the fake covers this delete only. The queued
                 // false makes the move to the trash fail, and no file is really moved.
                 testing::InstalledWorkspaceService workspace;
                 workspace->enqueueResult(false);
                 library->deleteSelected();
             });
         }},
        {"profile_manager", {900, 560}, profileManagerWindow},
        {"ink_component_sheet", {560, 460}, inkComponentSheet},
        {"kcmy_profile_manager", {820, 560}, kcmyProfileManagerWindow},
        {"component_curve_editor", {960, 640}, componentCurveEditorWindow},
        {"component_curve_save_panel", {800, 520}, componentCurveSavePanel},
        {"print_panel_features", {700, 520}, printPanelFeatures},
        {"print_panel_guidance", {700, 520}, printPanelGuidance, true},
        {"print_history", {900, 520}, printHistoryWindow},
        // The history's export and import panels, over the history shown above.
        {"print_history_export_panel",
         {800, 520},
         [] {
             // Held in a local so that the history window is still there while the panel opens
             // over it.
             const auto window = printHistoryWindow();
             return firstPanel("Export Print History", PanelKind::save,
                               [] { PrintHistoryWindowLauncher::exportPrintHistory(std::nullopt); });
         }},
        {"print_history_import_panel",
         {800, 520},
         [] {
             const auto window = printHistoryWindow();
             return firstPanel("Import Print History", PanelKind::open,
                               [] { PrintHistoryWindowLauncher::importPrintHistory(std::nullopt); });
         }},
        {"print_layout", {1000, 760}, printLayoutWindow},
        {"print_layout_rip", {1000, 760}, printLayoutRIPWindow},
        {"calibration_mode_alert",
         {560, 300},
         [] {
             const auto window = printLayoutRIPWindow();
             auto* shown = dynamic_cast<ScreenWindow*>(window.get());
             // If the window is of another kind, shown is null and layout becomes null too, so the
             // one check below covers both casts.
             auto* layout = shown ? dynamic_cast<SheetLayoutViewController*>(shown->screen()) : nullptr;
             if (!layout) throw std::runtime_error("the print layout did not open");
             // The layout pointer is borrowed from the window, which the local above keeps alive
             // while the alert is raised.
             return firstAlert("Calibration Mode", "Cancel",
                               [layout] { layout->calibration().confirmCalibrationMode(); });
         }},
        {"print_layout_printer_menu", {1000, 760}, printLayoutPrinterMenu},
        {"save_sheet_panel", {800, 520}, saveSheetPanel},
        {"print_target_unmanaged_panel", {800, 520}, printTargetUnmanagedPanel},
        {"media_preset_save", {520, 230}, mediaPresetSaveAlert},
        {"install_and_print", {560, 260}, installAndPrintAlert},
        {"add_to_print_queue_panel", {600, 260}, addToPrintQueuePanel},
        {"print_layout_colour", {1000, 760}, printLayoutColourWindow},
        {"print_queue", {880, 420}, printQueueWindow},
    };
    // A function-local static is built when first needed, by which time the fixtures and services
    // it names can be used.
    return catalog;
}

}  // namespace palomir
