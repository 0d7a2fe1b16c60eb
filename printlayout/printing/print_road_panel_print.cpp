// The print road: from the Print button through the render to the print panel, and the
// confirmed print back into the window's ticket and the job history.

// The renderer brings libvips, whose GLib headers come before Qt's.
#include "sheet/sheet_renderer.h"
#include "sheet/unmanaged_printing.h"
#include "views/sheet/sheet_view.h"

#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <cmath>

#include "diagnostics/varnel_feature_set.h"
#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/settings.h"
#include "platform/printing/cups_printers.h"
#include "platform/ui/print_operation.h"
#include "printlayout/printing/layout_diagnostics.h"
#include "printlayout/printing/print_road_panel.h"
#include "printlayout/printing/print_road_rules.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "printlayout/window/sheet_layout_domain_integrating.h"
#include "rip/printer_directory.h"
#include "sheet/print_job_capture.h"
#include "sheet/printable_sheet_image.h"
#include "sheet/sheet_print_view.h"
#include "sheet/sheet_render_probe.h"
#include "store/file_hasher.h"
#include "store/media_preset_capture.h"
#include "store/print_job_store.h"
#include "store/varnel_database.h"
#include "store/varnel_store.h"
#include "views/sheet/print_guidance_accessory_controller.h"
#include "views/sheet/unmanaged_target_print.h"

namespace palomir {

namespace {

// The colour path's four switches of the ticket.
struct ColourSwitches {
    // On for application-managed sheets and for unmanaged ones.
    bool applicationMatching;
    // Off for an unmanaged sheet, even when the layout asks for it.
    bool advancedBlackAndWhite;
    // Counts for an unmanaged sheet alone.
    bool ripCalibration;
    // Off for an unmanaged sheet, whatever the layout's bit depth.
    bool sixteenBit;
};

// Settles layout options that exclude each other. With all three options on, an unmanaged layout
// gives {true, false, true, false} and an appManagedRGB layout {true, true, false, true}.
ColourSwitches colourSwitches(const SheetLayout& layout) {
    const PixelColorMode mode = layout.pixelColorMode;
    const bool unmanaged = mode == PixelColorMode::unmanagedDeviceRGB;
    return {mode == PixelColorMode::appManagedRGB || unmanaged, !unmanaged && layout.advancedBlackAndWhite,
            unmanaged && layout.ripCalibration, !unmanaged && layout.use16BitOutput};
}

}  // namespace

// Checks the sheet and starts the render, then returns; the print panel opens later, from the
// render's completion in runPrintOperation.
void PrintRoadPanel::printSheet() {
    window_.loadViewIfNeeded();
    const SheetDocument& sheet = window_.sheetView().document();
    if (sheet.images.empty()) {
        window_.showAlert("Nothing to print", "Add at least one image to the sheet first.");
        return;
    }
    // Logged before the render starts, so the size is known even if the render does not finish. A
    // load of 1073741824 is written as 1.00.
    exportLog(LogLevel::info, cFormat("printSheet: %d-bit raster is %.2f GB", sheet.layout.use16BitOutput ? 16 : 8,
                                      double(sheet.layout.renderPixelLoad()) / double(1LL << 30)));
    QPointer<PrintRoadPanel> self(this);
    if (SheetLayoutDomainIntegrating* d = window_.domain()) {
        if (sheet.layout.ripCalibration) {
            // The calibration sheet leaves the usual road here: it skips the curve step and
            // runPrintOperation, and the domain prints it.
            startRender<std::optional<SheetBitmap>>(
                "Rendering calibration sheet (unmanaged)\u2026",
                [](SheetRenderer&, const SheetDocument& document, RenderProgress) {
                    return renderCalibrationSheet(document, 720);
                },
                [self](std::optional<SheetBitmap> image) {
                    // The panel and the domain are looked up again because either may be gone when
                    // the render ends. An image of none is passed on too.
                    if (SheetLayoutDomainIntegrating* rip = self ? self->window_.domain() : nullptr)
                        rip->printCalibrationSheet(std::move(image));
                });
            return;
        }
        // A curve that needs installing is installed, otherwise the installed one is confirmed.
        // False from either ends the print without a render.
        if (!(d->needsQuadInstall() ? d->installPredictorCurve() : d->confirmInstalledQuad())) return;
    }
    // Taken after the curve step and handed to the completion, so the ticket and the job record
    // describe the sheet that was rendered, whatever is edited meanwhile. startErasedRender takes
    // its own document within this same call.
    SheetDocument document = window_.sheetView().document();
    // Made before the job is queued, because the ticket belongs to the window and the render runs
    // on another thread.
    const std::optional<std::string> label = PrintJobCapture::printConditionsLabel(document, window_.printInfo());
    const int bits = document.layout.use16BitOutput ? 16 : 8;
    startRender<std::optional<SheetBitmap>>(
        "Preparing print\u2026",
        [bits, label](SheetRenderer& renderer, const SheetDocument& rendered, RenderProgress progress) {
            return renderer.renderFinalSheet(rendered, bits, label, progress, 720);
        },
        [self, document](std::optional<SheetBitmap> image) {
            if (self) self->runPrintOperation(std::move(image), document);
        });
}

void PrintRoadPanel::runPrintOperation(std::optional<SheetBitmap> image, const SheetDocument& document) {
    // The print panel is modal to this window; without one the rendered image is dropped.
    if (!window_.hostView().window()) return;
    SheetLayoutDomainIntegrating* d = window_.domain();
    if (d) {
        // The flag moves to the finished render and is cleared before the image is checked, so a
        // failed render uses it up as well.
        d->setLastRenderCurvePreset(d->qtrCurveWasPreset());
        d->setQtrCurveWasPreset(false);
    }
    if (!image) {
        window_.showAlert("Print failed", "Could not render the sheet.");
        return;
    }
    logRenderMemory("print: render returned to main");
    // This probe also serves as the sheet's side of the comparison in diagnosePrintPDF.
    const SheetRenderProbe probe = blankGuardProbe(renderer().lastProbe, *image);
    // No text means that the sheet passed and no question is asked.
    if (auto text = blankRenderAlertText(probe.blackRowFraction, probe.lastBlackRow, probe.height)) {
        exportLog(LogLevel::error, "printSheet: refusing to print silently \u2014 " + probe.summary());
        AlertService* alerts = AlertService::current();
        // Answer 1 is Print Anyway. Without an alert service the answer is 0, so a partly blank
        // sheet is not printed unless someone agreed to it.
        const int answer =
            alerts ? alerts->runModal(Alert{
                         AlertStyle::critical, "The rendered sheet is partly blank", *text, {"Cancel", "Print Anyway"}})
                   : 0;
        if (answer != 1) return;
    }

    // The ticket is built up in order: the sheet's layout, the domain's RIP settings, then the
    // colour switches, which have the last word on any setting they share with the earlier steps.
    layOutTicketForSheet(window_.printInfo());
    if (d) d->applyRIPPrintSettings(window_.printInfo());
    const ColourSwitches switches = colourSwitches(document.layout);
    // Read after the RIP settings have been applied to the ticket; empty when the ticket names no
    // printer.
    const std::string printer = window_.printInfo().printerName.value_or("");
    MediaPresetCapture::applyColorMatching(window_.printInfo(), switches.applicationMatching,
                                           switches.advancedBlackAndWhite);
    MediaPresetCapture::applyAdvancedBlackAndWhite(switches.advancedBlackAndWhite, window_.printInfo(), printer);
    MediaPresetCapture::applyCalibrationMode(switches.ripCalibration, window_.printInfo(), printer);
    MediaPresetCapture::applySixteenBit(switches.sixteenBit, window_.printInfo(), printer);

    // The mode comes from the rendered document, since the sheet in the window may have changed
    // during the render.
    const PixelColorMode mode = document.layout.pixelColorMode;
    // The pixels move into a shared bitmap that the print view can hold on to; `image` must not be
    // used below this line.
    auto bitmap = std::make_shared<const SheetBitmap>(std::move(*image));
    std::shared_ptr<PrintView> view;
    // An unmanaged sheet goes to the view as a plain image over the whole paper, while the other
    // modes pass through printableSheetImage, which is given the mode.
    if (mode == PixelColorMode::unmanagedDeviceRGB) {
        view = std::make_shared<UnmanagedImagePrintView>(
            printImage(bitmap),
            PrintView::Rect{0, 0, window_.printInfo().paperSize.width, window_.printInfo().paperSize.height});
    } else {
        view = std::make_shared<SheetPrintView>(printableSheetImage(bitmap, mode), window_.printInfo().paperSize);
    }
    logRenderMemory("print: print view built");

    const SizeD layoutPaper = window_.sheetView().document().layout.paperSize;
    const PrintTicket::Rect& imageable = window_.printInfo().imageableBounds;
    exportLog(LogLevel::info,
              "print geometry: layout " + cFormat("%.1fx%.1f pt", layoutPaper.width, layoutPaper.height) +
                  " | ticket paper " +
                  cFormat("%.1fx%.1f pt", window_.printInfo().paperSize.width, window_.printInfo().paperSize.height) +
                  " | imageable " +
                  cFormat("%.1f,%.1f %.1fx%.1f", imageable.x, imageable.y, imageable.width, imageable.height) +
                  " | scaling " + cFormat("%.2f", window_.printInfo().scalingFactor) + " | orientation " +
                  (window_.printInfo().orientation == PrintTicket::Orientation::landscape ? "landscape" : "portrait"));
    // Differences of up to 1 point are tolerated: 612.4 against 612 passes, 595 against 612 is
    // logged. The mismatch is reported and the print goes on.
    if (std::fabs(window_.printInfo().paperSize.width - layoutPaper.width) > 1 ||
        std::fabs(window_.printInfo().paperSize.height - layoutPaper.height) > 1)
        exportLog(LogLevel::error,
                  "print geometry: TICKET PAPER DISAGREES WITH THE LAYOUT \u2014 the sheet was composed for one page "
                  "size and is being printed onto another");

    // A missing setting counts as off.
    if (Settings::shared().getBool("VarnelDiagnosePrintPDF").value_or(false)) diagnosePrintPDF(*view, probe);

    // Comes after the PDF diagnostic, which draws the view itself, so that drawing does not carry
    // over into the operation's count.
    resetPrintDrawCount();
    auto operation = std::make_shared<PrintOperation>(view, window_.printInfo());
    // The third option is off for appManagedRGB alone.
    operation->panelOptions() = PrintPanelOptions{true, true, mode != PixelColorMode::appManagedRGB};
    if (auto title = jobTitle(window_.sheetView().document().images)) operation->setJobTitle(*title);
    // A RIP queue is known by its make and model or its PPD's filter, as the printer menu knows it.
    operation->setIsRIPQueue([](const std::string& queue) {
        // The queue is looked up at each call; one that CUPS does not list counts as no RIP queue.
        const auto printer = CupsPrinters::current()->find(queue);
        return printer && PrinterDriverKind::classify(printer->makeAndModel, *PPDFilterProbe::shared()).isRIP();
    });
    // Set once more on the ticket that the operation holds, before the panel opens.
    MediaPresetCapture::applyColorMatching(operation->ticket(), switches.applicationMatching,
                                           switches.advancedBlackAndWhite);
    // addAccessory gets a plain pointer, so the completion below holds the accessory, and the
    // operation, until the panel is done. A null accessory adds nothing.
    std::shared_ptr<PrintGuidanceAccessoryController> accessory(makePrintGuidanceAccessory(mode).release());
    if (accessory) operation->addAccessory(accessory.get());
    // Set before runModal, so that printOperationDidRun finds it however soon the completion runs.
    pendingJobCapture_ = document;
    QPointer<PrintRoadPanel> self(this);
    operation->runModal(window_.hostView().window(), [self, operation, accessory](const PrintResult& result) {
        if (self) self->printOperationDidRun(result);
    });
}

std::unique_ptr<PrintGuidanceAccessoryController> PrintRoadPanel::makePrintGuidanceAccessory(PixelColorMode mode) {
    SheetLayoutDomainIntegrating* d = window_.domain();
    // Without a domain these two modes get no accessory; with one, every mode does.
    if (!d && (mode == PixelColorMode::grayGamma22 || mode == PixelColorMode::printerManagedRGB)) return nullptr;
    auto accessory = std::make_unique<PrintGuidanceAccessoryController>();
    const SheetLayout& layout = window_.sheetView().document().layout;
    accessory->outputMode = layout.outputMode;
    accessory->pixelColorMode = mode;
    // Just the file's name without its last extension: "/profiles/Matte.v2.icc" gives "Matte.v2".
    if (layout.colorProfilePath)
        accessory->colorProfileName = std::filesystem::path(*layout.colorProfilePath).stem().string();
    // The domain comes last, so it sees the fields filled in above and can change them.
    if (d) d->configurePrintGuidance(*accessory);
    return accessory;
}

void PrintRoadPanel::printOperationDidRun(const PrintResult& result) {
    // Taken and cleared whatever the outcome, so that a cancelled panel leaves no document behind
    // for a later print.
    std::optional<SheetDocument> document = std::exchange(pendingJobCapture_, std::nullopt);
    if (result.status != PrintResult::Status::printed || !document) return;
    // Must be read before copyPrintInfo writes the panel's choices into the window's ticket, or a
    // change of printer could not be noticed.
    const std::optional<std::string> before = window_.printInfo().printerName;
    MediaPresetCapture::copyPrintInfo(result.ticket, window_.printInfo());
    if (window_.printInfo().printerName != before) {
        // Another printer was chosen in the panel: the window names it from now on, as a
        // choice in the popup would, and the menu lists it even when it is no RIP printer.
        window_.rebuildPrinterMenu();
        window_.applyPrintInfoToControls();
        window_.rebuildColorModeMenu();
    } else {
        window_.applyPrintInfoToControls();
    }
    // Records the document that was rendered, with the ticket as confirmed in the panel. The empty
    // completion means that the job's id is not used here.
    recordJob(*document, result.ticket, "done", {}, result.sentAs);
}

void PrintRoadPanel::refreshPrintButtonTitle() {
    if (!window_.isViewLoaded() || !printButton_) return;
    SheetLayoutDomainIntegrating* d = window_.domain();
    // A calibration sheet keeps the plain title because printSheet branches off before the curve
    // step.
    const bool install = d && !window_.sheetView().document().layout.ripCalibration && d->needsQuadInstall();
    // "&&" draws one ampersand; a lone one would underline the P as a shortcut instead.
    printButton_->setText(install ? tr("Install && Print\u2026") : tr("Print\u2026"));
}

void PrintRoadPanel::runUnmanagedColorTargetPrint() { runUnmanagedTargetPrint(window_.hostView().window()); }

// ---- Job records

void PrintRoadPanel::recordJob(const SheetDocument& document, const PrintTicket& ticket, const std::string& status,
                               std::function<void(std::optional<std::int64_t>)> completion, const std::string& sentAs) {
    std::shared_ptr<VarnelDatabase> database = VarnelStore::shared().database();
    // With the history off or no database, the completion runs at once, before this method
    // returns, instead of through the main queue.
    if (!VarnelFeatureSet::current().jobHistory || !database) {
        if (completion) completion(std::nullopt);
        return;
    }
    // The record is put together here; the slower thumbnails and file hashes are left to the
    // utility queue.
    PrintJobCapture::Job job = PrintJobCapture::makeJob(document, ticket, VarnelStore::shared().sourceApp(), status,
                                                        PrintJobCapture::pixelSizeLookup(*window_.cache()),
                                                        PrintJobCapture::sourceDPILookup(*window_.cache()));
    // The ticket is encoded again to include what was sent, but just where makeJob produced a blob
    // to replace.
    if (!sentAs.empty() && job.record.vendorBlob) job.record.vendorBlob = ticket.encode(sentAs);
    // The missing fields are only reported, and the job is still recorded. Keys a and b are listed
    // as ["a", "b"].
    if (!job.record.mediaName || !job.record.quality) {
        std::string keys = "[";
        bool first = true;
        for (const auto& [key, value] : ticket.settings) {  // a std::map: sorted
            keys += (first ? "\"" : ", \"") + key + "\"";
            first = false;
        }
        layoutDiagnostic("[SheetLayout] media/quality missing from ticket; printSettings keys: " + keys + "]");
    }
    // The task captures no `this`: it holds the document, the cache and the database itself, so
    // the record is still written if the window closes meanwhile.
    GlobalQueue::utility([job = std::move(job), document, cache = window_.cache(), database,
                          completion = std::move(completion)]() mutable {
        job.record.sheetThumbnail = PrintJobCapture::sheetThumbnail(document, cache);
        for (PrintJobImage& image : job.images) {
            const std::filesystem::path path(image.filePath);
            // Done for each image on the utility queue, so that large source files do not hold up
            // the main thread.
            image.contentHash = FileHasher::sha256Hex(path);
            image.thumbnail = PrintJobCapture::imageThumbnail(URL::fileURL(path));
        }
        std::optional<std::int64_t> id;
        // A failed write is logged and leaves the id at none, so the completion still gets its
        // answer.
        try {
            id = PrintJobStore(database).recordJobInTransaction(job.record, job.images);
        } catch (const std::exception& error) {
            layoutDiagnostic(std::string("[SheetLayout] job history write failed: ") + error.what());
        }
        if (completion) MainQueue::post([completion = std::move(completion), id] { completion(id); });
    });
}

}  // namespace palomir
