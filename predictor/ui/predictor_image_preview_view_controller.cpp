// libvips brings GLib, whose headers must come before Qt's "signals" keyword.
#include "imaging/gradient_map.h"
#include "imaging/ordering.h"
#include "imaging/preview_image_writer.h"
#include "imaging/source_image_cache.h"
#include "platform/graphics/image_rendering.h"

#include "predictor/ui/predictor_image_preview_view_controller.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/curves/qor_interpolate_d.h"
#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/notification_center.h"
#include "platform/ui/segmented_control.h"
#include "predictor/engine/predictor_notifications.h"
#include "views/controls/color_preview_image_view.h"
#include "views/qimage_conversion.h"

namespace palomir {

namespace {

// The size handed to the source cache for previews. A save opens the file separately and does not
// use it.
constexpr int previewDimension = 1600;

}  // namespace

struct PredictorImagePreviewViewController::State {
    SourceImageCache cache{previewDimension};
    // Used on the main thread only; a save renders with a filter of its own.
    QorGradientMapFilter filter;
    // The same picture as preview, converted for display: opened goes to the view, while proofs
    // are rendered from preview. A finished load sets both.
    QImage opened;
    std::optional<Image> preview;
    bool saving = false;
    // Callbacks that outlive the call hold this weakly and check it before touching the panel. A
    // closed panel shows up as an expired pointer or as false.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    // The handlers capture the panel, so the destructor clears these with it.
    std::vector<NotificationCenter::Token> tokens;
};

PredictorImagePreviewViewController::PredictorImagePreviewViewController(QWidget* parent)
    : Screen(parent), state_(std::make_unique<State>()) {
    setTitle("Predictor Image Preview");
    mainImageView = new ColorPreviewImageView(this);
    previewModeControl = new SegmentedControl({"Image", "Full Range Proof", "Print Proof"}, this);
    // Selected before the signal is connected, so this does not run the handler; the call at the
    // end of the constructor draws the first preview.
    previewModeControl->setSelectedSegment(2);
    openImageButton = new QPushButton(QStringLiteral("Open Image\u2026"), this);
    saveImageButton = new QPushButton(QStringLiteral("Save Proof\u2026"), this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(previewModeControl);
    bar->addStretch();
    bar->addWidget(openImageButton);
    bar->addWidget(saveImageButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mainImageView, 1);
    layout->addLayout(bar);

    connect(previewModeControl, &SegmentedControl::selectionChanged, this, [this] { updatePreview(); });
    connect(openImageButton, &QPushButton::clicked, this, [this] { openImageButtonPressed(); });
    connect(saveImageButton, &QPushButton::clicked, this, [this] { didPressSaveImage(); });
    updateSaveImageButton();

    auto& center = NotificationCenter::shared();
    state_->tokens.push_back(center.observe(didUpdatePredictorTargetNotification, [this](const std::any& payload) {
        // The pointer form of any_cast gives null for a payload of another type instead of
        // throwing, so such a post is ignored.
        if (auto* target = std::any_cast<std::vector<CIELab>>(&payload)) setPredictorTarget(*target);
    }));
    state_->tokens.push_back(center.observe(kDidDragImage, [this](const std::any& payload) {
        // The payload is itself a pointer, hence the pointer to a pointer. Other image views may
        // post the same notification, so the sender must be this panel's own view.
        auto* const* view = std::any_cast<ColorPreviewImageView*>(&payload);
        if (!view || *view != mainImageView || !mainImageView->droppedFilePath) return;
        loadImage(*mainImageView->droppedFilePath);
    }));
    updatePreview();
}

PredictorImagePreviewViewController::~PredictorImagePreviewViewController() {
    *state_->alive = false;
    state_->tokens.clear();
}

bool PredictorImagePreviewViewController::isSaving() const { return state_->saving; }
bool PredictorImagePreviewViewController::hasOpenedImage() const { return !state_->opened.isNull(); }

void PredictorImagePreviewViewController::setPredictorTarget(std::vector<CIELab> target) {
    targetLab = std::move(target);
    updatePreview();
}

int PredictorImagePreviewViewController::segment() const {
    // A negative selection counts as 0, the plain image.
    return previewModeControl ? std::max(previewModeControl->selectedSegment(), 0) : 0;
}

std::vector<CIELab> PredictorImagePreviewViewController::proofRamp(int mode) const {
    // The preview reads an empty ramp as "show the plain image". A save must also look at the
    // mode, because an empty target gives an empty ramp as well.
    if (mode <= 0) return {};
    auto ramp = sortByLightness(targetLab);
    // Ends of equal L* come back unchanged, so a flat target cannot stretch into NaN.
    if (mode == 1) ramp = rescaleLightness(ramp);
    return ramp;
}

void PredictorImagePreviewViewController::dropView(QorDropView&, const std::filesystem::path& file) { loadImage(file); }

void PredictorImagePreviewViewController::openImageButtonPressed() {
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    OpenPanelRequest request;
    request.title = "Open Image";
    request.allowedExtensions = {"tiff", "tif", "jpg", "jpeg", "png"};
    const auto chosen = panels->runOpenPanel(request);
    if (!chosen.empty()) loadImage(chosen.front());
}

void PredictorImagePreviewViewController::loadImage(const std::filesystem::path& path) {
    // Set before decoding starts, because the callback compares it with its own path. If A and
    // then B are opened, A's result finds B here and is dropped.
    sourceURL = path;
    // stem() removes just the last extension: "a.final.png" becomes "a.final".
    sourceImageName = path.stem().string();
    std::weak_ptr<bool> alive = state_->alive;
    state_->cache.preload({path}, [this, alive, path](SourceImageCache::Entries entries) {
        auto living = alive.lock();
        // Only the latest open wins; a file that did not decode leaves the panel as it was.
        if (!living || !*living || sourceURL != path) return;
        auto found = entries.find(path.string());
        if (found == entries.end()) return;
        const SourceImageCache::Entry& entry = found->second;
        try {
            // Converted first, so that a throw leaves the preview, the size and the view as they
            // were.
            state_->opened = toQImage(entry.preview);
        } catch (const ImageError&) {
            return;
        }
        state_->preview = entry.preview;
        imageSize = std::pair{entry.pixelSize.width, entry.pixelSize.height};
        mainImageView->setImage(state_->opened);
        // Must follow the assignment of preview, which the button's state depends on. The update
        // after it replaces the plain image with a proof if the segment and target give a ramp.
        updateSaveImageButton();
        updatePreview();
    });
}

void PredictorImagePreviewViewController::updateSaveImageButton() {
    // Nothing to save before an image is open, and one save at a time.
    if (!saveImageButton) return;
    const bool opened = sourceURL && state_->preview;
    saveImageButton->setEnabled(opened && !state_->saving);
    saveImageButton->setToolTip(opened ? QString() : QStringLiteral("Open or drop an image to save its proof"));
}

void PredictorImagePreviewViewController::updatePreview() {
    if (!mainImageView) return;
    // Before an image has been opened this leaves the view untouched.
    auto showOpened = [this] {
        if (!state_->opened.isNull()) mainImageView->setImage(state_->opened);
    };
    const auto ramp = proofRamp(segment());
    // Segment 0, an empty target and a panel without an image end here.
    if (ramp.empty() || !state_->preview || !imageSize) {
        showOpened();
        return;
    }
    // A render that returns nothing, converts to a null image or throws ImageError falls through
    // to the opened picture, so no proof from an earlier target stays on screen.
    try {
        if (auto proof = proofImage(state_->filter, *state_->preview, ramp)) {
            const QImage shown = toQImage(*proof);
            if (!shown.isNull()) {
                mainImageView->setImage(shown);
                return;
            }
        }
    } catch (const ImageError&) {
    }
    showOpened();
}

std::string PredictorImagePreviewViewController::proposedFileName() const {
    return sourceImageName && !sourceImageName->empty() ? *sourceImageName + "-print proof" : "PLM print proof";
}

void PredictorImagePreviewViewController::didPressSaveImage() {
    // Checked here as well as through the button's enabled state, since this method can be called
    // directly.
    if (!sourceURL || !state_->preview || state_->saving) return;
    const int mode = segment();
    // Mode and ramp are fixed at the press: changing the segment or the target during the render
    // does not alter the save under way.
    const auto ramp = proofRamp(mode);
    // Segment 0 goes on with an empty ramp and saves the image itself; a proof without a target
    // stops here.
    if (mode >= 1 && ramp.empty()) return;
    // Opened afresh for each save and streamed: the render reads the file once, top to bottom.
    auto full = SourceImageCache::openFullForOnePass(*sourceURL);
    // Leaves before the saving flag is set, so the button stays usable.
    if (!full) return;
    // The full-size render runs on the pool with a copy of the ramp and a filter of its own.
    state_->saving = true;
    updateSaveImageButton();
    std::weak_ptr<bool> alive = state_->alive;
    // The worker passes the panel pointer along without using it. It is dereferenced on the main
    // queue, after the alive check, because the panel may close during a long render.
    GlobalQueue::userInitiated([this, alive, image = std::move(*full), mode, ramp] {
        auto bitmap = renderProofForSave(image, mode, ramp);
        MainQueue::post([this, alive, bitmap = std::move(bitmap)] {
            auto living = alive.lock();
            if (!living || !*living) return;  // the panel closed meanwhile
            // Cleared before the early returns below, so a failed render or a cancelled save panel
            // cannot leave the button disabled.
            state_->saving = false;
            updateSaveImageButton();
            if (!bitmap) return;
            FilePanelService* panels = FilePanelService::current();
            if (!panels) return;
            SavePanelRequest request;
            request.nameFieldStringValue = proposedFileName();
            request.allowedExtensions = {"jpg", "jpeg"};
            request.choice = SavePanelChoice{"Format:", {{"JPEG", {"jpg", "jpeg"}}, {"TIFF", {"tiff", "tif"}}}, 0};
            const auto answer = panels->runSavePanelWithChoice(request);
            if (!answer) return;
            try {
                // Index 1 is TIFF in the list above; another index writes JPEG.
                writePreviewImage(*bitmap, answer->path, answer->choice != 1);
            } catch (const PreviewImageWriteError& error) {
                showCouldNotSaveImageAlert(error);
            }
        });
    });
}

}  // namespace palomir

// Compiled here rather than with the other moc output, so that GLib comes before Qt.
#include "moc_predictor_image_preview_view_controller.cpp"
