// The print road: from the Print button through the render to the print panel, and the
// confirmed print back into the window's ticket and the job history.

// The renderer brings libvips, whose GLib headers come before Qt's.
#include "sheet/sheet_renderer.h"
#include "sheet/unmanaged_printing.h"
#include "views/sheet/sheet_view.h"

#include <QPointer>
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
#include "printlayout/color/color_path_panel.h"
#include "printlayout/printing/layout_diagnostics.h"
#include "printlayout/printing/print_road_rules.h"
#include "printlayout/ticket/paper_panel.h"
#include "printlayout/window/sheet_layout_view_controller.h"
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

namespace palomir {

namespace {

// The colour path's four switches of the ticket.
struct ColourSwitches {
    bool applicationMatching;
    bool advancedBlackAndWhite;
    bool ripCalibration;
    bool sixteenBit;
};

// Works out the four switches from the colour mode and the layout's own flags. The unmanaged mode
// turns matching on and shuts out both advanced black and white and 16-bit output, while RIP
// calibration counts in that mode only. With all three layout flags set, unmanagedDeviceRGB gives
// true, false, true, false, and appManagedRGB gives true, true, false, true.
ColourSwitches colourSwitches(const SheetLayout& layout) {
    const PixelColorMode mode = layout.pixelColorMode;
    const bool unmanaged = mode == PixelColorMode::unmanagedDeviceRGB;
    return {mode == PixelColorMode::appManagedRGB || unmanaged, !unmanaged && layout.advancedBlackAndWhite,
            unmanaged && layout.ripCalibration, !unmanaged && layout.use16BitOutput};
}

}  // namespace

// Does the checks and questions on the main thread, then hands the sheet to startRender and
// returns before the pixels exist. The print goes on in runPrintOperation, which the render's
// completion calls.
void SheetLayoutViewController::printSheet() {
    loadViewIfNeeded();
    const SheetDocument& sheet = sheetView_->document();
    if (sheet.images.empty()) {
        showAlert("Nothing to print", "Add at least one image to the sheet first.");
        return;
    }
    // The load is divided by 2 to the power 30, so 3221225472 is logged as 3.00 GB.
    exportLog(LogLevel::info, cFormat("printSheet: %d-bit raster is %.2f GB", sheet.layout.use16BitOutput ? 16 : 8,
                                      double(sheet.layout.renderPixelLoad()) / double(1LL << 30)));
    // The completions below run after this method has returned. The QPointer turns null if the
    // controller is destroyed meanwhile, and they test it before touching any member.
    QPointer<SheetLayoutViewController> self(this);
    if (SheetLayoutDomainIntegrating* d = domain()) {
        // The calibration sheet takes its own way out: the domain prints the finished bitmap, so
        // neither the curve questions below nor runPrintOperation take part, and no document is
        // set aside for the job history here.
        if (sheet.layout.ripCalibration) {
            startRender<std::optional<SheetBitmap>>(
                "Rendering calibration sheet (unmanaged)\u2026",
                [](SheetRenderer&, const SheetDocument& document, RenderProgress) {
                    return renderCalibrationSheet(document, 720);
                },
                [self](std::optional<SheetBitmap> image) {
                    if (self && self->resolvedDomain_) self->resolvedDomain_->printCalibrationSheet(std::move(image));
                });
            return;
        }
        // Exactly one of the two questions is put: install the curve when the domain needs it,
        // otherwise confirm the one installed. A false from either ends the print before a render
        // starts.
        if (!(d->needsQuadInstall() ? d->installPredictorCurve() : d->confirmInstalledQuad())) return;
    }
    // This copy travels with the completion, so the ticket switches and the job record describe
    // the sheet as it was at the press of Print, even if the canvas is edited during the render.
    SheetDocument document = sheetView_->document();
    // The label reads printInfo_, which belongs to the window, so it is made here and the worker
    // gets only the finished copy.
    const std::optional<std::string> label = PrintJobCapture::printConditionsLabel(document, printInfo_);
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

// Second half of the print, entered with the render's result: it settles the ticket, builds the
// view for the colour mode, and opens the panel. The ticket must be complete before the view and
// the operation are made from it.
void SheetLayoutViewController::runPrintOperation(std::optional<SheetBitmap> image, const SheetDocument& document) {
    if (!window()) return;
    SheetLayoutDomainIntegrating* d = domain();
    if (d) {
        // The preset mark is handed over to the finished render and cleared, so it counts for one
        // render only. This comes before the check for a missing image, so a failed render uses up
        // the mark too.
        d->setLastRenderCurvePreset(d->qtrCurveWasPreset());
        d->setQtrCurveWasPreset(false);
    }
    if (!image) {
        showAlert("Print failed", "Could not render the sheet.");
        return;
    }
    logRenderMemory("print: render returned to main");
    // The check looks at both the renderer's last probe and the bitmap itself. A text comes back
    // only when the sheet should not go out without a question.
    const SheetRenderProbe probe = blankGuardProbe(renderer().lastProbe, *image);
    if (auto text = blankRenderAlertText(probe.blackRowFraction, probe.lastBlackRow, probe.height)) {
        exportLog(LogLevel::error, "printSheet: refusing to print silently \u2014 " + probe.summary());
        AlertService* alerts = AlertService::current();
        // The answer is the index of the button, so 1 is Print Anyway. With no alert service it
        // falls back to 0, the same as Cancel, and a partly blank sheet is not printed unasked.
        const int answer =
            alerts ? alerts->runModal(Alert{
                         AlertStyle::critical, "The rendered sheet is partly blank", *text, {"Cancel", "Print Anyway"}})
                   : 0;
        if (answer != 1) return;
    }

    // The edits to printInfo_ start here and must stay ahead of the view, which takes its page
    // size from this ticket, and of the operation, which is built from it.
    layOutTicketForSheet(printInfo_);
    if (d) d->applyRIPPrintSettings(printInfo_);
    const ColourSwitches switches = colourSwitches(document.layout);
    const std::string printer = printInfo_.printerName.value_or("");
    // These four calls are made whether a switch is on or off, so the ticket is told about a
    // switch that is off as well. The switches come from the rendered document, not from the one
    // now on the canvas.
    MediaPresetCapture::applyColorMatching(printInfo_, switches.applicationMatching, switches.advancedBlackAndWhite);
    MediaPresetCapture::applyAdvancedBlackAndWhite(switches.advancedBlackAndWhite, printInfo_, printer);
    MediaPresetCapture::applyCalibrationMode(switches.ripCalibration, printInfo_, printer);
    MediaPresetCapture::applySixteenBit(switches.sixteenBit, printInfo_, printer);

    const PixelColorMode mode = document.layout.pixelColorMode;
    // The pixels are moved, not copied, into shared ownership. From here on image must not be
    // read; the blank check above was its last use.
    auto bitmap = std::make_shared<const SheetBitmap>(std::move(*image));
    std::shared_ptr<PrintView> view;
    if (mode == PixelColorMode::unmanagedDeviceRGB) {
        // The unmanaged view is given a rectangle from the origin over the whole ticket paper. The
        // other modes go through printableSheetImage, which is told the colour mode.
        view = std::make_shared<UnmanagedImagePrintView>(
            printImage(bitmap), PrintView::Rect{0, 0, printInfo_.paperSize.width, printInfo_.paperSize.height});
    } else {
        view = std::make_shared<SheetPrintView>(printableSheetImage(bitmap, mode), printInfo_.paperSize);
    }
    logRenderMemory("print: print view built");

    const SizeD layoutPaper = sheetView_->document().layout.paperSize;
    const PrintTicket::Rect& imageable = printInfo_.imageableBounds;
    exportLog(LogLevel::info,
              "print geometry: layout " + cFormat("%.1fx%.1f pt", layoutPaper.width, layoutPaper.height) +
                  " | ticket paper " +
                  cFormat("%.1fx%.1f pt", printInfo_.paperSize.width, printInfo_.paperSize.height) + " | imageable " +
                  cFormat("%.1f,%.1f %.1fx%.1f", imageable.x, imageable.y, imageable.width, imageable.height) +
                  " | scaling " + cFormat("%.2f", printInfo_.scalingFactor) + " | orientation " +
                  (printInfo_.orientation == PrintTicket::Orientation::landscape ? "landscape" : "portrait"));
    // A difference of up to 1 point per side is let through, so 612 against 612.5 is silent while
    // 612 against 595 is logged. The line is a report only: the print carries on either way.
    if (std::fabs(printInfo_.paperSize.width - layoutPaper.width) > 1 ||
        std::fabs(printInfo_.paperSize.height - layoutPaper.height) > 1)
        exportLog(LogLevel::error,
                  "print geometry: TICKET PAPER DISAGREES WITH THE LAYOUT \u2014 the sheet was composed for one page "
                  "size and is being printed onto another");

    if (Settings::shared().getBool("VarnelDiagnosePrintPDF").value_or(false)) diagnosePrintPDF(*view, probe);

    resetPrintDrawCount();
    auto operation = std::make_shared<PrintOperation>(view, printInfo_);
    // The third option is on for every colour mode except appManagedRGB.
    operation->panelOptions() = PrintPanelOptions{true, true, mode != PixelColorMode::appManagedRGB};
    if (auto title = jobTitle(sheetView_->document().images)) operation->setJobTitle(*title);
    // A RIP queue is known by its make and model or its PPD's filter, as the printer menu knows it.
    operation->setIsRIPQueue([](const std::string& queue) {
        // A name that find does not know gives an empty result, and the test then answers false
        // without reading a make and model.
        const auto printer = CupsPrinters::current()->find(queue);
        return printer && PrinterDriverKind::classify(printer->makeAndModel, *PPDFilterProbe::shared()).isRIP();
    });
    // The two switches already written to printInfo_ are applied again, now to the ticket reached
    // through the operation.
    MediaPresetCapture::applyColorMatching(operation->ticket(), switches.applicationMatching,
                                           switches.advancedBlackAndWhite);
    // The operation is handed a bare pointer, so something else must own the accessory. Shared
    // ownership lets the result callback below hold it. It may be null, as not every mode has
    // guidance.
    std::shared_ptr<PrintGuidanceAccessoryController> accessory(makePrintGuidanceAccessory(mode).release());
    if (accessory) operation->addAccessory(accessory.get());
    // Set aside before the panel opens, because printOperationDidRun reads it when the result
    // comes in.
    pendingJobCapture_ = document;
    QPointer<SheetLayoutViewController> self(this);
    // The callback holds the operation and the accessory, which would otherwise be released when
    // this method returns with the panel still open.
    operation->runModal(window(), [self, operation, accessory](const PrintResult& result) {
        if (self) self->printOperationDidRun(result);
    });
}

// Without a domain, the gray and printer-managed modes get no accessory and the caller must cope
// with null. With a domain one is made in every mode, and the domain has the last word on its
// contents.
std::unique_ptr<PrintGuidanceAccessoryController> SheetLayoutViewController::makePrintGuidanceAccessory(
    PixelColorMode mode) {
    SheetLayoutDomainIntegrating* d = domain();
    if (!d && (mode == PixelColorMode::grayGamma22 || mode == PixelColorMode::printerManagedRGB)) return nullptr;
    auto accessory = std::make_unique<PrintGuidanceAccessoryController>();
    const SheetLayout& layout = sheetView_->document().layout;
    accessory->outputMode = layout.outputMode;
    accessory->pixelColorMode = mode;
    // Only the file name without folder and extension is shown: profiles/Baryta.icc becomes
    // Baryta.
    if (layout.colorProfilePath)
        accessory->colorProfileName = std::filesystem::path(*layout.colorProfilePath).stem().string();
    if (d) d->configurePrintGuidance(*accessory);
    return accessory;
}

void SheetLayoutViewController::printOperationDidRun(const PrintResult& result) {
    // The document is taken out and the member emptied before the status is looked at, so a
    // cancelled panel leaves nothing behind for a later result to pick up.
    std::optional<SheetDocument> document = std::exchange(pendingJobCapture_, std::nullopt);
    if (result.status != PrintResult::Status::printed || !document) return;
    // Remembered now because the copy on the next line overwrites printInfo_. Having had no
    // printer and now having one also counts as a change.
    const std::optional<std::string> before = printInfo_.printerName;
    MediaPresetCapture::copyPrintInfo(result.ticket, printInfo_);
    if (printInfo_.printerName != before) {
        // Another printer was chosen in the panel: the window names it from now on, as a
        // choice in the popup would, and the menu lists it even when it is no RIP printer.
        paper_->rebuildPrinterMenu();
        applyPrintInfoToControls();
        colorPath_->rebuildColorModeMenu();
    } else {
        applyPrintInfoToControls();
    }
    // The record is made from the ticket that came back with the result, and sentAs goes along so
    // that the stored ticket can carry it.
    recordJob(*document, result.ticket, "done", {}, result.sentAs);
}

// ---- Job records

void SheetLayoutViewController::recordJob(const SheetDocument& document, const PrintTicket& ticket,
                                          const std::string& status,
                                          std::function<void(std::optional<std::int64_t>)> completion,
                                          const std::string& sentAs) {
    // The record itself is put together on the caller's thread. The slow part, thumbnails, hashes
    // and the database write, goes to a utility queue, and the shared pointer keeps the database
    // alive until that is done.
    std::shared_ptr<VarnelDatabase> database = VarnelStore::shared().database();
    if (!VarnelFeatureSet::current().jobHistory || !database) {
        // With no history to write to, the completion runs at once, inside this call, and not by
        // way of the main queue as it does after a write.
        if (completion) completion(std::nullopt);
        return;
    }
    PrintJobCapture::Job job =
        PrintJobCapture::makeJob(document, ticket, VarnelStore::shared().sourceApp(), status,
                                 PrintJobCapture::pixelSizeLookup(*cache_), PrintJobCapture::sourceDPILookup(*cache_));
    // The ticket is encoded anew only when there is a sentAs and the record already has a blob; a
    // record without one stays without.
    if (!sentAs.empty() && job.record.vendorBlob) job.record.vendorBlob = ticket.encode(sentAs);
    // Lists the names of the settings, not their values, to show what the ticket did carry. Keys a
    // and b come out as ["a", "b"].
    if (!job.record.mediaName || !job.record.quality) {
        std::string keys = "[";
        bool first = true;
        for (const auto& [key, value] : ticket.settings) {  // a std::map: sorted
            keys += (first ? "\"" : ", \"") + key + "\"";
            first = false;
        }
        layoutDiagnostic("[SheetLayout] media/quality missing from ticket; printSettings keys: " + keys + "]");
    }
    // The job works on copies and moved values and does not capture the controller, so the record
    // is still written if the window closes first.
    GlobalQueue::utility(
        [job = std::move(job), document, cache = cache_, database, completion = std::move(completion)]() mutable {
            job.record.sheetThumbnail = PrintJobCapture::sheetThumbnail(document, cache);
            for (PrintJobImage& image : job.images) {
                const std::filesystem::path path(image.filePath);
                // The hash is taken from the file now on disk, after the print, and not from the
                // cached pixels.
                image.contentHash = FileHasher::sha256Hex(path);
                image.thumbnail = PrintJobCapture::imageThumbnail(URL::fileURL(path));
            }
            std::optional<std::int64_t> id;
            // A failed write is logged and leaves id empty. The completion then hears nullopt,
            // just as it does when the history is off.
            try {
                id = PrintJobStore(database).recordJobInTransaction(job.record, job.images);
            } catch (const std::exception& error) {
                layoutDiagnostic(std::string("[SheetLayout] job history write failed: ") + error.what());
            }
            if (completion) MainQueue::post([completion = std::move(completion), id] { completion(id); });
        });
}

}  // namespace palomir
