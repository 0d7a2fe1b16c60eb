#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

// libvips brings GLib, whose headers must come before Qt's "signals" keyword.
#include "imaging/gradient_map.h"
#include "imaging/image_editor_rendering.h"
#include "imaging/pixel_samplers.h"
#include "platform/graphics/image_rendering.h"
#include "sheet/image_editor_intake.h"

#include <QImage>

#include "platform/ui/screen.h"

class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace palomir {

class EyedropperBadgeView;
class HoldToPreviewButton;
class ImageCanvas;
class LevelsSlider;
class SegmentedControl;
class ToneCurveEditorView;

// The tonal editor of one placed image: brightness, contrast, highlights, shadows, levels
// and a five-point curve, with a live preview (edited, soft-proofed, or thresholded while
// Alt is held on a levels handle), a before view, an eyedropper and undo.
class ImageEditorViewController : public Screen, public ImageEditorIntake {
    Q_OBJECT
public:
    explicit ImageEditorViewController(QWidget* parent = nullptr);
    ~ImageEditorViewController() override;

    void prepareForOpening(Image sourcePreview, ImageEdits initialEdits, std::optional<SoftProofRamps> ramps,
                           std::function<void(const ImageEdits&)> onChange) override;
    void setRamps(std::optional<SoftProofRamps> ramps) override;

    void showEdits(const ImageEdits& edits);
    ImageEdits currentEdits() const;
    void liveChange();
    void commit(const ImageEdits& edits, const std::string& actionName);
    void updateTextFields();
    void updateToneCurveFields();
    void renderPreview();
    std::vector<CIELab> proofRamp() const;
    // The eyedropper text for a point of the preview widget, or nothing.
    std::optional<std::string> eyedropperReading(QPointF point);
    void editTextFieldChanged(QLineEdit* field);
    void reset();

    const ImageEdits& committedEdits() const { return committedEdits_; }
    bool showingBefore() const { return showingBefore_; }
    // A copy of the pixels last shown (8-bit sRGB).
    Bitmap renderedPreview() const;

    // The four tone sliders in order: brightness, contrast, highlights, shadows.
    struct ToneSlider {
        QSlider* slider = nullptr;
        QLineEdit* field = nullptr;
        double minimum = 0;
        double maximum = 1;
        double value = 0;
    };
    std::array<ToneSlider, 4> toneSliders;
    LevelsSlider* levelsSlider;
    ToneCurveEditorView* curveEditor;
    QLineEdit* inputBlacklLevelsTextField;
    QLineEdit* inputWhiteLevelsTextField;
    QLineEdit* gammaTextField;
    QLineEdit* outputBlackLevelsTextField;
    QLineEdit* outputWhiteLevelsTextField;
    QLineEdit* toneCurveInputTextField;
    QLineEdit* toneCurveOutputTextField;
    SegmentedControl* modeControl;
    HoldToPreviewButton* beforeAfterButton;
    QPushButton* resetButton;
    QPushButton* doneButton;
    ImageCanvas* previewImageView;
    EyedropperBadgeView* eyedropperBadge;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The side column's panes: the tone sliders, the levels and the tone curve.
    void buildToneSliders(QVBoxLayout* controls);
    void buildLevels(QVBoxLayout* controls);
    void buildToneCurve(QVBoxLayout* controls);
    // The eyedropper over the picture and what each control changes.
    void connectPreviewAndControls();
    void finishLoading();
    void controlChanged(bool dragInProgress);
    void setToneSlider(std::size_t index, double value);
    bool hasRamps() const;
    // The soft proof as shown (8-bit), of the image thresholded at t first when t is given;
    // nothing without a usable ramp.
    std::optional<Image> softProofed(const Image& image, std::optional<double> threshold);
    // The picture shown made ready to be written: `width` × `height`, and no longer shared
    // with the canvas, so that writing it makes no copy. Then showPreview puts it back.
    std::uint8_t* previewRows(int width, int height);
    void showPreview();
    void showBitmap(const Bitmap& bitmap);

    std::optional<Image> sourcePreview_;
    std::optional<SoftProofRamps> ramps_;
    std::function<void(const ImageEdits&)> onChange_;
    ImageEdits initialEdits_;
    ImageEdits committedEdits_;
    std::optional<GraySampler> sourceSampler_;
    // The source's bytes, kept for an 8-bit source so a preview is a pass over them.
    std::optional<PreviewRaster> sourceRaster_;
    SoftProofTables proofTables_;
    bool showingBefore_ = false;
    bool updatingControls_ = false;
    QImage shown_;
};

}  // namespace palomir
