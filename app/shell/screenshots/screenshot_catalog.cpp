#include "app/shell/screenshots/screenshot_catalog.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QWidget>
#include <cmath>
#include <stdexcept>

#include "app/shell/app_delegate.h"
#include "app/shell/screenshots/screenshot_host.h"
#include "core/quad/file_loaders.h"
#include "core/quad/quad_data_file.h"
#include "measurements/test_support/argyll_reference_samples.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/screen_window.h"
#include "preview/ui/preview_window.h"
#include "printlayout/ticket/icc_profile_picker_controller.h"
#include "printlayout/ticket/test_support/icc_fixtures.h"
#include "views/graphs/qor_lab_view.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/ink_sample_view_panel_controller.h"
#include "views/panels/measured_patch_grid_window_controller.h"

namespace palomir {

namespace {

std::string fixture(const std::string& relative) { return std::string(PALOMIR_SOURCE_DIR) + "/" + relative; }

// A 21-step wedge as a printer gives it before linearization: a little dark in the
// middle tones, a slightly warm paper and a cool black, with some measuring noise.
std::vector<CIELab> measuredWedge(double noise) {
    std::vector<CIELab> values;
    for (int i = 0; i < 21; ++i) {
        const double t = i / 20.0;
        const double L = 97 - 80 * t - 9 * std::sin(t * 3.14159) + noise * ((i * 7) % 5 - 2) * 0.4;
        values.emplace_back(L, 1.2 - 2.0 * t, 3.5 - 6.0 * t);
    }
    return values;
}

std::unique_ptr<QObject> curveGraphsHost() {
    auto quad = readQuadFile(fixture("views/testdata/warm_carbon_8.quad"));
    if (!quad) throw std::runtime_error("the .quad fixture did not load");
    quad->load(quad->rawQuadData);
    if (!quad->outputQuadCurveArray) throw std::runtime_error("the .quad fixture has no curves");
    auto pair = std::make_unique<QWidget>();
    auto* layout = new QHBoxLayout(pair.get());
    layout->setContentsMargins(0, 0, 0, 0);
    auto* graph = new QuadCurveGraph;
    graph->quadCurve = *quad->outputQuadCurveArray;
    graph->inkList = quad->inkList;
    graph->updateChartData();
    layout->addWidget(graph, 1);
    auto* lab = new QorLabView;
    lab->setMeasurements(measuredWedge(1));
    lab->smoothedLab = labXvaluePairs(measuredWedge(0));
    std::vector<CIELab> target;
    for (int i = 0; i < 21; ++i) target.emplace_back(97 - 80 * i / 20.0, 0, 0);
    lab->targetLab = labXvaluePairs(target);
    layout->addWidget(lab, 1);
    return hostView(std::move(pair), QStringLiteral("Quad curve graph and Lab graph"));
}

// 21 printer profiles made by Little CMS, in the folders their makers install them in; the
// picker opened for a P900 with "p900" typed.
std::unique_ptr<QObject> iccProfilePicker() {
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
    for (const auto& [maker, names] : installed)
        for (const char* name : names)
            icc_fixtures::writeProfile(folder / "icc" / maker / (std::string(name) + ".icc"));
    const auto profiles = ICCProfileCatalog::printerProfiles({folder / "icc"});
    if (profiles.size() != 21) throw std::runtime_error("the profile fixtures did not all load");
    const std::string current = (folder / "icc" / "Epson SC-P900" / "SC-P900 Velvet Fine Art.icc").string();
    auto picker = std::make_unique<ICCProfilePickerController>(profiles, current, "Epson SC-P900");
    picker->searchField()->setText(QStringLiteral("p900"));
    return picker;
}

}  // namespace

const std::vector<ScreenshotEntry>& screenshotCatalog() {
    static const std::vector<ScreenshotEntry> catalog{
        {"start_window",
         {360, 307},
         [] { return std::unique_ptr<QObject>(AppDelegate::current()->showStartWindow()); }},
        {"preview_window",
         {760, 540},
         [] {
             auto window = std::make_unique<PreviewWindow>(fixture("preview/testdata/k_cmy.quad"));
             if (window->failed()) throw std::runtime_error(window->errorText().toStdString());
             return window;
         }},
        {"curve_graphs", {960, 460}, curveGraphsHost},
        {"ink_samples",
         {420, 170},
         [] {
             // Kept to the end of the run; the runner deletes its window, which the panel allows.
             static auto* const panel = new InkSampleViewPanelController;
             panel->updateColorRamps({measuredWedge(1), measuredWedge(0)});
             return std::unique_ptr<QObject>(panel->window());
         }},
        {"measured_patches",
         {620, 660},
         [] {
             auto& panel = MeasuredPatchGridWindowController::shared();
             const auto samples = testing::argyllReferenceSamples("/usr/share/color/argyll/ref/ColorChecker.cie");
             if (samples.empty()) throw std::runtime_error("Argyll's ColorChecker.cie did not load");
             panel.show(samples, "Measured Patches", std::string("ColorChecker.cie"));
             return std::unique_ptr<QObject>(panel.window());
         }},
        {"icc_profile_picker", {520, 420}, iccProfilePicker},
    };
    return catalog;
}

}  // namespace palomir
