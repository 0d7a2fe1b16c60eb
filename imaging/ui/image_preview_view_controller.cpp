/*
 * Draws an opened image through a ramp of measured colours and saves the result at full size.
 * Images come from the file panel or a drop, measurements from prepareImagePreview or a
 * notification; each is stored and followed by refreshPreview, which gets the colours for the
 * selected mode from currentRamp. A save copies what it needs, renders on a pool thread and
 * returns to the main queue for the save panel. Members are touched only outside the pool job, and
 * alive_ tells a late result whether the window still exists.
 */
#include "imaging/ui/image_preview_view_controller.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/curves/qor_interpolate_d.h"
#include "imaging/image_editor_rendering.h"
#include "imaging/image_file_loader.h"
#include "imaging/preview_image_writer.h"
#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/ui/segmented_control.h"
#include "views/controls/color_preview_image_view.h"
#include "views/qimage_conversion.h"

namespace palomir {

namespace {
// A QImage built on outside memory only points at it; copy() gives the result its own pixels, so
// it may outlive the bitmap. The bitmap must hold three bytes per pixel.
QImage qimageOf(const Bitmap& b) {
    return QImage(b.data.data(), b.width, b.height, static_cast<qsizetype>(b.bytesPerRow), QImage::Format_RGB888)
        .copy();
}
}  // namespace

ImagePreviewViewController::ImagePreviewViewController(QWidget* parent)
    : Screen(parent),
      mainImageView(new ColorPreviewImageView(this)),
      colorPreviewSelectionControl(
          new SegmentedControl({"Original", "Corrected", "Measured", "Corrected, full range"}, this)),
      simulateDmaxButton(new QPushButton(QStringLiteral("Simulate Dmax"), this)),
      openImageButton(new QPushButton(QStringLiteral("Open Image\u2026"), this)),
      saveImageButton(new QPushButton(QStringLiteral("Save Image\u2026"), this)) {
    setTitle("Image Preview");
    simulateDmaxButton->setCheckable(true);
    auto* bar = new QHBoxLayout;
    bar->addWidget(colorPreviewSelectionControl);
    bar->addWidget(simulateDmaxButton);
    bar->addStretch();
    bar->addWidget(openImageButton);
    bar->addWidget(saveImageButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(mainImageView, 1);
    layout->addLayout(bar);
    mainImageView->emptyText = QStringLiteral("Open or drop an image to see it printed with this correction");
    colorPreviewSelectionControl->setSelectedSegment(0);
    resize(760, 600);

    // Connected after the first segment is selected, so building the controls starts no refresh;
    // the constructor's last line makes the first one.
    connect(colorPreviewSelectionControl, &SegmentedControl::selectionChanged, this, [this] { refreshPreview(); });
    connect(simulateDmaxButton, &QPushButton::toggled, this, [this](bool on) {
        simulateDmax = on;
        refreshPreview();
    });
    connect(openImageButton, &QPushButton::clicked, this, &ImagePreviewViewController::openImageButtonPressed);
    connect(saveImageButton, &QPushButton::clicked, this, &ImagePreviewViewController::didPressSaveImage);
    updateSaveImageButton();

    auto& center = NotificationCenter::shared();
    // The pointer form of any_cast gives null for a payload of another type, so such a
    // notification is ignored instead of throwing.
    tokens_.push_back(center.observe("com.Quillmoor.updatedColorInkArrays", [this](const std::any& payload) {
        if (auto* lists = std::any_cast<std::vector<std::vector<CIELab>>>(&payload)) updateRamps(*lists);
    }));
    tokens_.push_back(center.observe("com.Quillmoor.didUpdateCorrectionCurve", [this](const std::any& payload) {
        if (auto* curve = std::any_cast<std::vector<double>>(&payload)) {
            correctionCurve = *curve;
            refreshPreview();
        }
    }));
    // The payload names the view that took the drop. Other views may post the same notification,
    // so only a drop on this screen's own view is taken.
    tokens_.push_back(center.observe(kDidDragImage, [this](const std::any& payload) {
        auto* const* view = std::any_cast<ColorPreviewImageView*>(&payload);
        if (!view || *view != mainImageView) return;
        auto image = mainImageView->droppedImage();
        if (!image) return;
        setImage(*image, mainImageView->droppedFilePath);
    }));
    simulateDmax = simulateDmaxButton->isChecked();
    refreshPreview();
}

// The flag is lowered first, so a save that finishes later leaves this object alone. The tokens go
// next, while the members their callbacks use still exist.
ImagePreviewViewController::~ImagePreviewViewController() {
    *alive_ = false;
    tokens_.clear();
}

void ImagePreviewViewController::prepareImagePreview(const std::vector<CIELab>& original,
                                                     const std::vector<CIELab>& corrected,
                                                     const std::vector<double>& curve) {
    originalMeasurements = original;
    correctedMeasurements = corrected;
    // An empty curve is stored as no curve, so a curve set here has at least one value.
    correctionCurve = curve.empty() ? std::nullopt : std::optional<std::vector<double>>(curve);
    refreshPreview();
}

// Anything outside 0 to 3, including a negative index for no selection, counts as mode 0, the
// image as opened.
int ImagePreviewViewController::mode() const {
    const int segment = colorPreviewSelectionControl->selectedSegment();
    return segment < 0 || segment > 3 ? 0 : segment;
}

void ImagePreviewViewController::setImage(const Image& image, const std::optional<std::filesystem::path>& url) {
    image_ = image;
    // Cleared before the attempt, so that if the new preview cannot be made the previous image's
    // preview is not drawn under the new one's name.
    preview_.reset();
    try {
        preview_ = makePreviewImage(image);
    } catch (const ImageError&) {
    }
    // The name without folder or extension, so scan.tif gives "scan"; presentSavePanel builds its
    // suggestion from it.
    sourceImageName = url ? std::optional<std::string>(url->stem().string()) : std::nullopt;
    updateSaveImageButton();
    refreshPreview();
}

void ImagePreviewViewController::updateSaveImageButton() {
    // Nothing to save before an image is open, and one save at a time.
    saveImageButton->setEnabled(image_ && !saving_);
    saveImageButton->setToolTip(image_ ? QString() : QStringLiteral("Open or drop an image to save its preview"));
}

// The first list holds the original measurements and the second the corrected ones. A missing or
// empty list keeps the values already held. The second is stored back to front, whereas
// prepareImagePreview stores its lists as given.
void ImagePreviewViewController::updateRamps(const std::vector<std::vector<CIELab>>& lists) {
    if (lists.empty()) return;
    if (!lists[0].empty()) originalMeasurements = lists[0];
    if (lists.size() > 1 && !lists[1].empty()) correctedMeasurements.assign(lists[1].rbegin(), lists[1].rend());
    refreshPreview();
}

// Empty in mode 0, and in the other modes when there are no measurements. Without corrected
// measurements the original ones take their place in the combination. Mode 3 returns early so that
// its lightness is never rescaled, whatever the Dmax switch says.
std::vector<CIELab> ImagePreviewViewController::currentRamp() const {
    const auto combined = [this] {
        return combineRamps(correctedMeasurements.empty() ? originalMeasurements : correctedMeasurements,
                            originalMeasurements);
    };
    std::vector<CIELab> ramp;
    switch (mode()) {
    case 1: ramp = combined(); break;
    case 2: ramp = originalMeasurements; break;
    case 3: return combined();
    default: return {};
    }
    if (!simulateDmax && !ramp.empty()) ramp = rescaleLightness(ramp);
    return ramp;
}

void ImagePreviewViewController::refreshPreview() {
    ++refreshCount;
    const int m = mode();
    // The switch is offered only in the two modes where currentRamp takes it into account.
    simulateDmaxButton->setVisible(m == 1 || m == 2);
    // Cleared first, so that it stays empty on each path that shows no proof.
    shownProof.reset();
    if (!preview_) return;
    if (m >= 1) {
        try {
            if (auto proof = renderProof(filter_, *preview_, currentRamp())) {
                // The picture has to be made before the next line moves the bitmap's pixels away.
                mainImageView->setImage(qimageOf(*proof));
                shownProof = std::move(*proof);
                return;
            }
        } catch (const ImageError&) {
            // The image as opened is shown instead.
        }
    }
    try {
        mainImageView->setImage(toQImage(*preview_));
    } catch (const ImageError&) {
    }
}

void ImagePreviewViewController::openImageButtonPressed() {
    const OpenedImageFile opened = openImageFileWithPanel();
    // Without an image from the panel, the current image and its name stay as they are.
    if (opened.image) setImage(*opened.image, opened.url);
}

void ImagePreviewViewController::didPressSaveImage() {
    if (!image_ || saving_) return;
    const int m = mode();
    const std::vector<CIELab> ramp = currentRamp();
    // This check must precede raising saving_: returning after that would leave the button
    // disabled, since only the finished job lowers the flag.
    if (m >= 1 && ramp.empty()) return;
    // The full-size render runs on the pool with copies taken now and a filter of its own.
    saving_ = true;
    updateSaveImageButton();
    std::weak_ptr<bool> alive = alive_;
    const Image image = *image_;
    // The job carries this along but uses only its copies; the pointer is not followed until the
    // main queue has checked the flag. Thus the window may close, or another image be opened,
    // during the render.
    GlobalQueue::userInitiated([this, alive, image, m, ramp] {
        auto bitmap = renderProofForSave(image, m, ramp);
        MainQueue::post([this, alive, bitmap = std::move(bitmap)] {
            auto living = alive.lock();
            if (!living || !*living) return;  // the window closed meanwhile
            // Lowered before the panel opens and whether or not a bitmap came back, so a failed
            // render does not block the next save.
            saving_ = false;
            updateSaveImageButton();
            if (bitmap) presentSavePanel(*bitmap);
        });
    });
}

void ImagePreviewViewController::presentSavePanel(const Bitmap& bitmap) {
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    SavePanelRequest request;
    // A source named "scan" suggests "scan-PLM preview"; an image that came without a file name
    // gets the plain "PLM preview".
    request.nameFieldStringValue =
        sourceImageName && !sourceImageName->empty() ? *sourceImageName + "-PLM preview" : "PLM preview";
    request.allowedExtensions = {"tiff", "tif"};
    // The last value preselects entry 0, TIFF, in line with the extensions allowed above. Choosing
    // entry 1, JPEG, is what makes the last argument of writePreviewImage true, so the order of
    // the entries matters.
    request.choice = SavePanelChoice{"Format:", {{"TIFF", {"tiff", "tif"}}, {"JPEG", {"jpg", "jpeg"}}}, 0};
    const auto answer = panels->runSavePanelWithChoice(request);
    if (!answer) return;
    try {
        writePreviewImage(bitmap, answer->path, answer->choice == 1);
    } catch (const PreviewImageWriteError& error) {
        showCouldNotSaveImageAlert(error);
    }
}

}  // namespace palomir

// Compiled here rather than with the other moc output, so that GLib comes before Qt.
#include "moc_image_preview_view_controller.cpp"
