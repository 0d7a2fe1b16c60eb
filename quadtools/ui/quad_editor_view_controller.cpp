/*
 * Drives the editor in which a .quad curve set or a .plmc component is opened, adjusted and saved.
 * Both kinds are turned into a QuadDataFile and passed to makeModel, which replaces model_ and
 * copies the current control values into it. From then on the control handlers pass new values to
 * model_, and curves come back through didLoadQuad and didUpdateOutputQuad to the graph and the
 * black level label. Choosing an ink channel starts a hand edit, during which isEditingInkChannel_
 * holds off loading, saving and the boost, smoothing and gamma handlers until accept or cancel
 * reaches endEdit. Whether loadedComponent_ is set decides which format Save writes.
 */
#include "quadtools/ui/quad_editor_view_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "core/quad/file_loaders.h"
#include "core/quad/load_quad_data_file.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_curve_saving.h"
#include "curves/bezier_quad_ink_curve.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/numbers.h"
#include "platform/foundation/recent_documents.h"
#include "platform/foundation/system_log.h"
#include "platform/foundation/unicode_text.h"
#include "platform/foundation/workspace_service.h"
#include "platform/ui/form_widgets.h"
#include "profiles/documents/plm_ink_profile_struct.h"
#include "profiles/documents/profile_files.h"
#include "quadtools/quad_channel_helpers.h"
#include "quadtools/ui/quad_conversion_screen.h"
#include "views/controls/range_slider.h"
#include "views/editors/quad_curve_editor_view.h"
#include "views/graphs/ink_channel_colors.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {

namespace {

// saveComponent appends this to the notes because it carries the Lab values over unchanged while
// the curves may have changed.
const char* const editNote = "Edited in Curve Editor \u2014 Lab measurements predate these curve edits";

// At most `digits` fraction digits, trailing zeros dropped, no grouping.
QString decimalText(double value, int digits = 2) {
    std::string text = formatFixed(value, digits);
    // Zeros are stripped only behind a decimal point, so 0.50 becomes 0.5 and 3.00 becomes 3,
    // while a whole number such as 100 keeps its zeros.
    if (text.find('.') != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        if (text.back() == '.') text.pop_back();
    }
    // A small negative value such as -0.001 rounds to -0.00 and is stripped to -0, which would
    // look odd in a field.
    if (text == "-0") text = "0";
    return QString::fromStdString(text);
}

// A non-number reads as 0.
double fieldValue(const QLineEdit* field) { return parseDouble(field->text().toStdString()).value_or(0.0); }

// Compares without regard to case, so .PLMC counts too. Callers treat any other extension as a
// .quad and leave the refusal to loadQuadFile.
bool isComponentPath(const std::filesystem::path& path) {
    return asciiLowerCased(path.extension().string()) == ".plmc";
}

QSlider* slider(int minimum, int maximum, int value, QWidget* parent) {
    auto* s = new QSlider(Qt::Horizontal, parent);
    // The range has to come first, because setValue clamps to the current range. With QSlider's
    // default maximum of 99, a gamma start value of 100 would be cut to 99.
    s->setRange(minimum, maximum);
    s->setValue(value);
    return s;
}

// The value at the dark end of a channel, or 0 for a channel without samples, where back() would
// be undefined.
double lastValue(const std::vector<double>& curve) { return curve.empty() ? 0.0 : curve.back(); }

}  // namespace

// Builds the widgets, gives them their starting state and connects them last, so the setup itself
// does not run the handlers. There is no model yet; the handlers test for that and still keep
// fields and sliders in step.
QuadEditorViewController::QuadEditorViewController(QWidget* parent) : Screen(parent) {
    setTitle("Quad Curve Editor");
    buildLayout();

    levelsSlider_->setKnobStyle(RangeSliderKnobStyle::square);
    levelsSlider_->setMinValue(0);
    levelsSlider_->setMaxValue(1);
    // Selects the full range. This is done before onControlChanged is assigned below, so
    // levelsChanged does not run during setup.
    levelsSlider_->setSelection({0, 1});

    inkChannelSelectionMenu_->clear();
    inkChannelSelectionStackView_->setVisible(false);
    saveOptionsVStackView_->setVisible(false);
    editInkChannelButtonsStackView_->setVisible(false);

    levelsSlider_->onControlChanged = [this](RangeSlider&) { levelsChanged(); };
    // The disclosure button was checked while the layout was built, before its toggled signal was
    // connected, so the panel's visibility is set by hand once.
    levelsStackView_->setVisible(levelsDisclosureButton_->isChecked());
    saveQuadButton_->setEnabled(true);
    blockingDensityLabel_->setText(QStringLiteral("Black Ink Level"));
    writeLimitFields();

    connect(openButton_, &QPushButton::clicked, this, [this] { didPressOpenQuadFile(); });
    connect(inkChannelSelectionMenu_, &QComboBox::activated, this, [this](int i) { didSelectInkChannel(i); });
    connect(smoothButton_, &QPushButton::clicked, this, [this] { didPressSmoothInkChannel(); });
    connect(zeroButton_, &QPushButton::clicked, this, [this] { didPressZeroInkChannel(); });
    connect(acceptButton_, &QPushButton::clicked, this, [this] { didAcceptInkChannelEdit(); });
    connect(cancelButton_, &QPushButton::clicked, this, [this] { didCancelInkChannelEdit(); });
    connect(levelsDisclosureButton_, &QToolButton::toggled, this, [this](bool on) {
        levelsStackView_->setVisible(on);
        levelsDisclosureButton_->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    connect(displayAsPigment_, &QCheckBox::toggled, this, [this] { writeLimitFields(); });
    // editingFinished comes on Return or when the field loses focus, so a half-typed number such
    // as the 1 of 15 is not applied. The same holds for the other number fields.
    connect(lowLimitTextField_, &QLineEdit::editingFinished, this, [this] { limitFieldEdited(true); });
    connect(highLimitTextField_, &QLineEdit::editingFinished, this, [this] { limitFieldEdited(false); });
    connect(zeroWhitePointCheckbox_, &QCheckBox::toggled, this, [this] { zeroWhitePointChanged(); });
    connect(totalInkBoostSlider_, &QSlider::valueChanged, this, [this](int v) { totalInkBoostChanged(v, true); });
    connect(totalInkBoostTextField_, &QLineEdit::editingFinished, this,
            [this] { totalInkBoostChanged(fieldValue(totalInkBoostTextField_), false); });
    connect(blackInkBoostSlider_, &QSlider::valueChanged, this, [this](int v) { blackInkBoostChanged(v, true); });
    connect(blackInkBoostTextField_, &QLineEdit::editingFinished, this,
            [this] { blackInkBoostChanged(fieldValue(blackInkBoostTextField_), false); });
    connect(boostAllCheckbox_, &QCheckBox::toggled, this, [this] { boostAllChanged(); });
    connect(curveSmoothingSlider_, &QSlider::valueChanged, this, [this](int v) { smoothingChanged(v, true); });
    connect(curveSmoothingTextField_, &QLineEdit::editingFinished, this,
            [this] { smoothingChanged(static_cast<int>(fieldValue(curveSmoothingTextField_)), false); });
    // The slider works in whole hundredths because QSlider holds integers: position 120 means a
    // gamma of 1.2.
    connect(gammaSlider_, &QSlider::valueChanged, this, [this](int v) { gammaChanged(v / 100.0, true); });
    connect(gammaTextField_, &QLineEdit::editingFinished, this,
            [this] { gammaChanged(fieldValue(gammaTextField_), false); });
    connect(saveQuadButton_, &QPushButton::clicked, this, [this] { didPressSaveQuad(); });
}

QuadEditorViewController::~QuadEditorViewController() = default;

// Creates the widgets that the rest of the constructor uses, so it has to run first. The left
// column takes spare width for the graph, and the right column stays at a fixed width.
void QuadEditorViewController::buildLayout() {
    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(16);

    auto* left = new QVBoxLayout;
    buildFileRow(left);
    buildCurves(left);
    buildBlackRow(left);
    root->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    buildInkChannelSelection(right);
    buildEditButtons(right);
    buildGlobalCurveControls(right);
    buildSaveOptions(right);

    auto* rightPane = new QWidget(this);
    rightPane->setLayout(right);
    rightPane->setFixedWidth(300);
    right->setContentsMargins(0, 0, 0, 0);
    root->addWidget(rightPane);
}

void QuadEditorViewController::buildGlobalCurveControls(QVBoxLayout* right) {
    // One container holds the limits, white point and tuning controls, so a hand edit can hide
    // them together and endEdit's callers can bring them back.
    globalCurveControlsStackView_ = new QWidget(this);
    auto* global = new QVBoxLayout(globalCurveControlsStackView_);
    global->setContentsMargins(0, 0, 0, 0);
    levelsDisclosureButton_ = new QToolButton(globalCurveControlsStackView_);
    levelsDisclosureButton_->setText(QStringLiteral("Ink Limits"));
    levelsDisclosureButton_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    levelsDisclosureButton_->setAutoRaise(true);
    levelsDisclosureButton_->setCheckable(true);
    levelsDisclosureButton_->setChecked(true);
    levelsDisclosureButton_->setArrowType(Qt::DownArrow);
    global->addWidget(levelsDisclosureButton_);
    buildLevels(global);

    zeroWhitePointCheckbox_ = new QCheckBox(QStringLiteral("Zero white point"), globalCurveControlsStackView_);
    zeroWhitePointCheckbox_->setChecked(true);
    global->addWidget(zeroWhitePointCheckbox_);
    buildTuning(global);
    right->addWidget(globalCurveControlsStackView_);
    // The fields exist only once buildTuning has run. Their text matters even before any input,
    // since makeModel reads these fields: an empty gamma field would count as 0 and give the model
    // 2 - 0 = 2 instead of the neutral 1.
    totalInkBoostTextField_->setText(QStringLiteral("0"));
    blackInkBoostTextField_->setText(QStringLiteral("0"));
    curveSmoothingTextField_->setText(QStringLiteral("0"));
    gammaTextField_->setText(QStringLiteral("1"));
}

void QuadEditorViewController::buildFileRow(QVBoxLayout* left) {
    auto* fileRow = new QHBoxLayout;
    openButton_ = new QPushButton(QStringLiteral("Open\u2026"), this);
    quadFileNameLabel_ = new QLabel(this);
    quadFileNameLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    dropView_ = new QorDropView(this);
    dropView_->delegate = this;
    // Both formats are accepted in one place, and dropView chooses the loader by extension.
    dropView_->acceptedFileExtensions = {"quad", "plmc"};
    addDropCaption(dropView_, QStringLiteral("Drop a .quad or .plmc file here"));
    dropView_->setFixedSize(220, 36);
    fileRow->addWidget(openButton_);
    fileRow->addWidget(quadFileNameLabel_, 1);
    fileRow->addWidget(dropView_);
    left->addLayout(fileRow);
}

void QuadEditorViewController::buildCurves(QVBoxLayout* left) {
    // One place for the graph and the hand editor, so the editor has the graph's size
    // before it is first shown.
    auto* curves = new QStackedWidget(this);
    quadGraph_ = new QuadCurveGraph(curves);
    quadGraph_->setNoDataText("Open or drop a .quad file or a PLM component to edit its curves");
    quadCurveEditor_ = new QuadCurveEditorView(curves);
    curves->addWidget(quadGraph_);
    curves->addWidget(quadCurveEditor_);
    curves->setCurrentWidget(quadGraph_);
    left->addWidget(curves, 1);
}

void QuadEditorViewController::buildBlackRow(QVBoxLayout* left) {
    auto* blackRow = new QHBoxLayout;
    blockingDensityLabel_ = new QLabel(this);
    blackInkLimitLabel_ = new QLabel(QStringLiteral("0"), this);
    blackRow->addWidget(blockingDensityLabel_);
    blackRow->addWidget(blackInkLimitLabel_);
    blackRow->addStretch(1);
    left->addLayout(blackRow);
}

void QuadEditorViewController::buildInkChannelSelection(QVBoxLayout* right) {
    inkChannelSelectionStackView_ = new QWidget(this);
    auto* selection = new QHBoxLayout(inkChannelSelectionStackView_);
    selection->setContentsMargins(0, 0, 0, 0);
    selection->addWidget(new QLabel(QStringLiteral("Edit Ink Channel:"), inkChannelSelectionStackView_));
    inkChannelSelectionMenu_ = new QComboBox(inkChannelSelectionStackView_);
    // Shown while the current index is -1, the state that didLoadQuad and endEdit put the menu in.
    inkChannelSelectionMenu_->setPlaceholderText(QStringLiteral("Choose\u2026"));
    selection->addWidget(inkChannelSelectionMenu_, 1);
    right->addWidget(inkChannelSelectionStackView_);
}

void QuadEditorViewController::buildEditButtons(QVBoxLayout* right) {
    editInkChannelButtonsStackView_ = new QWidget(this);
    auto* edit = new QGridLayout(editInkChannelButtonsStackView_);
    edit->setContentsMargins(0, 0, 0, 0);
    smoothButton_ = new QPushButton(QStringLiteral("Smooth"), editInkChannelButtonsStackView_);
    zeroButton_ = new QPushButton(QStringLiteral("Zero"), editInkChannelButtonsStackView_);
    cancelButton_ = new QPushButton(QStringLiteral("Cancel"), editInkChannelButtonsStackView_);
    acceptButton_ = new QPushButton(QStringLiteral("Accept"), editInkChannelButtonsStackView_);
    edit->addWidget(smoothButton_, 0, 0);
    edit->addWidget(zeroButton_, 0, 1);
    edit->addWidget(cancelButton_, 1, 0);
    edit->addWidget(acceptButton_, 1, 1);
    right->addWidget(editInkChannelButtonsStackView_);
}

void QuadEditorViewController::buildLevels(QVBoxLayout* global) {
    levelsStackView_ = new QWidget(globalCurveControlsStackView_);
    auto* levels = new QGridLayout(levelsStackView_);
    levels->setContentsMargins(0, 0, 0, 0);
    levelsSlider_ = new RangeSlider(levelsStackView_);
    levelsSlider_->setMinimumHeight(24);
    levels->addWidget(levelsSlider_, 0, 0, 1, 4);
    lowLimitTextField_ = form::numberField(levelsStackView_, form::mediumNumberWidth);
    highLimitTextField_ = form::numberField(levelsStackView_, form::mediumNumberWidth);
    levels->addWidget(new QLabel(QStringLiteral("Start"), levelsStackView_), 1, 0);
    levels->addWidget(lowLimitTextField_, 1, 1);
    levels->addWidget(new QLabel(QStringLiteral("End"), levelsStackView_), 1, 2, Qt::AlignRight);
    levels->addWidget(highLimitTextField_, 1, 3);
    displayAsPigment_ = new QCheckBox(QStringLiteral("Display as pigment %"), levelsStackView_);
    // Sets the unit of the two limit fields. Ticked, they show the slider fraction as a
    // percentage; unticked, a level from 255 down to 0.
    displayAsPigment_->setChecked(true);
    levels->addWidget(displayAsPigment_, 2, 0, 1, 4);
    global->addWidget(levelsStackView_);
}

void QuadEditorViewController::buildTuning(QVBoxLayout* global) {
    auto* tuning = new QGridLayout;
    // Takes two grid rows per control, the title in the given row and the slider with its field in
    // the next. That is why the calls use rows 0, 2, 5 and 7 and the checkbox sits alone in row 4.
    auto addRow = [&](int row, const char* title, QSlider* s, QLineEdit* field) {
        tuning->addWidget(new QLabel(QString::fromUtf8(title), globalCurveControlsStackView_), row, 0, 1, 2);
        tuning->addWidget(s, row + 1, 0);
        tuning->addWidget(field, row + 1, 1);
    };
    totalInkBoostSlider_ = slider(-50, 50, 0, globalCurveControlsStackView_);
    totalInkBoostTextField_ = form::numberField(globalCurveControlsStackView_, form::mediumNumberWidth);
    addRow(0, "Total Ink Boost (%)", totalInkBoostSlider_, totalInkBoostTextField_);
    // The middle position 50 stands for no boost. blackInkBoostChanged subtracts 50, so the slider
    // covers -50 to 50.
    blackInkBoostSlider_ = slider(0, 100, 50, globalCurveControlsStackView_);
    blackInkBoostTextField_ = form::numberField(globalCurveControlsStackView_, form::mediumNumberWidth);
    addRow(2, "Black Ink Boost", blackInkBoostSlider_, blackInkBoostTextField_);
    boostAllCheckbox_ = new QCheckBox(QStringLiteral("Boost all channels"), globalCurveControlsStackView_);
    boostAllCheckbox_->setChecked(true);
    tuning->addWidget(boostAllCheckbox_, 4, 0, 1, 2);
    curveSmoothingSlider_ = slider(0, 40, 0, globalCurveControlsStackView_);
    curveSmoothingTextField_ = form::numberField(globalCurveControlsStackView_, form::mediumNumberWidth);
    addRow(5, "Smoothing", curveSmoothingSlider_, curveSmoothingTextField_);
    // Positions are hundredths, so the slider covers gamma 0.5 to 1.5 and starts at 1.
    gammaSlider_ = slider(50, 150, 100, globalCurveControlsStackView_);
    gammaTextField_ = form::numberField(globalCurveControlsStackView_, form::mediumNumberWidth);
    addRow(7, "Gamma", gammaSlider_, gammaTextField_);
    global->addLayout(tuning);
}

void QuadEditorViewController::buildSaveOptions(QVBoxLayout* right) {
    // Takes up the spare height, which keeps the save options and the Save button at the bottom of
    // the column.
    right->addStretch(1);
    saveOptionsVStackView_ = new QWidget(this);
    auto* saveOptions = new QVBoxLayout(saveOptionsVStackView_);
    saveOptions->setContentsMargins(0, 0, 0, 0);
    autoInstallQuadCurve_ = new QCheckBox(QStringLiteral("Install in QuadToneRIP"), saveOptionsVStackView_);
    saveInkLimitTestCheckbox_ = new QCheckBox(QStringLiteral("Ink limit test"), saveOptionsVStackView_);
    saveOptions->addWidget(autoInstallQuadCurve_);
    saveOptions->addWidget(saveInkLimitTestCheckbox_);
    right->addWidget(saveOptionsVStackView_);
    saveQuadButton_ = new QPushButton(QStringLiteral("Save"), this);
    // Save stays enabled with nothing open and then does nothing: say what it needs.
    saveQuadButton_->setToolTip(QStringLiteral("Open a .quad or a PLM component to save an edited curve"));
    right->addWidget(saveQuadButton_, 0, Qt::AlignRight);
}

// Covers files handed over from outside the window, which are components here. A .quad reaches the
// editor through the Open button or the drop view.
const std::set<std::string>& QuadEditorViewController::acceptedFileExtensions() const {
    static const std::set<std::string> extensions{"plmc"};
    return extensions;
}

bool QuadEditorViewController::openExternalFile(const std::filesystem::path& path) {
    // A load would replace model_ while a channel is being edited against it, so files are refused
    // until the edit ends. Returning false tells the caller that the file was not taken.
    if (isEditingInkChannel_ || !isComponentPath(path)) return false;
    return loadComponent(path);
}

// A single dropped file is loaded by extension. The loaders show their own alerts, so their
// results are not needed here.
void QuadEditorViewController::dropView(QorDropView&, const std::filesystem::path& file) {
    if (isEditingInkChannel_) return;
    if (isComponentPath(file)) {
        loadComponent(file);
    } else {
        loadQuadFile(file);
    }
}

void QuadEditorViewController::dropView(QorDropView&, const std::vector<std::filesystem::path>& files) {
    if (isEditingInkChannel_) return;
    for (const auto& file : files) {
        const QString url = QUrl::fromLocalFile(QString::fromStdString(file.string())).toString(QUrl::FullyEncoded);
        SystemLog::write(LogLevel::defaultLevel, "QuadEditor", "dropped url: " + url.toStdString());
    }
}

void QuadEditorViewController::didPressOpenQuadFile() {
    if (isEditingInkChannel_) return;
    FilePanelService* panels = FilePanelService::current();
    // Without an installed panel service there is no way to ask for a file, and the button does
    // nothing.
    if (!panels) return;
    OpenPanelRequest request;
    request.title = "Select a .quad or PLM Component (.plmc) file";
    request.allowedExtensions = {"quad", "plmc"};
    request.canCreateDirectories = false;
    const auto chosen = panels->runOpenPanel(request);
    // An empty result means that the panel was cancelled; the current document stays.
    if (chosen.empty()) return;
    if (isComponentPath(chosen.front())) {
        loadComponent(chosen.front());
    } else {
        loadQuadFile(chosen.front());
    }
}

// Replaces the current document with a .quad. The checks come before anything in the window
// changes, so a file that cannot be read or holds no curves leaves the old model, title and
// component mode as they were.
bool QuadEditorViewController::loadQuadFile(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    auto file = loadQuadDataFile(path);
    if (!file) {
        showCannotOpenAlert(
            "Quad", "Could not read \u201c" + name + "\u201d. Make sure the file is still there, then try again.");
        return false;
    }
    // Reading the file supplies its raw lines, and this step turns them into curves. A file can
    // therefore be readable and still fail the next check.
    file->load(file->rawQuadData);
    if (!file->inputQuadCurveArray || file->inputQuadCurveArray->empty()) {
        showNotAQuadCurveAlert(name, file->readProblem);
        return false;
    }
    showQuadReadingNotices(*file);
    // Done once the file has passed, so that Save goes back to writing .quad text instead of a
    // component.
    leaveComponentMode();
    quadFileNameLabel_->setText(QString::fromStdString(file->fileName));
    // Comes last because it gives the pointer away; the notices and the file name above still need
    // it.
    makeModel(std::move(file));
    return true;
}

// Replaces the current document with a PLM component. Its curves are wrapped in a QuadDataFile, so
// the model and the graph can treat it like an opened .quad, while the component itself is kept
// for the parts that saving must carry over.
bool QuadEditorViewController::loadComponent(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    auto document = readPLMInkComponent(path);
    if (!document) {
        showCannotOpenAlert("PLM Component", "Could not read quad curves from \u201c" + name + "\u201d.");
        return false;
    }
    PLM_InkComponent component(path.stem().string(), *document);
    // Requires at least one channel, and exactly 256 samples in each, one per level from 0 to 255.
    // A single channel of another length refuses the whole file.
    const bool complete = component.curveArray && !component.curveArray->empty() &&
                          std::all_of(component.curveArray->begin(), component.curveArray->end(),
                                      [](const auto& channel) { return channel.size() == 256; });
    if (!complete) {
        showCannotOpenAlert("PLM Component",
                            "\u201c" + name + "\u201d does not contain a complete set of quad curves.");
        return false;
    }
    auto file = std::make_shared<QuadDataFile>();
    // Input and output start as equal copies. The input is what the adjustments work from, and the
    // output is what they produce.
    file->inputQuadCurveArray = component.curveArray;
    file->outputQuadCurveArray = component.curveArray;
    file->inkList = component.inkList.value_or(std::vector<std::string>{});
    file->fileName = name;
    file->quadNotes = component.notes;
    // Moved only after its curves, inks and notes have been copied out above. From here on Save
    // writes a component.
    loadedComponent_ = std::move(component);
    loadedComponentURL_ = path;
    quadFileNameLabel_->setText(QString::fromStdString(name));
    makeModel(std::move(file));
    enterComponentMode();
    return true;
}

// Undoes enterComponentMode when a .quad is opened after a component. For a .quad opened after
// another .quad there is nothing to undo, so it returns at once.
void QuadEditorViewController::leaveComponentMode() {
    if (!loadedComponent_) return;
    loadedComponent_.reset();
    loadedComponentURL_.reset();
    autoInstallQuadCurve_->setEnabled(true);
    if (defaultSaveButtonTitle_) saveQuadButton_->setText(*defaultSaveButtonTitle_);
}

void QuadEditorViewController::enterComponentMode() {
    // Stored the first time only. When a second component follows the first, the button already
    // reads Save Component, and storing that would lose the normal title.
    if (!defaultSaveButtonTitle_) defaultSaveButtonTitle_ = saveQuadButton_->text();
    saveQuadButton_->setText(QStringLiteral("Save Component"));
    // Clearing the box as well as disabling it means that it is still off when leaveComponentMode
    // enables it again, until the user ticks it.
    autoInstallQuadCurve_->setChecked(false);
    autoInstallQuadCurve_->setEnabled(false);
}

// Creates the model for a newly opened file, with this controller as the receiver of its curve
// updates. The values are assigned first and the output is computed once at the end, after the
// last of them is in place.
void QuadEditorViewController::makeModel(std::shared_ptr<QuadDataFile> file) {
    model_ = std::make_unique<QuadEditorModel>(std::move(file), this);
    saveQuadButton_->setToolTip(QString());
    // The new model starts from what every control shows, so what is saved is what the
    // window displays.
    const SelectionRange& range = levelsSlider_->selection();
    // Slider positions become whole levels by truncation: a start of 0.1 gives 25.5 and so 25, an
    // end of 0.9 gives 229.5 and so 229.
    const int low = static_cast<int>(std::trunc(levelFraction(range.start) * 255));
    const int high = static_cast<int>(std::trunc(levelFraction(range.end) * 255));
    // Knobs that fall on the same level give no usable range, so the model then keeps the limits
    // it was created with.
    if (low < high) {
        model_->lowLimit = low;
        model_->highLimit = high;
    }
    model_->mainSmoothing = curveSmoothingSlider_->value();
    model_->zeroFirstQuad = zeroWhitePointCheckbox_->isChecked();
    // The field holds a percentage to add: 10 gives a scale of 1.1, -50 gives 0.5, and 0 leaves
    // the curves at scale 1.
    model_->mainScale = fieldValue(totalInkBoostTextField_) / 100 + 1;
    model_->boostAll = boostAllCheckbox_->isChecked();
    model_->boostYellow = !boostAllCheckbox_->isChecked();
    // Read from the field, which holds the signed boost, and not from the slider, whose position
    // is 50 higher.
    model_->mainBoost = fieldValue(blackInkBoostTextField_);
    // Mirrored around 1, as in gammaChanged: a field value of 1.2 becomes 0.8 in the model, and 1
    // stays 1.
    model_->gamma = 2 - fieldValue(gammaTextField_);
    model_->updateOutputQuadCurve();
}

// Sets the window up for a new curve set: the channel menu, the graph and the black level. It also
// reveals the channel menu and the save options, which the constructor hides while nothing is
// open.
void QuadEditorViewController::didLoadQuad(const Curves& curves, const std::vector<std::string>& inkList) {
    {
        const QSignalBlocker blocker(inkChannelSelectionMenu_);
        inkChannelSelectionMenu_->clear();
        for (const auto& marker : inkList) inkChannelSelectionMenu_->addItem(QString::fromStdString(marker));
        // A marker without a curve has nothing to edit.
        if (auto* items = qobject_cast<QStandardItemModel*>(inkChannelSelectionMenu_->model())) {
            // The menu lists ink names, which can outnumber the curves. With 8 names and 6 curves,
            // entries 6 and 7 are shown but cannot be chosen; didSelectInkChannel checks the index
            // again.
            for (std::size_t i = curves.size(); i < inkList.size(); ++i) {
                if (QStandardItem* item = items->item(static_cast<int>(i))) item->setEnabled(false);
            }
        }
        // Adding the first item to an empty combo box selects it, so the selection is cleared to
        // show that no channel is being edited.
        inkChannelSelectionMenu_->setCurrentIndex(-1);
    }
    inkChannelSelectionStackView_->setVisible(true);
    quadGraph_->quadCurve = curves;
    quadGraph_->ogQuadCurve = curves;
    quadGraph_->inkList = inkList;
    quadGraph_->showOGCurves = false;
    quadGraph_->updateChartData();
    // Samples run from 0 to 65535, so the label shows a fraction: a black curve ending at 32768
    // reads 0.5. An empty curve set gives 0.
    blackInkLevel_ = (curves.empty() ? 0.0 : lastValue(curves.front())) / 65535.0;
    blackInkLimitLabel_->setText(decimalText(blackInkLevel_));
    saveOptionsVStackView_->setVisible(true);
    saveInkLimitTestCheckbox_->setChecked(false);
}

void QuadEditorViewController::didUpdateOutputQuad(const Curves& curves) {
    if (!saveInkLimitTestCheckbox_->isChecked()) {
        quadGraph_->quadCurve = curves;
        updateBlackInkLevel(curves);
    }
    quadGraph_->updateChartData();
}

void QuadEditorViewController::updateBlackInkLevel(const Curves& curves) {
    double level = curves.empty() ? 0.0 : lastValue(curves.front());
    // The P700 layout has a second black in channel 9, and the darker of the two counts. After a
    // move to matte black, channel 0 may end at 0 while channel 9 ends at 65535, which gives 1.
    // model_ is tested because it is null until makeModel has assigned one.
    if (model_ && model_->isP700 && curves.size() > 9) level = std::max(level, lastValue(curves[9]));
    blackInkLevel_ = level / 65535.0;
    blackInkLimitLabel_->setText(decimalText(blackInkLevel_));
}

// Turns a knob position from 0 to 1 into a value on the slider's scale. With the limits 0 and 1
// set in the constructor, the two are the same.
double QuadEditorViewController::levelFraction(double position) const {
    return levelsSlider_->minValue() + (levelsSlider_->maxValue() - levelsSlider_->minValue()) * position;
}

// Shows the knob positions in the chosen unit. A start of 0.2 reads 20 as a percentage and (1 -
// 0.2) * 255 = 204 as a level, so the level counts down while the percentage counts up.
void QuadEditorViewController::writeLimitFields() {
    const SelectionRange& range = levelsSlider_->selection();
    const bool pigment = displayAsPigment_->isChecked();
    auto shown = [&](double position) {
        const double f = levelFraction(position);
        return decimalText(pigment ? f * 100 : (1 - f) * 255);
    };
    lowLimitTextField_->setText(shown(range.start));
    highLimitTextField_->setText(shown(range.end));
}

void QuadEditorViewController::levelsChanged() {
    // The fields follow the knobs even with no file open; makeModel reads the slider when one is
    // loaded.
    writeLimitFields();
    if (!model_) return;
    const SelectionRange& range = levelsSlider_->selection();
    const double low = levelFraction(range.start) * 255;
    const double high = levelFraction(range.end) * 255;
    // The limiter needs a range of at least one level.
    if (std::trunc(low) >= std::trunc(high)) return;
    model_->setLimits(low, high);
}

// Applies a typed limit to the matching knob. An entry that would meet or cross the other knob is
// rejected, and rewriting the fields puts the previous value back.
void QuadEditorViewController::limitFieldEdited(bool low) {
    const double value = fieldValue(low ? lowLimitTextField_ : highLimitTextField_);
    // Reverses writeLimitFields: 20 as a percentage and 204 as a level both give 0.2. Values out
    // of range are clamped, so 150 percent becomes 1.
    const double fraction = std::clamp(displayAsPigment_->isChecked() ? value / 100 : 1 - value / 255, 0.0, 1.0);
    const double span = levelsSlider_->maxValue() - levelsSlider_->minValue();
    // Reverses levelFraction. The test avoids a division by zero when the slider's scale has no
    // width.
    const double position = span > 0 ? (fraction - levelsSlider_->minValue()) / span : 0;
    SelectionRange range = levelsSlider_->selection();
    if (low ? position >= range.end : position <= range.start) {
        writeLimitFields();
        return;
    }
    (low ? range.start : range.end) = position;
    levelsSlider_->setSelection(range);
    // Written again because the stored value can differ from the typed text, for instance after
    // the clamp.
    writeLimitFields();
    levelsSlider_->update();
}

void QuadEditorViewController::zeroWhitePointChanged() {
    // With no file open, the checkbox just keeps its state, which makeModel reads for the next
    // file.
    if (!model_) return;
    model_->zeroFirstQuad = zeroWhitePointCheckbox_->isChecked();
    model_->updateOutputQuadCurve();
}

// Keeps slider and field in step and passes the value on as a scale. It serves both controls;
// fromSlider says which one moved, so just the other is rewritten.
void QuadEditorViewController::totalInkBoostChanged(double value, bool fromSlider) {
    if (isEditingInkChannel_) return;
    if (fromSlider) {
        totalInkBoostTextField_->setText(decimalText(value));
    } else {
        // Without the blocker the slider would call back here. An entry of 12.4 sets the slider to
        // 12, and that signal would replace the typed text by 12 and the scale 1.124 by 1.12.
        const QSignalBlocker blocker(totalInkBoostSlider_);
        totalInkBoostSlider_->setValue(static_cast<int>(std::lround(value)));
    }
    if (!model_) return;
    model_->mainScale = value / 100 + 1;
    model_->updateOutputQuadCurve();
}

// The two controls use different scales: the slider passes a position from 0 to 100, the field a
// signed boost. Position 60 means a boost of 10, and a typed 10 sets the slider to 60.
void QuadEditorViewController::blackInkBoostChanged(double value, bool fromSlider) {
    if (isEditingInkChannel_) return;
    const double boost = fromSlider ? value - 50 : value;
    if (fromSlider) {
        blackInkBoostTextField_->setText(decimalText(boost));
    } else {
        const QSignalBlocker blocker(blackInkBoostSlider_);
        blackInkBoostSlider_->setValue(static_cast<int>(std::lround(value + 50)));
    }
    if (!model_) return;
    model_->boostAll = boostAllCheckbox_->isChecked();
    model_->boostYellow = !boostAllCheckbox_->isChecked();
    model_->mainBoost = boost;
    model_->updateOutputQuadCurve();
}

void QuadEditorViewController::boostAllChanged() {
    if (!model_) return;
    model_->boostAll = boostAllCheckbox_->isChecked();
    model_->updateOutputQuadCurve();
}

// Smoothing is a whole number. The field's value was cut to an integer by the caller, so the field
// is rewritten as well: 12.7 becomes 12 in the field, the slider and the model.
void QuadEditorViewController::smoothingChanged(int value, bool fromSlider) {
    if (isEditingInkChannel_) return;
    if (fromSlider) {
        curveSmoothingTextField_->setText(QString::number(value));
    } else {
        const QSignalBlocker blocker(curveSmoothingSlider_);
        curveSmoothingSlider_->setValue(value);
        curveSmoothingTextField_->setText(QString::number(value));
    }
    if (!model_) return;
    model_->mainSmoothing = value;
    model_->updateOutputQuadCurve();
}

void QuadEditorViewController::gammaChanged(double value, bool fromSlider) {
    if (isEditingInkChannel_) return;
    if (fromSlider) {
        gammaTextField_->setText(decimalText(value));
    } else {
        const QSignalBlocker blocker(gammaSlider_);
        // Converts to the slider's hundredths, rounding instead of truncating so that 1.15 lands
        // on 115 despite binary fractions. The signal is blocked so that a finer typed value is
        // not replaced by the rounded one.
        gammaSlider_->setValue(static_cast<int>(std::lround(value * 100)));
    }
    if (!model_) return;
    // The model's gamma runs opposite to the control: 0.8 in the field becomes 1.2, and 1 is
    // neutral in both.
    model_->gamma = 2 - value;
    model_->updateOutputQuadCurve();
}

// Locks the boost and gamma controls during a hand edit. The fields become read-only rather than
// disabled, so their text stays readable and selectable.
void QuadEditorViewController::setEditingControls(bool editing) {
    for (QSlider* s : {blackInkBoostSlider_, totalInkBoostSlider_, gammaSlider_}) s->setEnabled(!editing);
    for (QLineEdit* field : {blackInkBoostTextField_, totalInkBoostTextField_, gammaTextField_}) {
        field->setReadOnly(editing);
    }
}

// Starts a hand edit of one output channel. It stores what accept and cancel need, puts the editor
// in the graph's place and locks the rest of the window. The index is checked against the curves
// because the menu can list more names than there are curves.
void QuadEditorViewController::didSelectInkChannel(int index) {
    if (isEditingInkChannel_ || !model_ || !model_->outputQuadCurve || !quadCurveEditor_) return;
    const auto& output = *model_->outputQuadCurve;
    if (index < 0 || static_cast<std::size_t>(index) >= output.size()) return;
    currentlyEditingCurveIndex_ = index;
    const auto& channel = output[static_cast<std::size_t>(index)];
    // A copy of the channel before the edit. Cancel writes it back, and accept uses it as the base
    // for the samples that the edit did not reach.
    preEditChannelData_ = channel;
    // The editor converts with its size, so it takes the graph's place before the points are made.
    quadCurveEditor_->setGeometry(quadGraph_->geometry());
    if (auto* stack = qobject_cast<QStackedWidget*>(quadCurveEditor_->parentWidget())) {
        stack->setCurrentWidget(quadCurveEditor_);
    }
    quadCurveEditor_->originalCurveValues = quadCurveEditor_->controlPoints(channel);
    // Both point lists start out equal, so a later difference between them means that the user has
    // changed something.
    quadCurveEditor_->inputCurveValues = quadCurveEditor_->originalCurveValues;
    quadCurveEditor_->showOriginalCurve = true;
    quadCurveEditor_->lineColor = inkColorForChannelName(inkChannelSelectionMenu_->itemText(index).toStdString());
    globalCurveControlsStackView_->setVisible(false);
    editInkChannelButtonsStackView_->setVisible(true);
    quadCurveEditor_->update();
    {
        const QSignalBlocker blocker(inkChannelSelectionMenu_);
        inkChannelSelectionMenu_->setCurrentIndex(index);
    }
    // Switching channels mid-edit would leave the stored index and samples belonging to another
    // channel, so the menu stays locked until endEdit.
    inkChannelSelectionMenu_->setEnabled(false);
    saveQuadButton_->setEnabled(false);
    setEditingControls(true);
    isEditingInkChannel_ = true;
}

// Changes the editor's points alone. The model is untouched until accept, so cancel can still drop
// the result; zeroing works the same way.
void QuadEditorViewController::didPressSmoothInkChannel() {
    if (!isEditingInkChannel_) return;
    quadCurveEditor_->smoothPoints();
    quadCurveEditor_->update();
}

void QuadEditorViewController::didPressZeroInkChannel() {
    if (!isEditingInkChannel_) return;
    quadCurveEditor_->zeroCurve();
    quadCurveEditor_->update();
}

// Ends a hand edit and keeps it. The moved stretch is refitted and merged into the stored samples,
// then written to the model's input, the model's output and the file's output, so that the graph
// and either save path see the same channel.
void QuadEditorViewController::didAcceptInkChannelEdit() {
    if (!isEditingInkChannel_ || !model_) return;
    globalCurveControlsStackView_->setVisible(true);
    editInkChannelButtonsStackView_->setVisible(false);
    // Done before the refit below reads outputCurveXs and outputCurveYs from the editor.
    quadCurveEditor_->storeOutputCurve();
    const auto index = static_cast<std::size_t>(currentlyEditingCurveIndex_);
    // Only what the user moved changes: the refit reaches the values between the last
    // untouched knot before the edit and the first untouched one after it. An accept without
    // an edit leaves the channel, and so the saved file, exactly as it was.
    if (preEditChannelData_ && quadCurveEditor_->inputCurveValues != quadCurveEditor_->originalCurveValues) {
        const auto& edited = quadCurveEditor_->inputCurveValues;
        const auto& original = quadCurveEditor_->originalCurveValues;
        // Smoothing or zeroing may leave a different number of points, so the comparison is
        // bounded by the shorter list.
        const std::size_t shorter = std::min(edited.size(), original.size());
        std::size_t before = 0, after = 0;
        while (before < shorter && edited[before] == original[before]) ++before;
        // Counts matching points from the end, stopping short of those already matched from the
        // start. With five points and the third one moved, before and after are both 2, so the
        // second and fourth points bound the change.
        while (after < shorter - before && edited[edited.size() - 1 - after] == original[original.size() - 1 - after])
            ++after;
        const double width = quadCurveEditor_->width();
        // Turns a horizontal position in the editor into a level: at a width of 510, x = 100 gives
        // 50.
        auto level = [&](const QPointF& p) { return std::lround(p.x() / width * 255); };
        // With no unchanged point before the edit, the start is -1, so that the loop below begins
        // at level 0. The matching end value 256 lets it run through level 255.
        const long low = before > 0 ? level(edited[before - 1]) : -1;
        const long high = after > 0 ? level(edited[edited.size() - after]) : 256;
        BezierQuadInkCurve bezier(quadCurveEditor_->outputCurveXs, quadCurveEditor_->outputCurveYs);
        const std::vector<double>& refit = bezier.finalInterpolatedQuadCurve;
        std::vector<double> channel = *preEditChannelData_;
        // The two bounding points keep their own samples. With low at 50 and high at 100, levels
        // 51 to 99 are replaced and rounded to whole numbers. The size checks guard against a
        // channel or a refit that is shorter than 256.
        for (long i = std::max(low + 1, 0L); i < high && i < static_cast<long>(channel.size()); ++i)
            if (static_cast<std::size_t>(i) < refit.size())
                channel[static_cast<std::size_t>(i)] = std::round(refit[static_cast<std::size_t>(i)]);
        // The accepted curve becomes the channel's new base: the global settings reach it
        // again at the next control change.
        model_->replaceInputChannel(index, channel);
        if (model_->outputQuadCurve && index < model_->outputQuadCurve->size())
            (*model_->outputQuadCurve)[index] = channel;
        // The file keeps its own copy of the output, which saveCurveSet reads, while saveComponent
        // and the graph use the model's. Both need the accepted channel.
        auto& fileOutput = model_->quadData->outputQuadCurveArray;
        if (fileOutput && index < fileOutput->size()) (*fileOutput)[index] = channel;
    }
    // Set before endEdit, which redraws the chart from whatever curves the graph holds.
    quadGraph_->quadCurve = model_->outputQuadCurve.value_or(Curves{});
    saveQuadButton_->setEnabled(true);
    preEditChannelData_.reset();
    endEdit();
}

// Ends a hand edit and drops it by writing the stored samples back to both output copies.
void QuadEditorViewController::didCancelInkChannelEdit() {
    if (!isEditingInkChannel_) return;
    // The channel goes back to the output it had; its input stays untouched, so the
    // global settings are not applied to it twice.
    if (preEditChannelData_ && model_) {
        const auto index = static_cast<std::size_t>(currentlyEditingCurveIndex_);
        if (model_->outputQuadCurve && index < model_->outputQuadCurve->size()) {
            (*model_->outputQuadCurve)[index] = *preEditChannelData_;
        }
        auto& fileOutput = model_->quadData->outputQuadCurveArray;
        if (fileOutput && index < fileOutput->size()) (*fileOutput)[index] = *preEditChannelData_;
    }
    quadGraph_->quadCurve = model_ && model_->outputQuadCurve ? *model_->outputQuadCurve : Curves{{}};
    preEditChannelData_.reset();
    globalCurveControlsStackView_->setVisible(true);
    editInkChannelButtonsStackView_->setVisible(false);
    saveQuadButton_->setEnabled(true);
    // Called last, once the graph has its curves, because it is the step that redraws and clears
    // the editing flag.
    endEdit();
}

// The shared end of accept and cancel: brings the graph back, clears the editing flag and unlocks
// the controls. The callers deal with the curves, the hidden panels and the Save button
// themselves.
void QuadEditorViewController::endEdit() {
    if (auto* stack = qobject_cast<QStackedWidget*>(quadGraph_->parentWidget())) stack->setCurrentWidget(quadGraph_);
    isEditingInkChannel_ = false;
    setEditingControls(false);
    inkChannelSelectionStackView_->setVisible(true);
    {
        const QSignalBlocker blocker(inkChannelSelectionMenu_);
        // No channel is being edited any more, so the menu returns to its placeholder.
        inkChannelSelectionMenu_->setCurrentIndex(-1);
    }
    inkChannelSelectionMenu_->setEnabled(true);
    quadGraph_->updateChartData();
}

void QuadEditorViewController::didPressSaveQuad() {
    if (isEditingInkChannel_) return;
    // Set by loadComponent and cleared when a .quad is loaded, so the format saved follows the
    // format opened.
    if (loadedComponent_) {
        saveComponent();
    } else {
        saveCurveSet();
    }
}

// Saves the edited curves as .quad text. With nothing open, or with a file that names no inks, it
// returns without asking for a target.
void QuadEditorViewController::saveCurveSet() {
    if (!model_ || !model_->quadData) return;
    const std::shared_ptr<QuadDataFile>& file = model_->quadData;
    file->autoInstall = autoInstallQuadCurve_->isChecked();
    const std::string name = quadFileNameLabel_->text().toStdString() + "-Edit";
    const Curves curves = file->outputQuadCurveArray.value_or(Curves{{}});
    if (file->inkList.empty()) return;
    std::string text;
    // The text is made before the save panel opens, so a curve set that cannot be written is
    // reported before the user picks a name.
    try {
        text = file->quadText(curves).text;
    } catch (const QuadCurveProblem& problem) {
        presentQuadCurveProblem(problem);
        return;
    }
    saveQuadWithPanel(file, std::move(text), name);
}

// Writes the edited curves as a new component built from the opened one. loadedComponent_ is only
// read, so saving twice adds the edit note once to each file and not twice to the second.
void QuadEditorViewController::saveComponent() {
    if (!model_ || !model_->quadData || !model_->outputQuadCurve || model_->outputQuadCurve->empty()) return;
    const QuadDataFile& file = *model_->quadData;
    PLM_InkComponent component(loadedComponent_->name);
    Curves curves = *model_->outputQuadCurve;
    for (auto& channel : curves) {
        // Scaling and boosting can leave fractions or values out of range, so samples are rounded
        // and held to 0 through 65535: 123.6 becomes 124 and 70000 becomes 65535. This is done on
        // a copy; the model keeps its own values.
        for (double& value : channel) value = std::clamp(std::round(value), 0.0, 65535.0);
    }
    component.curveArray = std::move(curves);
    // Prefers the ink names of the edited file and falls back to those of the component when that
    // list is empty.
    component.inkList = !file.inkList.empty() ? std::optional(file.inkList) : loadedComponent_->inkList;
    component.labArray = loadedComponent_->labArray.value_or(std::vector<CIELab>{});
    std::vector<std::string> notes;
    // Existing notes come first and the edit note follows on a line of its own. Empty notes are
    // skipped, so the text does not begin with a blank line.
    if (loadedComponent_->notes && !loadedComponent_->notes->empty()) notes.push_back(*loadedComponent_->notes);
    notes.emplace_back(editNote);
    component.notes = joinedText(notes, "\n");

    PLMInkComponent document = PLMInkComponent::fromComponent(component);
    // Assigned directly, so the encoded document carries the joined notes whatever the conversion
    // above does with them.
    document.notes = component.notes;
    const auto text = encode(document, JsonLayout::pretty);
    if (!text) return;

    FilePanelService* panels = FilePanelService::current();
    if (!panels) return;
    SavePanelRequest request;
    request.allowedExtensions = {"plmc"};
    request.canCreateDirectories = true;
    // Suggests a new name next to the opened one: Warm.plmc is offered as Warm-edit, which differs
    // from the source file's name.
    request.nameFieldStringValue =
        (loadedComponentURL_ ? loadedComponentURL_->stem().string() : loadedComponent_->name) + "-edit";
    auto chosen = panels->runSavePanel(request);
    if (!chosen) return;
    // Adds the extension only when the name has none; one that the user typed is kept.
    if (chosen->extension().empty()) chosen->replace_extension(".plmc");
    // A failed write is reported and ends the save here, so the file is neither added to the
    // recent documents nor revealed.
    try {
        writeFileAtomically(*chosen, *text);
    } catch (const FileWriteError& error) {
        showQuadToolAlert("Could not save component", error.what());
        return;
    }
    RecentDocuments::shared().noteNewRecentDocument(*chosen);
    // Revealing the file is an extra; without a workspace service the save is still complete.
    if (WorkspaceService* workspace = WorkspaceService::current()) workspace->revealInFileManager({*chosen});
}

}  // namespace palomir
