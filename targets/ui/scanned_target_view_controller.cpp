/*
 * Builds the chart-reading window and runs its course from opening a scan to saving the readings.
 * Slow work goes to the pool through runJob: beginJob hands out a ticket that outdates earlier
 * ones, and the result comes back on the main thread, where endJob starts whatever was asked for
 * meanwhile. A loaded scan is kept as the original for later transforms, while the picture shown
 * and the image sampled are replaced together by showScan. Samples from the sample area become
 * readings in one list, which the table and the readout follow a little later through the event
 * loop. The grid counts live in the sample area and are set from a dialog or from the two fields.
 * Code that changes the list, the scan size or the job state has to follow the order used here,
 * since the later steps read what the earlier ones set.
 */
#include "targets/ui/scanned_target_view_controller.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

#include "measurements/measurement_file.h"
#include "measurements/measurement_window_port.h"
#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/recent_documents.h"
#include "platform/ui/need_tool_tip.h"
#include "platform/ui/qt_text.h"
#include "targets/lab_data_to_string.h"
#include "targets/ui/sample_area_view.h"
#include "targets/ui/scan_image_view.h"
#include "targets/ui/scanned_target_support.h"
#include "views/controls/find_button.h"
#include "views/controls/save_text_file.h"
#include "views/controls/symbol_image.h"

namespace palomir {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

namespace scanned_target {

// The 0 returned without a service is also the index of the first button, so callers then go on as
// if the first choice had been made.
int runAlert(const Alert& alert) {
    AlertService* alerts = AlertService::current();
    return alerts ? alerts->runModal(alert) : 0;
}

// Converts the scan to 8-bit RGBA and wraps that buffer without a second copy. Rows follow each
// other without padding, so a 120-pixel-wide scan has 480 bytes per row.
QImage displayImage(const ScanImage& image) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(image.toRGBA8());
    // The QImage shares the buffer and keeps it alive through its cleanup function.
    auto* keep = new std::shared_ptr<std::vector<std::uint8_t>>(pixels);
    // QImage neither copies nor owns a buffer passed in this way. Its cleanup hook takes a plain
    // function and one void pointer, which is why the shared pointer itself sits on the heap and
    // is deleted there, after the last QImage using the buffer is gone.
    return QImage(
        pixels->data(), image.width(), image.height(), image.width() * 4, QImage::Format_RGBA8888,
        [](void* p) { delete static_cast<std::shared_ptr<std::vector<std::uint8_t>>*>(p); }, keep);
}

}  // namespace scanned_target

using scanned_target::displayImage;
using scanned_target::runAlert;

// ---- Building the window ----

ScannedTargetViewController::ScannedTargetViewController(ScanJobs jobs, QWidget* parent)
    : Screen(parent), jobs_(std::move(jobs)) {
    setTitle("Scanned Target Reader");
    // A repeating timer would ask the same confirmation again and again.
    cornerTimer_.setSingleShot(true);
    calibrationTimer_.setSingleShot(true);
    // Has to come first: the code below looks up buttons and fills fields that this call creates.
    buildLayout();

    // The four transform buttons wear symbols where the icon theme has them.
    struct Symbol {
        // Must be the same name that buildStraightenBox binds to the button, because findButton
        // looks the button up by it.
        const char* action;
        std::vector<std::string> candidates;
        const char* fallback;
    };
    const Symbol symbols[] = {
        {"flipHorizontal:",
         {"arrow.left.and.right.righttriangle.left.righttriangle.right.fill", "arrow.left.and.right"},
         "\u21C6"},
        {"flipVertical:",
         {"arrow.up.and.down.righttriangle.up.righttriangle.down.fill", "arrow.up.and.down"},
         "\u21C5"},
        {"rotate90CCW:", {"rotate.left", "arrow.counterclockwise"}, "\u27F2"},
        {"rotate90CW:", {"rotate.right", "arrow.clockwise"}, "\u27F3"},
    };
    for (const Symbol& symbol : symbols) {
        if (QAbstractButton* button = findButton(*this, symbol.action)) {
            setSymbolImage(*button, symbol.candidates, QString::fromUtf8(symbol.fallback));
        }
    }
    connectSampleArea();
    // The target and the measured values start from the same defaults, 95, 50 and 10.
    knownWhiteLabL->setText("95");
    knownMidLabL->setText("50");
    knownBlackLabL->setText("10");
    measuredWhiteLabel->setText("95");
    measuredMidLabel->setText("50");
    measuredBlackLabel->setText("10");
    // Setting the index from code does not emit activated, so sampleModePopUpChanged does not run
    // here.
    sampleModePopUp->setCurrentIndex(0);
    sampleArea->setMouseTracking(false);
    // The status line and the Calibrate button appear when a scan is opened.
    calibrationStatusLabel->hide();
    calibrateButton->hide();
    resetCalibrationButton->hide();
    saveCalibratedImageButton->setEnabled(false);
}

// Ends the window while jobs may still be on the pool. A job that has not begun sees that alive_
// has expired and returns, and a finished one finds its QPointer null, so neither calls into the
// destroyed window.
ScannedTargetViewController::~ScannedTargetViewController() {
    *alive_ = false;
    // Tells a running transform that its result is no longer wanted, through the token it was
    // given.
    stop_.request_stop();
    // The children outlive this part of the object: a field losing focus as they go must
    // not call back into it.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

// Places the scan on the left, where it takes all spare width, and the controls in a fixed column
// on the right. The sample area is a child of the scan view, so it lies over the picture;
// syncImageGeometry keeps the two aligned.
void ScannedTargetViewController::buildLayout() {
    auto* root = new QHBoxLayout(this);
    scannedTargetView = new ScanImageView(this);
    scannedTargetView->setMinimumSize(480, 480);
    scannedTargetView->setPlaceholderText("Open a scan of a printed step chart to read its patches.");
    sampleArea = new SampleAreaView(scannedTargetView);
    root->addWidget(scannedTargetView, 1);

    auto* side = new QVBoxLayout;
    auto* sideWidth = new QWidget(this);
    sideWidth->setFixedWidth(340);
    sideWidth->setLayout(side);
    root->addWidget(sideWidth);

    buildFileButtons(side);
    buildStraightenBox(side);
    buildReadingBox(side);
    buildReadingsTable(side);
    buildCalibrationBox(side);
}

// Makes a button owned by the window and connected to a slot without arguments; the checked flag
// that clicked carries is dropped.
QPushButton* ScannedTargetViewController::actionButton(const char* title, void (ScannedTargetViewController::*slot)()) {
    auto* b = new QPushButton(QString::fromUtf8(title), this);
    connect(b, &QPushButton::clicked, this, slot);
    return b;
}

void ScannedTargetViewController::buildFileButtons(QVBoxLayout* side) {
    auto* files = new QHBoxLayout;
    openScanButton = actionButton("Open Scan\u2026", &ScannedTargetViewController::openNewScannerImage);
    clearReadingsButton = actionButton("Clear Readings", &ScannedTargetViewController::clearMeasurements);
    saveReadingsButton = actionButton("Save Readings\u2026", &ScannedTargetViewController::saveMeasurements);
    files->addWidget(openScanButton);
    files->addWidget(clearReadingsButton);
    files->addWidget(saveReadingsButton);
    // With no readings it does nothing; its tooltip says what it waits for.
    setNeedToolTip(saveReadingsButton, [this] {
        return measurements.empty() ? QStringLiteral("Read the patches of a scan to save their readings") : QString();
    });
    side->addLayout(files);
}

// Lays out four columns: the turn buttons fill row 0, and the rows below hold pairs of two columns
// each. The turn buttons get no caption here, as the constructor gives them their symbols
// afterwards.
void ScannedTargetViewController::buildStraightenBox(QVBoxLayout* side) {
    auto* transformBox = new QGroupBox("Straighten", this);
    auto* transformGrid = new QGridLayout(transformBox);
    struct Turn {
        const char* action;
        const char* tip;
        void (ScannedTargetViewController::*slot)();
    };
    const Turn turns[] = {
        {"flipHorizontal:", "Flip horizontally", &ScannedTargetViewController::flipHorizontal},
        {"flipVertical:", "Flip vertically", &ScannedTargetViewController::flipVertical},
        {"rotate90CCW:", "Rotate left", &ScannedTargetViewController::rotate90CCW},
        {"rotate90CW:", "Rotate right", &ScannedTargetViewController::rotate90CW},
    };
    int column = 0;
    for (const Turn& turn : turns) {
        auto* b = new QPushButton(this);
        b->setToolTip(QString::fromUtf8(turn.tip));
        // Gives the button the name by which the constructor finds it for its symbol.
        bindAction(*b, turn.action);
        connect(b, &QPushButton::clicked, this, turn.slot);
        transformGrid->addWidget(b, 0, column++);
        waitForAScan(b);
    }
    transformGrid->addWidget(new QLabel("Fine rotation:", this), 1, 0, 1, 2);
    fineRotationStepper = new QDoubleSpinBox(this);
    fineRotationStepper->setRange(-360, 360);
    fineRotationStepper->setSingleStep(0.1);
    fineRotationStepper->setDecimals(2);
    fineRotationStepper->setSuffix(QString::fromUtf8("\u00B0"));
    // valueChanged is emitted for changes made by code as well. The places that set the box from
    // the transform state therefore block its signals first.
    connect(fineRotationStepper, &QDoubleSpinBox::valueChanged, this,
            &ScannedTargetViewController::fineRotationChanged);
    transformGrid->addWidget(fineRotationStepper, 1, 2, 1, 2);
    resetTransformationsButton = actionButton("Reset", &ScannedTargetViewController::resetTransformations);
    deSkewButton = actionButton("De-Skew\u2026", &ScannedTargetViewController::startDeSkew);
    transformGrid->addWidget(resetTransformationsButton, 2, 0, 1, 2);
    transformGrid->addWidget(deSkewButton, 2, 2, 1, 2);
    waitForAScan(resetTransformationsButton);
    waitForAScan(deSkewButton);
    side->addWidget(transformBox);
}

void ScannedTargetViewController::waitForAScan(QPushButton* control) {
    // Before a scan these change only their settings (the picture follows once one is open).
    setNeedToolTip(control, [this] {
        return originalTransformImage ? QString() : QStringLiteral("Open a scan to straighten it");
    });
}

void ScannedTargetViewController::buildReadingBox(QVBoxLayout* side) {
    auto* modeBox = new QGroupBox("Reading", this);
    auto* modeLayout = new QVBoxLayout(modeBox);
    sampleModePopUp = new QComboBox(this);
    // The order matters: sampleModePopUpChanged works with the indexes 0 for the eyedropper, 1 for
    // manual and 2 for the grid.
    sampleModePopUp->addItems({"Eyedropper", "Manual (one rectangle per patch)", "Grid"});
    // activated reports the user's choices alone, so the handler can set the index back without
    // calling itself.
    connect(sampleModePopUp, &QComboBox::activated, this, &ScannedTargetViewController::sampleModePopUpChanged);
    modeLayout->addWidget(sampleModePopUp);
    autoMeasureSampleSizeStackView = new QWidget(this);
    auto* grid = new QHBoxLayout(autoMeasureSampleSizeStackView);
    grid->setContentsMargins(0, 0, 0, 0);
    chartSizeRowLabel = new QLineEdit(this);
    chartSizeColumnLabel = new QLineEdit(this);
    chartSizeRowLabel->setPlaceholderText("e.g. 21");
    chartSizeColumnLabel->setPlaceholderText("e.g. 1");
    nPatchesLabel = new QLabel("0", this);
    grid->addWidget(new QLabel("Rows", this));
    grid->addWidget(chartSizeRowLabel);
    grid->addWidget(new QLabel("Columns", this));
    grid->addWidget(chartSizeColumnLabel);
    grid->addWidget(new QLabel("Patches", this));
    grid->addWidget(nPatchesLabel);
    // Fires on Return or when the field loses focus, not at each keystroke, so a half-typed count
    // raises no alert.
    connect(chartSizeRowLabel, &QLineEdit::editingFinished, this, &ScannedTargetViewController::chartRowsChanged);
    connect(chartSizeColumnLabel, &QLineEdit::editingFinished, this, &ScannedTargetViewController::chartColumnsChanged);
    autoMeasureSampleSizeStackView->hide();
    modeLayout->addWidget(autoMeasureSampleSizeStackView);

    auto* readout = new QGridLayout;
    // Makes one readout label, with a dash until the first sample and text that can be selected
    // for copying.
    auto value = [this] {
        auto* label = new QLabel("\u2014", this);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    sampledR = value();
    sampledG = value();
    sampledB = value();
    sampledLabL = value();
    sampledLabA = value();
    sampledLabB = value();
    const std::pair<const char*, QLabel*> cells[] = {{"R", sampledR},     {"G", sampledG},     {"B", sampledB},
                                                     {"L*", sampledLabL}, {"a*", sampledLabA}, {"b*", sampledLabB}};
    for (int i = 0; i < 6; ++i) {
        // Fills two blocks of three rows, each with a name column and a value column. For i = 4,
        // "a*", that is row 1 with the name in column 2 and the value in column 3.
        readout->addWidget(new QLabel(QString::fromLatin1(cells[i].first), this), i % 3, (i / 3) * 2);
        readout->addWidget(cells[i].second, i % 3, (i / 3) * 2 + 1);
    }
    sampledColorWell = new QFrame(this);
    sampledColorWell->setFrameShape(QFrame::Box);
    sampledColorWell->setFixedSize(48, 48);
    // Without this the frame would not paint the palette's Window colour, which is how showReadout
    // displays the sample.
    sampledColorWell->setAutoFillBackground(true);
    readout->addWidget(sampledColorWell, 0, 4, 3, 1);
    modeLayout->addLayout(readout);
    side->addWidget(modeBox);
}

void ScannedTargetViewController::buildReadingsTable(QVBoxLayout* side) {
    measurementsTableView = new QTableView(this);
    measurementsTableView->setObjectName(ReadingsTableModel::tableName);
    tableForModel_ = measurementsTableView;
    // The model is built on the window's own list of readings, so whoever changes that list has to
    // call sync() or reload() afterwards.
    model_ = new ReadingsTableModel(measurements, tableForModel_, this);
    measurementsTableView->setModel(model_);
    measurementsTableView->verticalHeader()->hide();
    // A chart has hundreds of patches: rows as tight as the text allows.
    measurementsTableView->verticalHeader()->setDefaultSectionSize(measurementsTableView->fontMetrics().height() + 6);
    measurementsTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    measurementsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    side->addWidget(measurementsTableView, 1);
}

void ScannedTargetViewController::buildCalibrationBox(QVBoxLayout* side) {
    auto* calibrationBox = new QGroupBox("Scan calibration (Q-13 stepwedge)", this);
    auto* calibrationLayout = new QGridLayout(calibrationBox);
    calibrationStatusLabel = new QLabel(this);
    calibrationLayout->addWidget(calibrationStatusLabel, 0, 0, 1, 3);
    calibrationLayout->addWidget(new QLabel("Target L*", this), 1, 1);
    calibrationLayout->addWidget(new QLabel("Measured L*", this), 1, 2);
    knownWhiteLabL = new QLineEdit(this);
    knownMidLabL = new QLineEdit(this);
    knownBlackLabL = new QLineEdit(this);
    measuredWhiteLabel = new QLabel(this);
    measuredMidLabel = new QLabel(this);
    measuredBlackLabel = new QLabel(this);
    const std::tuple<const char*, QLineEdit*, QLabel*> patches[] = {
        {"White (A)", knownWhiteLabL, measuredWhiteLabel},
        {"Mid (M)", knownMidLabL, measuredMidLabel},
        {"Black (19)", knownBlackLabL, measuredBlackLabel},
    };
    // Row 0 holds the status and row 1 the headings. The three patches take rows 2 to 4, which
    // leaves 5 for the note and 6 for the buttons.
    int row = 2;
    for (const auto& [title, target, measured] : patches) {
        calibrationLayout->addWidget(new QLabel(QString::fromLatin1(title), this), row, 0);
        target->setMaximumWidth(70);
        calibrationLayout->addWidget(target, row, 1);
        calibrationLayout->addWidget(measured, row, 2);
        ++row;
    }
    auto* calibrationButtons = new QHBoxLayout;
    calibrateButton = actionButton("Calibrate", &ScannedTargetViewController::startCalibration);
    resetCalibrationButton = actionButton("Reset Calibration", &ScannedTargetViewController::resetCalibration);
    saveCalibratedImageButton =
        actionButton("Save Corrected Scan\u2026", &ScannedTargetViewController::saveCalibratedImage);
    calibrationButtons->addWidget(calibrateButton);
    calibrationButtons->addWidget(resetCalibrationButton);
    calibrationButtons->addWidget(saveCalibratedImageButton);
    measuredDefaultsNote = new QLabel("Measured L* shows defaults until the stepwedge is sampled", this);
    measuredDefaultsNote->setWordWrap(true);
    measuredDefaultsNote->setForegroundRole(QPalette::PlaceholderText);
    calibrationLayout->addWidget(measuredDefaultsNote, row++, 0, 1, 3);
    calibrationLayout->addLayout(calibrationButtons, row, 0, 1, 3);
    side->addWidget(calibrationBox);
}

void ScannedTargetViewController::connectSampleArea() {
    // Only this window's own sample area: a reading never reaches another window.
    connect(sampleArea, &SampleAreaView::patchSampleUpdated, this, &ScannedTargetViewController::updateRGBReadouts);
    connect(scannedTargetView, &ScanImageView::resized, this, &ScannedTargetViewController::scanViewResized);
    // A live readout changes just the displayed values, whereas a sample taken, connected next, is
    // added to the readings.
    connect(sampleArea, &SampleAreaView::eyedropperLiveReadout, this, &ScannedTargetViewController::showReadout);
    connect(sampleArea, &SampleAreaView::eyedropperSampleTaken, this,
            &ScannedTargetViewController::handleEyedropperSample);
    connect(sampleArea, &SampleAreaView::perspectiveCornerClicked, this,
            &ScannedTargetViewController::handlePerspectiveCornerClick);
    connect(sampleArea, &SampleAreaView::deSkewEscapePressed, this, &ScannedTargetViewController::handleDeSkewEscape);
    connect(sampleArea, &SampleAreaView::calibrationEscapePressed, this,
            &ScannedTargetViewController::handleCalibrationEscape);
}

// ---- Jobs on the pool ----

std::uint64_t ScannedTargetViewController::beginJob(Job job) {
    // Asks the job before this one to stop. A job that runs on regardless does no harm to the
    // display, because its ticket is outdated by the last line here and its result is dropped.
    stop_.request_stop();
    // A stop request cannot be withdrawn, so the new job needs a fresh source; a token from the
    // old one would be stopped from the start.
    stop_ = std::stop_source();
    isProcessing = true;
    runningJob_ = job;
    return generation_.next();
}

// Marks the window idle and then starts the work that was put off. Callers put their result in
// place first, because the follow-up job may begin inside this call.
void ScannedTargetViewController::endJob() {
    // Cleared before the pending work starts, since applyTransformations would otherwise just mark
    // itself pending again.
    isProcessing = false;
    runningJob_ = Job::none;
    // A transform goes before a calibration. Each flag is lowered before its job starts, so a
    // request made during that job is noticed as a new one.
    if (transformPending) {
        transformPending = false;
        applyTransformations();
    } else if (calibrationPending) {
        calibrationPending = false;
        applyCalibration();
    }
}

// ---- Display ----

void ScannedTargetViewController::showScan(const Shown& shown) {
    // Replaces the picture and the sampled image as a pair, so that what is read is what is seen.
    // The sampler gets the scan itself and not its 8-bit display copy. sampleImageSize has to be
    // set beforehand, as the geometry is worked out from it.
    shown_ = shown;
    sampleArea->sampler.ciSampleImage = shown.image;
    scannedTargetView->setImage(shown.display);
    syncImageGeometry();
}

std::shared_ptr<const ScanImage> ScannedTargetViewController::sampledImage() const {
    return sampleArea->sampler.ciSampleImage;
}

// Lays the sample area over the whole view and works out where the picture lies within it. For a
// 120 × 40 scan in a 480 × 480 view, an aspect fit is 480 × 160. The frame is set before the two
// updates, so that they see the new sizes.
void ScannedTargetViewController::syncImageGeometry() {
    sampleArea->displayAreaSize = QSizeF(scannedTargetView->size());
    sampleArea->setGeometry(scannedTargetView->rect());
    sampleArea->actualImageFrame = aspectFitFrame(QSizeF(scannedTargetView->size()), sampleArea->sampleImageSize);
    sampleArea->updateScalar();
    sampleArea->updateDisplayGeometry();
}

// Blocks until the alert is answered, so callers finish the job before they call it.
void ScannedTargetViewController::showError(const std::string& text) {
    runAlert({AlertStyle::warning, "Error", text, {"OK"}});
}

void ScannedTargetViewController::clearDrawnRectangle() { sampleArea->clearSampleRectangle(); }

void ScannedTargetViewController::scanViewResized() {
    // The view alone can change size (a layout pass after a control shows or hides, which may
    // come after the window's own resize), so the sample area follows the view, not the window.
    if (scannedTargetView->hasImage()) syncImageGeometry();
    clearDrawnRectangle();
}

// ---- Opening a scan ----

void ScannedTargetViewController::openNewScannerImage() {
    // Done before the panel opens, so the markers are gone even if the user then cancels.
    sampleArea->removeMarkers();
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    OpenPanelRequest request;
    request.title = "an image file";
    request.allowedExtensions = {"jpg", "jpeg", "tif", "tiff"};
    request.canCreateDirectories = true;
    const auto chosen = panels->runOpenPanel(request);
    // An empty list means that no file was chosen, and the current scan stays.
    if (chosen.empty()) return;
    openScan(chosen.front());
}

void ScannedTargetViewController::openScan(const std::filesystem::path& path) {
    // A newer open replaces whatever still runs: its result is dropped when it arrives.
    const std::uint64_t ticket = beginJob(Job::decode);
    // Work put off for the previous scan must not start when this decode ends.
    transformPending = calibrationPending = false;
    // Stands until the result arrives; a failure puts back the earlier picture or the opening
    // prompt.
    scannedTargetView->setPlaceholderText(q("Loading " + path.filename().string() + "\u2026"));
    calibrationStatusLabel->show();
    if (calibrationState != CalibrationState::completed) calibrateButton->show();
    // Carries either a picture or an error text; an absent picture is what marks a failure.
    struct Loaded {
        std::optional<Shown> shown;
        std::string error;
    };
    // Copied so that the worker does not reach into the window from another thread.
    auto decode = jobs_.decode;
    runJob(
        ticket,
        [decode, path]() -> Loaded {
            std::shared_ptr<const ScanImage> image;
            try {
                image = decode(path);
            } catch (const ScanDecodeError& error) {
                // A decoder's own error text is shown as it is; other exceptions get a general
                // text with the file's name.
                return {std::nullopt, error.what()};
            } catch (const std::exception&) {
                return {std::nullopt, "Failed to load image from " + path.filename().string()};
            }
            try {
                // Has a try block of its own, so that a scan that was decoded but could not be
                // converted for display is reported differently from an unreadable one.
                return {Shown{image, displayImage(*image)}, {}};
            } catch (const std::exception&) {
                return {std::nullopt, "Failed to render image for display"};
            }
        },
        [this, path](Loaded loaded) {
            if (!loaded.shown) {
                // What is shown stays what is read: the previous scan, or nothing.
                if (shown_.display.isNull()) {
                    scannedTargetView->setPlaceholderText("Open a scan of a printed step chart to read its patches.");
                } else {
                    // The window may have been resized while this scan decoded.
                    scannedTargetView->setImage(shown_.display);
                    syncImageGeometry();
                }
                // Before the alert, which is modal and would keep the window busy until it is
                // closed.
                endJob();
                showError(loaded.error);
                return;
            }
            finishLoadingScan(path, *loaded.shown);
        });
}

// Makes a decoded scan the current one and starts everything belonging to it afresh: transforms,
// calibration and readings. It is reached just on success, so a scan that fails to load leaves the
// previous scan's readings alone.
void ScannedTargetViewController::finishLoadingScan(const std::filesystem::path& path, const Shown& result) {
    actualPixelWidth = result.image->width();
    actualPixelHeight = result.image->height();
    sampleArea->sampleImageSize = QSizeF(actualPixelWidth, actualPixelHeight);
    // The name without its extension, from which saveMeasurements builds its suggestion:
    // "chart.tif" gives "chart".
    fileName = path.stem().string();
    // Later transforms start from this image, whatever is shown at the time.
    originalTransformImage = result.image;
    transforms = ScanTransformState{};
    {
        // Without the block, a box that was not at zero would call fineRotationChanged and ask for
        // a transform during loading.
        const QSignalBlocker block(fineRotationStepper);
        fineRotationStepper->setValue(0);
    }
    showScan(result);
    clearCalibration(false);
    measurements.clear();
    model_->reload();
    // Comes last because it may start a transform requested while the scan was loading, and that
    // one has to find the new original and the reset state.
    endJob();
}

// ---- Modes and grid counts ----

void ScannedTargetViewController::setSampleMode(SampleMode mode) { sampleArea->sampleMode = mode; }

void ScannedTargetViewController::setGridFieldsVisible(bool visible) {
    autoMeasureSampleSizeStackView->setVisible(visible);
}

// Applies the user's choice of mode. The grid mode is entered after its dialog has been accepted
// with valid counts; otherwise the sample mode stays and the list is set back.
void ScannedTargetViewController::sampleModePopUpChanged(int index) {
    if (index == 1) {
        setGridFieldsVisible(false);
        setSampleMode(SampleMode::manual);
    } else if (index == 2) {
        if (askGridSize()) {
            setGridFieldsVisible(true);
            setSampleMode(SampleMode::automatic);
        } else {
            sampleModePopUp->setCurrentIndex(sampleArea->sampleMode == SampleMode::eyedropper ? 0 : 1);
        }
    }
    // Also after a dialog that went back to the eyedropper.
    if (sampleModePopUp->currentIndex() == 0) {
        setGridFieldsVisible(false);
        setSampleMode(SampleMode::eyedropper);
    }
    // The live readout needs mouse moves with no button held, which Qt delivers while tracking is
    // on; the other modes do without them.
    sampleArea->setMouseTracking(sampleArea->sampleMode == SampleMode::eyedropper);
}

namespace {

// A grid count as typed: a whole number from 0 to 1000, an empty field being 0.
std::optional<long long> gridCount(const QString& typed) {
    const std::string text = typed.trimmed().toStdString();
    // An empty field counts as 0, so a count not yet entered raises no alert.
    std::optional<long long> value = text.empty() ? std::optional<long long>(0) : parseInteger(text);
    // With both counts at most 1000, their product stays within 1,000,000. The limits themselves
    // are allowed: 0 and 1000 pass, -1 and 1001 do not.
    if (!value || *value < 0 || *value > 1000) return std::nullopt;
    return value;
}

void showInvalidGridSize() {
    runAlert({AlertStyle::warning, "Invalid Grid Size", "Rows and columns must be whole numbers from 0 to 1000.", {}});
}

}  // namespace

// Asks for both counts in one dialog and returns true once they are stored. Both are checked
// before either is written, so a cancel or a wrong entry changes nothing.
bool ScannedTargetViewController::askGridSize() {
    AlertService* alerts = AlertService::current();
    if (!alerts) return false;
    // A field starts with its count when it holds one of at least 1, else 0.
    const auto initial = [](QLineEdit* field) {
        const auto value = gridCount(field->text());
        return std::to_string(value && *value >= 1 ? *value : 0);
    };
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = "Set Chart Grid Size";
    alert.informativeText = "Enter the number of rows and columns in the scanned target chart.";
    alert.buttons = {"OK", "Cancel"};
    alert.textFields = {{"Rows:", std::nullopt, "e.g. 21", initial(chartSizeRowLabel), 60, 22},
                        {"Columns:", std::nullopt, "e.g. 1", initial(chartSizeColumnLabel), 60, 22}};
    const AlertResponse response = alerts->run(alert);
    // Button 0 is "OK". The number of texts is checked because both are read by index below.
    if (response.button != 0 || response.texts.size() != 2) return false;
    const auto rows = gridCount(toQString(response.texts[0]));
    const auto columns = gridCount(toQString(response.texts[1]));
    if (!rows || !columns) {
        showInvalidGridSize();
        return false;
    }
    // setText does not emit editingFinished, so the fields' own handlers stay quiet and the counts
    // are stored here.
    chartSizeRowLabel->setText(QString::number(*rows));
    chartSizeColumnLabel->setText(QString::number(*columns));
    // Rows count the samples down the chart and columns those across it; 18 of each make 324
    // patches.
    sampleArea->nVSamples = *rows;
    sampleArea->nHSamples = *columns;
    sampleArea->totalSamples = *rows * *columns;
    nPatchesLabel->setText(QString::number(sampleArea->totalSamples));
    return true;
}

// Takes over one edited field. count refers to the sample area's own number of rows or columns, so
// storing it changes the total worked out below: with 21 rows, changing the columns from 1 to 3
// raises it from 21 to 63.
bool ScannedTargetViewController::applyGridCount(QLineEdit& field, long long& count) {
    const auto value = gridCount(field.text());
    if (!value) {
        showInvalidGridSize();
        // Puts back the last valid count, or an empty field if that was 0, so that the field does
        // not go on showing a number not in use.
        field.setText(count > 0 ? QString::number(count) : QString());
        return false;
    }
    count = *value;
    sampleArea->totalSamples = sampleArea->nVSamples * sampleArea->nHSamples;
    nPatchesLabel->setText(QString::number(sampleArea->totalSamples));
    return true;
}

void ScannedTargetViewController::chartRowsChanged() { applyGridCount(*chartSizeRowLabel, sampleArea->nVSamples); }

void ScannedTargetViewController::chartColumnsChanged() {
    applyGridCount(*chartSizeColumnLabel, sampleArea->nHSamples);
}

// ---- Readings ----

void ScannedTargetViewController::showReadout(const ColorSample& sample) {
    sampledR->setText(q(cFormat("%.4f", sample.RGB[0])));
    sampledG->setText(q(cFormat("%.4f", sample.RGB[1])));
    sampledB->setText(q(cFormat("%.4f", sample.RGB[2])));
    const auto lab = sample.toLab();
    sampledLabL->setText(q(cFormat("%.2f", lab[0])));
    sampledLabA->setText(q(cFormat("%.2f", lab[1])));
    sampledLabB->setText(q(cFormat("%.2f", lab[2])));
    // The frame fills itself with its Window colour, so changing that one colour is enough to show
    // the sample.
    QPalette palette = sampledColorWell->palette();
    palette.setColor(QPalette::Window,
                     QColor::fromRgbF(static_cast<float>(sample.RGB[0]), static_cast<float>(sample.RGB[1]),
                                      static_cast<float>(sample.RGB[2])));
    sampledColorWell->setPalette(palette);
}

// The reading joins the list at once, while the table follows through the queued sync. Code that
// needs the count right away should ask the list, not the table.
void ScannedTargetViewController::appendReading(const ColorSample& sample) {
    const auto lab = sample.toLab();
    measurements.emplace_back(lab[0], lab[1], lab[2]);
    scheduleReadingsSync();
}

void ScannedTargetViewController::scheduleReadingsSync() {
    // A grid reading sends hundreds of readings in one go: the table takes them as one
    // insertion, and the readout the last of them, once the event loop comes round.
    if (readingsSyncQueued_) return;
    readingsSyncQueued_ = true;
    // Queued even though it stays on the same thread, so the update runs after the current burst
    // of samples. With the window as context, Qt drops the call if the window is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Lowered before the work, so that a reading arriving during the update can queue the
            // next one.
            readingsSyncQueued_ = false;
            model_->sync();
            // Takes the waiting sample and leaves none behind. Eyedropper samples do not set one,
            // so their sync leaves the live readout as it is.
            if (pendingReadout_) showReadout(*std::exchange(pendingReadout_, std::nullopt));
        },
        Qt::QueuedConnection);
}

// Receives each measured patch. Every sample replaces the one waiting for the readout, so of 324
// patches sent in one go just the last is displayed, while all of them are recorded.
void ScannedTargetViewController::updateRGBReadouts(const ColorSample& sample) {
    pendingReadout_ = sample;
    scheduleReadingsSync();
    if (sampleArea->sampleMode == SampleMode::calibration) {
        // A sample taken for calibration goes to the calibration alone and does not join the
        // readings.
        recordCalibrationSample(sample, sample.toLab());
        return;
    }
    appendReading(sample);
}

void ScannedTargetViewController::handleEyedropperSample(const ColorSample& sample) { appendReading(sample); }

// Empties the list and takes the marks off the picture; the scan, its transforms and its
// calibration stay.
void ScannedTargetViewController::clearMeasurements() {
    measurements.clear();
    model_->reload();
    sampleArea->removeMarkers();
    clearDrawnRectangle();
}

// Converts the readings to text and has them written to a file of the user's choice. Without
// readings, or without text from the converter, it ends before a file is offered.
void ScannedTargetViewController::saveMeasurements() {
    if (measurements.empty()) return;
    LabDataToString converter(measurements);
    converter.convert();
    if (!converter.labString) return;
    SaveTextFile save;
    save.fileContentToWrite = *converter.labString;
    // A scan called "chart" with an 18 × 18 grid is suggested as "chart-SMT-324". The number is
    // the size of the grid, not the count of readings.
    save.suggestedName = fileName + "-SMT-" + std::to_string(sampleArea->totalSamples);
    // The callback may run after the window has closed, so it holds a pointer that turns null with
    // the window and tests it on the main thread.
    QPointer<ScannedTargetViewController> self(this);
    save.onSaved = [self](const std::filesystem::path& path) {
        // Posted, so that the question does not open from within the save callback.
        MainQueue::post([self, path] {
            if (self) self->offerLinearizationHandOff(path);
        });
    };
    save.run();
}

void ScannedTargetViewController::offerLinearizationHandOff(const std::filesystem::path& path) {
    const int answer =
        runAlert({AlertStyle::informational,
                  "Open in Linearization Screen?",
                  "Would you like to open the saved measurement file in the single-channel linearization screen?",
                  {"Open", "Cancel"}});
    if (answer != 0) return;
    // Reads the readings back from the saved file, so the other screen starts from what is on
    // disk. If that yields no file, nothing is opened and no message appears.
    auto file = MeasurementFile::load(path);
    if (!file) return;
    openMeasurementInWindow(file, MeasurementWindowKind::singleChannelLinearization);
}

}  // namespace palomir
