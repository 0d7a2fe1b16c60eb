// Reopening a job from the print history: its ticket (asking when it no longer fits), its
// placements as one undo step, and a word about source files that are gone.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QPointer>
#include <algorithm>
#include <set>

#include "platform/foundation/alert_service.h"
#include "platform/ui/undo_manager.h"
#include "printlayout/ticket/media_preset_panel.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "sheet/print_job_capture.h"
#include "store/media_preset_capture.h"

namespace palomir {

namespace {
// Rebuilt placements get new ids: the same job again compares equal without them.
bool samePlacements(const std::vector<PlacedImage>& a, const std::vector<PlacedImage>& b) {
    // Lists of different length compare unequal, and so do the same placements in another order.
    // The left one is taken by value so that its id can be overwritten without touching the
    // caller's list.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](PlacedImage x, const PlacedImage& y) {
        x.id = y.id;
        return x == y;
    });
}
}  // namespace

// Restores a job in three independent parts: the ticket, which may be refused; the colour path;
// and the placements, which come back in any case. Missing source files are reported last, once
// the cache has tried to load them.
void SheetLayoutViewController::reopenJob(const PrintJobRecord& job, const std::vector<PrintJobImage>& images) {
    loadViewIfNeeded();
    if (std::optional<PrintTicket> recorded = PrintJobCapture::printInfo(job)) {
        const std::vector<std::string> drift = PrintJobCapture::settingsDrift(job, *recorded);
        // With no drift the ticket is applied without a question. Otherwise only button 1, Apply
        // Anyway, allows it, and with no alert service the window keeps its settings.
        bool apply = drift.empty();
        if (!apply) {
            std::string text;
            for (std::size_t i = 0; i < drift.size(); ++i) text += (i ? "\n\u2022 " : "\u2022 ") + drift[i];
            text += "\n\nApply the recorded print settings anyway? (The layout restores either way.)";
            AlertService* alerts = AlertService::current();
            apply = alerts && alerts->runModal(Alert{AlertStyle::warning,
                                                     "Job settings no longer match this computer",
                                                     text,
                                                     {"Restore Without Settings", "Apply Anyway"}}) == 1;
        }
        if (apply) MediaPresetCapture::copyPrintInfo(*recorded, printInfo_);
        applyPrintInfoToControls();
    }
    // Stands outside the block above, so profile and intent are applied even when the job holds no
    // usable ticket or its settings were turned down.
    mediaPresets_->applyColorPath(job.profile, job.intent);

    std::vector<PlacedImage> placements = PrintJobCapture::placedImages(images);
    // Placements, selection and anchor are taken before the document changes, since undo has to
    // bring back all three.
    const std::vector<PlacedImage> previous = sheetView_->document().images;
    const std::set<Uuid> previousSelection = sheetView_->selectedIDs();
    const std::optional<Uuid> previousAnchor = sheetView_->anchorID();
    const bool changed = !samePlacements(placements, previous);
    // When nothing but the ids differs, the present placements are kept, ids included, and no undo
    // step is added.
    if (!changed) placements = previous;
    sheetView_->modifyDocument([&](SheetDocument& d) { d.images = placements; });
    if (changed) {
        if (UndoManager* undo = UndoManager::of(sheetView_)) {
            // The undo step may outlive the canvas, so it holds a guarded pointer and its own
            // copies of the old state.
            QPointer<SheetView> canvas(sheetView_);
            undo->registerUndo(sheetView_, [canvas, previous, previousSelection, previousAnchor] {
                if (canvas) canvas->applyUndoSnapshot("Reopen Job", previous, previousSelection, previousAnchor);
            });
            undo->setActionName("Reopen Job");
        }
    }
    // The old selection names placements that may have just been replaced. It is cleared only now,
    // after the undo step has its copy.
    sheetView_->selectImage(std::nullopt);
    sheetView_->setNeedsDisplay();
    reloadImageQueue();
    refreshSelectionFields();
    refreshStatusLine();

    std::vector<std::filesystem::path> sources;
    for (const PlacedImage& placement : placements) sources.push_back(placement.sourceURL.path());
    QPointer<SheetLayoutViewController> self(this);
    // Sources are captured by value because the callback compares them with the entries that did
    // load. The window may be gone by then, hence the test of self.
    cache_->preload(sources, [self, sources](SourceImageCache::Entries entries) {
        if (!self) return;
        self->sheetView_->setNeedsDisplay();
        self->reloadImageQueue();
        // A file placed more than once is named once, where it first appears.
        std::string missing;
        // If a.tif, b.tif and a.tif are all missing, the text holds a.tif and then b.tif on a
        // bulleted line of its own. The first bullet comes from the alert text.
        std::set<std::filesystem::path> named;
        for (const auto& source : sources)
            if (!entries.count(source.string()) && named.insert(source).second)
                missing += (missing.empty() ? "" : "\n\u2022 ") + source.filename().string();
        if (missing.empty()) return;
        if (AlertService* alerts = AlertService::current())
            alerts->runModal(Alert{AlertStyle::warning,
                                   "Some source files were not found",
                                   "These placements were restored as placeholders \u2014 relink or replace them "
                                   "before printing:\n\n\u2022 " +
                                       missing,
                                   {"OK"}});
    });
}

}  // namespace palomir
