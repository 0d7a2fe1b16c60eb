// Reopening a job from the print history: its ticket (asking when it no longer fits), its
// placements as one undo step, and a word about source files that are gone.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include <QPointer>
#include <algorithm>
#include <set>

#include "platform/foundation/alert_service.h"
#include "platform/ui/undo_manager.h"
#include "printlayout/printing/print_road_panel.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "sheet/print_job_capture.h"
#include "store/media_preset_capture.h"

namespace palomir {

namespace {
// Rebuilt placements get new ids: the same job again compares equal without them.
bool samePlacements(const std::vector<PlacedImage>& a, const std::vector<PlacedImage>& b) {
    // The first argument is taken by value, so overwriting its id changes only a copy. The
    // four-iterator form of equal also answers false when the lengths differ, so a job with two
    // images never matches a sheet with one, and the order of the placements counts too.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](PlacedImage x, const PlacedImage& y) {
        x.id = y.id;
        return x == y;
    });
}
}  // namespace

// Works in a fixed sequence: the ticket, the colour path, the placements with their undo step, and
// last the check of the source files, which finishes in a callback. Refusing the recorded settings
// skips only the copy of the ticket; the rest still runs.
void PrintRoadPanel::reopenJob(const PrintJobRecord& job, const std::vector<PrintJobImage>& images) {
    window_.loadViewIfNeeded();
    if (std::optional<PrintTicket> recorded = PrintJobCapture::printInfo(job)) {
        const std::vector<std::string> drift = PrintJobCapture::settingsDrift(job, *recorded);
        bool apply = drift.empty();
        if (!apply) {
            std::string text;
            // The line break goes before every item but the first, so two drifts "a" and "b"
            // become two bulleted lines with no blank line ahead of them.
            for (std::size_t i = 0; i < drift.size(); ++i) text += (i ? "\n\u2022 " : "\u2022 ") + drift[i];
            text += "\n\nApply the recorded print settings anyway? (The layout restores either way.)";
            AlertService* alerts = AlertService::current();
            // The result 1 is the index of "Apply Anyway" in the button list, so reordering the
            // buttons would reverse the choice. Without an alert service nobody can be asked, and
            // the drifted settings are left out.
            apply = alerts && alerts->runModal(Alert{AlertStyle::warning,
                                                     "Job settings no longer match this computer",
                                                     text,
                                                     {"Restore Without Settings", "Apply Anyway"}}) == 1;
        }
        if (apply) MediaPresetCapture::copyPrintInfo(*recorded, window_.printInfo());
        window_.applyPrintInfoToControls();
    }
    window_.applyRecordedColorPath(job.profile, job.intent);

    std::vector<PlacedImage> placements = PrintJobCapture::placedImages(images);
    // Images, selection and anchor are copied before the document changes, because the undo step
    // must own the old state.
    const std::vector<PlacedImage> previous = window_.sheetView().document().images;
    const std::set<Uuid> previousSelection = window_.sheetView().selectedIDs();
    const std::optional<Uuid> previousAnchor = window_.sheetView().anchorID();
    const bool changed = !samePlacements(placements, previous);
    // An identical job puts the existing placements back, so the images on the sheet keep their
    // ids and no undo step is registered.
    if (!changed) placements = previous;
    window_.sheetView().modifyDocument([&](SheetDocument& d) { d.images = placements; });
    if (changed) {
        if (UndoManager* undo = UndoManager::of(&window_.sheetView())) {
            // The undo step can outlive the canvas; the guarded pointer is then null and the step
            // does nothing.
            QPointer<SheetView> canvas(&window_.sheetView());
            undo->registerUndo(&window_.sheetView(), [canvas, previous, previousSelection, previousAnchor] {
                if (canvas) canvas->applyUndoSnapshot("Reopen Job", previous, previousSelection, previousAnchor);
            });
            undo->setActionName("Reopen Job");
        }
    }
    // Cleared only after the old selection was captured above, so that undo can bring it back.
    window_.sheetView().selectImage(std::nullopt);
    window_.sheetView().setNeedsDisplay();
    window_.reloadImageQueue();
    window_.refreshSelectionFields();
    window_.refreshStatusLine();

    std::vector<std::filesystem::path> sources;
    for (const PlacedImage& placement : placements) sources.push_back(placement.sourceURL.path());
    QPointer<PrintRoadPanel> self(this);
    // The callback holds its own copy of the paths and a guarded pointer to the panel, since it
    // may run after this method has returned.
    window_.cache()->preload(sources, [self, sources](SourceImageCache::Entries entries) {
        if (!self) return;
        self->window_.sheetView().setNeedsDisplay();
        self->window_.reloadImageQueue();
        // A file placed more than once is named once, where it first appears.
        std::string missing;
        std::set<std::filesystem::path> named;
        // A source without an entry in the cache's answer counts as missing. The first name gets
        // no bullet here because the alert's text already ends in one.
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
