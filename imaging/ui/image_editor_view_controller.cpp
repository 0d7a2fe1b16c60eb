/*
 * Edits the tone of one image through sliders, levels, a curve and number fields, and redraws a
 * preview as they change. The controls themselves hold the working state: currentEdits() reads
 * them, showEdits() writes them, and updatingControls_ keeps such writes from coming back as user
 * changes. A change passes through liveChange(), which tells the owner and redraws, then through
 * commit(), which records an undo step once no drag is in progress. Rendering works on bytes when
 * sourceRaster_ exists and through libvips steps otherwise, both ending in shown_.
 * prepareForOpening() supplies the image, and renderPreview() returns at once until then.
 */
#include "imaging/ui/image_editor_view_controller.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "imaging/image_editor_rendering.h"
#include "imaging/ordering.h"
#include "imaging/ui/hold_to_preview_button.h"
#include "imaging/ui/image_canvas.h"
#include "platform/ui/form_widgets.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/undo_manager.h"
#include "sheet/sheet_geometry.h"
#include "sheet/tone_edits.h"
#include "views/controls/levels_slider.h"
#include "views/editors/tone_curve_editor_view.h"
#include "views/eyedropper_badge_view.h"

namespace palomir {

namespace {

// Slider positions per unit of value, as QSlider holds whole numbers: a contrast of 1.25 sits at
// position 1250.
constexpr int kSliderSteps = 1000;

// A 0...1 level as a rounded byte value: 0.5 gives 127.5 and so 128.
QString byteText(double unit) { return QString::number(static_cast<long>(std::lround(unit * 255))); }

// Numbers in the C locale, whatever the user's: the fields read them back with toDouble.
std::string cFormat(const char* format, double a, double b = 0, double c = 0) {
    char buffer[64];
    // Arguments the format has no place for are ignored, so a one-value format can leave b and c
    // at 0.
    std::snprintf(buffer, sizeof buffer, format, a, b, c);
    return buffer;
}

}  // namespace

// The badge is a child of the canvas and is given canvas coordinates, so previewImageView must be
// declared before eyedropperBadge in the class.
ImageEditorViewController::ImageEditorViewController(QWidget* parent)
    : Screen(parent),
      levelsSlider(new LevelsSlider(this)),
      curveEditor(new ToneCurveEditorView(this)),
      inputBlacklLevelsTextField(form::numberFieldAtMost(this, form::wideNumberWidth)),
      inputWhiteLevelsTextField(form::numberFieldAtMost(this, form::wideNumberWidth)),
      gammaTextField(form::numberFieldAtMost(this, form::wideNumberWidth)),
      outputBlackLevelsTextField(form::numberFieldAtMost(this, form::wideNumberWidth)),
      outputWhiteLevelsTextField(form::numberFieldAtMost(this, form::wideNumberWidth)),
      toneCurveInputTextField(form::numberFieldAtMost(this, form::wideNumberWidth)),
      toneCurveOutputTextField(form::numberFieldAtMost(this, form::wideNumberWidth)),
      modeControl(new SegmentedControl({"Edited", "Soft Proof"}, this)),
      beforeAfterButton(new HoldToPreviewButton(QStringLiteral("Before"), this)),
      resetButton(new QPushButton(QStringLiteral("Reset"), this)),
      doneButton(new QPushButton(QStringLiteral("Done"), this)),
      previewImageView(new ImageCanvas(this)),
      eyedropperBadge(new EyedropperBadgeView(previewImageView)) {
    setTitle("Edit Image");
    auto* controls = new QVBoxLayout;
    buildToneSliders(controls);
    buildLevels(controls);
    buildToneCurve(controls);

    auto* bar = new QHBoxLayout;
    bar->addWidget(modeControl);
    bar->addWidget(beforeAfterButton);
    bar->addStretch();
    bar->addWidget(resetButton);
    bar->addWidget(doneButton);

    auto* left = new QVBoxLayout;
    left->addWidget(previewImageView, 1);
    left->addLayout(bar);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 3);
    auto* side = new QWidget(this);
    side->setLayout(controls);
    side->setFixedWidth(260);
    layout->addWidget(side);

    // The handlers are connected before the controls get their first values; there is no source
    // yet, so the redraws this sets off return early.
    connectPreviewAndControls();
    modeControl->setSelectedSegment(0);
    finishLoading();
}

// The three arrays and toneSliders share one order, on which showEdits() and currentEdits() rely
// by index.
void ImageEditorViewController::buildToneSliders(QVBoxLayout* controls) {
    const char* names[] = {"Brightness", "Contrast", "Highlights", "Shadows"};
    const double ranges[][2] = {{-1, 1}, {0, 2}, {-1, 1}, {-1, 1}};
    const double identity[] = {0, 1, 0, 0};
    auto* toneGrid = new QGridLayout;
    for (std::size_t i = 0; i < toneSliders.size(); ++i) {
        ToneSlider& s = toneSliders[i];
        s.minimum = ranges[i][0];
        s.maximum = ranges[i][1];
        // Contrast is neutral at 1, the others at 0. The slider itself is positioned later, by
        // showEdits().
        s.value = identity[i];
        s.slider = new QSlider(Qt::Horizontal, this);
        s.slider->setRange(static_cast<int>(std::lround(s.minimum * kSliderSteps)),
                           static_cast<int>(std::lround(s.maximum * kSliderSteps)));
        s.slider->setTracking(true);
        s.field = form::numberFieldAtMost(this, form::wideNumberWidth);
        const int row = static_cast<int>(i);
        toneGrid->addWidget(new QLabel(QString::fromUtf8(names[i]), this), row, 0);
        toneGrid->addWidget(s.slider, row, 1);
        toneGrid->addWidget(s.field, row, 2);
        connect(s.slider, &QSlider::valueChanged, this, [this, i](int position) {
            if (updatingControls_) return;
            toneSliders[i].value = static_cast<double>(position) / kSliderSteps;
            // While the handle is dragged the change is only shown; a keyboard step has no handle
            // down and commits at once.
            controlChanged(toneSliders[i].slider->isSliderDown());
        });
        // The whole drag becomes one undo step here.
        connect(s.slider, &QSlider::sliderReleased, this, [this] { commit(currentEdits(), "Adjust Image"); });
    }
    controls->addLayout(toneGrid);
}

void ImageEditorViewController::buildLevels(QVBoxLayout* controls) {
    controls->addWidget(new QLabel(QStringLiteral("Levels"), this));
    levelsSlider->setMinimumHeight(28);
    controls->addWidget(levelsSlider);
    auto* levelFields = new QGridLayout;
    const std::pair<const char*, QLineEdit*> levelRows[] = {{"Input black", inputBlacklLevelsTextField},
                                                            {"Gamma", gammaTextField},
                                                            {"Input white", inputWhiteLevelsTextField},
                                                            {"Output black", outputBlackLevelsTextField},
                                                            {"Output white", outputWhiteLevelsTextField}};
    // Three fields a row, each under its label: item 3, Output black, has its label in grid row 2
    // and its field in row 3, both in column 0.
    for (int i = 0; i < 5; ++i) {
        levelFields->addWidget(new QLabel(QString::fromUtf8(levelRows[i].first), this), i / 3 * 2, i % 3);
        levelFields->addWidget(levelRows[i].second, i / 3 * 2 + 1, i % 3);
    }
    controls->addLayout(levelFields);
}

void ImageEditorViewController::buildToneCurve(QVBoxLayout* controls) {
    controls->addWidget(new QLabel(QStringLiteral("Tone curve"), this));
    curveEditor->setMinimumSize(200, 200);
    controls->addWidget(curveEditor, 1);
    auto* curveFields = new QHBoxLayout;
    curveFields->addWidget(new QLabel(QStringLiteral("Input"), this));
    curveFields->addWidget(toneCurveInputTextField);
    curveFields->addWidget(new QLabel(QStringLiteral("Output"), this));
    curveFields->addWidget(toneCurveOutputTextField);
    curveFields->addStretch();
    controls->addLayout(curveFields);
}

void ImageEditorViewController::connectPreviewAndControls() {
    previewImageView->setCursor(eyedropperCursor());
    // The picture has the focus at first, so the Edit menu's Undo reaches the adjustments
    // rather than an empty text field.
    previewImageView->setFocusPolicy(Qt::StrongFocus);
    eyedropperBadge->hide();
    // Over the empty margin around the picture there is no reading, and the badge goes away.
    previewImageView->onMouseMove = [this](QPointF p) {
        if (auto text = eyedropperReading(p)) {
            eyedropperBadge->show(QString::fromStdString(*text), p);
        } else {
            eyedropperBadge->hide();
        }
    };
    previewImageView->onLeave = [this] { eyedropperBadge->hide(); };

    curveEditor->onChange = [this](const std::vector<QPointF>&) {
        if (updatingControls_) return;
        // A change made by a press or a drag is shown without an undo step; any other cause goes
        // on to commit().
        const auto cause = curveEditor->changeCause();
        controlChanged(cause == ControlChangeCause::mouseDown || cause == ControlChangeCause::mouseDragged);
    };
    curveEditor->onSelectionChange = [this](std::optional<int>) { updateToneCurveFields(); };
    levelsSlider->onChange = [this](LevelsSlider& slider) {
        if (updatingControls_) return;
        const auto cause = slider.changeCause();
        controlChanged(cause == ControlChangeCause::mouseDown || cause == ControlChangeCause::mouseDragged);
    };
    beforeAfterButton->onPressedChange = [this](bool pressed) {
        showingBefore_ = pressed;
        renderPreview();
    };
    // editingFinished comes on Return or when the focus leaves, so a half-typed number is not
    // applied.
    for (QLineEdit* field :
         {inputBlacklLevelsTextField, inputWhiteLevelsTextField, gammaTextField, outputBlackLevelsTextField,
          outputWhiteLevelsTextField, toneCurveInputTextField, toneCurveOutputTextField})
        connect(field, &QLineEdit::editingFinished, this, [this, field] { editTextFieldChanged(field); });
    for (auto& s : toneSliders)
        connect(s.field, &QLineEdit::editingFinished, this, [this, f = s.field] { editTextFieldChanged(f); });
    connect(modeControl, &SegmentedControl::selectionChanged, this, [this] { renderPreview(); });
    connect(resetButton, &QPushButton::clicked, this, &ImageEditorViewController::reset);
    connect(doneButton, &QPushButton::clicked, this, [this] { window()->close(); });
}

ImageEditorViewController::~ImageEditorViewController() {
    // A focused field reports its last edit as it goes; nobody is told any more.
    onChange_ = nullptr;
    // The fields are child widgets, deleted by QWidget's destructor after this class's own members
    // are gone; a signal arriving then would run a handler on a half-destroyed object.
    for (QLineEdit* field : findChildren<QLineEdit*>()) field->disconnect(this);
    // The registered undo actions capture this, so they must go before it does.
    if (UndoManager* manager = UndoManager::of(this)) manager->removeAllActions(this);
}

void ImageEditorViewController::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    // A spontaneous show comes from the window system, as when a minimised window is restored, and
    // leaves the focus where the user had it.
    if (!event->spontaneous()) previewImageView->setFocus();
}

// Loads initialEdits_ into the controls and makes them the base that commit() compares with. The
// constructor runs it too, before there is an image.
void ImageEditorViewController::finishLoading() {
    // Segment 1 is Soft Proof, which needs ramps; without them a selection left there moves back
    // to Edited.
    modeControl->setSegmentEnabled(hasRamps(), 1);
    if (!hasRamps() && modeControl->selectedSegment() == 1) modeControl->setSelectedSegment(0);
    committedEdits_ = initialEdits_;
    showEdits(initialEdits_);
    renderPreview();
}

void ImageEditorViewController::prepareForOpening(Image sourcePreview, ImageEdits initialEdits,
                                                  std::optional<SoftProofRamps> ramps,
                                                  std::function<void(const ImageEdits&)> onChange) {
    sourcePreview_ = std::move(sourcePreview);
    initialEdits_ = std::move(initialEdits);
    ramps_ = std::move(ramps);
    onChange_ = std::move(onChange);
    // Both are derived from the source, so those of the last image must not stay. The raster is
    // made again just below, the sampler at the first eyedropper reading.
    sourceSampler_.reset();
    sourceRaster_.reset();
    try {
        sourceRaster_ = PreviewRaster::of(*sourcePreview_);
    } catch (const ImageError&) {
        // The libvips steps take the source, and report what is wrong with it.
    }
    finishLoading();
}

// Either list, measured or target, is enough for a proof; ramps with both empty count as none.
bool ImageEditorViewController::hasRamps() const {
    return ramps_ && (!ramps_->measured.empty() || !ramps_->target.empty());
}

// Unlike finishLoading(), this leaves the edits and the undo base alone, so the ramps can change
// in the middle of editing.
void ImageEditorViewController::setRamps(std::optional<SoftProofRamps> ramps) {
    ramps_ = std::move(ramps);
    modeControl->setSegmentEnabled(hasRamps(), 1);
    if (!hasRamps() && modeControl->selectedSegment() == 1) modeControl->setSelectedSegment(0);
    renderPreview();
}

// Callers set updatingControls_ first. The value keeps its exact number while the slider rounds to
// a step, and the slider's handler would write the rounded one back: 0.1234 stays 0.1234 with the
// slider at 123.
void ImageEditorViewController::setToneSlider(std::size_t index, double value) {
    ToneSlider& s = toneSliders[index];
    s.value = std::clamp(value, s.minimum, s.maximum);
    s.slider->setValue(static_cast<int>(std::lround(s.value * kSliderSteps)));
}

// Writes edits into the controls with their handlers silenced. Values outside a control's range
// are clamped, so currentEdits() can afterwards differ from what was passed in.
void ImageEditorViewController::showEdits(const ImageEdits& edits) {
    updatingControls_ = true;
    setToneSlider(0, edits.brightness);
    setToneSlider(1, edits.contrast);
    setToneSlider(2, edits.highlights);
    setToneSlider(3, edits.shadows);
    const Levels levels = edits.levels.value_or(Levels{});
    double white = std::min(std::max(levels.inputWhite, 0.0), 1.0);
    // Black gives way to white: with white at 0.5 and black at 0.7, black becomes 0.5 − minGap and
    // white stays.
    const double black = std::min(white - LevelsSlider::minGap, std::max(levels.inputBlack, 0.0));
    white = std::max(white, black + LevelsSlider::minGap);
    levelsSlider->setLevels(black, white, std::min(std::max(levels.gamma, 0.1), 10.0));
    std::optional<std::vector<QPointF>> curve;
    if (edits.toneCurve) {
        curve.emplace();
        for (const PointD& p : *edits.toneCurve) curve->emplace_back(p.x, p.y);
    }
    curveEditor->setPoints(curve);
    // The output levels are held only as the text of these fields, in whole bytes, so 0.25 is
    // shown as 64 and read back as 64/255, about 0.251.
    outputBlackLevelsTextField->setText(byteText(levels.outputBlack));
    outputWhiteLevelsTextField->setText(byteText(levels.outputWhite));
    updatingControls_ = false;
    updateTextFields();
}

// Builds the edits from the controls; levels and curve stay unset while they are neutral.
ImageEdits ImageEditorViewController::currentEdits() const {
    ImageEdits edits;
    edits.brightness = toneSliders[0].value;
    edits.contrast = toneSliders[1].value;
    edits.highlights = toneSliders[2].value;
    edits.shadows = toneSliders[3].value;
    // Text that is no number counts as the fallback, which is the neutral level, 0 for black and 1
    // for white; 300 is clamped to 1.
    auto unit = [](QLineEdit* field, double fallback) {
        if (!field) return fallback;
        bool ok = false;
        const double v = field->text().toDouble(&ok);
        return ok ? std::clamp(v / 255.0, 0.0, 1.0) : fallback;
    };
    const Levels levels{levelsSlider->black(), levelsSlider->white(), levelsSlider->gamma(),
                        unit(outputBlackLevelsTextField, 0), unit(outputWhiteLevelsTextField, 1)};
    if (!(levels == Levels{})) edits.levels = levels;
    const auto& xs = curveEditor->xs;
    const auto& ys = curveEditor->ys;
    // The curve counts as absent while its points lie within 0.0001 of y = x, however many have
    // been added along that line.
    bool diagonal = true;
    for (std::size_t i = 0; i < std::min(xs.size(), ys.size()); ++i)
        if (std::abs(xs[i] - ys[i]) >= 0.0001) diagonal = false;
    if (!diagonal) {
        std::vector<PointD> points;
        for (const point& p : makePoints(xs, ys)) points.push_back({p.x, p.y});
        edits.toneCurve = std::move(points);
    }
    return edits;
}

// Writes the controls' values over the fields, which also replaces unreadable or out-of-range
// typing. The output fields are left out, as their text is itself the value. setText() does not
// emit editingFinished, so no guard is needed.
void ImageEditorViewController::updateTextFields() {
    for (const auto& s : toneSliders) s.field->setText(QString::fromStdString(cFormat("%.2f", s.value)));
    inputBlacklLevelsTextField->setText(byteText(levelsSlider->black()));
    inputWhiteLevelsTextField->setText(byteText(levelsSlider->white()));
    gammaTextField->setText(QString::number(levelsSlider->gamma()));
    updateToneCurveFields();
}

// With no point selected the fields have nothing to move, so they are emptied and disabled.
void ImageEditorViewController::updateToneCurveFields() {
    const auto selected = curveEditor->selectedPoint();
    toneCurveInputTextField->setEnabled(selected.has_value());
    toneCurveOutputTextField->setEnabled(selected.has_value());
    toneCurveInputTextField->setText(selected ? byteText(selected->x()) : QString());
    toneCurveOutputTextField->setText(selected ? byteText(selected->y()) : QString());
}

void ImageEditorViewController::liveChange() {
    // An adjustment ends the Before view, which would hide its effect. setDown() does not run
    // onPressedChange, so the flag is cleared here by hand.
    if (showingBefore_) {
        showingBefore_ = false;
        beforeAfterButton->setDown(false);
    }
    if (onChange_) onChange_(currentEdits());
    renderPreview();
    updateTextFields();
}

void ImageEditorViewController::controlChanged(bool dragInProgress) {
    liveChange();
    if (!dragInProgress) commit(currentEdits(), "Adjust Image");
}

// Makes edits the new committed state and registers the way back. Undo calls this again with the
// earlier edits, and that call registers the opposite step in turn.
void ImageEditorViewController::commit(const ImageEdits& edits, const std::string& actionName) {
    // A field that loses the focus unchanged, or a reset of neutral controls, thus adds no empty
    // undo step.
    if (edits == committedEdits_) return;
    const ImageEdits previous = committedEdits_;
    committedEdits_ = edits;
    if (UndoManager* manager = UndoManager::of(this)) {
        manager->registerUndo(this, [this, previous, actionName] { commit(previous, actionName); });
        manager->setActionName(actionName);
    }
    // After a user's change the controls already hold these edits and liveChange() has told the
    // owner. This part runs when undo brings back edits that the controls do not hold yet.
    if (currentEdits() != committedEdits_) {
        showEdits(committedEdits_);
        if (onChange_) onChange_(committedEdits_);
        renderPreview();
        updateTextFields();
    }
}

// Moves the field's number into its control, within the control's range, then shows and commits
// it. The output fields match no branch below, because currentEdits() reads their text directly.
void ImageEditorViewController::editTextFieldChanged(QLineEdit* field) {
    bool ok = false;
    const double v = field->text().toDouble(&ok);
    if (!ok) {
        updateTextFields();
        return;
    }
    bool handled = false;
    for (std::size_t i = 0; i < toneSliders.size(); ++i) {
        if (toneSliders[i].field != field) continue;
        // Silenced, as the slider's handler would commit by itself; the two calls at the end do it
        // once.
        updatingControls_ = true;
        setToneSlider(i, v);
        updatingControls_ = false;
        handled = true;
    }
    if (field == inputBlacklLevelsTextField) {
        // Levels are typed as bytes: 300 here stops at minGap below white, and −5 becomes 0.
        levelsSlider->setBlack(std::min(levelsSlider->white() - LevelsSlider::minGap, std::max(v / 255, 0.0)));
    } else if (field == inputWhiteLevelsTextField) {
        levelsSlider->setWhite(std::max(levelsSlider->black() + LevelsSlider::minGap, std::min(v / 255, 1.0)));
    } else if (field == gammaTextField) {
        levelsSlider->setGamma(std::min(std::max(v, 0.1), 10.0));
    } else if (field == toneCurveInputTextField) {
        curveEditor->moveSelectedPoint(v / 255, std::nullopt);
        return;  // the editor reports the move, which runs the edit handler
    } else if (field == toneCurveOutputTextField) {
        curveEditor->moveSelectedPoint(std::nullopt, v / 255);
        return;
    }
    (void)handled;
    liveChange();
    commit(currentEdits(), "Adjust Image");
}

// The neutral controls are shown and reported first; the commit then makes the whole reset a
// single undo step.
void ImageEditorViewController::reset() {
    showEdits(ImageEdits{});
    liveChange();
    commit(currentEdits(), "Reset Adjustments");
}

std::vector<CIELab> ImageEditorViewController::proofRamp() const {
    if (!hasRamps()) return {};
    return ramps_->proofRamp();
}

// The libvips way to a proof. Without a gradient it gives nothing, and renderPreview() falls back
// to the plain threshold or the unproofed picture.
std::optional<Image> ImageEditorViewController::softProofed(const Image& image, std::optional<double> threshold) {
    const Gradient16* gradient = proofTables_.gradient(proofRamp());
    if (!gradient) return std::nullopt;
    return displayedSoftProof(image, *gradient, threshold);
}

Bitmap ImageEditorViewController::renderedPreview() const {
    Bitmap bitmap{
        shown_.width(), shown_.height(), static_cast<std::size_t>(shown_.width()) * 3, BitmapFormat::RGB8, {}};
    bitmap.data.resize(bitmap.bytesPerRow * static_cast<std::size_t>(bitmap.height));
    // Copied row by row, because QImage pads its rows to a multiple of four bytes and the bitmap
    // does not: at a width of 101 they take 304 and 303 bytes.
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(bitmap.data.data() + y * bitmap.bytesPerRow, shown_.constScanLine(y), bitmap.bytesPerRow);
    return bitmap;
}

std::uint8_t* ImageEditorViewController::previewRows(int width, int height) {
    // The canvas lets go of the last picture first, so that its pixels are written over
    // rather than a new picture's memory found and faulted in on every render (another
    // holder of it would still get a copy of its own).
    previewImageView->setImage(QImage());
    // A new QImage starts with undefined pixels and a kept one still holds the last picture, so
    // the caller must fill every row.
    if (shown_.width() != width || shown_.height() != height) shown_ = QImage(width, height, QImage::Format_RGB888);
    return shown_.bits();
}

// From here the canvas shares the pixels of shown_, until previewRows() empties it again.
void ImageEditorViewController::showPreview() { previewImageView->setImage(shown_); }

// Expects three bytes a pixel, and steps through shown_ by its own, possibly padded, row length.
void ImageEditorViewController::showBitmap(const Bitmap& bitmap) {
    std::uint8_t* rows = previewRows(bitmap.width, bitmap.height);
    const auto rowBytes = static_cast<std::size_t>(bitmap.width) * 3;
    for (int y = 0; y < bitmap.height; ++y)
        std::memcpy(rows + y * static_cast<std::size_t>(shown_.bytesPerLine()), bitmap.row(y), rowBytes);
    showPreview();
}

// The threshold view comes first, while the levels slider asks for one; otherwise the source is
// drawn with neutral edits while Before is held, or with the current ones. Each view is drawn from
// sourceRaster_ where there is one.
void ImageEditorViewController::renderPreview() {
    if (!sourcePreview_) return;
    // An 8-bit source is shown from its bytes through the levels of its tone edits (none
    // unedited); the libvips steps take other depths.
    auto sourceLevels = [](const std::optional<ToneFunction>& transfer) {
        return transfer ? std::optional(toneLevels(*transfer, 256)) : std::nullopt;
    };
    if (levelsSlider->thresholdPreview) {
        try {
            ImageEdits edits = currentEdits();
            // Levels take no part in this test or in the transfer: the threshold is applied to the
            // tones as they stand before them.
            const bool tone = edits.brightness != 0 || edits.contrast != 1 || edits.highlights != 0 ||
                              edits.shadows != 0 || (edits.toneCurve && !edits.toneCurve->empty());
            std::optional<ToneFunction> transfer;
            if (tone) {
                std::optional<std::vector<PointD>> sorted;
                // A curve of a single point is passed on as none; a longer one goes in ordered by
                // x.
                if (edits.toneCurve && edits.toneCurve->size() >= 2) {
                    std::vector<point> points;
                    for (const PointD& p : *edits.toneCurve) points.push_back({p.x, p.y});
                    sorted.emplace();
                    for (const point& p : sortByX(points)) sorted->push_back({p.x, p.y});
                }
                transfer = toneAdjustments(sorted, std::nullopt, edits.brightness, edits.contrast, edits.highlights,
                                           edits.shadows, kToneEditStrength);
            }
            const auto& preview = *levelsSlider->thresholdPreview;
            // 1/510 is half a byte step. It puts the white point's threshold between two byte
            // levels: 200/255 becomes 199.5/255, with byte 200 above it and byte 199 below.
            const double t =
                preview.kind == LevelsThresholdPreview::Kind::blackPoint ? preview.value : preview.value - 1.0 / 510;
            if (sourceRaster_) {
                const auto levels = sourceLevels(transfer);
                // The number of table entries depends on whether tone levels are applied, and the
                // same choice of levels must be passed to greyThrough() below.
                const int entries = PreviewRaster::greyEntries(levels.has_value());
                const std::vector<std::uint32_t>* proof =
                    hasRamps() ? proofTables_.table(proofRamp(), entries, t) : nullptr;
                // The plain threshold table is built only when there is no proof table to use.
                const std::vector<std::uint32_t> table =
                    proof ? std::vector<std::uint32_t>{} : packedColours(displayedThresholdTable(entries, t));
                // previewRows() may replace shown_ with a picture of another size, so
                // bytesPerLine() is read only after it.
                std::uint8_t* rows = previewRows(sourceRaster_->width(), sourceRaster_->height());
                sourceRaster_->greyThrough(levels ? &*levels : nullptr, proof ? *proof : table, rows,
                                           static_cast<std::size_t>(shown_.bytesPerLine()));
                showPreview();
                return;
            }
            const Image image = transfer ? applyToneCube(*sourcePreview_, *transfer) : *sourcePreview_;
            std::optional<Image> proof = hasRamps() ? softProofed(image, t) : std::nullopt;
            showBitmap(palomir::render(proof ? *proof : thresholdImage(image, t), BitmapFormat::RGB8));
            return;
        } catch (const ImageError&) {
            // The ordinary preview follows.
        }
    }
    try {
        // Before drops the edits but not the proof: with Soft Proof selected, the unedited image
        // is shown proofed.
        const ImageEdits edits = showingBefore_ ? ImageEdits{} : currentEdits();
        const bool proofed = modeControl->selectedSegment() == 1 && hasRamps();
        if (sourceRaster_) {
            const auto levels = sourceLevels(edits.isIdentity() ? std::nullopt : std::optional(toneFunction(edits)));
            const auto* levelsOrNone = levels ? &*levels : nullptr;
            const std::vector<std::uint32_t>* proof =
                proofed ? proofTables_.table(proofRamp(), PreviewRaster::greyEntries(levels.has_value()), std::nullopt)
                        : nullptr;
            // These byte levels serve only toned(); with a proof, greyThrough() takes the tone
            // levels and the proof table instead.
            const std::vector<std::uint8_t> shown =
                levels && !proof ? renderedLevels(*levels) : std::vector<std::uint8_t>{};
            std::uint8_t* rows = previewRows(sourceRaster_->width(), sourceRaster_->height());
            const auto bytesPerRow = static_cast<std::size_t>(shown_.bytesPerLine());
            if (proof) {
                sourceRaster_->greyThrough(levelsOrNone, *proof, rows, bytesPerRow);
            } else {
                // Also reached when Soft Proof is selected but no table came back; the picture is
                // then shown unproofed.
                sourceRaster_->toned(levels ? &shown : nullptr, rows, bytesPerRow);
            }
            showPreview();
            return;
        }
        // Sources that PreviewRaster::of() refused come this way. The edits go first, so the proof
        // is made of the edited tones.
        Image image = applyEdits(edits, *sourcePreview_);
        if (proofed)
            if (std::optional<Image> proof = softProofed(image, std::nullopt)) image = *proof;
        showBitmap(palomir::render(image, BitmapFormat::RGB8));
    } catch (const ImageError&) {
        // The previous picture stays.
    }
}

// Describes the point under the pointer: its K before and after the edits, and the proof's Lab
// when the ramps give one, whichever mode is selected.
std::optional<std::string> ImageEditorViewController::eyedropperReading(QPointF p) {
    if (!sourcePreview_ || sourcePreview_->width() <= 0 || sourcePreview_->height() <= 0) return std::nullopt;
    const double viewHeight = previewImageView->height();
    // This must give the same place as the fit in ImageCanvas::paintEvent(), or the reading would
    // belong to another point than the one under the pointer.
    const RectD frame =
        aspectFit(SizeD{static_cast<double>(sourcePreview_->width()), static_cast<double>(sourcePreview_->height())},
                  RectD{0, 0, static_cast<double>(previewImageView->width()), viewHeight});
    if (!(frame.width > 0 && frame.height > 0)) return std::nullopt;
    const double x = p.x();
    // In a view 300 high, a pointer 50 below the top has y = 250.
    const double y = viewHeight - p.y();  // the frame is y-up
    if (x < frame.minX() || x > frame.maxX() || y < frame.minY() || y > frame.maxY()) return std::nullopt;
    // Made once and kept, since pointer moves come in quick succession.
    if (!sourceSampler_) sourceSampler_ = GraySampler::make(*sourcePreview_);
    if (!sourceSampler_) return std::nullopt;
    const auto g = sourceSampler_->value((x - frame.minX()) / frame.width, (y - frame.minY()) / frame.height);
    if (!g) return std::nullopt;
    // The current edits are used even while Before is held.
    const double e = applyToGray(currentEdits(), *g);
    // K is the complement of the grey level: white, 1, reads 0.0% and a grey of 0.25 reads 75.0%.
    std::string text = cFormat("K: %.1f%% \u2192 %.1f%%", (1 - *g) * 100, (1 - e) * 100);
    if (ramps_) {
        if (auto lab = ramps_->proofLab(e)) text += cFormat("\nL: %.2f\na: %.2f\nb: %.2f", lab->L, lab->a, lab->b);
    }
    return text;
}

}  // namespace palomir

// Compiled here rather than with the other moc output, so that GLib comes before Qt.
#include "moc_image_editor_view_controller.cpp"
