#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/ui/screen.h"
#include "views/controls/qor_drop_view.h"

class QPushButton;

namespace palomir {

class ColorPreviewImageView;
class SegmentedControl;

// The predictor's image panel: a photograph as opened, or toned through the predictor's
// target as a print proof (segment 1 stretched to the full L* range, segment 2 as the
// target lies), saved at full resolution as JPEG or TIFF. It follows the predictor's
// target notification. The imaging types stay in the source (libvips brings GLib).
class PredictorImagePreviewViewController : public Screen, public QorDropViewDelegate {
    Q_OBJECT
public:
    explicit PredictorImagePreviewViewController(QWidget* parent = nullptr);
    ~PredictorImagePreviewViewController() override;

    ColorPreviewImageView* mainImageView = nullptr;
    SegmentedControl* previewModeControl = nullptr;
    QPushButton* openImageButton = nullptr;
    QPushButton* saveImageButton = nullptr;

    std::vector<CIELab> targetLab;
    // The image being opened or shown, and its name without the extension.
    std::optional<std::filesystem::path> sourceURL;
    std::optional<std::string> sourceImageName;
    // Pixel size of the opened image (width, height).
    std::optional<std::pair<double, double>> imageSize;

    // What the predictor window hands the panel when it opens it.
    void setPredictorTarget(std::vector<CIELab> target);
    void loadImage(const std::filesystem::path& path);
    void updatePreview();
    // Save Proof… acts on an open image and not while a save renders.
    void updateSaveImageButton();
    void openImageButtonPressed();
    void didPressSaveImage();
    // True while the full-size render of a save runs.
    bool isSaving() const;
    // The image as opened (none before an image decoded).
    bool hasOpenedImage() const;

    // The ramp a segment maps the image through: the target from light to dark, stretched to
    // L* 100…0 for segment 1. Empty for segment 0.
    std::vector<CIELab> proofRamp(int segment) const;
    // The save panel's proposed name.
    std::string proposedFileName() const;

    // QorDropViewDelegate: one file opens; several do nothing here.
    void dropView(QorDropView& view, const std::filesystem::path& file) override;

private:
    int segment() const;
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace palomir
