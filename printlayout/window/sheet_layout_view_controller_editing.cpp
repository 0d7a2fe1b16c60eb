// Tonal edits of placed images through the image editor, edited copies written as 16-bit
// TIFF files, and the prompts before closing.

// The renderer and the canvas bring libvips, whose GLib headers come before Qt's.
#include "sheet/sheet_renderer.h"
#include "views/sheet/sheet_view.h"

#include <QPointer>
#include <exception>
#include <memory>

#include "platform/foundation/alert_service.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/undo_manager.h"
#include "platform/ui/window_opener.h"
#include "printlayout/printing/print_road_panel.h"
#include "printlayout/printing/sheet_file_writing.h"
#include "printlayout/window/edited_copies.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "sheet/image_editor_intake.h"
#include "sheet/render_cancellation.h"

namespace palomir {

namespace {

// The position is valid only until the image list next changes, so code that runs later keeps the
// id and looks it up again. An id no longer on the sheet gives an empty result.
std::optional<std::size_t> indexOfImage(const SheetDocument& document, const Uuid& id) {
    for (std::size_t i = 0; i < document.images.size(); ++i)
        if (document.images[i].id == id) return i;
    return std::nullopt;
}

std::string fileName(const PlacedImage& image) { return image.sourceURL.path().filename().string(); }

}  // namespace

// ---- The editor

void SheetLayoutViewController::editImage(const Uuid& imageID) {
    // An image that is already part of a larger selection leaves that selection as it is. This
    // happens before the selection is captured for undo below, so the restored selection includes
    // the edited image.
    if (!sheetView_->selectedIDs().count(imageID)) sheetView_->selectImage(imageID);
    const SheetDocument& document = sheetView_->document();
    const auto index = indexOfImage(document, imageID);
    if (!index) return;
    const PlacedImage image = document.images[*index];
    // Only an image already decoded can be edited; nothing is decoded here.
    const auto entry = cache_->lookup(image.sourceURL.path());
    if (!entry) return;
    // Stays empty when no profile applies to the image; the editor is then opened without ramps.
    std::optional<SoftProofRamps> ramps;
    if (auto profile = effectiveProfile(image)) ramps = profile->ramps;

    ScreenWindow* window = WindowOpener::shared().makeWindow(imageEditorScreen);
    if (!window) return;
    // The cast also gives null when the window has no screen. The window already exists at this
    // point, so it has to be disposed of before giving up.
    auto* editor = dynamic_cast<ImageEditorIntake*>(window->screen());
    if (!editor) {
        window->deleteLater();
        return;
    }

    // One undo step per editor session: the first change registers the state of the
    // opening, so one undo takes back every change made in this editor.
    QPointer<SheetLayoutViewController> self(this);
    // The images, selection and anchor are copied here, at the opening, because the undo step
    // needs them as they were before the first edit. The flag sits behind a shared pointer so that
    // copies of the callback share one value.
    auto onChange = [self, imageID, called = std::make_shared<bool>(false), images = document.images,
                     selection = sheetView_->selectedIDs(), anchor = sheetView_->anchorID()](const ImageEdits& edits) {
        if (!self) return;
        SheetView& view = self->sheetView();
        // The editor stays open while the sheet can change, so the position is looked up for each
        // change. If the image has been removed meanwhile, the edit is dropped.
        const auto at = indexOfImage(view.document(), imageID);
        if (!at) return;
        view.modifyDocument([&](SheetDocument& d) { d.images[*at].edits = edits; });
        if (!*called) {
            *called = true;
            if (view.document().images != images) {
                if (UndoManager* manager = UndoManager::of(&view)) {
                    // The undo step holds the canvas weakly and the old state by value, so it does
                    // nothing if the canvas is gone.
                    manager->registerUndo(&view, [view = QPointer<SheetView>(&view), images, selection, anchor] {
                        if (view) view->applyUndoSnapshot("Edit Image", images, selection, anchor);
                    });
                    manager->setActionName("Edit Image");
                }
            }
        }
        view.setNeedsDisplay();
        self->refreshStatusLine();
    };
    editor->prepareForOpening(entry->preview, image.edits, ramps, std::move(onChange));
    // The editor's screen stands for its window: the RIP side hands it new ramps.
    editorWindowController_ = window->screen();
    WindowOpener::bringForward(window);
}

// ---- Edited copies

bool SheetLayoutViewController::writeEditedCopy(SheetRenderer& renderer, const SheetDocument& document,
                                                const PlacedImage& image, const std::filesystem::path& path) {
    // A grey copy is computed in one pass, top to bottom, so an unturned TIFF or JPEG is read
    // once as it is written rather than decoded whole first.
    const bool grey = !document.layout.rendersInColor();
    std::optional<Image> tile = renderer.renderTile(image, document, grey);
    // A cancelled render counts as not written. The check comes before any output, so no file is
    // begun for a tile whose job has been stopped.
    if (!tile || RenderCancellation::currentIsCancelled()) return false;
    if (grey) return renderer.exporter.write(*tile, path, NegativeFileFormat::tiff16);
    std::optional<SheetBitmap> rgb = renderer.exporter.renderRGB(*tile, 16);
    if (!rgb || RenderCancellation::currentIsCancelled()) return false;
    // The bitmap writer reports failure by throwing. Turning that into false lets the caller note
    // this one image and carry on with the others.
    try {
        writeSheetBitmap(std::move(*rgb), path, SheetFileFormat::tiff16);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

bool SheetLayoutViewController::writeEditedCopies(std::vector<std::pair<PlacedImage, std::filesystem::path>> copies,
                                                  std::function<void(std::vector<std::string>)> completion) {
    // A render under way keeps the driver, which says so; nothing is written.
    const bool busy = printRoad_->isRendering();
    QPointer<SheetLayoutViewController> self(this);
    // The work runs on the render queue, so it owns its list of copies and uses the static writer,
    // touching nothing of the window. The second callback receives the names of the files that
    // failed.
    printRoad_->startRender<std::vector<std::string>>(
        "Saving edited copies\u2026",
        [copies](SheetRenderer& renderer, const SheetDocument& document, PrintRoadPanel::RenderProgress progress) {
            std::vector<std::string> failed;
            const double count = static_cast<double>(copies.size());
            for (std::size_t i = 0; i < copies.size(); ++i) {
                // Copies not yet begun are left out without being listed as failed.
                if (RenderCancellation::currentIsCancelled()) break;
                const auto& [image, path] = copies[i];
                if (!writeEditedCopy(renderer, document, image, path)) failed.push_back(fileName(image));
                // Progress counts copies tried, failed ones included: after the second of four it
                // is 2 / 4 = 0.5. An empty list never reaches the division.
                progress("Saving edited copies\u2026", double(i + 1) / count);
            }
            return failed;
        },
        [self, completion = std::move(completion)](std::vector<std::string> failed) {
            // Cleared before the completion runs, because the completion may close the window. The
            // completion is called even when the window is gone, so each one checks its own
            // pointer.
            if (self) self->isSavingEditedCopies_ = false;
            completion(std::move(failed));
        });
    // The busy state was read before the start, since afterwards the job just accepted would
    // itself count as rendering.
    if (busy) return false;
    // Set only for an accepted job; a refused one leaves the flag as the running job needs it.
    isSavingEditedCopies_ = true;
    return true;
}

// Exports the anchor image alone, even when several are selected.
void SheetLayoutViewController::exportSelectedTile() {
    const auto& anchor = sheetView_->anchorID();
    if (!anchor) return;
    const auto index = indexOfImage(sheetView_->document(), *anchor);
    if (!index) return;
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    const PlacedImage image = sheetView_->document().images[*index];
    SavePanelRequest request;
    request.title = "Export Edited Copy";
    request.allowedExtensions = {"tiff", "tif"};
    // The source's last extension is replaced: "scan.jpg" suggests "scan-edited.tif".
    request.nameFieldStringValue = image.sourceURL.path().stem().string() + "-edited.tif";
    const auto path = panels->runSavePanel(request);
    if (!path) return;
    QPointer<SheetLayoutViewController> self(this);
    (void)writeEditedCopies({{image, *path}},
                            [self, name = path->filename().string()](std::vector<std::string> failed) {
                                if (self && !failed.empty())
                                    self->showAlert("Export failed", "Could not write " + name + ".");
                            });
}

bool SheetLayoutViewController::exportEditedCopies(const std::vector<PlacedImage>& images,
                                                   std::function<void(bool)> completion) {
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return false;
    OpenPanelRequest request;
    request.title = "Choose a Folder for the Edited Copies";
    request.prompt = "Save Copies";
    request.canChooseFiles = false;
    request.canChooseDirectories = true;
    request.canCreateDirectories = true;
    request.allowsMultipleSelection = false;
    const std::vector<std::filesystem::path> chosen = panels->runOpenPanel(request);
    if (chosen.empty()) return false;
    std::vector<std::filesystem::path> sources;
    for (const PlacedImage& image : images) sources.push_back(image.sourceURL.path());
    // The link itself is tested, not its target, so a name held by a dangling link counts as
    // taken. The error code keeps a failed query from throwing.
    const auto paths = editedCopyPaths(chosen.front(), sources, [](const std::filesystem::path& p) {
        std::error_code error;
        return std::filesystem::exists(std::filesystem::symlink_status(p, error));
    });
    std::vector<std::pair<PlacedImage, std::filesystem::path>> copies;
    // Sources, paths and copies run in parallel, so there must be one path per image, in the same
    // order.
    for (std::size_t i = 0; i < images.size(); ++i) copies.emplace_back(images[i], paths[i]);
    QPointer<SheetLayoutViewController> self(this);
    return writeEditedCopies(std::move(copies),
                             [self, completion = std::move(completion)](std::vector<std::string> failed) {
                                 if (self && !failed.empty())
                                     self->showAlert("Some copies were not saved", failedCopiesText(failed));
                                 if (completion) completion(failed.empty());
                             });
}

// ---- Closing

bool SheetLayoutViewController::windowShouldClose() { return confirmClose(); }

// Closing with copies takes two passes. The first starts the job and answers false; when every
// copy is written, the completion sets closeConfirmed_ and closes the window, and the next call
// answers true without asking again.
bool SheetLayoutViewController::confirmClose() {
    if (closeConfirmed_) return true;
    // The copies asked for on closing are still being written.
    if (isSavingEditedCopies_ && printRoad_->isRendering()) return false;
    const std::vector<PlacedImage>& images = sheetView_->document().images;
    std::vector<PlacedImage> edited;
    for (const PlacedImage& image : images)
        if (!image.edits.isIdentity()) edited.push_back(image);
    const std::optional<Alert> alert = closeLayoutAlert(images.size(), edited.size());
    AlertService* alerts = AlertService::current();
    if (!alert || !alerts) return true;
    const int answer = alerts->runModal(*alert);
    // With no edited images, answer 0 closes and any other keeps the window. With some, 0 saves
    // copies first, 1 closes without them, and anything else keeps the window.
    if (edited.empty()) return answer == 0;
    if (answer == 1) return true;
    if (answer != 0) return false;
    QPointer<SheetLayoutViewController> self(this);
    closingAfterCopies_ = true;
    const bool writing = exportEditedCopies(edited, [self](bool allWritten) {
        if (!self) return;
        self->closingAfterCopies_ = false;
        // After a failed copy the window stays open, so the edits are still there to export again.
        if (!allWritten) return;
        self->closeConfirmed_ = true;
        // A widget that is its own top level is returned by window() itself, and is not closed
        // from here.
        if (QWidget* top = self->window(); top && top != self) top->close();
    });
    // No job started, through a cancelled folder choice or a refused render, so no completion will
    // reset this.
    if (!writing) closingAfterCopies_ = false;
    return false;
}

bool SheetLayoutViewController::isFinishingClose() const { return closingAfterCopies_; }

}  // namespace palomir
