#pragma once

// libvips brings GLib, whose headers must come before Qt's "signals" keyword.
#include "imaging/gradient_map.h"
#include "imaging/image_preview_segue_target.h"
#include "platform/foundation/notification_center.h"
#include "platform/graphics/image_rendering.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/screen.h"

class QPushButton;

namespace palomir {

class ColorPreviewImageView;
class SegmentedControl;

// A photograph shown as it would print through the linearization's measured ramp: as
// opened, corrected, measured, or corrected at full range, with the measured paper-to-Dmax
// range kept or stretched; it follows the linearization window's new measurements and
// saves the preview at full size as TIFF or JPEG.
class ImagePreviewViewController : public Screen, public ImagePreviewSegueTarget {
    Q_OBJECT
public:
    explicit ImagePreviewViewController(QWidget* parent = nullptr);
    ~ImagePreviewViewController() override;

    void prepareImagePreview(const std::vector<CIELab>& original, const std::vector<CIELab>& corrected,
                             const std::vector<double>& correctionCurve) override;

    void setImage(const Image& image, const std::optional<std::filesystem::path>& url);
    void updateRamps(const std::vector<std::vector<CIELab>>& lists);
    void refreshPreview();
    // Save Image… acts on an open image and not while a save renders.
    void updateSaveImageButton();
    std::vector<CIELab> currentRamp() const;
    void openImageButtonPressed();
    void didPressSaveImage();
    // True while the full-size render of a save runs.
    bool isSaving() const { return saving_; }

    std::vector<CIELab> originalMeasurements;
    std::vector<CIELab> correctedMeasurements;
    std::optional<std::vector<double>> correctionCurve;
    bool simulateDmax = false;
    std::optional<std::string> sourceImageName;
    int refreshCount = 0;  // how often the preview was refreshed (tests)
    // The pixels last shown in modes 1 to 3 (8-bit sRGB); empty in mode 0.
    std::optional<Bitmap> shownProof;

    ColorPreviewImageView* mainImageView;
    SegmentedControl* colorPreviewSelectionControl;
    QPushButton* simulateDmaxButton;
    QPushButton* openImageButton;
    QPushButton* saveImageButton;

private:
    int mode() const;
    void presentSavePanel(const Bitmap& bitmap);

    QorGradientMapFilter filter_;
    std::optional<Image> image_;
    std::optional<Image> preview_;
    bool saving_ = false;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::vector<NotificationCenter::Token> tokens_;
};

}  // namespace palomir
