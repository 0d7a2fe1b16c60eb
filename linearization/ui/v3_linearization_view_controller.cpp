#include "linearization/ui/v3_linearization_view_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/quad/file_loaders.h"
#include "diagnostics/app_info.h"
#include "diagnostics/plm_log.h"
#include "linearization/ui/color_ramp_samples.h"
#include "linearization/ui/measurement_table_model.h"
#include "linearization/ui/v2_curve_editor_view.h"
#include "measurements/readers/measurement_formats.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/recent_documents.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/text_encoding.h"
#include "platform/ui/double_slider.h"
#include "platform/ui/form_widgets.h"
#include "platform/ui/need_tool_tip.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/screen_window.h"
#include "rip/varnel_chrome_profile.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/ink_sample_view_panel_controller.h"

namespace palomir {

namespace {

// Gives the extension without its dot and in lower case, the form in which the extension sets and
// comparisons here are written: "Scan.QUAD" gives "quad", and a name without an extension gives an
// empty string.
std::string lowerExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

// Folds an exception from the read into nullopt, so callers have a single failure case to handle.
// The limit handed to readFile is sixteen times quadFileSizeLimit.
std::optional<std::string> readBytes(const std::filesystem::path& path) {
    try {
        return readFile(path, quadFileSizeLimit * 16);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The export menu's items, tags 0-12, 14 and 15; the profile item (13) is appended at set-up.
const std::vector<std::pair<int, const char*>>& exportItems() {
    // Each pair holds a tag and a title. The tag travels as the combo item's data, because past
    // the gap row and tag part ways: tag 14 sits in row 13 and tag 15 in row 14.
    static const std::vector<std::pair<int, const char*>> items{
        {0, "Linearized Quad (.quad)"},
        {1, "Linearized Quad for Installing (.quad)"},
        {2, "Correction Curve (.acv)"},
        {3, "Correction Table (.cube)"},
        {4, "Measured Curve (.acv)"},
        {5, "Measured Soft-Proof Table (.cube)"},
        {6, "Target Curve (.acv)"},
        {7, "Target Soft-Proof Table (.cube)"},
        {8, "Measurement Data (.txt)"},
        {9, "Gutenprint Curves Folder\u2026"},
        {10, "Ink Component (.plmc)"},
        {11, "ICC Profile with Tone Curve (.icc)"},
        {12, "Linearization Process File (.vdn)"},
        {14, "Measured Soft-Proof Profile (.icc)"},
        {15, "Target Soft-Proof Profile (.icc)"},
    };
    return items;
}

}  // namespace

// Packs the two ways of making a model, from a measurement file or from bare curves. Both lambdas
// capture the shared_ptr by value, so the queue lives as long as a copy of either one does.
v3LinearizationViewController::ModelMaker v3LinearizationViewController::ModelMaker::onQueue(
    std::shared_ptr<LinearizationWorkQueue> queue) {
    ModelMaker maker;
    maker.make = [queue](std::shared_ptr<MeasurementFile> file, CorrectionCurveType type,
                         LinearizationDelegate* delegate, MeasurementDataUsage usage) {
        return Model::make(std::move(file), type, delegate, usage, queue);
    };
    maker.makeStandIn = [queue](Curves curves, CorrectionCurveType type, LinearizationDelegate* delegate) {
        return Model::makeStandIn(std::move(curves), type, delegate, queue);
    };
    return maker;
}

// Uses the same two factories but hands a null queue through to Model::make and
// Model::makeStandIn.
v3LinearizationViewController::ModelMaker v3LinearizationViewController::ModelMaker::engine() {
    return onQueue(nullptr);
}

// The policy and the maker are stored before the body runs. buildInterface must come before
// viewDidLoad, which dereferences the Lab view, the export menu and the check box without testing
// them.
v3LinearizationViewController::v3LinearizationViewController(CorrectionTypePolicy policy, ModelMaker maker,
                                                             QWidget* parent)
    : Screen(parent),
      correctionPolicy(policy),
      colorSamplePanel(std::make_unique<InkSampleViewPanelController>()),
      maker_(std::move(maker)) {
    setTitle("Linearization");
    buildInterface();
    viewDidLoad();
}

v3LinearizationViewController::~v3LinearizationViewController() {
    // An in-flight build must reach nobody once the window is gone.
    if (model) model->delegate = nullptr;
    // Deleted by hand so that the curve window does not outlive the screen it was opened from.
    if (manualCurveWindow) delete manualCurveWindow.data();
}

// The order matters: the column builders place widgets made by the first four calls, and
// buildRightColumn itself creates saveButton, so connectControls has to come last.
void v3LinearizationViewController::buildInterface() {
    buildGraphsAndTable();
    buildFileFieldsAndChoices();
    buildSmoothingControls();
    const LooseButtons buttons = buildButtons();

    // Left: files and the measurement table; right: graphs and controls.
    QVBoxLayout* left = buildLeftColumn(buttons);
    QVBoxLayout* right = buildRightColumn(buttons);
    // Passing this installs the layout on the screen, and the nested layouts get their owner when
    // they are added. The stretch factors share the width 2 to 5, so 1400 spare pixels would split
    // into 400 and 1000.
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 5);

    connectControls(buttons);
}

void v3LinearizationViewController::buildGraphsAndTable() {
    labView = new QorLabView(this);
    labView->setObjectName("labView");
    labView->setMinimumSize(520, 300);
    quadCurveGraph = new QuadCurveGraph(this);
    quadCurveGraph->setNoDataText("Open the .quad the chart was printed with to see its linearized curves");
    quadCurveGraph->setObjectName("quadCurveGraph");
    quadCurveGraph->setMinimumSize(520, 260);

    // Made without a parent and given one on the next line, so Qt deletes it together with the
    // screen.
    measurementTable = new MeasurementTableModel;
    measurementTable->setParent(this);
    // Looks up the current model at each call, so replacing the model needs only a reload() of the
    // table. The pointer leads into the model's own readings and must not be kept past a change of
    // model; null stands for no readings.
    measurementTable->source = [this]() -> const std::vector<CIELab>* {
        return model && model->rawMeasurements ? &*model->rawMeasurements : nullptr;
    };
    // Typed cell values take the route through onEnterInTextField; the lambda itself does not
    // write to the readings.
    measurementTable->commit = [this](int row, int column, double value) { onEnterInTextField(row, column, value); };
    measurementTable->condition = [this]() -> std::optional<std::string> {
        return model ? model->measurementCondition : std::nullopt;
    };
    originalMeasurementsTableView = new QTableView(this);
    originalMeasurementsTableView->setObjectName("ogMeasurementTableView");
    originalMeasurementsTableView->setModel(measurementTable);
    originalMeasurementsTableView->verticalHeader()->hide();
    originalMeasurementsTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    originalMeasurementsTableView->verticalHeader()->setDefaultSectionSize(22);
    originalMeasurementsTableView->setMinimumWidth(250);
}

// Both menus store a tag as item data, and their handlers receive that tag, not the row.
void v3LinearizationViewController::buildFileFieldsAndChoices() {
    // The same text showDmax writes for an empty list, so the label reads alike before the first
    // file and after an empty one.
    dMaxLabel = new QLabel("0", this);
    dMaxLabel->setObjectName("dMaxLabel");
    measurementFileNameTextField = new QLineEdit(this);
    measurementFileNameTextField->setObjectName("measurementFileNameTextField");
    measurementFileNameTextField->setReadOnly(true);
    quadFileNameTextField = new QLineEdit(this);
    quadFileNameTextField->setObjectName("quadFileNameTextField");
    quadFileNameTextField->setReadOnly(true);
    quadNotesTextView = new QPlainTextEdit(this);
    quadNotesTextView->setObjectName("quadNotesTextView");
    quadNotesTextView->setMaximumHeight(70);

    usePositiveGravureCheckBox = new QCheckBox("Positive Correction", this);
    usePositiveGravureCheckBox->setObjectName("usePositiveGravureCheckBox");
    curveTypeSelectionMenu = new QComboBox(this);
    curveTypeSelectionMenu->setObjectName("curveTypeSelectionMenu");
    // Tags follow the order of the titles: Linear is 0, Perceptual 1, SCTV 2 and Manual Curve 3.
    // Reordering the list would change what didSelectCurveType receives.
    int tag = 0;
    for (const char* title : {"Linear", "Perceptual", "SCTV", "Manual Curve"})
        curveTypeSelectionMenu->addItem(title, tag++);
    exportTypePopUpMenu = new QComboBox(this);
    exportTypePopUpMenu->setObjectName("exportTypePopUpMenu");
    // Setting the view here guarantees the type that viewDidLoad casts to when it hides a single
    // row.
    exportTypePopUpMenu->setView(new QListView(exportTypePopUpMenu));
    // Titles are decoded as UTF-8 because one of them ends in an ellipsis character.
    for (const auto& [itemTag, title] : exportItems()) exportTypePopUpMenu->addItem(QString::fromUtf8(title), itemTag);
}

void v3LinearizationViewController::buildSmoothingControls() {
    mainSmoothingSlider = new DoubleSlider(this);
    mainSmoothingSlider->setObjectName("mainSmoothingSlider");
    // This range holds only until a file or a quad is loaded, when the maximum is set from the
    // number of patches.
    mainSmoothingSlider->setDoubleRange(0, 5);
    mainSmoothingTextField = form::numberField(this, form::smallNumberWidth, "mainSmoothingTextField");
    splineSmoothingSlider = new DoubleSlider(this);
    splineSmoothingSlider->setObjectName("splineSmoothingSlider");
    splineSmoothingSlider->setDoubleRange(1, 16);
    splineSmoothingSlider->setDoubleValue(1);
    splineSmoothingTextField = form::numberField(this, form::smallNumberWidth, "splineSmoothingTextField");
    // Written by hand to agree with the slider's starting value of 1; the two widgets are not
    // linked at this point.
    splineSmoothingTextField->setText("1");
    quadSmoothingSlider = new DoubleSlider(this);
    quadSmoothingSlider->setObjectName("quadSmoothingSlider");
    quadSmoothingSlider->setDoubleRange(0, 100);
    quadSmoothingTextField = form::numberField(this, form::smallNumberWidth, "quadSmoothingTextField");
    quadSmoothingTextField->setText("0");
}

// Buttons that are needed again after set-up become members; the others travel to the column
// builders and connectControls in the returned struct. The screen is the parent of them all, so
// the struct owns nothing.
v3LinearizationViewController::LooseButtons v3LinearizationViewController::buildButtons() {
    LooseButtons buttons;
    invertQuadCheckbox = new QCheckBox("Invert", this);
    invertQuadCheckbox->setObjectName("invertQuadCheckbox");
    showOriginalQuadGraphButton = form::button(this, "Show Original Curves", "showOriginalQuadGraphButton");
    showOriginalQuadGraphButton->setCheckable(true);
    refinementStatusLabel = new QLabel(this);
    refinementStatusLabel->setObjectName("refinementStatusLabel");
    refinementStatusLabel->setWordWrap(true);
    refineCorrectionButton = form::button(this, "Refine Existing Correction\u2026", "refineCorrectionButton");
    manualCurveButton = form::button(this, "Manual Curve\u2026", "manualCurveButton");
    previewImageButton = form::button(this, "Preview Image\u2026", "previewImageButton");
    printLayoutButton = form::button(this, "Send to Print Layout", "printLayoutButton");
    buttons.openMeasurements = form::button(this, "Open Measurements\u2026", "openMeasurementsButton");
    buttons.openQuad = form::button(this, "Open Quad\u2026", "openQuadButton");
    buttons.readTarget = form::button(this, "Read Calibration Target\u2026", "readCalibrationTargetButton");
    buttons.chooseReference = form::button(this, "Choose Chart Reference\u2026", "chooseChartReferenceButton");
    buttons.pivot = form::button(this, "Pivot", "pivotButton");
    buttons.sort = form::button(this, "Sort", "sortButton");
    buttons.revert = form::button(this, "Revert", "revertButton");
    buttons.colorSamples = form::button(this, "Color Samples", "colorSamplesButton");
    buttons.patches = form::button(this, "Measured Patches", "measuredPatchesButton");
    return buttons;
}

// Places widgets that already exist and belong to the screen, and returns a layout without a
// parent that the caller must add to another one.
QVBoxLayout* v3LinearizationViewController::buildLeftColumn(const LooseButtons& buttons) {
    auto* files = new QGridLayout;
    files->addWidget(buttons.openMeasurements, 0, 0);
    files->addWidget(measurementFileNameTextField, 0, 1);
    files->addWidget(buttons.openQuad, 1, 0);
    files->addWidget(quadFileNameTextField, 1, 1);
    auto* offerRow = new QHBoxLayout;
    offerRow->addWidget(buttons.readTarget);
    offerRow->addWidget(buttons.chooseReference);
    // Starts at row 2, column 0 and spans one row and two columns, so the two buttons share the
    // full width below the file fields.
    files->addLayout(offerRow, 2, 0, 1, 2);
    auto* left = new QVBoxLayout;
    left->addLayout(files);
    left->addWidget(quadNotesTextView);
    // The stretch of 1 gives the table the column's spare height, while the other rows keep their
    // natural size.
    left->addWidget(originalMeasurementsTableView, 1);
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(buttons.pivot);
    editRow->addWidget(buttons.sort);
    editRow->addWidget(buttons.revert);
    left->addLayout(editRow);
    auto* dmaxRow = new QHBoxLayout;
    dmaxRow->addWidget(new QLabel("Dmax:", this));
    dmaxRow->addWidget(dMaxLabel);
    dmaxRow->addStretch();
    left->addLayout(dmaxRow);
    return left;
}

// Besides arranging existing widgets, this creates saveButton, which connectControls and the event
// filter rely on.
QVBoxLayout* v3LinearizationViewController::buildRightColumn(const LooseButtons& buttons) {
    auto* smoothing = new QGridLayout;
    int row = 0;
    // Each tuple becomes one grid row of label, slider and field, so a further smoothing control
    // needs only another entry here.
    for (auto [title, slider, field] : {std::tuple{"Smoothing", mainSmoothingSlider, mainSmoothingTextField},
                                        std::tuple{"Spline", splineSmoothingSlider, splineSmoothingTextField},
                                        std::tuple{"Quad Smoothing %", quadSmoothingSlider, quadSmoothingTextField}}) {
        smoothing->addWidget(new QLabel(title, this), row, 0);
        smoothing->addWidget(slider, row, 1);
        smoothing->addWidget(field, row, 2);
        ++row;
    }
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(new QLabel("Target:", this));
    targetRow->addWidget(curveTypeSelectionMenu);
    targetRow->addWidget(usePositiveGravureCheckBox);
    targetRow->addStretch();
    targetRow->addWidget(new QLabel("Export:", this));
    targetRow->addWidget(exportTypePopUpMenu);
    saveButton = form::button(this, "Save", "saveButton");
    targetRow->addWidget(saveButton);
    auto* quadRow = new QHBoxLayout;
    quadRow->addWidget(invertQuadCheckbox);
    quadRow->addWidget(showOriginalQuadGraphButton);
    quadRow->addStretch();
    auto* refineRow = new QHBoxLayout;
    refineRow->addWidget(refineCorrectionButton);
    refineRow->addWidget(refinementStatusLabel, 1);
    auto* segueRow = new QHBoxLayout;
    for (auto* b : {manualCurveButton, previewImageButton, printLayoutButton, buttons.colorSamples, buttons.patches})
        segueRow->addWidget(b);
    segueRow->addStretch();

    auto* right = new QVBoxLayout;
    // The Lab view and the quad graph take spare height 3 to 2; the rows between them do not
    // stretch.
    right->addWidget(labView, 3);
    right->addLayout(targetRow);
    right->addLayout(smoothing);
    right->addWidget(quadCurveGraph, 2);
    right->addLayout(quadRow);
    right->addLayout(refineRow);
    right->addLayout(segueRow);
    return right;
}

// Check boxes and menus are connected through clicked and activated, which Qt emits for user
// actions but not for setChecked or setCurrentIndex. That lets loadMeasurements reset the target
// menu without setting off its handler.
void v3LinearizationViewController::connectControls(const LooseButtons& buttons) {
    connect(buttons.openMeasurements, &QPushButton::clicked, this, [this] { openMeasurementsButton(); });
    connect(buttons.openQuad, &QPushButton::clicked, this, [this] { openQuadFile(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveSelectedExport(); });
    // Routes the button's events through eventFilter, which writes a fresh tooltip each time one
    // is requested.
    saveButton->installEventFilter(this);
    connect(buttons.readTarget, &QPushButton::clicked, this, [this] { openCalibrationTargetMeasurements(); });
    connect(buttons.chooseReference, &QPushButton::clicked, this, [this] { chooseChartReferenceFile(); });
    connect(buttons.pivot, &QPushButton::clicked, this, [this] { pivotMeasurements(); });
    connect(buttons.sort, &QPushButton::clicked, this, [this] { sortMeasurements(); });
    connect(buttons.revert, &QPushButton::clicked, this, [this] { revertMeasurements(); });
    connect(buttons.colorSamples, &QPushButton::clicked, this, [this] { showSampleViewPanel(); });
    connect(buttons.patches, &QPushButton::clicked, this, [this] { showMeasuredPatchGrid(); });
    // Both stay enabled and answer with an alert until there is something for them.
    setNeedToolTip(buttons.patches, [this] {
        // An empty string means nothing is lacking. Patches are judged by the located samples,
        // whereas Pivot and Sort are judged by the raw readings.
        return model && !model->rawLocatedSamples.empty()
                   ? QString()
                   : QStringLiteral("Open a measurement file to see its patches");
    });
    // Pivot, Sort and Revert do nothing until there are readings to rearrange.
    setNeedToolTip(buttons.pivot, [this] {
        return model && model->rawMeasurements ? QString()
                                               : QStringLiteral("Open a measurement file to pivot its readings");
    });
    setNeedToolTip(buttons.sort, [this] {
        return model && model->rawMeasurements ? QString()
                                               : QStringLiteral("Open a measurement file to sort its readings");
    });
    setNeedToolTip(buttons.revert, [this] {
        // Revert depends on originalMeasurements instead of the working readings, since that copy
        // is what it goes back to.
        return model && model->originalMeasurements
                   ? QString()
                   : QStringLiteral("Open a measurement file to revert its readings to the file's");
    });
    setNeedToolTip(buttons.chooseReference, [this] {
        // The tests run from the outside in, so a missing model or processor ends the chain before
        // the flag is read and gives the explanatory text.
        return model && model->measurementProcessor && model->measurementProcessor->requiresReferenceSelection
                   ? QString()
                   : QStringLiteral(
                         "Load a measurement that has no device values first: a file that already says "
                         "what was printed in each patch does not need a reference");
    });
    connect(refineCorrectionButton, &QPushButton::clicked, this, [this] { loadCorrectionToRefine(); });
    connect(manualCurveButton, &QPushButton::clicked, this, [this] { showManualCurveEditor(); });
    connect(previewImageButton, &QPushButton::clicked, this, [this] { showImagePreview(); });
    connect(printLayoutButton, &QPushButton::clicked, this, [this] { sendToPrintLayout(); });
    connect(usePositiveGravureCheckBox, &QCheckBox::clicked, this, [this] { didChangeCorrectionType(); });
    // Hands over the tag stored with the row, which is what didSelectCurveType expects.
    connect(curveTypeSelectionMenu, &QComboBox::activated, this,
            [this](int index) { didSelectCurveType(curveTypeSelectionMenu->itemData(index).toInt()); });
    // The lookup is essential here, as row and tag differ near the end of the list: choosing row
    // 15 must report tag 13.
    connect(exportTypePopUpMenu, &QComboBox::activated, this,
            [this](int index) { didSelectExportFileType(exportTypePopUpMenu->itemData(index).toInt()); });
    connect(mainSmoothingSlider, &DoubleSlider::valueChangedByUser, this,
            [this] { didUpdateMainSmoothing(mainSmoothingSlider->intValue()); });
    connect(mainSmoothingTextField, &QLineEdit::editingFinished, this, [this] {
        auto v = MeasurementTableModel::parseTypedNumber(mainSmoothingTextField->text());
        // The bound keeps the cast within the range of int, and it also turns away NaN, for which
        // the comparison is false. The cast cuts off the fraction, so 3.7 becomes 3. Text that
        // does not parse changes nothing.
        if (v && std::abs(*v) < 1e9) didUpdateMainSmoothing(static_cast<int>(*v));
    });
    connect(splineSmoothingSlider, &DoubleSlider::valueChangedByUser, this,
            [this] { didUpdateSplineSmoothingSlider(); });
    connect(splineSmoothingTextField, &QLineEdit::editingFinished, this,
            [this] { didUpdateSplineSmoothingTextField(); });
    connect(quadSmoothingSlider, &DoubleSlider::valueChangedByUser, this, [this] { didUpdateQuadSmoothingSlider(); });
    connect(quadSmoothingTextField, &QLineEdit::editingFinished, this, [this] { didUpdateQuadSmoothingTextField(); });
    connect(invertQuadCheckbox, &QCheckBox::clicked, this, [this] { didUpdateInvertQuadCheckbox(); });
    connect(showOriginalQuadGraphButton, &QPushButton::clicked, this, [this] { showOriginalQuadButton(); });
}

// Second half of construction: applies the product's correction policy to the finished widgets,
// subscribes to the notifications and puts the drop overlay on top.
void v3LinearizationViewController::viewDidLoad() {
    labView->delegate = this;
    // An unknown product is only logged; the screen carries on with whatever kind the policy
    // holds.
    if (!correctionPolicy.isKnownProduct) {
        const auto bundle = AppInfo::current().bundleIdentifier;
        plmLog(PLMLogLevel::error, PLMLogCategory::linearization,
               "linearization screen: no correction-type rule for bundle " + bundle.value_or("nil") +
                   "; add it to CorrectionTypePolicy");
    }
    // The static_cast is valid because buildFileFieldsAndChoices gave the menu a QListView.
    auto* exportRows = static_cast<QListView*>(exportTypePopUpMenu->view());
    if (correctionPolicy.kind == CorrectionTypePolicy::Kind::negativeUnlessChecked) {
        usePositiveGravureCheckBox->setVisible(true);
        // Row 3 is the .cube correction table and row 2 the .acv correction curve, which becomes
        // the initial choice. Hiding a row leaves it in the menu's model, so later rows keep their
        // indexes and tags.
        exportRows->setRowHidden(3, true);
        exportTypePopUpMenu->setCurrentIndex(2);
    } else {
        usePositiveGravureCheckBox->setVisible(false);
    }
    // findData returns -1 when no item carries the tag. The item lands last, in row 15, after tags
    // 14 and 15.
    if (exportTypePopUpMenu->findData(13) < 0) exportTypePopUpMenu->addItem("VarnelChrome Profile (.vcp)", 13);

    // Both handlers capture this, so the returned observations are kept as members and go when the
    // screen goes.
    manualCurveObservation_ = NotificationCenter::shared().observe(
        v2CurveEditorView::curveNotification, [this](const std::any& payload) { updateManualCurve(payload); });
    cachePointsObservation_ = NotificationCenter::shared().observe(
        cachePointsNotification, [this](const std::any& payload) { cacheManualCurveControlPoints(payload); });

    installRefinementMenuItems();
    updateRefinementStatus();

    // The overlay is made invisible through an opacity of 0, which gives setOverlayVisible a
    // property to fade. The effect has to be installed before the first fade, because that method
    // looks it up on the overlay.
    dropOverlay = new ForwardingDropOverlayView(this);
    auto* effect = new QGraphicsOpacityEffect(dropOverlay);
    effect->setOpacity(0);
    dropOverlay->setGraphicsEffect(effect);
    dropOverlay->delegate = this;
    // The screen may not have its final size yet, so showEvent fits the overlay again.
    dropOverlay->setGeometry(rect());
    dropOverlay->raise();
    SystemLog::write(LogLevel::defaultLevel, "DND",
                     std::string("[DND] viewDidLoad - drag and drop setup complete. overlay hidden: ") +
                         (dropOverlay->isHidden() ? "true" : "false"));
    updateSegueButtons();
}

bool v3LinearizationViewController::eventFilter(QObject* watched, QEvent* event) {
    // Asked as the tooltip is about to show, so it follows the export chosen and what is open.
    if (watched == saveButton && event->type() == QEvent::ToolTip)
        saveButton->setToolTip(QString::fromStdString(saveRequirementText()));
    // The event is passed on and not swallowed, so the usual tooltip handling follows and shows
    // the text that was just set.
    return Screen::eventFilter(watched, event);
}

// Brings the overlay, the buttons and the table up to date on each showing, since the size or the
// model may have changed in the meantime.
void v3LinearizationViewController::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    // raise() is repeated to keep the overlay above its sibling widgets.
    if (dropOverlay) {
        dropOverlay->setGeometry(rect());
        dropOverlay->raise();
    }
    updateSegueButtons();
    measurementTable->reload();
}

// ---- Type rule and Dmax ----

CorrectionCurveType v3LinearizationViewController::correctionType() const {
    // Negative needs both the negativeUnlessChecked policy and a cleared box. Under the other
    // policy the box is hidden and its state has no influence.
    const bool negative = correctionPolicy.kind == CorrectionTypePolicy::Kind::negativeUnlessChecked &&
                          !usePositiveGravureCheckBox->isChecked();
    return negative ? CorrectionCurveType::negative : CorrectionCurveType::positve;
}

// Turns the lightness of the last patch into density text. An infinite or undefined density
// appears as a dash and not as "inf" or "nan".
QString v3LinearizationViewController::dmaxText(double lastLightness) {
    const double dmax = Model::dmaxOf(lastLightness);
    if (!std::isfinite(dmax)) return QString::fromUtf8("\u2014");
    return MeasurementTableModel::displayText(dmax);
}

// Takes the last reading, not the lowest L. For L values of 95, 60 and 18 the density comes from
// 18; with the same readings reversed it comes from 95. An empty list shows "0", which also keeps
// back() from being called on nothing.
void v3LinearizationViewController::showDmax(const std::vector<CIELab>& measurements) {
    dMaxLabel->setText(measurements.empty() ? QString("0") : dmaxText(measurements.back().L));
}

// ---- Measurements ----

void v3LinearizationViewController::takeMeasurementFile(std::shared_ptr<MeasurementFile> file) {
    if (!file) return;
    // A true result means the calibration target route has taken the file, so it must not be
    // loaded a second time as ordinary measurements.
    if (offerCalibrationTargetReading(file)) return;
    loadMeasurements(file);
    // Comes after loading so that the offer concerns the model just built and not the one before.
    offerDeviceValueRegrouping();
}

void v3LinearizationViewController::openMeasurementsButton() { takeMeasurementFile(MeasurementFile::chooseAndLoad()); }

// True means the file could be loaded as a measurement file. It does not promise a new model,
// since takeMeasurementFile reports nothing back.
bool v3LinearizationViewController::openMeasurementFile(const std::filesystem::path& path) {
    auto file = MeasurementFile::load(path);
    if (!file) return false;
    takeMeasurementFile(file);
    return true;
}

// The old model is cut off from the screen first; otherwise work it still has under way could call
// back and overwrite what the new model shows. A null next is allowed and leaves the screen
// without a model.
void v3LinearizationViewController::replaceModel(ModelPtr next) {
    if (model) model->delegate = nullptr;
    model = std::move(next);
}

// Replaces all four series together, with an empty list for whatever the model lacks, so no curve
// of an earlier model stays on the graph.
void v3LinearizationViewController::showModelInLabView() {
    // Cleared before the readings change, so the new readings are never paired with the previous
    // smoothing.
    labView->smoothedLab.clear();
    labView->setMeasurements(model && model->rawMeasurements ? *model->rawMeasurements : std::vector<CIELab>{});
    labView->smoothedLab =
        labXvaluePairs(model && model->smoothedMeasurements ? *model->smoothedMeasurements : std::vector<CIELab>{});
    labView->linearLab = labXvaluePairs(model ? model->linearCIELab : std::vector<CIELab>{});
    labView->targetLab = labXvaluePairs(model ? model->targetCIELab : std::vector<CIELab>{});
    labView->update();
}

// Builds the new model completely, with the state it inherits, before swapping it in, then resets
// the controls to suit the new readings. It serves both a first load and a replacement.
void v3LinearizationViewController::loadMeasurements(std::shared_ptr<MeasurementFile> file) {
    if (!file) return;
    // Remembered before the model is made, so it names this file even when the maker returns null.
    lastMeasurementFile_ = file;
    auto next = maker_.make(file, correctionType(), this, MeasurementDataUsage::Correction);
    // Without a new model the current one stays in place, along with everything on show.
    if (!next) return;
    // The quad, the base correction and its iteration belong to the work in progress and not to
    // the measurement file, so a new reading continues with them. They are copied before
    // replaceModel lets go of the old model.
    if (model) {
        next->inputQuadValues = model->inputQuadValues;
        next->baseCorrectionCurve = model->baseCorrectionCurve;
        next->baseCorrectionName = model->baseCorrectionName;
        next->iteration = model->iteration;
    }
    replaceModel(next);
    // A pending base correction applies only when none was inherited, so it cannot displace one
    // already in use.
    if (!model->baseCorrectionCurve) {
        applyPendingBaseCorrection(*model);
        // Recalculation is needed only if a base correction was in fact applied. The flag is
        // raised first so that setupCorrectionCurve finds the linear target marked as out of date.
        if (model->baseCorrectionCurve) {
            model->linearTargetNeedsUpdate = true;
            model->setupCorrectionCurve();
        }
    }
    updateRefinementStatus();
    showModelInLabView();
    // A fresh model starts on Linear. Setting the index in code does not emit activated, so
    // didSelectCurveType does not run here.
    curveTypeSelectionMenu->setCurrentIndex(0);
    showDmax(model->rawMeasurements ? *model->rawMeasurements : std::vector<CIELab>{});
    measurementTable->reload();
    // A missing list and an empty one are both treated as not read, which also blanks the file
    // name.
    const bool read = model->rawMeasurements && !model->rawMeasurements->empty();
    measurementFileNameTextField->setText(read ? QString::fromStdString(file->filename.value_or("")) : QString());
    if (!read) {
        // The reader has said why. Nothing of this file shows, and nothing of the one before:
        // no output curve, and no correction for the windows that follow this one.
        showOutputQuad({});
        NotificationCenter::shared().post(correctionNotification, std::vector<double>{});
        // Two empty ramps keep the same two places, smoothed and target, that
        // refreshAfterCorrectionCurveUpdate posts.
        postColorInkArrays({{}, {}});
    }
    const int n = model->rawMeasurements ? static_cast<int>(model->rawMeasurements->size()) : 0;
    if (n > 0) {
        // The division is on integers: 51 readings give a maximum of 25 and a starting value of
        // 6.25. The maximum goes first because that value could lie above the old one, such as the
        // initial 5.
        mainSmoothingSlider->setMaximumDouble(n / 2);
        mainSmoothingSlider->setDoubleValue((n / 2) * 0.25);
    } else {
        // Back to the range set at construction, with no smoothing.
        mainSmoothingSlider->setMaximumDouble(5);
        mainSmoothingSlider->setDoubleValue(0);
    }
    // A pending entry was meant for the previous readings, so it is dropped before the field is
    // rewritten.
    pendingMainSmoothingText_.reset();
    // The field shows the slider's whole number, so it can differ from the fractional value the
    // slider was given.
    mainSmoothingTextField->setText(QString::number(mainSmoothingSlider->intValue()));
}

// ---- Input quads ----

void v3LinearizationViewController::loadInputQuad(std::shared_ptr<QuadDataFile> quad) {
    if (!quad) return;
    // Parsing appends the channels' markers: a file handed in a second time keeps one set.
    quad->inkList.clear();
    // Parsing happens here and not in the callers, which supply only the raw lines and a name.
    quad->load(quad->rawQuadData);
    quadData = quad;
    // With no measurements loaded, the quad's own curves stand in for a model, so the screen has
    // something to draw. The type is fixed for this case and does not follow correctionType().
    if (!model && quad->inputQuadCurveArray) {
        replaceModel(maker_.makeStandIn(*quad->inputQuadCurveArray, CorrectionCurveType::positve, this));
        showModelInLabView();
        measurementTable->reload();
        const int n = model && model->rawMeasurements ? static_cast<int>(model->rawMeasurements->size()) : 0;
        // Half the number of readings, rounded down, as in loadMeasurements; the slider's value is
        // left alone.
        mainSmoothingSlider->setMaximumDouble(n / 2);
    }
    quadFileNameTextField->setText(QString::fromStdString(quad->fileName));
    quadNotesTextView->setPlainText(QString::fromStdString(quad->quadNotes.value_or("")));
    if (model) model->inputQuadValues = quad->inputQuadCurveArray;
    quadCurveGraph->inkList = quad->inkList;
    quadCurveGraph->ogQuadCurve = quad->inputQuadCurveArray.value_or(Curves{});
    // Runs last because it depends on the input values assigned above.
    if (model) model->updateLinearization();
}

namespace {

// A quad that gives no curves is refused with the reader's reason, beating loading nothing in
// silence; one that does is taken, with a word on what its reading had to decide.
bool refuseQuadWithoutCurves(const QuadDataFile& quad, const std::string& name) {
    // The lines are parsed in a throwaway object because load() appends channel markers; the
    // caller's quad stays unparsed until loadInputQuad. A true result means refused, and the
    // caller must stop.
    QuadDataFile probe;
    probe.rawQuadData = quad.rawQuadData;
    probe.fileName = name;
    probe.load(probe.rawQuadData);
    if (probe.inputQuadCurveArray) {
        showQuadReadingNotices(probe);
        return false;
    }
    // Without an alert service the refusal still stands, just without a message.
    if (AlertService* alerts = AlertService::current()) {
        alerts->runModal({AlertStyle::warning,
                          "Can't open Quad File",
                          "\u201C" + name + "\u201D carries no curves to linearize. " +
                              probe.readProblem.value_or("It is not a QuadToneRIP curve file."),
                          {"OK"}});
    }
    return true;
}

// Dropping each carriage return makes CRLF and LF files split alike. The text after the last line
// feed is added even when empty, so "a\r\nb\n" gives "a", "b" and "", and an empty text gives one
// empty line.
std::vector<std::string> splitOnLineFeeds(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            lines.push_back(std::move(line));
            // A moved-from string has unspecified contents, so it is cleared before the next line
            // is collected.
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    lines.push_back(std::move(line));
    return lines;
}

}  // namespace

// The route taken by the open panel. It returns true once the quad has been handed to
// loadInputQuad, and false after a failed read or a refusal.
bool v3LinearizationViewController::loadInputQuadFromFile(const std::filesystem::path& path) {
    // Strictly UTF-8: a quad in another encoding is more likely damaged than legacy.
    std::optional<std::string> text;
    // Failing to read and failing to decode both leave text empty and lead to the same alert.
    if (auto bytes = readBytes(path)) text = decodeText(*bytes, TextEncoding::utf8);
    if (!text) {
        showCannotOpenAlert("Quad", "Could not read \u201c" + path.filename().string() +
                                        "\u201d. Make sure the file is still there, then try again.");
        return false;
    }
    auto quad = std::make_shared<QuadDataFile>();
    quad->rawQuadData = splitOnLineFeeds(*text);
    std::string name = path.filename().string();
    // Removes each ".quad", wherever it stands, so "k7.quad.quad" becomes "k7". The search is
    // case-sensitive, so "K7.QUAD" keeps its ending. Every pass shortens the name, so the loop
    // ends.
    for (auto at = name.find(".quad"); at != std::string::npos; at = name.find(".quad")) name.erase(at, 5);
    quad->fileName = name;
    // The message uses the full file name, not the shortened one, so the user can recognise the
    // file.
    if (refuseQuadWithoutCurves(*quad, path.filename().string())) return false;
    loadInputQuad(quad);
    return true;
}

// The route for drops and outside callers. It differs from loadInputQuadFromFile in leaving
// reading and naming to readQuadFile; the refusal and the loading are shared.
bool v3LinearizationViewController::loadQuadThroughReader(const std::filesystem::path& path) {
    auto quad = readQuadFile(path);  // reports an unreadable file itself
    if (!quad) return false;
    if (refuseQuadWithoutCurves(*quad, path.filename().string())) return false;
    loadInputQuad(quad);
    return true;
}

// Extracts the quad text held in a profile and loads it like a quad file. fromPanel decides how
// much is said: a panel choice gets an alert on failure and a recent-documents entry on success,
// while other callers get just the result.
bool v3LinearizationViewController::loadInputQuadFromProfile(const std::filesystem::path& path, bool fromPanel) {
    std::optional<std::string> text;
    if (auto bytes = readBytes(path)) {
        try {
            // Either decode or quadText may throw; both cases end as no text and join the common
            // failure path below.
            text = VarnelChromeProfile::decode(*bytes).quadText();
        } catch (const std::exception&) {
            text.reset();
        }
    }
    std::shared_ptr<QuadDataFile> quad;
    if (text) {
        quad = std::make_shared<QuadDataFile>();
        quad->rawQuadData = splitOnLineFeeds(*text);
        quad->fileName = path.stem().string();
        // A separate object is parsed for the same reason as in refuseQuadWithoutCurves: the quad
        // handed on must not have been parsed already.
        QuadDataFile probe;
        probe.rawQuadData = quad->rawQuadData;
        probe.load(probe.rawQuadData);
        if (!probe.inputQuadCurveArray) quad.reset();  // no curves counts as none
    }
    if (!quad) {
        if (fromPanel) {
            if (AlertService* alerts = AlertService::current()) {
                alerts->runModal({AlertStyle::warning,
                                  "No quad in this profile",
                                  "\u201C" + path.filename().string() +
                                      "\u201D carries no grayscale curves the linearization screen can open \u2014 a "
                                      "correction-only preset, or a cmyk profile.",
                                  {"OK"}});
            }
        }
        return false;
    }
    loadInputQuad(quad);
    // Noted only after a successful load, so a profile that could not be used is not listed.
    if (fromPanel) RecentDocuments::shared().noteNewRecentDocument(path);
    return true;
}

void v3LinearizationViewController::openQuadFile() {
    FilePanelService* panels = FilePanelService::current();
    // Without a panel service there is no way to ask for a file, so the button does nothing.
    if (!panels) return;
    OpenPanelRequest request;
    request.title = "Choose a .quad or .vcp file to open";
    request.allowedExtensions = {"quad", "vcp"};
    request.canChooseFiles = true;
    request.canChooseDirectories = false;
    request.allowsMultipleSelection = false;
    const auto chosen = panels->runOpenPanel(request);
    if (chosen.empty()) return;
    // Whatever is not a .vcp goes to the quad reader, which reports its own problems.
    if (lowerExtension(chosen.front()) == "vcp")
        loadInputQuadFromProfile(chosen.front(), true);
    else
        loadInputQuadFromFile(chosen.front());
}

// ---- Files from outside and drops ----

const std::set<std::string>& v3LinearizationViewController::acceptedFileExtensions() const {
    // Built on the first call and shared from then on: quads, profiles, and the extensions the
    // measurement readers list for this caller.
    static const std::set<std::string> extensions = [] {
        std::set<std::string> accepted{"quad", "vcp"};
        for (const auto& extension : measurementFileExtensions(MeasurementCaller::processor))
            accepted.insert(extension);
        return accepted;
    }();
    return extensions;
}

// Anything other than quad and vcp is tried as a measurement file, even with an unknown or missing
// extension, so the loader has the final say.
bool v3LinearizationViewController::openExternalFile(const std::filesystem::path& path) {
    const std::string ext = lowerExtension(path);
    if (ext == "quad") return loadQuadThroughReader(path);
    if (ext == "vcp") return loadInputQuadFromProfile(path, false);
    return openMeasurementFile(path);
}

// Answers whether a drag would be accepted, without opening anything. One address that is not a
// local file turns down the whole drag, while a single usable extension is enough to accept the
// rest.
Qt::DropAction v3LinearizationViewController::dropOperation(const QMimeData& data) {
    if (!data.hasUrls()) return Qt::IgnoreAction;
    // Unlike acceptedFileExtensions, this set has no "vcp", which matches performDrop, where
    // profiles have no branch.
    static const std::set<std::string> dropped = [] {
        std::set<std::string> accepted{"quad"};
        for (const auto& extension : measurementFileExtensions(MeasurementCaller::processor))
            accepted.insert(extension);
        return accepted;
    }();
    bool any = false;
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) return Qt::IgnoreAction;
        any = any || dropped.count(lowerExtension(url.toLocalFile().toStdString())) > 0;
    }
    return any ? Qt::CopyAction : Qt::IgnoreAction;
}

// Loads the dropped files in order, skipping unsupported extensions, and returns true if at least
// one loaded. With two measurement files, the later one builds on and replaces the model of the
// earlier one.
bool v3LinearizationViewController::performDrop(const QMimeData& data) {
    const auto urls = data.urls();
    if (urls.isEmpty()) return false;
    // Checked in a pass of its own, so a mixed drop is turned down before a single file has been
    // loaded.
    for (const QUrl& url : urls) {
        if (!url.isLocalFile()) return false;
    }
    bool loaded = false;
    for (const QUrl& url : urls) {
        const std::filesystem::path path = url.toLocalFile().toStdString();
        const std::string ext = lowerExtension(path);
        if (ext == "quad") {
            // The call stands to the left of the ||, so it runs even after an earlier success; the
            // other way round, the remaining files would be skipped.
            loaded = loadQuadThroughReader(path) || loaded;
        } else if (isMeasurementFileExtension(ext, MeasurementCaller::processor)) {
            loaded = openMeasurementFile(path) || loaded;
        }
    }
    return loaded;
}

void v3LinearizationViewController::setOverlayVisible(bool visible, DropAnimationContext& context) {
    // The context counts in seconds and Qt in milliseconds, so 0.2 here and 200 below are the same
    // duration and should change together.
    context.duration = 0.2;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(dropOverlay->graphicsEffect());
    if (!effect) return;
    // No start value is set, so the fade begins at the current opacity, and reversing it halfway
    // does not jump. The effect is the parent, and the animation deletes itself when it stops.
    auto* animation = new QPropertyAnimation(effect, "opacity", effect);
    animation->setDuration(200);
    animation->setEndValue(visible ? 1.0 : 0.0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Model callbacks ----

void v3LinearizationViewController::didUpdateCorrectionCurve() {
    if (!model) return;
    // The linearization is renewed before the refresh, so the quad and the graphs follow the same
    // correction curve.
    model->updateLinearization();
    refreshAfterCorrectionCurveUpdate();
}

void v3LinearizationViewController::refreshAfterCorrectionCurveUpdate() {
    if (!model) return;
    // The target is recalculated first because both the graph and the posted ramps read
    // targetCIELab below.
    model->updateTargetLab();
    const auto smoothed = model->smoothedMeasurements.value_or(std::vector<CIELab>{});
    labView->smoothedLab = labXvaluePairs(smoothed);
    labView->linearLab = labXvaluePairs(model->linearCIELab);
    labView->targetLab = labXvaluePairs(model->targetCIELab);
    labView->update();
    // Stays empty when the model has no correction curve, and is posted all the same, so listeners
    // do not hold on to an old one.
    std::vector<double> curve;
    if (model->correctionCurve && model->correctionCurve->correctionCurveArray)
        curve = *model->correctionCurve->correctionCurveArray;
    NotificationCenter::shared().post(correctionNotification, curve);
    // The order is fixed as smoothed first, then target.
    postColorInkArrays({smoothed, model->targetCIELab});
}

// Reduces each ramp to swatch size and adds exactly one result per input, so a listener can tell
// the ramps apart by position.
void v3LinearizationViewController::postColorInkArrays(const std::vector<std::vector<CIELab>>& arrays) {
    std::vector<std::vector<CIELab>> reduced;
    for (const auto& ramp : arrays) reduced.push_back(colorRampForSwatches(ramp));
    NotificationCenter::shared().post(colorInkNotification, reduced);
}

// Shows the curves first, then derives again the quad that would be saved, so an export does not
// lag behind the graph.
void v3LinearizationViewController::didUpdateLinearizedQuad(const Curves& quad) {
    showOutputQuad(quad);
    rederiveQuadToSave();
}

// The curves are assigned before the chart data is rebuilt from them. Empty curves clear the
// output, which loadMeasurements uses after an unreadable file.
void v3LinearizationViewController::showOutputQuad(const Curves& curves) {
    quadCurveGraph->quadCurve = curves;
    quadCurveGraph->updateChartData();
}

}  // namespace palomir
