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
#include "platform/ui/qt_text.h"
#include "targets/lab_data_to_string.h"
#include "targets/ui/sample_area_view.h"
#include "targets/ui/scan_image_view.h"
#include "views/controls/find_button.h"
#include "views/controls/save_text_file.h"
#include "views/controls/symbol_image.h"

namespace palomir {
namespace {

int runAlert(const Alert& alert) {
    AlertService* alerts = AlertService::current();
    return alerts ? alerts->runModal(alert) : 0;
}

QString q(const std::string& text) { return QString::fromStdString(text); }

QImage displayImage(const ScanImage& image) {
    auto pixels = std::make_shared<std::vector<std::uint8_t>>(image.toRGBA8());
    // The QImage shares the buffer and keeps it alive through its cleanup function.
    auto* keep = new std::shared_ptr<std::vector<std::uint8_t>>(pixels);
    return QImage(
        pixels->data(), image.width(), image.height(), image.width() * 4, QImage::Format_RGBA8888,
        [](void* p) { delete static_cast<std::shared_ptr<std::vector<std::uint8_t>>*>(p); }, keep);
}

// The status of each calibration step: text, colour, and whether the step sets the buttons.
struct StatusRow {
    CalibrationState state;
    const char* text;
    Qt::GlobalColor colour;
};
constexpr StatusRow statusRows[] = {
    {CalibrationState::notStarted, "Not Calibrated", Qt::red},
    {CalibrationState::samplingWhite, "Step 1/3: WHITE patch (step A)", Qt::black},
    {CalibrationState::samplingMid, "Step 2/3: MID patch (step M)", Qt::black},
    {CalibrationState::samplingBlack, "Step 3/3: BLACK patch (step 19/Dmax)", Qt::black},
    {CalibrationState::completed, "\u2713 Calibrated", Qt::darkGreen},
};

const char* const readingsColumns[] = {"idStepColumn", "idLabLColumn", "idLabAColumn", "idLabBColumn"};
const char* const readingsTitles[] = {"Step", "L*", "a*", "b*"};

}  // namespace

// ---- The readings table ----

const char* ReadingsTableModel::columnIdentifier(int column) {
    return column >= 0 && column < 4 ? readingsColumns[column] : "";
}

int ReadingsTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shown_; }

int ReadingsTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant ReadingsTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= shown_) return {};
    if (!table_ || table_->objectName() != QLatin1String(tableName)) return {};
    const CIELab& lab = readings_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case 0: return index.row();
    case 1: return q(cFormat("%.3f", lab.L));
    case 2: return q(cFormat("%.3f", lab.a));
    case 3: return q(cFormat("%.3f", lab.b));
    default: return {};
    }
}

QVariant ReadingsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= 4) return {};
    if (role == Qt::DisplayRole) return QString::fromLatin1(readingsTitles[section]);
    if (role == Qt::UserRole) return QString::fromLatin1(readingsColumns[section]);
    return {};
}

void ReadingsTableModel::sync() {
    const int count = static_cast<int>(readings_.size());
    if (count < shown_) {
        reload();
        return;
    }
    if (count == shown_) return;
    beginInsertRows({}, shown_, count - 1);
    shown_ = count;
    endInsertRows();
}

void ReadingsTableModel::reload() {
    beginResetModel();
    shown_ = static_cast<int>(readings_.size());
    endResetModel();
}

// ---- Building the window ----

ScannedTargetViewController::ScannedTargetViewController(ScanJobs jobs, QWidget* parent)
    : Screen(parent), jobs_(std::move(jobs)) {
    setTitle("Scanned Target Reader");
    cornerTimer_.setSingleShot(true);
    calibrationTimer_.setSingleShot(true);
    buildLayout();

    // The four transform buttons wear symbols where the icon theme has them.
    struct Symbol {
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
    knownWhiteLabL->setText("95");
    knownMidLabL->setText("50");
    knownBlackLabL->setText("10");
    measuredWhiteLabel->setText("95");
    measuredMidLabel->setText("50");
    measuredBlackLabel->setText("10");
    sampleModePopUp->setCurrentIndex(0);
    sampleArea->setMouseTracking(false);
    calibrationStatusLabel->hide();
    calibrateButton->hide();
    resetCalibrationButton->hide();
    saveCalibratedImageButton->setEnabled(false);
}

ScannedTargetViewController::~ScannedTargetViewController() {
    *alive_ = false;
    stop_.request_stop();
    // The children outlive this part of the object: a field losing focus as they go must
    // not call back into it.
    for (QObject* child : findChildren<QObject*>()) QObject::disconnect(child, nullptr, this, nullptr);
}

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

    auto button = [this](const char* title, void (ScannedTargetViewController::*slot)()) {
        auto* b = new QPushButton(QString::fromUtf8(title), this);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };

    auto* files = new QHBoxLayout;
    openScanButton = button("Open Scan\u2026", &ScannedTargetViewController::openNewScannerImage);
    clearReadingsButton = button("Clear Readings", &ScannedTargetViewController::clearMeasurements);
    saveReadingsButton = button("Save Readings\u2026", &ScannedTargetViewController::saveMeasurements);
    files->addWidget(openScanButton);
    files->addWidget(clearReadingsButton);
    files->addWidget(saveReadingsButton);
    side->addLayout(files);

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
        bindAction(*b, turn.action);
        connect(b, &QPushButton::clicked, this, turn.slot);
        transformGrid->addWidget(b, 0, column++);
    }
    transformGrid->addWidget(new QLabel("Fine rotation:", this), 1, 0, 1, 2);
    fineRotationStepper = new QDoubleSpinBox(this);
    fineRotationStepper->setRange(-360, 360);
    fineRotationStepper->setSingleStep(0.1);
    fineRotationStepper->setDecimals(2);
    fineRotationStepper->setSuffix(QString::fromUtf8("\u00B0"));
    connect(fineRotationStepper, &QDoubleSpinBox::valueChanged, this,
            &ScannedTargetViewController::fineRotationChanged);
    transformGrid->addWidget(fineRotationStepper, 1, 2, 1, 2);
    resetTransformationsButton = button("Reset", &ScannedTargetViewController::resetTransformations);
    deSkewButton = button("De-Skew\u2026", &ScannedTargetViewController::startDeSkew);
    transformGrid->addWidget(resetTransformationsButton, 2, 0, 1, 2);
    transformGrid->addWidget(deSkewButton, 2, 2, 1, 2);
    side->addWidget(transformBox);

    auto* modeBox = new QGroupBox("Reading", this);
    auto* modeLayout = new QVBoxLayout(modeBox);
    sampleModePopUp = new QComboBox(this);
    sampleModePopUp->addItems({"Eyedropper", "Manual (one rectangle per patch)", "Grid"});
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
    connect(chartSizeRowLabel, &QLineEdit::editingFinished, this, &ScannedTargetViewController::chartRowsChanged);
    connect(chartSizeColumnLabel, &QLineEdit::editingFinished, this, &ScannedTargetViewController::chartColumnsChanged);
    autoMeasureSampleSizeStackView->hide();
    modeLayout->addWidget(autoMeasureSampleSizeStackView);

    auto* readout = new QGridLayout;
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
        readout->addWidget(new QLabel(QString::fromLatin1(cells[i].first), this), i % 3, (i / 3) * 2);
        readout->addWidget(cells[i].second, i % 3, (i / 3) * 2 + 1);
    }
    sampledColorWell = new QFrame(this);
    sampledColorWell->setFrameShape(QFrame::Box);
    sampledColorWell->setFixedSize(48, 48);
    sampledColorWell->setAutoFillBackground(true);
    readout->addWidget(sampledColorWell, 0, 4, 3, 1);
    modeLayout->addLayout(readout);
    side->addWidget(modeBox);

    measurementsTableView = new QTableView(this);
    measurementsTableView->setObjectName(ReadingsTableModel::tableName);
    tableForModel_ = measurementsTableView;
    model_ = new ReadingsTableModel(measurements, tableForModel_, this);
    measurementsTableView->setModel(model_);
    measurementsTableView->verticalHeader()->hide();
    // A chart has hundreds of patches: rows as tight as the text allows.
    measurementsTableView->verticalHeader()->setDefaultSectionSize(measurementsTableView->fontMetrics().height() + 6);
    measurementsTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    measurementsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    side->addWidget(measurementsTableView, 1);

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
    int row = 2;
    for (const auto& [title, target, measured] : patches) {
        calibrationLayout->addWidget(new QLabel(QString::fromLatin1(title), this), row, 0);
        target->setMaximumWidth(70);
        calibrationLayout->addWidget(target, row, 1);
        calibrationLayout->addWidget(measured, row, 2);
        ++row;
    }
    auto* calibrationButtons = new QHBoxLayout;
    calibrateButton = button("Calibrate", &ScannedTargetViewController::startCalibration);
    resetCalibrationButton = button("Reset Calibration", &ScannedTargetViewController::resetCalibration);
    saveCalibratedImageButton = button("Save Corrected Scan\u2026", &ScannedTargetViewController::saveCalibratedImage);
    calibrationButtons->addWidget(calibrateButton);
    calibrationButtons->addWidget(resetCalibrationButton);
    calibrationButtons->addWidget(saveCalibratedImageButton);
    calibrationLayout->addLayout(calibrationButtons, row, 0, 1, 3);
    side->addWidget(calibrationBox);
}

void ScannedTargetViewController::connectSampleArea() {
    // Only this window's own sample area: a reading never reaches another window.
    connect(sampleArea, &SampleAreaView::patchSampleUpdated, this, &ScannedTargetViewController::updateRGBReadouts);
    connect(scannedTargetView, &ScanImageView::resized, this, &ScannedTargetViewController::scanViewResized);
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
    stop_.request_stop();
    stop_ = std::stop_source();
    isProcessing = true;
    runningJob_ = job;
    return generation_.next();
}

void ScannedTargetViewController::endJob() {
    isProcessing = false;
    runningJob_ = Job::none;
    if (transformPending) {
        transformPending = false;
        applyTransformations();
    } else if (calibrationPending) {
        calibrationPending = false;
        applyCalibration();
    }
}

template <class Work, class Done>
void ScannedTargetViewController::runJob(std::uint64_t ticket, Work work, Done done) {
    std::weak_ptr<bool> alive = alive_;
    QPointer<ScannedTargetViewController> self(this);
    GlobalQueue::userInitiated([alive, self, ticket, work = std::move(work), done = std::move(done)]() mutable {
        if (alive.expired()) return;
        auto result = work();
        MainQueue::post([self, ticket, done = std::move(done), result = std::move(result)]() mutable {
            if (!self || !self->isCurrent(ticket)) return;  // a newer scan or a cancel came first
            done(std::move(result));
        });
    });
}

// ---- Display ----

void ScannedTargetViewController::showScan(const Shown& shown) {
    shown_ = shown;
    sampleArea->sampler.ciSampleImage = shown.image;
    scannedTargetView->setImage(shown.display);
    syncImageGeometry();
}

std::shared_ptr<const ScanImage> ScannedTargetViewController::sampledImage() const {
    return sampleArea->sampler.ciSampleImage;
}

void ScannedTargetViewController::syncImageGeometry() {
    sampleArea->displayAreaSize = QSizeF(scannedTargetView->size());
    sampleArea->setGeometry(scannedTargetView->rect());
    sampleArea->actualImageFrame = aspectFitFrame(QSizeF(scannedTargetView->size()), sampleArea->sampleImageSize);
    sampleArea->updateScalar();
    sampleArea->updateDisplayGeometry();
}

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
    sampleArea->removeMarkers();
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    OpenPanelRequest request;
    request.title = "an image file";
    request.allowedExtensions = {"jpg", "jpeg", "tif", "tiff"};
    request.canCreateDirectories = true;
    const auto chosen = panels->runOpenPanel(request);
    if (chosen.empty()) return;
    openScan(chosen.front());
}

void ScannedTargetViewController::openScan(const std::filesystem::path& path) {
    // A newer open replaces whatever still runs: its result is dropped when it arrives.
    const std::uint64_t ticket = beginJob(Job::decode);
    transformPending = calibrationPending = false;
    scannedTargetView->setPlaceholderText(q("Loading " + path.filename().string() + "\u2026"));
    calibrationStatusLabel->show();
    if (calibrationState != CalibrationState::completed) calibrateButton->show();
    struct Loaded {
        std::optional<Shown> shown;
        std::string error;
    };
    auto decode = jobs_.decode;
    runJob(
        ticket,
        [decode, path]() -> Loaded {
            std::shared_ptr<const ScanImage> image;
            try {
                image = decode(path);
            } catch (const ScanDecodeError& error) {
                return {std::nullopt, error.what()};
            } catch (const std::exception&) {
                return {std::nullopt, "Failed to load image from " + path.filename().string()};
            }
            try {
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
                endJob();
                showError(loaded.error);
                return;
            }
            finishLoadingScan(path, *loaded.shown);
        });
}

void ScannedTargetViewController::finishLoadingScan(const std::filesystem::path& path, const Shown& result) {
    actualPixelWidth = result.image->width();
    actualPixelHeight = result.image->height();
    sampleArea->sampleImageSize = QSizeF(actualPixelWidth, actualPixelHeight);
    fileName = path.stem().string();
    originalTransformImage = result.image;
    transforms = ScanTransformState{};
    {
        const QSignalBlocker block(fineRotationStepper);
        fineRotationStepper->setValue(0);
    }
    showScan(result);
    clearCalibration(false);
    measurements.clear();
    model_->reload();
    endJob();
}

// ---- Modes and grid counts ----

void ScannedTargetViewController::setSampleMode(SampleMode mode) { sampleArea->sampleMode = mode; }

void ScannedTargetViewController::setGridFieldsVisible(bool visible) {
    autoMeasureSampleSizeStackView->setVisible(visible);
}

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
    sampleArea->setMouseTracking(sampleArea->sampleMode == SampleMode::eyedropper);
}

namespace {

// A grid count as typed: a whole number from 0 to 1000, an empty field being 0.
std::optional<long long> gridCount(const QString& typed) {
    const std::string text = typed.trimmed().toStdString();
    std::optional<long long> value = text.empty() ? std::optional<long long>(0) : parseInteger(text);
    if (!value || *value < 0 || *value > 1000) return std::nullopt;
    return value;
}

void showInvalidGridSize() {
    runAlert({AlertStyle::warning, "Invalid Grid Size", "Rows and columns must be whole numbers from 0 to 1000.", {}});
}

}  // namespace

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
    if (response.button != 0 || response.texts.size() != 2) return false;
    const auto rows = gridCount(toQString(response.texts[0]));
    const auto columns = gridCount(toQString(response.texts[1]));
    if (!rows || !columns) {
        showInvalidGridSize();
        return false;
    }
    chartSizeRowLabel->setText(QString::number(*rows));
    chartSizeColumnLabel->setText(QString::number(*columns));
    sampleArea->nVSamples = *rows;
    sampleArea->nHSamples = *columns;
    sampleArea->totalSamples = *rows * *columns;
    nPatchesLabel->setText(QString::number(sampleArea->totalSamples));
    return true;
}

bool ScannedTargetViewController::applyGridCount(QLineEdit& field, long long& count) {
    const auto value = gridCount(field.text());
    if (!value) {
        showInvalidGridSize();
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
    QPalette palette = sampledColorWell->palette();
    palette.setColor(QPalette::Window,
                     QColor::fromRgbF(static_cast<float>(sample.RGB[0]), static_cast<float>(sample.RGB[1]),
                                      static_cast<float>(sample.RGB[2])));
    sampledColorWell->setPalette(palette);
}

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
    QMetaObject::invokeMethod(
        this,
        [this] {
            readingsSyncQueued_ = false;
            model_->sync();
            if (pendingReadout_) showReadout(*std::exchange(pendingReadout_, std::nullopt));
        },
        Qt::QueuedConnection);
}

void ScannedTargetViewController::updateRGBReadouts(const ColorSample& sample) {
    pendingReadout_ = sample;
    scheduleReadingsSync();
    if (sampleArea->sampleMode == SampleMode::calibration) {
        recordCalibrationSample(sample, sample.toLab());
        return;
    }
    appendReading(sample);
}

void ScannedTargetViewController::handleEyedropperSample(const ColorSample& sample) { appendReading(sample); }

void ScannedTargetViewController::clearMeasurements() {
    measurements.clear();
    model_->reload();
    sampleArea->removeMarkers();
    clearDrawnRectangle();
}

void ScannedTargetViewController::saveMeasurements() {
    if (measurements.empty()) return;
    LabDataToString converter(measurements);
    converter.convert();
    if (!converter.labString) return;
    SaveTextFile save;
    save.fileContentToWrite = *converter.labString;
    save.suggestedName = fileName + "-SMT-" + std::to_string(sampleArea->totalSamples);
    QPointer<ScannedTargetViewController> self(this);
    save.onSaved = [self](const std::filesystem::path& path) {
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
    auto file = MeasurementFile::load(path);
    if (!file) return;
    openMeasurementInWindow(file, MeasurementWindowKind::singleChannelLinearization);
}

// ---- Transforms and de-skew ----

void ScannedTargetViewController::flipHorizontal() {
    transforms.toggleFlipHorizontal();
    applyTransformations();
}

void ScannedTargetViewController::flipVertical() {
    transforms.toggleFlipVertical();
    applyTransformations();
}

void ScannedTargetViewController::rotate90CW() {
    transforms.rotate90CW();
    const QSignalBlocker block(fineRotationStepper);
    fineRotationStepper->setValue(transforms.rotationAngle);
    applyTransformations();
}

void ScannedTargetViewController::rotate90CCW() {
    transforms.rotate90CCW();
    const QSignalBlocker block(fineRotationStepper);
    fineRotationStepper->setValue(transforms.rotationAngle);
    applyTransformations();
}

void ScannedTargetViewController::fineRotationChanged(double angle) {
    transforms.setFineRotation(angle);
    applyTransformations();
}

void ScannedTargetViewController::resetTransformations() {
    transforms.reset();
    {
        const QSignalBlocker block(fineRotationStepper);
        fineRotationStepper->setValue(0);
    }
    perspectiveCorners.clear();
    deSkewState = DeSkewState::notStarted;
    applyTransformations();
}

void ScannedTargetViewController::applyTransformations() {
    if (!originalTransformImage) return;
    if (isProcessing) {
        // Rendered with the latest state once the running job ends.
        transformPending = true;
        return;
    }
    const bool calibrationStarted = calibrationState != CalibrationState::notStarted;
    const std::uint64_t ticket = beginJob(Job::transform);
    struct Rendered {
        std::optional<Shown> shown;
        std::vector<std::string> warnings;
    };
    auto transform = jobs_.transform;
    runJob(
        ticket,
        [transform, source = originalTransformImage, state = transforms, stop = stop_.get_token()]() -> Rendered {
            try {
                ScanTransformResult result = transform(source, state, stop);
                if (!result.image) return {};
                return {Shown{result.image, displayImage(*result.image)}, std::move(result.warnings)};
            } catch (const std::exception& error) {
                return {std::nullopt, {error.what()}};
            }
        },
        [this, calibrationStarted](Rendered rendered) {
            if (!rendered.shown) {
                endJob();
                for (const std::string& warning : rendered.warnings) showError(warning);
                return;
            }
            finishTransform(*rendered.shown, calibrationStarted, rendered.warnings);
        });
}

void ScannedTargetViewController::finishTransform(const Shown& result, bool calibrationStarted,
                                                  const std::vector<std::string>& warnings) {
    actualPixelWidth = result.image->width();
    actualPixelHeight = result.image->height();
    sampleArea->sampleImageSize = QSizeF(actualPixelWidth, actualPixelHeight);
    showScan(result);
    clearDrawnRectangle();
    if (calibrationStarted) clearCalibrationKeepingImage();
    endJob();
    for (const std::string& warning : warnings) showError(warning);
}

void ScannedTargetViewController::startDeSkew() {
    runAlert({AlertStyle::informational,
              "Perspective Correction Started",
              "Click the four corners of your target in this order:\n1. Top-Left corner\n2. Top-Right corner\n"
              "3. Bottom-Right corner\n4. Bottom-Left corner\n\nAfter each corner, you'll be prompted to continue "
              "or redo.",
              {"OK"}});
    deSkewState = DeSkewState::selectingTopLeft;
    perspectiveCorners.clear();
    cornerTimer_.stop();
    setSampleMode(SampleMode::deSkew);
    sampleArea->isInDeSkewMode = true;
}

void ScannedTargetViewController::setOverlay(const std::vector<QPointF>& corners) {
    if (corners.empty()) {
        sampleArea->perspectiveOverlayPoints.reset();
    } else {
        sampleArea->perspectiveOverlayPoints = corners;
    }
    sampleArea->update();
}

void ScannedTargetViewController::scheduleConfirmation(QTimer& timer, std::function<void()> confirm) {
    // A newer reading replaces a confirmation still waiting: one alert per step.
    timer.stop();
    timer.disconnect();
    connect(&timer, &QTimer::timeout, this, std::move(confirm));
    timer.start(confirmationDelayMs);
}

void ScannedTargetViewController::handlePerspectiveCornerClick(QPointF point) {
    if (deSkewState == DeSkewState::notStarted || deSkewState == DeSkewState::correctionApplied) return;
    // One corner per confirmation keeps the corner count and the step in agreement.
    if (cornerTimer_.isActive() || perspectiveCorners.size() >= 4) return;
    perspectiveCorners.push_back(point);
    setOverlay(perspectiveCorners);
    scheduleConfirmation(cornerTimer_, [this] { confirmCorner(); });
}

void ScannedTargetViewController::confirmCorner() {
    const std::size_t n = perspectiveCorners.size();
    if (n == 0) return;
    if (n < 4) {
        static const char* const names[] = {"Top-Left", "Top-Right", "Bottom-Right"};
        static const char* const next[] = {"Top-Right", "Bottom-Right", "Bottom-Left"};
        const int answer =
            runAlert({AlertStyle::informational,
                      std::string(names[n - 1]) + " Corner Selected \u2713",
                      "Corner " + std::to_string(n) + " of 4 selected.\n\nNext: Click the " + next[n - 1] + " corner",
                      {"Continue", "Redo This Corner"}});
        if (answer == 0) {
            deSkewState = advanceDeSkewStep(deSkewState);
        } else {
            perspectiveCorners.pop_back();
            setOverlay(perspectiveCorners);
        }
        return;
    }
    const int answer = runAlert({AlertStyle::informational,
                                 "All Corners Selected \u2713",
                                 "All 4 corners have been selected.\n\nReady to apply perspective correction.",
                                 {"Apply Correction", "Redo Bottom-Left Corner", "Cancel"}});
    if (answer == 0) {
        applyPerspectiveCorrection();
    } else if (answer == 1) {
        perspectiveCorners.pop_back();
        setOverlay(perspectiveCorners);
    } else {
        cancelDeSkew();
    }
}

void ScannedTargetViewController::applyPerspectiveCorrection() {
    std::vector<PointD> corners;
    for (const QPointF& p : perspectiveCorners) corners.push_back({p.x(), p.y()});
    const int w = originalTransformImage ? originalTransformImage->width() : 0;
    const int h = originalTransformImage ? originalTransformImage->height() : 0;
    PerspectiveCorrection correction;
    try {
        correction = makePerspectiveCorrection(corners, transforms, w, h);
    } catch (const PerspectiveCorrectionError& error) {
        showError(error.what());
        perspectiveCorners.clear();
        setOverlay({});
        deSkewState = DeSkewState::selectingTopLeft;
        return;
    }
    transforms.appliedPerspectiveCorners = correction;
    transforms.hasPerspectiveCorrection = true;
    deSkewState = DeSkewState::correctionApplied;
    setSampleMode(SampleMode::manual);
    sampleArea->isInDeSkewMode = false;
    applyTransformations();
    perspectiveCorners.clear();
    setOverlay({});
}

void ScannedTargetViewController::handleDeSkewEscape() {
    if (deSkewState == DeSkewState::notStarted || deSkewState == DeSkewState::correctionApplied) return;
    const int answer = runAlert({AlertStyle::warning,
                                 "Cancel Perspective Correction?",
                                 "This will exit de-skew mode and clear all selected corners.",
                                 {"Cancel De-Skew", "Continue De-Skew"}});
    if (answer == 0) cancelDeSkew();
}

void ScannedTargetViewController::cancelDeSkew() {
    deSkewState = DeSkewState::notStarted;
    perspectiveCorners.clear();
    setSampleMode(SampleMode::manual);
    sampleArea->isInDeSkewMode = false;
    setOverlay({});
}

// ---- Scan calibration ----

void ScannedTargetViewController::updateCalibrationStatus() {
    for (const StatusRow& row : statusRows) {
        if (row.state != calibrationState) continue;
        calibrationStatusLabel->setText(QString::fromUtf8(row.text));
        QPalette palette = calibrationStatusLabel->palette();
        palette.setColor(QPalette::WindowText, row.colour);
        calibrationStatusLabel->setPalette(palette);
    }
    if (calibrationState == CalibrationState::notStarted) {
        calibrateButton->setVisible(calibrationStatusLabel->isVisibleTo(this));
        resetCalibrationButton->hide();
        saveCalibratedImageButton->setEnabled(false);
    } else if (calibrationState == CalibrationState::completed) {
        calibrateButton->hide();
        resetCalibrationButton->show();
        saveCalibratedImageButton->setEnabled(true);
    }
}

void ScannedTargetViewController::startCalibration() {
    if (!sampledImage()) {
        runAlert({AlertStyle::warning,
                  "No Image Loaded",
                  "Please load a scanned target image before starting calibration.",
                  {}});
        return;
    }
    auto target = [](const QLineEdit* field) {
        bool ok = false;
        const double value = field->text().trimmed().toDouble(&ok);  // the C locale, whatever the user's
        return ok ? value : 0.0;
    };
    calibrationData = CalibrationData(target(knownWhiteLabL), target(knownMidLabL), target(knownBlackLabL));
    calibrationPending = false;
    calibrationTimer_.stop();
    measuredWhiteLabel->clear();
    measuredMidLabel->clear();
    measuredBlackLabel->clear();
    calibrationState = CalibrationState::samplingWhite;
    setSampleMode(SampleMode::calibration);
    updateCalibrationStatus();
    runAlert({AlertStyle::informational,
              "Calibration Started",
              "Draw a rectangle inside the WHITE patch (step A) of your Q-13 stepwedge.\n\nThe sample rectangle "
              "will be shown in BLUE during calibration.\n\nAfter sampling white, you'll be prompted for:\n\u2022 "
              "MID patch (step M)\n\u2022 BLACK patch (step 19/Dmax)",
              {"OK"}});
}

void ScannedTargetViewController::recordCalibrationSample(const ColorSample& sample, const std::array<double, 3>& lab) {
    CalibrationPoint* patch = nullptr;
    QLabel* label = nullptr;
    std::function<void()> confirm;
    const double L = lab[0];
    switch (calibrationState) {
    case CalibrationState::samplingWhite:
        patch = &calibrationData.whitePatch;
        label = measuredWhiteLabel;
        confirm = [this, L] { confirmWhiteSample(L); };
        break;
    case CalibrationState::samplingMid:
        patch = &calibrationData.midPatch;
        label = measuredMidLabel;
        confirm = [this, L] { confirmMidSample(L); };
        break;
    case CalibrationState::samplingBlack:
        patch = &calibrationData.blackPatch;
        label = measuredBlackLabel;
        confirm = [this] { confirmCalibrationComplete(); };
        break;
    default: return;
    }
    patch->measuredRGB = sample;
    patch->measuredLab = CIELab(lab[0], lab[1], lab[2]);
    label->setText(q(cFormat("%.2f", L)));
    scheduleConfirmation(calibrationTimer_, std::move(confirm));
}

void ScannedTargetViewController::confirmWhiteSample(double measuredL) {
    confirmPatchSample({"White Patch Sampled \u2713", "MID patch (step M)", CalibrationState::samplingMid,
                        &calibrationData.whitePatch, measuredWhiteLabel, ""},
                       measuredL);
}

void ScannedTargetViewController::confirmMidSample(double measuredL) {
    confirmPatchSample({"Mid Patch Sampled \u2713", "BLACK patch (step 19/Dmax)", CalibrationState::samplingBlack,
                        &calibrationData.midPatch, measuredMidLabel, "\u2014"},
                       measuredL);
}

void ScannedTargetViewController::confirmPatchSample(const PatchStep& step, double measuredL) {
    const int answer = runAlert({AlertStyle::informational,
                                 step.message,
                                 cFormat("Measured L*: %.2f\nTarget L*: %.2f", measuredL, step.patch->referenceLab.L) +
                                     "\n\nNext: Draw a rectangle inside the " + step.nextPatch + ".",
                                 {"Continue", "Redo Sample"}});
    if (answer == 0) {
        calibrationState = step.next;
        updateCalibrationStatus();
    } else {
        step.patch->measuredRGB.reset();
        step.patch->measuredLab.reset();
        step.label->setText(QString::fromUtf8(step.redoneText));
    }
}

void ScannedTargetViewController::confirmCalibrationComplete() {
    const CalibrationData& d = calibrationData;
    if (!d.whitePatch.measuredLab || !d.midPatch.measuredLab || !d.blackPatch.measuredLab) return;
    const std::string text =
        cFormat("All three patches have been sampled:\n\nWhite: Measured L* %.2f \u2192 Target L* %.2f",
                d.whitePatch.measuredLab->L, d.whitePatch.referenceLab.L) +
        cFormat("\nMid:   Measured L* %.2f \u2192 Target L* %.2f", d.midPatch.measuredLab->L,
                d.midPatch.referenceLab.L) +
        cFormat("\nBlack: Measured L* %.2f \u2192 Target L* %.2f", d.blackPatch.measuredLab->L,
                d.blackPatch.referenceLab.L) +
        "\n\nReady to apply calibration to the image.";
    const int answer = runAlert(
        {AlertStyle::informational, "Calibration Complete \u2713", text, {"Apply Calibration", "Redo Black Sample"}});
    if (answer == 0) {
        // The state becomes completed only when the corrected scan is in place.
        setSampleMode(SampleMode::manual);
        calibrationStatusLabel->setText(QString::fromUtf8("Calibrating\u2026"));
        QPalette palette = calibrationStatusLabel->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        calibrationStatusLabel->setPalette(palette);
        applyCalibration();
    } else {
        calibrationData.blackPatch.measuredRGB.reset();
        calibrationData.blackPatch.measuredLab.reset();
        measuredBlackLabel->setText(QString::fromUtf8("\u2014"));
    }
}

void ScannedTargetViewController::returnToSamplingBlack() {
    calibrationState = CalibrationState::samplingBlack;
    setSampleMode(SampleMode::calibration);
    updateCalibrationStatus();
}

void ScannedTargetViewController::applyCalibration() {
    const auto image = sampledImage();
    if (!image) return;
    if (isProcessing) {
        calibrationPending = true;
        return;
    }
    const CalibrationData& d = calibrationData;
    if (!d.whitePatch.measuredLab || !d.midPatch.measuredLab || !d.blackPatch.measuredLab) {
        showError("Calibration data incomplete");
        returnToSamplingBlack();
        return;
    }
    LevelsParameters params;
    try {
        params =
            levelsForCalibration(d.whitePatch.measuredLab->L, d.midPatch.measuredLab->L, d.blackPatch.measuredLab->L,
                                 d.whitePatch.referenceLab.L, d.midPatch.referenceLab.L, d.blackPatch.referenceLab.L);
    } catch (const ScanCalibrationError& error) {
        showError(error.what());
        returnToSamplingBlack();
        return;
    }
    if (!originalUncalibratedImage) {
        originalUncalibratedImage = image;
        uncalibrated_ = shown_;
    }
    const std::uint64_t ticket = beginJob(Job::calibration);
    struct Corrected {
        std::optional<Shown> shown;
        std::string error;
    };
    auto levels = jobs_.levels;
    runJob(
        ticket,
        [levels, image, params]() -> Corrected {
            std::shared_ptr<const ScanImage> corrected;
            try {
                corrected = levels(*image, params);
            } catch (const std::exception&) {
                return {std::nullopt, "Failed to apply calibration"};
            }
            if (!corrected) return {std::nullopt, "Failed to apply calibration"};
            try {
                return {Shown{corrected, displayImage(*corrected)}, {}};
            } catch (const std::exception&) {
                return {std::nullopt, "Failed to create display image"};
            }
        },
        [this](Corrected corrected) {
            if (!corrected.shown) {
                endJob();
                returnToSamplingBlack();
                showError(corrected.error);
                return;
            }
            finishCalibration(*corrected.shown);
        });
}

void ScannedTargetViewController::finishCalibration(const Shown& result) {
    showScan(result);
    calibratedResult_ = result.image;
    calibrationState = CalibrationState::completed;
    updateCalibrationStatus();
    endJob();
    const int answer = runAlert({AlertStyle::informational,
                                 "Calibration Applied",
                                 "The scan has been corrected to the Q-13 reference values. You can sample "
                                 "measurements from it now, or save the corrected image itself.",
                                 {"Continue", "Save Corrected Scan\u2026"}});
    if (answer == 1) saveCalibratedImage();
}

void ScannedTargetViewController::handleCalibrationEscape() {
    const int answer = runAlert({AlertStyle::warning,
                                 "Cancel Calibration?",
                                 "This will exit calibration mode and clear all calibration data.",
                                 {"Cancel Calibration", "Continue Calibration"}});
    if (answer == 0) exitCalibration();
}

void ScannedTargetViewController::resetCalibration() {
    const int answer = runAlert({AlertStyle::warning,
                                 "Reset Calibration?",
                                 "This will restore the original uncalibrated image and clear all calibration data.",
                                 {"Reset", "Cancel"}});
    if (answer == 0) exitCalibration();
}

void ScannedTargetViewController::exitCalibration() { clearCalibration(true); }

void ScannedTargetViewController::clearCalibrationKeepingImage() { clearCalibration(false); }

void ScannedTargetViewController::clearCalibration(bool restoreImage) {
    for (CalibrationPoint* patch :
         {&calibrationData.whitePatch, &calibrationData.midPatch, &calibrationData.blackPatch}) {
        patch->measuredRGB.reset();
        patch->measuredLab.reset();
    }
    calibrationTimer_.stop();
    calibrationPending = false;
    if (runningJob_ == Job::calibration) {
        // Its result must not land after the calibration is gone.
        generation_.next();
        stop_.request_stop();
        isProcessing = false;
        runningJob_ = Job::none;
    }
    const bool wasCalibrating = calibrationState != CalibrationState::notStarted;
    calibrationState = CalibrationState::notStarted;
    if (wasCalibrating || sampleArea->sampleMode == SampleMode::calibration) setSampleMode(SampleMode::manual);
    if (restoreImage && originalUncalibratedImage && uncalibrated_) showScan(*uncalibrated_);
    originalUncalibratedImage.reset();
    uncalibrated_.reset();
    calibratedResult_.reset();
    measuredWhiteLabel->clear();
    measuredMidLabel->clear();
    measuredBlackLabel->clear();
    updateCalibrationStatus();
    resetCalibrationButton->hide();
    saveCalibratedImageButton->setEnabled(false);
    if (calibrationStatusLabel->isVisibleTo(this)) calibrateButton->show();
}

void ScannedTargetViewController::saveCalibratedImage() {
    const auto image = sampledImage();
    if (calibrationState != CalibrationState::completed || !image || image != calibratedResult_) {
        runAlert({AlertStyle::warning,
                  "No Calibrated Image",
                  "Calibrate the scan to a Q-13 target first. Save Corrected Scan writes the corrected image, not "
                  "the original scan.",
                  {}});
        return;
    }
    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    SavePanelRequest request;
    request.title = "Save Corrected Scan";
    request.allowedExtensions = {"tif", "tiff", "png"};
    request.nameFieldStringValue = fileName + "-calibrated";
    const auto path = panels->runSavePanel(request);
    if (!path) return;
    saveCalibratedImageButton->setEnabled(false);
    auto write = jobs_.write;
    QPointer<ScannedTargetViewController> self(this);
    GlobalQueue::userInitiated([write, image, path = *path, self] {
        std::optional<std::string> error;
        try {
            write(*image, path);
        } catch (const ScanWriteError& e) {
            error = e.what();
        } catch (const std::exception&) {
            error = path.filename().string() + " could not be written.";
        }
        MainQueue::post([self, path, error] {
            if (self)
                self->saveCalibratedImageButton->setEnabled(self->calibrationState == CalibrationState::completed);
            if (error) {
                runAlert({AlertStyle::warning, "Could Not Save", *error, {}});
                return;
            }
            RecentDocuments::shared().noteNewRecentDocument(path);
        });
    });
}

}  // namespace palomir
