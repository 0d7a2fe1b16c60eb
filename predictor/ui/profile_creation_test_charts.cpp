// The test-chart step of the profile-creation window: saving the encoded chart quads,
// the expected page-1 colours, and chart pages handed to the print layout.

#include <QDateTime>
#include <QPointer>

#include "core/quad/quad_curve_saving.h"
#include "diagnostics/application_support_folders.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/resources_folder.h"
#include "platform/ui/print_layout_handover.h"
#include "predictor/ui/chart_image.h"
#include "predictor/ui/chart_page_status.h"
#include "predictor/ui/profile_creation_view_controller.h"
#include "predictor/ui/show_print_layout.h"
#include "views/panels/measured_patch_grid_window_controller.h"

namespace palomir {

namespace {

// Page 2 gives 256-StepEncodedQuad-Pg2.tif, the name used both in the library and among the
// application's resources.
std::string chartAssetName(int page) { return "256-StepEncodedQuad-Pg" + std::to_string(page) + ".tif"; }

}  // namespace

void ProfileCreationViewController::saveEncodedTestChart() {
    const auto& encoder = session->testChartEncoder();
    if (!encoder) {
        setStatus("No test chart to save - load a PLM profile first");
        return;
    }
    EncodedQuadSaving saving;
    // The file arrives by const reference, so it is copied into a shared pointer that the panel
    // code can hold on to.
    saving.saveQuadWithPanel = [](const QuadDataFile& file, const std::string& text, const std::string& name) {
        saveQuadWithPanel(std::make_shared<QuadDataFile>(file), text, name);
    };
    // The status says "saved" only once a page was written: panels the user cancelled
    // leave it as it was.
    const std::size_t components = encoder->componentCurves.size();
    // Mode and component count are taken now and captured by value, so the status describes the
    // save that was started even if the session changes before the callback runs.
    const Page2Mode mode = session->page2Mode();
    // QPointer turns null when the controller is destroyed, which lets the callback skip the
    // status update if the window has gone.
    QPointer<ProfileCreationViewController> self(this);
    encoder->saveEncodedQuads(mode, saving, [self, components, mode](const std::filesystem::path&) {
        if (self) self->setStatus(testChartsSavedStatus(components, mode));
    });
}

void ProfileCreationViewController::showExpectedChart() {
    const auto& encoder = session->testChartEncoder();
    // Always asks for page 1 in high-gamut mode, whatever mode the session is in. A missing
    // encoder, no result and an empty list all end in the same status.
    const auto colours = encoder ? encoder->encodedCurves(1, Page2Mode::highGamut) : std::nullopt;
    if (!colours || colours->empty()) {
        setStatus("Load a PLM profile with embedded Lab data first");
        return;
    }
    const std::string name = loadedProfileName();
    // With no profile name the subtitle reads "chart (approximate)".
    MeasuredPatchGridWindowController::shared().show(expectedChartPatches(*colours), "Expected Patches",
                                                     (name.empty() ? std::string("chart") : name) + " (approximate)");
}

// Up to three components go straight to page 1; from four on the user picks a page.
void ProfileCreationViewController::printTestChart() {
    const auto& encoder = session->testChartEncoder();
    if (!encoder) {
        setStatus("Load a PLM profile first");
        return;
    }
    if (encoder->componentCurves.size() <= 3) {
        openChartInPrintLayout(1);
        return;
    }
    AlertService* alerts = AlertService::current();
    // Without an alert service the question cannot be asked, so nothing opens.
    if (!alerts) return;
    const int answer = alerts->runModal({AlertStyle::informational,
                                         "Which chart page?",
                                         "Each page prints through its own encoded curve (Page 1 gray blends, Page 2 "
                                         "colors). Print both, one at a time.",
                                         {"Page 1", "Page 2", "Cancel"}});
    // The answer is the index of the button in the list above: 0 and 1 open pages 1 and 2, and
    // Cancel, at 2, matches neither.
    if (answer == 0) openChartInPrintLayout(1);
    if (answer == 1) openChartInPrintLayout(2);
}

// Builds the request in order: an image from the chart library if there is one, otherwise a
// rendered one, then the target colours, and last the handover to the print layout.
void ProfileCreationViewController::openChartInPrintLayout(int page) {
    const auto& encoder = session->testChartEncoder();
    if (!encoder) return;
    const std::string curveName = encoder->fileName(page);

    ChartPageRequest request;
    request.profileName = curveName;
    // Only this branch sets a caption on the request; a rendered chart gets its caption lines
    // through writeChartImage instead.
    if (auto library = chartImageURL(page)) {
        request.image = *library;
        request.caption = chartPageCaption(loadedProfileName(), curveName, page);
    } else {
        // The time comes from the clock member, converted to milliseconds since the epoch for Qt.
        const auto now = QDateTime::fromMSecsSinceEpoch(
            std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch()).count());
        auto rendered = writeChartImage(page, chartCaptionLines(loadedProfileName(), curveName, page, now));
        if (!rendered) {
            setStatus("Could not create the chart image");
            return;
        }
        request.image = *rendered;
    }
    // Missing target colours do not stop the page: the list stays empty and the final status is
    // told so.
    request.targetLab = encoder->encodedCurves(page, session->page2Mode()).value_or(std::vector<CIELab>{});

    // Said to have opened only when the print layout took the page.
    PredictorPrintLayoutIntake* intake = showPrintLayoutForPredictor();
    // The null check must come first, as it keeps addChartPage from being called without an
    // intake.
    if (!intake || !intake->addChartPage(request)) {
        setStatus(std::string(chartNotOpenedStatus));
        return;
    }
    setStatus(chartOpenedStatus(curveName, page, request.targetLab.empty()));
}

namespace {
// The charts shipped with the application are a few MiB each.
constexpr std::uint64_t chartAssetSizeLimit = 256u << 20;
}  // namespace

// Besides finding the chart this may copy it into the library, so a later call finds it there. Any
// nullopt makes openChartInPrintLayout render the chart itself.
std::optional<std::filesystem::path> ProfileCreationViewController::chartImageURL(int page) const {
    const std::string name = chartAssetName(page);
    const auto library = applicationSupportFolder({"Resources", "TestCharts"});
    if (!library) return std::nullopt;
    // With an error code the file checks report failure as false instead of throwing, so an
    // unreadable path is treated like an absent file.
    std::error_code ec;
    // A chart the library holds is used as it is, never replaced.
    if (std::filesystem::is_regular_file(*library / name, ec)) return *library / name;
    const auto asset = resourcesFolder() / "TestCharts" / name;
    if (!std::filesystem::is_regular_file(asset, ec)) return std::nullopt;
    try {
        // The size limit passed to the read is 256 << 20, or 268435456 bytes. An exception from
        // the read or the write is turned into nullopt by the handler below.
        writeFileAtomically(*library / name, readFile(asset, chartAssetSizeLimit));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return *library / name;
}

std::optional<std::filesystem::path> ProfileCreationViewController::writeChartImage(
    int page, const std::vector<std::string>& lines) const {
    // The namespace is needed because this member has the same name as the free function and would
    // hide it.
    return palomir::writeChartImage(loadedProfileName(), page, lines);
}

}  // namespace palomir
