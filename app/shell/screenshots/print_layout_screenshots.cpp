// libvips brings in GLib, whose headers use the word `signals`; they come before any Qt header.
#include "views/sheet/sheet_view.h"

#include "app/shell/screenshots/print_layout_screenshots.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "app/shell/app_delegate.h"
#include "app/shell/screenshots/dialog_screenshots.h"
#include "app/shell/screenshots/sheet_canvas_screenshot.h"
#include "app/shell/testcharts/test_chart_library.h"
#include "diagnostics/application_support_folders.h"
#include "diagnostics/varnel_feature_set.h"
#include "platform/foundation/folders.h"
#include "platform/printing/cups_printers.h"
#include "platform/printing/ppd_source.h"
#include "platform/printing/test_support/fake_printers.h"
#include "platform/testing/temp_home.h"
#include "platform/ui/print_panel.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/segmented_control.h"
#include "printlayout/color/color_path_panel.h"
#include "printlayout/printing/print_road_panel.h"
#include "printlayout/rip/sheet_layout_plm_domain.h"
#include "printlayout/ticket/media_preset_panel.h"
#include "printlayout/ticket/paper_panel.h"
#include "printlayout/window/image_list_panel.h"
#include "printlayout/window/print_layout_windows.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "printlayout/window/view_options_panel.h"
#include "rip/printer_status_cache.h"
#include "rip/test_support/ipp_test_server.h"
#include "views/sheet/print_guidance_accessory_controller.h"

namespace palomir {

namespace {

// Waits until the layout shows `count` images, each decoded and listed.
void waitForImages(SheetLayoutViewController& layout, std::size_t count) {
    QDeadlineTimer deadline(60000);
    auto decoded = [&] {
        const auto& images = layout.sheetView().document().images;
        if (images.size() < count) return false;
        for (const auto& image : images)
            if (!layout.cache()->lookup(image.sourceURL.path())) return false;
        return layout.imageList().rowControllers().size() == images.size();
    };
    while (!decoded()) {
        if (deadline.hasExpired()) throw std::runtime_error("the images did not reach the sheet");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

void writeProfile(const VarnelChromeProfile& profile, const std::string& name) {
    std::filesystem::create_directories(*profilesFolderURL());
    std::ofstream(*profilesFolderURL() / (name + ".vcp"), std::ios::binary) << *profile.jsonData();
}

// A warm-toned ramp of 256 Lab values, paper white to deepest black.
std::vector<CIELab> warmTarget() {
    std::vector<CIELab> lab;
    for (int i = 0; i < 256; ++i) {
        const double t = i / 255.0;
        lab.push_back({96.0 - 82.0 * t, 0.6 + 1.4 * t * (1 - t), 3.0 + 9.0 * t * (1 - t)});
    }
    return lab;
}

// A studio's queues: two QuadToneRIP printers, a VarnelRIP one, a VarnelRIP one switched
// off, and an office laser the RIP-only list leaves out.
const std::vector<CupsDestination> studioPrinters{{"QuadP900", "QuadP900", "QuadToneRIP P900"},
                                                  {"Quad3880", "Quad3880", "QuadToneRIP 3880"},
                                                  {"Varnel_P900", "Varnel P900", "VarnelRIP 2.1.3 P900"},
                                                  {"Varnel_P5000", "Varnel P5000 Studio", "VarnelRIP 2.1.3 P5000"},
                                                  {"Office_Laser", "Office Laser", "Generic PCL Laser"}};

// The layout's printer on the studio's list, its menu showing the offline printer in its
// section once the status refresh has answered, and the paper popup on US Letter.
void chooseStudioPrinter(SheetLayoutViewController& layout) {
    PrintTicket& ticket = layout.printInfo();
    ticket.printerName = "QuadP900";
    ticket.printerType = "QuadToneRIP P900";
    ticket.paperName = "US Letter";
    ticket.settings["PageSize"] = "Letter";
    layout.paper().rebuildPrinterMenu();
    QDeadlineTimer deadline(10000);
    while (layout.paper().printerPopUp()->findText(QStringLiteral("Offline")) < 0) {
        if (deadline.hasExpired()) throw std::runtime_error("the printer menu never showed the offline printer");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The window follows its ticket as after a printer change: paper, colour and RIP controls.
    layout.applyPrintInfoToControls();
}

// Keeps what a settings panel was asked for and answers Cancel.
class RecordingPrintPanels : public PrintPanelService {
public:
    bool runPrintPanel(PrintTicket&, const PrintPanelOptions&, const std::vector<PrintPanelAccessory*>&, PrintView*,
                       QWidget*) override {
        return false;
    }
    bool runSettingsPanel(PrintTicket& ticket, const PrintPanelOptions& options,
                          const std::vector<PrintPanelAccessory*>&, const std::string& defaultButtonTitle,
                          QWidget*) override {
        asked = Asked{ticket, options, defaultButtonTitle};
        return false;
    }
    bool runPageSetup(PrintTicket&, QWidget*) override { return false; }
    struct Asked {
        PrintTicket ticket;
        PrintPanelOptions options;
        std::string title;
    };
    std::optional<Asked> asked;
};

SheetLayoutViewController& layoutIn(QObject& window) {
    auto* shown = dynamic_cast<ScreenWindow*>(&window);
    auto* layout = shown ? dynamic_cast<SheetLayoutViewController*>(shown->screen()) : nullptr;
    if (!layout) throw std::runtime_error("the print layout did not open");
    return *layout;
}

}  // namespace

std::unique_ptr<QObject> printLayoutRIPWindow() {
    // A QuadToneRIP installation with the fixture printer's curve folder, for this window only.
    static const std::filesystem::path root = makePrivateTemporaryDirectory("palomir-screenshot-qtr");
    RipContext ctx = RipContext::live();
    ctx.paths.quadToneRIPRoot = root / "QTR";
    std::filesystem::create_directories(ctx.paths.quadToneCurvesFolder() / "QTR_Fixture");
    installSheetLayoutPLMDomainFactory(ctx);

    VarnelChromeProfile warm;
    warm.profileName = "Warm Selenium Matte";
    warm.correctionCurve = std::vector<double>{0, 18, 41, 68, 100};
    warm.softProofLab = warmTarget();
    writeProfile(warm, "Warm Selenium Matte");
    warm.profileName = "Cool Platinum";
    writeProfile(warm, "Cool Platinum");
    VarnelChromeProfile sepia;
    sepia.profileName = "Sepia Split";
    sepia.kind = VarnelChromeProfile::Kind::quad;
    sepia.curveName = "Sepia_Split";
    sepia.softProofLab = warmTarget();
    writeProfile(sepia, "Sepia Split");

    SheetLayoutViewController* layout = SheetLayoutWindowLauncher::showWindow();
    if (!layout) throw std::runtime_error("the print layout is not registered");
    auto* domain = dynamic_cast<SheetLayoutPLMDomain*>(layout->domain());
    if (!domain) throw std::runtime_error("the print layout has no RIP side");
    layout->printInfo().printerName = "QTR_Fixture";
    layout->paper().rebuildPrinterMenu();
    layout->addImagesToSheet({screenshotPhotograph(1), screenshotPhotograph(4)}, false);
    waitForImages(*layout, 2);
    TestChartLibrary::seedFromBundleIfNeeded();
    // The page captioned a step wedge is the library's step wedge (the calibration target, first
    // by name, is another picture: the soft proof would show the wedge's swatches over it).
    const auto charts = TestChartLibrary::builtInCharts();
    const auto wedge = std::find_if(charts.begin(), charts.end(),
                                    [](const TestChartLibrary::Chart& chart) { return chart.name == "Step Wedge 21"; });
    if (wedge == charts.end()) throw std::runtime_error("no Step Wedge 21 chart to print");
    domain->addChartPage(URL::fileURL(wedge->url), warmTarget(), nullptr, "Sepia_Split",
                         ChartCaption{"Sepia Split \u2014 step wedge", "Sepia_Split", 1, "Palomir-Pro"});
    waitForImages(*layout, 3);
    SheetView& sheet = layout->sheetView();
    sheet.modifyDocument([](SheetDocument& d) {
        d.images[0].frame = RectD{36, 792 - 54 - 234, 252, 216};
        d.images[1].frame = RectD{324, 792 - 54 - 234, 252, 216};
        d.images[2].frame = RectD{36, 792 - 54 - 234 - 360, 540, 340};
        d.images[1].profile = TileProfile{{0, 18, 41, 68, 100}, "Warm Selenium Matte", ProcessKind::positive};
    });
    layout->reloadImageQueue();
    const Uuid chosen = sheet.document().images[1].id;
    sheet.setSelection({chosen}, chosen);
    layout->refreshStatusLine();
    // The soft proof shows the chart page as its target's swatches.
    SegmentedControl& preview = *layout->viewOptions().previewModeSegmentedControl();
    for (int segment = 0; segment < preview.segmentCount(); ++segment)
        if (preview.label(segment) == "Softproof" && preview.isSegmentEnabled(segment))
            preview.button(segment)->click();
    // The menu opens once the window is on screen, under the image's profile button.
    QPointer<QAbstractButton> button = layout->imageList().rowController(chosen).assignProfileButton;
    QTimer::singleShot(150, layout, [button] {
        if (button) button->click();
    });
    QCoreApplication::processEvents();
    return std::unique_ptr<QObject>(layout->window());
}

std::unique_ptr<QObject> printLayoutWindow() {
    // The status cache stays: once it has answered it calls back no more, so later windows
    // keep the menus they built.
    const std::shared_ptr<CupsPrinters> previousPrinters = CupsPrinters::current();
    CupsPrinters::setCurrent(print_test::fakePrinters(studioPrinters));
    PrinterStatusCache::setShared(rip_test::offlineStatus({"Varnel P5000 Studio"}));
    std::vector<std::filesystem::path> photographs;
    for (int i = 0; i < 6; ++i) photographs.push_back(screenshotPhotograph(i));
    AppDelegate::current()->openURLs(photographs);
    SheetLayoutViewController* layout = SheetLayoutWindowLauncher::showWindow();
    if (!layout) throw std::runtime_error("the print layout is not registered");
    QDeadlineTimer deadline(60000);
    auto decoded = [&] {
        const auto& images = layout->sheetView().document().images;
        if (images.size() < photographs.size()) return false;
        for (const auto& image : images)
            if (!layout->cache()->lookup(image.sourceURL.path())) return false;
        return layout->imageList().rowControllers().size() == images.size();
    };
    while (!decoded()) {
        if (deadline.hasExpired()) throw std::runtime_error("the photographs did not reach the sheet");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    SheetView& sheet = layout->sheetView();
    // Two columns of three 4 × 2.67-inch prints on Letter, in the order they were handed over.
    sheet.modifyDocument([](SheetDocument& d) {
        d.defaultProfile = TileProfile{{0, 48, 100}, "Neutral Baryta", ProcessKind::positive, std::nullopt};
        std::sort(d.images.begin(), d.images.end(), [](const PlacedImage& a, const PlacedImage& b) {
            return a.sourceURL.path().filename() < b.sourceURL.path().filename();
        });
        for (std::size_t i = 0; i < d.images.size(); ++i) {
            const double x = 36 + double(i % 2) * 288;
            const double y = 792 - 54 - double(i / 2 + 1) * 234;
            d.images[i].frame = RectD{x, y, 252, 216};
        }
    });
    // One print carries its own correction profile; the others follow the sheet's.
    sheet.modifyDocument([](SheetDocument& d) {
        d.images[3].profile = TileProfile{{0, 22, 47, 74, 100}, "Warm Selenium Matte", ProcessKind::positive};
    });
    layout->reloadImageQueue();
    const Uuid chosen = sheet.document().images[2].id;
    sheet.setSelection({chosen}, chosen);
    layout->refreshStatusLine();
    chooseStudioPrinter(*layout);
    CupsPrinters::setCurrent(previousPrinters);
    QCoreApplication::processEvents();
    return std::unique_ptr<QObject>(layout->window());
}

std::unique_ptr<QObject> printLayoutPrinterMenu() {
    std::unique_ptr<QObject> window = printLayoutWindow();
    SheetLayoutViewController* layout = SheetLayoutWindowLauncher::showWindow();
    // Opened once the window is on screen, so the list drops from the popup itself.
    QTimer::singleShot(150, layout, [layout] { layout->paper().printerPopUp()->showPopup(); });
    return window;
}

std::unique_ptr<QObject> printLayoutColourWindow() {
    // A build with the colour paths offers the popup, the intent and black point compensation.
    VarnelFeatureSet& features = VarnelFeatureSet::current();
    const VarnelFeatureSet saved = features;
    features.pixelPathColor = true;
    std::unique_ptr<QObject> window;
    try {
        window = printLayoutWindow();
    } catch (...) {
        features = saved;
        throw;
    }
    features = saved;
    SheetLayoutViewController* layout = SheetLayoutWindowLauncher::showWindow();
    layout->sheetView().modifyDocument([](SheetDocument& d) {
        d.layout.pixelColorMode = PixelColorMode::appManagedRGB;
        d.layout.colorProfilePath = "/usr/share/color/icc/Epson/SC-P900 Velvet Fine Art.icc";
        d.layout.colorIntent = VarnelRenderingIntent::perceptual;
    });
    layout->colorPath().rebuildColorModeMenu();
    layout->refreshPrintConditionsLabel();
    QCoreApplication::processEvents();
    return window;
}

std::unique_ptr<QObject> saveSheetPanel() {
    const auto window = printLayoutWindow();
    auto& layout = layoutIn(*window);
    return firstPanel("Save Sheet", PanelKind::save, [&layout] { layout.printRoad().saveSheet(); });
}

std::unique_ptr<QObject> printTargetUnmanagedPanel() {
    const auto window = printLayoutWindow();
    auto& layout = layoutIn(*window);
    return firstPanel("Print Target Unmanaged", PanelKind::open,
                      [&layout] { layout.printRoad().unmanagedTargetPrintButton()->click(); });
}

std::unique_ptr<QObject> mediaPresetSaveAlert() {
    const auto window = printLayoutWindow();
    auto& layout = layoutIn(*window);
    return firstAlert("Save Media Preset", "Cancel", [&layout] { layout.mediaPresets().savePreset(); });
}

std::unique_ptr<QObject> installAndPrintAlert() {
    const auto window = printLayoutRIPWindow();
    auto* domain = dynamic_cast<SheetLayoutPLMDomain*>(layoutIn(*window).domain());
    if (!domain) throw std::runtime_error("the print layout has no RIP side");
    return firstAlert("Install & Print", "Cancel", [domain] { (void)domain->askCurveName(); });
}

std::unique_ptr<QObject> addToPrintQueuePanel() {
    // A build with the print queue offers Add to Print Queue.
    VarnelFeatureSet& features = VarnelFeatureSet::current();
    const VarnelFeatureSet saved = features;
    features.batchQueue = true;
    const std::shared_ptr<CupsPrinters> previousPrinters = CupsPrinters::current();
    const auto previousPanels = PrintPanelService::currentShared();
    auto panels = std::make_shared<RecordingPrintPanels>();
    std::unique_ptr<QObject> window;
    auto restore = [&] {
        PpdSource::setCurrent(nullptr);  // CUPS's own again
        features = saved;
        CupsPrinters::setCurrent(previousPrinters);
        PrintPanelService::setCurrent(previousPanels);
    };
    try {
        window = printLayoutWindow();
        auto& layout = layoutIn(*window);
        PrintPanelService::setCurrent(panels);
        layout.printRoad().addToQueueButton()->click();
        if (!panels->asked) throw std::runtime_error("Add to Print Queue asked for no settings panel");
        // The panel over the studio's queues, with the guidance the layout gives it; the
        // guidance stays to the end of the run, as the panel hands it its view back last.
        CupsPrinters::setCurrent(print_test::fakePrinters(studioPrinters));
        // The P900's queue with a QuadToneRIP PPD: its papers, resolutions and curve options.
        static testing::TempDir ppds;
        std::filesystem::copy_file(std::filesystem::path(PALOMIR_SOURCE_DIR) / "rip/testdata/ppd/QTR_Fixture.ppd",
                                   ppds / "QuadP900.ppd", std::filesystem::copy_options::overwrite_existing);
        PpdSource::setCurrent(std::make_shared<FolderPpdSource>(ppds.path()));
        static std::vector<std::unique_ptr<PrintGuidanceAccessoryController>> guidance;
        guidance.push_back(
            layout.printRoad().makePrintGuidanceAccessory(layout.sheetView().document().layout.pixelColorMode));
        std::vector<PrintPanelAccessory*> accessories;
        if (guidance.back()) accessories.push_back(guidance.back().get());
        auto panel = std::make_unique<PrintPanel>(panels->asked->ticket, panels->asked->options, accessories, nullptr,
                                                  nullptr, panels->asked->title);
        restore();
        return panel;
    } catch (...) {
        restore();
        throw;
    }
}

}  // namespace palomir
