/*
 * Shows a multi-channel profile together with a measurement chart, one component at a time or all
 * at once, and lets the user smooth, pivot and retarget the readings. takeProfile fills the
 * current model or makes one, while loadMeasurements replaces the model and carries an open
 * profile over. Controls change the model or its channels, and the delegate methods at the end
 * bring results back to the graphs and panels. showSelectedChannel is the main drawing path and
 * falls back to the profile's own component when there is no ramp to plot. Correction callbacks
 * are gathered into one refresh on the main queue.
 */
#include "linearization/ui/multi_channel_linearization_view_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "core/colour/colour_conversions.h"
#include "core/curves/vector_helpers.h"
#include "linearization/ui/color_ramp_samples.h"
#include "measurements/measurement_data.h"
#include "measurements/measurement_file.h"
#include "platform/dispatch/main_queue.h"
#include "platform/ui/double_slider.h"
#include "platform/ui/form_widgets.h"
#include "platform/ui/need_tool_tip.h"
#include "profiles/documents/multi_channel_profile_conversion.h"
#include "profiles/documents/plm_file_loaders.h"
#include "profiles/documents/plm_profile.h"
#include "views/graphs/ink_channel_colors.h"
#include "views/graphs/qor_multi_lab_view.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/ink_sample_view_panel_controller.h"
#include "views/panels/lab3d_panel_controller.h"
#include "views/panels/measured_patch_grid_window_controller.h"

namespace palomir {

namespace {

QLineEdit* field(QWidget* parent, const char* name, bool readOnly) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(name);
    f->setReadOnly(readOnly);
    return f;
}

// std::clamp would hand NaN back unchanged, so NaN becomes 0 first. Colours outside sRGB give
// values below 0 or above 1, which are cut to the ends.
double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

}  // namespace

// The colour comes from the component's own readings, converted from Lab to sRGB. Names containing
// "black" and components without readings are drawn black.
QColor componentColor(const MultiChannelProfileComponent& component) {
    std::string name;
    for (char c : component.name)
        if (c != ' ') name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name.find("black") != std::string::npos) return QColor::fromRgbF(0, 0, 0);
    if (!component.labArray || component.labArray->empty()) return QColor::fromRgbF(0, 0, 0);
    const auto& labs = *component.labArray;
    // The middle reading, rounded down: entry 10 of 21, entry 9 of 20. The list is known not to be
    // empty here, so size - 1 cannot wrap.
    const CIELab& mid = labs[static_cast<std::size_t>((labs.size() - 1) * 0.5)];
    const CIEXYZ xyz = labToXYZ(mid.L, mid.a, mid.b);
    const auto rgb = xyzToSRGB(xyz.x, xyz.y, xyz.z);
    return QColor::fromRgbF(static_cast<float>(clamp01(rgb[0])), static_cast<float>(clamp01(rgb[1])),
                            static_cast<float>(clamp01(rgb[2])));
}

QColor componentInkColor(const std::string& name, std::size_t position) {
    // A component named after an ink takes that ink's colour; others (named by their tone,
    // "Warm", "Cool") take distinct colours by their place, readable on the white plot.
    const QColor& ink = inkColorForInkName(name);
    const QString lowered = QString::fromStdString(name).toLower();
    // Black is taken at face value only when the name itself says black. For any other name a
    // black answer counts as no match, and the palette decides.
    if (ink != inkChannelColors()[blackInk] || lowered.contains(QLatin1String("black"))) return ink;
    static const QColor palette[] = {QColor::fromRgbF(0, 0, 0),           QColor::fromRgbF(0, 0.6f, 0.8f),
                                     QColor::fromRgbF(0.8f, 0, 0.5f),     QColor::fromRgbF(0.85f, 0.45f, 0),
                                     QColor::fromRgbF(0.2f, 0.6f, 0.1f),  QColor::fromRgbF(0.45f, 0.25f, 0.8f),
                                     QColor::fromRgbF(0.6f, 0.45f, 0.2f), QColor::fromRgbF(0.5f, 0.5f, 0.5f)};
    // The eight colours repeat by position: component 8 gets the colour of component 0.
    return palette[position % std::size(palette)];
}

MultiChannelLinearizationViewController::MultiChannelLinearizationViewController(Model::QueueFactory queues,
                                                                                 QWidget* parent)
    : Screen(parent),
      colorSamplePanel(std::make_unique<InkSampleViewPanelController>()),
      lab3DPanel(std::make_unique<Lab3DPanelController>()),
      queues_(std::move(queues)) {
    setTitle("Multi-Channel Linearization");
    buildInterface();
    // No component is known yet, so the selector starts empty and hidden; rebuildInkChannelMenu
    // shows it once there is more than one entry.
    inkChannelMenu->clear();
    inkChannelSelectionStackView->hide();
    updateSaveButton();
}

// A refresh already posted to the main queue keeps its own handle on the alive_ flag and tests it
// before touching this object, so the flag is cleared here. The model is shared and may outlive
// the window, hence the delegate is taken off it too.
MultiChannelLinearizationViewController::~MultiChannelLinearizationViewController() {
    *alive_ = false;
    if (model) model->delegate = nullptr;
}

// The order matters: the first four builders create the widgets, the column builders place them,
// and connectControls comes last because it dereferences both the members and the loose buttons.
void MultiChannelLinearizationViewController::buildInterface() {
    buildGraphsAndChannelMenu();
    buildSmoothingAndTarget();
    buildFileFieldsAndTable();
    const LooseButtons buttons = buildButtons();

    QVBoxLayout* left = buildLeftColumn(buttons);
    QVBoxLayout* right = buildRightColumn(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left, 2);
    layout->addLayout(right, 5);

    connectControls(buttons);
}

void MultiChannelLinearizationViewController::buildGraphsAndChannelMenu() {
    labView = new QorMultiLabView(this);
    labView->setObjectName("labView");
    labView->setMinimumSize(420, 260);
    quadGraph = new QuadCurveGraph(this);
    quadGraph->setObjectName("quadGraph");
    quadGraph->setMinimumSize(420, 200);

    // Label and menu are children of this one widget, so hiding or showing it switches the whole
    // selector.
    inkChannelSelectionStackView = new QWidget(this);
    inkChannelSelectionStackView->setObjectName("inkChannelSelectionStackView");
    inkChannelMenu = new QComboBox(inkChannelSelectionStackView);
    inkChannelMenu->setObjectName("inkChannelMenu");
    auto* stack = new QHBoxLayout(inkChannelSelectionStackView);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(new QLabel("Channel:", inkChannelSelectionStackView));
    stack->addWidget(inkChannelMenu, 1);
}

void MultiChannelLinearizationViewController::buildSmoothingAndTarget() {
    mainSmoothingSlider = new DoubleSlider(this);
    mainSmoothingSlider->setObjectName("mainSmoothingSlider");
    // A starting range only: loadMeasurements sets the maximum to half the number of readings of
    // the selected channel.
    mainSmoothingSlider->setDoubleRange(0, 5);
    mainSmoothingTextField = field(this, "mainSmoothingTextField", false);
    mainSmoothingTextField->setMaximumWidth(60);
    quadSmoothingSlider = new DoubleSlider(this);
    quadSmoothingSlider->setObjectName("quadSmoothingSlider");
    // This slider is in percent; applyQuadSmoothing turns the percentage into an averaging window.
    quadSmoothingSlider->setDoubleRange(0, 100);
    quadSmoothingTextField = field(this, "quadSmoothingTextField", false);
    quadSmoothingTextField->setMaximumWidth(60);
    quadSmoothingTextField->setText("0");

    curveTypeSelectionMenu = new QComboBox(this);
    curveTypeSelectionMenu->setObjectName("curveTypeSelectionMenu");
    int tag = 0;
    // The tags run from 0 to 3 in title order, and applyCurveType compares them as numbers. A
    // title moved or inserted here shifts the tags after it, so both places have to change
    // together.
    for (const char* title : {"Linear", "Perceptual", "SCTV", "Manual Curve"})
        curveTypeSelectionMenu->addItem(title, tag++);
}

void MultiChannelLinearizationViewController::buildFileFieldsAndTable() {
    dMaxLabel = new QLabel("0", this);
    dMaxLabel->setObjectName("dMaxLabel");
    measurementFileNameTextField = field(this, "measurementFileNameTextField", true);
    plmProfileNameTextField = field(this, "plmProfileNameTextField", true);
    saveButton = form::button(this, "Save", "saveButton");
    // Unchecked means that the original curves are shown, so the button starts with the caption
    // that offers to hide them.
    showOriginalQuadGraphButton = form::button(this, "Hide Original Curves", "showOriginalQuadGraphButton");
    showOriginalQuadGraphButton->setCheckable(true);

    originalMeasurementsTableView = new QTableView(this);
    originalMeasurementsTableView->setObjectName("ogMeasurementTableView");
    // This model holds finished text, not readings. reloadTable fills it again whenever the
    // selected channel is shown, and editing is switched off because nothing carries a typed value
    // back.
    table_ = new QStandardItemModel(0, 4, this);
    table_->setHorizontalHeaderLabels({"Step", "L*", "a*", "b*"});
    originalMeasurementsTableView->setModel(table_);
    originalMeasurementsTableView->verticalHeader()->hide();
    originalMeasurementsTableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    originalMeasurementsTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    originalMeasurementsTableView->setMinimumWidth(260);

    exportEncodedQuadCheckbox = new QCheckBox("Also Save Chart Pages", this);
    exportEncodedQuadCheckbox->setObjectName("exportEncodedQuadCheckbox");
    exportPage2Checkbox = new QCheckBox("Include Page 2", this);
    exportPage2Checkbox->setObjectName("exportPage2Checkbox");
}

// These buttons are not kept as members: the struct carries them to the column builders and to
// connectControls, while the window owns them as their parent.
MultiChannelLinearizationViewController::LooseButtons MultiChannelLinearizationViewController::buildButtons() {
    LooseButtons buttons;
    buttons.openProfile = form::button(this, "Open Profile\u2026", "openProfileButton");
    buttons.openMeasurements = form::button(this, "Open Measurements\u2026", "openMeasurementsButton");
    buttons.pivot = form::button(this, "Pivot", "pivotButton");
    buttons.colorSamples = form::button(this, "Color Samples", "colorSamplesButton");
    buttons.lab3D = form::button(this, "3-D Lab", "lab3DButton");
    buttons.patches = form::button(this, "Measured Patches", "measuredPatchesButton");
    return buttons;
}

// The table is the one item here with a stretch factor, so it takes the spare height of the
// column.
QVBoxLayout* MultiChannelLinearizationViewController::buildLeftColumn(const LooseButtons& buttons) {
    auto* files = new QGridLayout;
    files->addWidget(buttons.openProfile, 0, 0);
    files->addWidget(plmProfileNameTextField, 0, 1);
    files->addWidget(buttons.openMeasurements, 1, 0);
    files->addWidget(measurementFileNameTextField, 1, 1);
    auto* left = new QVBoxLayout;
    left->addLayout(files);
    left->addWidget(inkChannelSelectionStackView);
    left->addWidget(originalMeasurementsTableView, 1);
    auto* dmaxRow = new QHBoxLayout;
    dmaxRow->addWidget(buttons.pivot);
    dmaxRow->addStretch();
    dmaxRow->addWidget(new QLabel("Dmax:", this));
    dmaxRow->addWidget(dMaxLabel);
    left->addLayout(dmaxRow);
    return left;
}

// Spare height is shared 3 to 2 between the Lab graph and the curve graph; the rows between and
// below them keep their own height.
QVBoxLayout* MultiChannelLinearizationViewController::buildRightColumn(const LooseButtons& buttons) {
    auto* controls = new QGridLayout;
    controls->addWidget(new QLabel("Smoothing", this), 0, 0);
    controls->addWidget(mainSmoothingSlider, 0, 1);
    controls->addWidget(mainSmoothingTextField, 0, 2);
    controls->addWidget(new QLabel("Quad Smoothing %", this), 1, 0);
    controls->addWidget(quadSmoothingSlider, 1, 1);
    controls->addWidget(quadSmoothingTextField, 1, 2);
    auto* targetRow = new QHBoxLayout;
    targetRow->addWidget(new QLabel("Target:", this));
    targetRow->addWidget(curveTypeSelectionMenu);
    targetRow->addStretch();
    targetRow->addWidget(showOriginalQuadGraphButton);
    auto* panelsRow = new QHBoxLayout;
    for (auto* b : {buttons.colorSamples, buttons.lab3D, buttons.patches}) panelsRow->addWidget(b);
    panelsRow->addStretch();
    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(exportEncodedQuadCheckbox);
    saveRow->addWidget(exportPage2Checkbox);
    saveRow->addStretch();
    saveRow->addWidget(saveButton);

    auto* right = new QVBoxLayout;
    right->addWidget(labView, 3);
    right->addLayout(targetRow);
    right->addLayout(controls);
    right->addWidget(quadGraph, 2);
    right->addLayout(panelsRow);
    right->addLayout(saveRow);
    return right;
}

void MultiChannelLinearizationViewController::connectControls(const LooseButtons& buttons) {
    connect(buttons.openProfile, &QPushButton::clicked, this, [this] { openPLMProfile(); });
    connect(buttons.openMeasurements, &QPushButton::clicked, this, [this] { openMeasurementsFile(); });
    connect(buttons.pivot, &QPushButton::clicked, this, [this] { pivotMeasurements(); });
    connect(buttons.colorSamples, &QPushButton::clicked, this, [this] { showColorSamples(); });
    connect(buttons.lab3D, &QPushButton::clicked, this, [this] { showLab3DPanel(); });
    connect(buttons.patches, &QPushButton::clicked, this, [this] { presentMeasuredPatchGrid(); });
    // Pivot does nothing until a component has readings.
    setNeedToolTip(buttons.pivot, [this] {
        // One channel with readings is enough for an empty tip. The lambda looks at model when it
        // is called, so it follows a model that loadMeasurements has swapped in.
        if (model && model->linearizationModels)
            for (const auto& channel : *model->linearizationModels)
                if (channel->rawMeasurements) return QString();
        return QStringLiteral("Open a measurement file to pivot its readings");
    });
    // It stays enabled and answers with an alert until a measurement is open.
    setNeedToolTip(buttons.patches, [this] {
        return model && !model->rawLocatedSamples.empty()
                   ? QString()
                   : QStringLiteral("Open a measurement file to see its patches");
    });
    connect(showOriginalQuadGraphButton, &QPushButton::clicked, this, [this] { toggleOriginalCurves(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { performSave(); });
    connect(exportEncodedQuadCheckbox, &QCheckBox::clicked, this, [this] { didToggleExportEncodedQuad(); });
    // activated reports choices made by the user, not setCurrentIndex, so rebuilding the menu does
    // not start a selection of its own.
    connect(inkChannelMenu, &QComboBox::activated, this, [this](int index) { selectChannel(index); });
    connect(curveTypeSelectionMenu, &QComboBox::activated, this,
            [this](int index) { applyCurveType(curveTypeSelectionMenu->itemData(index).toInt()); });
    connect(mainSmoothingSlider, &DoubleSlider::valueChangedByUser, this,
            [this] { applyMainSmoothing(mainSmoothingSlider->intValue()); });
    connect(mainSmoothingTextField, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const double v = mainSmoothingTextField->text().toDouble(&ok);
        // The bound keeps the cast within int and also turns away infinity and NaN, for which the
        // comparison is false. Fractions are cut: "12.9" applies 12.
        if (ok && std::abs(v) < 1e9) applyMainSmoothing(static_cast<int>(v));
    });
    connect(quadSmoothingSlider, &DoubleSlider::valueChangedByUser, this, [this] {
        // The field shows a whole number, while the slider's full value goes into the smoothing.
        quadSmoothingTextField->setText(QString::number(quadSmoothingSlider->intValue()));
        applyQuadSmoothing(quadSmoothingSlider->doubleValue());
    });
    connect(quadSmoothingTextField, &QLineEdit::editingFinished, this, [this] {
        bool ok = false;
        const double v = quadSmoothingTextField->text().toDouble(&ok);
        // Text that is not a number leaves the slider and the curves as they were.
        if (!ok) return;
        quadSmoothingSlider->setDoubleValue(v);
        applyQuadSmoothing(v);
    });
}

// ---- Selection ----

MultiChannelLinearizationViewController::Channel* MultiChannelLinearizationViewController::selectedChannel() const {
    // Gives a borrowed pointer into the model, or null when there is no model, no channel list or
    // no channel at the index. loadMeasurements swaps the model, so the pointer should be fetched
    // again rather than kept.
    if (!model || !model->linearizationModels) return nullptr;
    const int i = model->selectedChannelIndex;
    if (i < 0 || i >= static_cast<int>(model->linearizationModels->size())) return nullptr;
    return (*model->linearizationModels)[static_cast<std::size_t>(i)].get();
}

// Uses the same index as selectedChannel but checks it against the profile's components, whose
// number can differ from the number of measured channels.
const MultiChannelProfileComponent* MultiChannelLinearizationViewController::selectedComponent() const {
    if (!model || !model->profile) return nullptr;
    const int i = model->selectedChannelIndex;
    if (i < 0 || i >= static_cast<int>(model->profile->components.size())) return nullptr;
    return &model->profile->components[static_cast<std::size_t>(i)];
}

// ---- Profile and measurements ----

void MultiChannelLinearizationViewController::openPLMProfile() {
    std::optional<OpenedPLMProfile> opened = openPLMProfileWithPanel();
    // No opened document leaves the current profile and readings in place.
    if (!opened) return;
    takeProfile(multiChannelProfileData(PLM_Profile(opened->document)));
}

// Works in either order of opening. A model that already holds readings keeps them and receives
// the profile; otherwise a new model is made from the profile alone and this window becomes its
// delegate.
void MultiChannelLinearizationViewController::takeProfile(MultiChannelProfileData data) {
    if (model) {
        model->setProfile(std::move(data));
    } else {
        model = Model::make(std::move(data));
        model->delegate = this;
    }
    rebuildInkChannelMenu();
    // Relies on both branches above having left a profile in the model.
    plmProfileNameTextField->setText(QString::fromStdString(model->profile->profileName.value_or("")));
    updateSaveButton();
    if (model->linearizationModels && !model->linearizationModels->empty()) {
        // Channels that hold input curves are linearized again, since the new profile may have
        // changed them. Without channels there is nothing to linearize, and the profile's own
        // component is drawn instead.
        for (auto& channel : *model->linearizationModels)
            if (channel->inputQuadValues) channel->updateLinearization();
        showSelectedChannel();
    } else {
        showProfileComponent();
    }
}

void MultiChannelLinearizationViewController::openMeasurementsFile() {
    if (std::shared_ptr<MeasurementFile> file = MeasurementFile::chooseAndLoad()) loadMeasurements(file);
}

// Builds a new model for each file instead of refilling the old one, then moves the open profile
// across and brings the controls in line with the new readings. A null file changes nothing.
void MultiChannelLinearizationViewController::loadMeasurements(std::shared_ptr<MeasurementFile> file) {
    if (!file) return;
    // The profile decides how the readings are divided: four components ask for four channels, and
    // without a profile the chart is taken as one channel.
    const int channels = model && model->profile ? static_cast<int>(model->profile->components.size()) : 1;
    std::shared_ptr<Model> next = Model::make(file, channels, queues_);
    next->delegate = this;
    if (model && model->profile) {
        next->profile = model->profile;
        next->componentNames = model->componentNames;
        // Component i supplies the input curves of channel i. The loop stops at the shorter of the
        // two lists, so a mismatch leaves the surplus channels without input curves.
        if (next->linearizationModels)
            for (std::size_t i = 0; i < next->profile->components.size() && i < next->linearizationModels->size(); ++i)
                (*next->linearizationModels)[i]->inputQuadValues = next->profile->components[i].curveArray;
    }
    // The old model may still be held elsewhere; without this, a late callback from it would be
    // taken for news about the new one.
    if (model) model->delegate = nullptr;
    model = next;
    // showSelectedChannel draws nothing when there is neither a channel nor a profile, so the
    // previous file's graphs and table have to be emptied first.
    if (!model->linearizationModels) clearMeasuredViews();
    showSelectedChannel();
    // A file that did not read (its reader has said why) is not named as if it had.
    measurementFileNameTextField->setText(next->rawMeasurements ? QString::fromStdString(file->filename.value_or(""))
                                                                : QString());
    if (Channel* channel = selectedChannel()) {
        const int n = channel->rawMeasurements ? static_cast<int>(channel->rawMeasurements->size()) : 0;
        // Integer division: 21 readings give a maximum of 10 and a starting position of 2.5.
        mainSmoothingSlider->setMaximumDouble(n / 2);
        mainSmoothingSlider->setDoubleValue((n / 2) * 0.25);
    } else {
        mainSmoothingSlider->setMaximumDouble(5.0);
        mainSmoothingSlider->setDoubleValue(0);
    }
    mainSmoothingTextField->setText(QString::number(mainSmoothingSlider->intValue()));
    rebuildInkChannelMenu();
    updateDMaxLabel();
    updateSaveButton();
}

// Entries come from the component names where there are any. Otherwise they are numbered from 0,
// counting the measured channels first and the profile's components only when there are none.
void MultiChannelLinearizationViewController::rebuildInkChannelMenu() {
    inkChannelMenu->clear();
    if (model) {
        if (!model->componentNames.empty()) {
            for (const auto& name : model->componentNames) inkChannelMenu->addItem(QString::fromStdString(name));
        } else {
            const std::size_t count = model->linearizationModels && !model->linearizationModels->empty()
                                          ? model->linearizationModels->size()
                                          : (model->profile ? model->profile->components.size() : 0);
            for (std::size_t i = 0; i < count; ++i) inkChannelMenu->addItem(QString("Component %1").arg(i));
        }
    }
    if (inkChannelMenu->count() > 1) {
        // Being last, this entry has an index one past the components: 4 when there are four.
        // selectChannel recognises it by that, so nothing may be added after it.
        inkChannelMenu->addItem("Graph all");
        inkChannelSelectionStackView->show();
    }
    inkChannelMenu->setCurrentIndex(model ? model->selectedChannelIndex : 0);
}

void MultiChannelLinearizationViewController::selectChannel(int index) {
    if (!model) return;
    const bool hasChannels = model->linearizationModels && !model->linearizationModels->empty();
    const std::size_t count =
        hasChannels ? model->linearizationModels->size() : (model->profile ? model->profile->components.size() : 0);
    // An index beyond the components, as "Graph all" has, goes to the other branch. graphAll is
    // set before drawing because pivotMeasurements and didLinearizeChannel consult it later to
    // choose what to redraw.
    if (index >= 0 && static_cast<std::size_t>(index) < count) {
        model->graphAll = false;
        model->selectedChannelIndex = index;
        showSelectedChannel();
    } else {
        model->graphAll = true;
        graphAllChannels();
    }
}

void MultiChannelLinearizationViewController::showSelectedChannel() {
    Channel* channel = selectedChannel();
    // A ramp needs at least two readings to be plotted. With fewer, the profile's component takes
    // its place if a profile is open.
    if (!channel || !channel->rawMeasurements || channel->rawMeasurements->size() <= 1) {
        showProfileComponent();
        return;
    }
    // These two lines take the graph out of the state that graphing all components leaves behind.
    labView->ogLabArrays.clear();
    labView->showMultiComponents = false;
    labView->componentLineColor = lineColor(model->selectedChannelIndex);
    labView->setMeasurements(*channel->rawMeasurements);
    // Smoothed readings may not be there yet; an empty list then stands in, and
    // runCoalescedRefresh fills the line when the corrections arrive.
    labView->smoothedLab = labXvaluePairs(channel->smoothedMeasurements.value_or(std::vector<CIELab>{}));
    labView->linearLab = labXvaluePairs(channel->linearCIELab);
    labView->targetLab = labXvaluePairs(channel->targetCIELab);
    labView->update();
    updateQuadGraph();
    reloadTable();
    updateDMaxLabel();
    updateColorSamples();
}

void MultiChannelLinearizationViewController::clearMeasuredViews() {
    // What a previous measurement left in the graphs, the table and Dmax goes; the open
    // profile's component is shown over it where there is one.
    labView->ogLabArrays.clear();
    labView->setMeasurements({});
    labView->smoothedLab.clear();
    labView->linearLab.clear();
    labView->targetLab.clear();
    labView->update();
    quadGraph->quadCurve.clear();
    quadGraph->ogQuadCurve.clear();
    quadGraph->showOGCurves = false;
    quadGraph->updateChartData();
    // With no channel selected the row count is 0, which empties the table.
    reloadTable();
    dMaxLabel->setText(dmaxText(std::vector<CIELab>{}));
}

// Draws from the profile alone. Readings and curves are each optional, and a missing part leaves
// its graph untouched. The table is not filled because it lists measurements only.
void MultiChannelLinearizationViewController::showProfileComponent() {
    const MultiChannelProfileComponent* component = selectedComponent();
    if (!component) return;
    labView->ogLabArrays.clear();
    labView->showMultiComponents = false;
    labView->componentLineColor = componentColor(*component);
    if (component->labArray) {
        labView->setMeasurements(*component->labArray);
        labView->update();
        dMaxLabel->setText(dmaxText(*component->labArray));
    }
    if (component->curveArray) {
        quadGraph->quadCurve = *component->curveArray;
        quadGraph->ogQuadCurve.clear();
        quadGraph->showOGCurves = false;
        quadGraph->inkList = model->profile->inkList.value_or(std::vector<std::string>{});
        quadGraph->updateChartData();
    }
}

void MultiChannelLinearizationViewController::graphAllChannels() {
    if (!model) return;
    std::vector<std::vector<CIELab>> lists;
    std::vector<std::string> names;
    std::vector<QColor> colors;
    // Readings, names and colours are matched by position in the graph, so they are added
    // together. The component's own position is passed in: if channel 1 is skipped for lack of
    // readings, channel 2 is still labelled and coloured as 2.
    auto add = [&](const std::vector<CIELab>& readings, std::size_t position, const std::string& name) {
        lists.push_back(readings);
        names.push_back(name.empty() ? "Component " + std::to_string(position) : name);
        colors.push_back(componentInkColor(name, position));
    };
    // Measured channels take precedence; the profile's stored readings are graphed only when the
    // model has no channels.
    if (model->linearizationModels && !model->linearizationModels->empty()) {
        const auto& channels = *model->linearizationModels;
        for (std::size_t i = 0; i < channels.size(); ++i)
            if (channels[i]->rawMeasurements && channels[i]->rawMeasurements->size() > 1)
                add(*channels[i]->rawMeasurements, i,
                    i < model->componentNames.size() ? model->componentNames[i] : std::string());
    } else if (model->profile) {
        const auto& components = model->profile->components;
        for (std::size_t i = 0; i < components.size(); ++i)
            if (components[i].labArray) add(*components[i].labArray, i, components[i].name);
    }
    // The single line colour left by showSelectedChannel is dropped, and names and colours are in
    // place before the arrays are handed over.
    labView->componentLineColor.reset();
    labView->componentNames = std::move(names);
    labView->componentLineColors = std::move(colors);
    labView->setComponentLabArrays(lists);
}

void MultiChannelLinearizationViewController::updateQuadGraph() {
    Channel* channel = selectedChannel();
    if (!channel) return;
    // Once a channel has output curves they are the main curves and its input curves become the
    // originals behind them. Before that the input curves are shown alone, and with neither the
    // graph stays as it is.
    if (channel->outputQuadValues) {
        quadGraph->quadCurve = *channel->outputQuadValues;
        // An unchecked button means that originals are wanted; they also need input curves to
        // exist.
        const bool originals = !showOriginalQuadGraphButton->isChecked() && channel->inputQuadValues;
        quadGraph->ogQuadCurve = originals ? *channel->inputQuadValues : std::vector<std::vector<double>>{};
        quadGraph->showOGCurves = originals;
    } else if (channel->inputQuadValues) {
        quadGraph->quadCurve = *channel->inputQuadValues;
        quadGraph->ogQuadCurve.clear();
        quadGraph->showOGCurves = false;
    } else {
        return;
    }
    quadGraph->inkList =
        model->profile && model->profile->inkList ? *model->profile->inkList : std::vector<std::string>{};
    quadGraph->updateChartData();
}

void MultiChannelLinearizationViewController::toggleOriginalCurves() {
    // The click has already switched the state, so checked here means the user has just asked to
    // hide the originals.
    if (showOriginalQuadGraphButton->isChecked()) {
        quadGraph->showOGCurves = false;
        quadGraph->updateChartData();
        showOriginalQuadGraphButton->setText("Show Original Curves");
        return;
    }
    Channel* channel = selectedChannel();
    // The curves are fetched again because updateQuadGraph leaves this list empty while the
    // originals are hidden.
    if (channel && channel->inputQuadValues) quadGraph->ogQuadCurve = *channel->inputQuadValues;
    quadGraph->showOGCurves = true;
    quadGraph->updateChartData();
    showOriginalQuadGraphButton->setText("Hide Original Curves");
}

QColor MultiChannelLinearizationViewController::lineColor(int channel) const {
    if (model && model->profile && channel >= 0 && channel < static_cast<int>(model->profile->components.size()))
        return componentColor(model->profile->components[static_cast<std::size_t>(channel)]);
    static const QColor palette[] = {QColor::fromRgbF(0, 0, 0), QColor::fromRgbF(0, 0.6f, 0.8f),
                                     QColor::fromRgbF(0.8f, 0, 0.5f), QColor::fromRgbF(0.7f, 0.7f, 0)};
    // The second modulo keeps a negative index within the four colours: -1 % 4 is -1 in C++, and
    // adding 4 gives entry 3.
    return palette[((channel % 4) + 4) % 4];
}

// Replaces the smoothed line alone; the target line is redrawn when the correction callbacks come
// in.
void MultiChannelLinearizationViewController::updateSmoothedLabGraph() {
    Channel* channel = selectedChannel();
    labView->smoothedLab = labXvaluePairs(channel && channel->smoothedMeasurements ? *channel->smoothedMeasurements
                                                                                   : std::vector<CIELab>{});
    labView->update();
}

QString MultiChannelLinearizationViewController::dmaxText(const std::vector<CIELab>& readings) {
    if (readings.empty()) return QString::asprintf("%.3f", 0.0);
    // The last reading is taken as the dark end of the ramp, so the result depends on the order of
    // the readings and can change after a pivot.
    const double dmax = SingleChannelLinearizationModel::dmaxOf(readings.back().L);
    // A density without a finite value is shown as a dash.
    if (!std::isfinite(dmax)) return QString::fromUtf8("\u2014");
    return QString::asprintf("%.3f", dmax);
}

void MultiChannelLinearizationViewController::updateDMaxLabel() {
    Channel* channel = selectedChannel();
    // Without a channel the label keeps its text, which may be the Dmax that showProfileComponent
    // took from the profile.
    if (!channel) return;
    dMaxLabel->setText(dmaxText(channel->rawMeasurements.value_or(std::vector<CIELab>{})));
}

// ---- Table ----

int MultiChannelLinearizationViewController::measurementRowCount() const {
    Channel* channel = selectedChannel();
    return channel && channel->rawMeasurements ? static_cast<int>(channel->rawMeasurements->size()) : 0;
}

QString MultiChannelLinearizationViewController::cellText(int row, int column) const {
    Channel* channel = selectedChannel();
    if (!channel || !channel->rawMeasurements || row < 0 || row >= measurementRowCount()) return {};
    const auto& readings = *channel->rawMeasurements;
    const CIELab& lab = readings[static_cast<std::size_t>(row)];
    const double n = static_cast<double>(readings.size());
    switch (column) {
    // Positions are spread evenly from 0 to 100: with 21 readings row 3 shows "15.00". A single
    // reading shows "0.00" instead of dividing by zero.
    case 0: return QString::asprintf("%.2f", n > 1 ? 100.0 / (n - 1) * row : 0.0);
    case 1: return QString::asprintf("%.2f", lab.L);
    case 2: return QString::asprintf("%.2f", lab.a);
    case 3: return QString::asprintf("%.2f", lab.b);
    default: return {};
    }
}

void MultiChannelLinearizationViewController::reloadTable() {
    const int rows = measurementRowCount();
    // Setting the count first removes rows left over from a longer ramp.
    table_->setRowCount(rows);
    // The condition the file names ("M2") titles the Lab columns, as in the single-channel window.
    const QString condition = model && model->measurementCondition
                                  ? QString(" (%1)").arg(QString::fromStdString(*model->measurementCondition))
                                  : QString();
    table_->setHorizontalHeaderLabels({"Step", "L*" + condition, "a*" + condition, "b*" + condition});
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c) {
            // Right-aligned, as in the single-channel window, so the points line up.
            auto* item = new QStandardItem(cellText(r, c));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table model takes ownership of the item and deletes the one it replaces.
            table_->setItem(r, c, item);
        }
}

// ---- Controls ----

void MultiChannelLinearizationViewController::applyMainSmoothing(int windowSize) {
    // Slider and text field both end up here, and the whole number applied is written back to both
    // so that they agree.
    if (!model) return;
    model->setSmoothing(windowSize, rescalingFactor);
    mainSmoothingSlider->setDoubleValue(windowSize);
    mainSmoothingTextField->setText(QString::number(windowSize));
    updateSmoothedLabGraph();
}

void MultiChannelLinearizationViewController::applyQuadSmoothing(double percent) {
    Channel* channel = selectedChannel();
    if (!channel || !channel->outputQuadValues) return;
    // At 40 % this is 51.6, cut to 51, which gives a window of 51 / 4 = 12. At 9 % it is 11.61,
    // cut to 11, which is not above the limit below, so the curves stay unsmoothed.
    const double scaled = percent / 100.0 * 129.0;
    // Converting NaN, infinity or a value beyond int to int is undefined, so such input is dropped
    // first.
    if (!std::isfinite(scaled) || std::abs(scaled) > std::numeric_limits<int>::max()) return;
    const int c = static_cast<int>(scaled);
    // Starts from the channel's output curves every time, so moving the slider repeatedly does not
    // smooth what is already smoothed, and going back to 0 restores them.
    std::vector<std::vector<double>> result = *channel->outputQuadValues;
    if (c > 11)
        for (auto& curve : result) curve = weightedMovingAverage(curve, c / 4);
    channel->quadToSave = result;
    quadGraph->quadCurve = result;
    quadGraph->updateChartData();
}

void MultiChannelLinearizationViewController::applyCurveType(int tag) {
    if (!model || !model->linearizationModels) return;
    // The count is reset before any channel starts its setup, so that completions of an earlier
    // choice are not added to this round.
    model->correctionCurveCompletionCount = 0;
    for (auto& channel : *model->linearizationModels) {
        // At most one of the three flags is true, and tag 0 clears them all. They are set, and the
        // target marked as out of date, before setupCorrectionCurve runs.
        channel->usePerceptualRendering = tag == 1;
        channel->useSCTV = tag == 2;
        channel->useManualCurve = tag == 3;
        channel->linearTargetNeedsUpdate = true;
        channel->setupCorrectionCurve();
    }
}

void MultiChannelLinearizationViewController::pivotMeasurements() {
    if (!model || !model->linearizationModels) return;
    for (auto& channel : *model->linearizationModels) {
        if (!channel->rawMeasurements) continue;
        // The readings are replaced first and the channel is told afterwards, so whatever it
        // derives from them starts from the pivoted order.
        channel->rawMeasurements = channel->pivotedMeasurements(*channel->rawMeasurements);
        channel->measurementsDidChange();
    }
    if (model->graphAll) {
        graphAllChannels();
    } else {
        showSelectedChannel();
    }
    // graphAllChannels does not touch the label, so it is brought up to date here for both ways of
    // drawing.
    updateDMaxLabel();
}

// ---- Panels ----

void MultiChannelLinearizationViewController::showColorSamples() {
    // The window has to be shown first: updateColorSamples returns early while the panel is not
    // visible.
    colorSamplePanel->showWindow();
    updateColorSamples();
}

void MultiChannelLinearizationViewController::updateColorSamples() {
    Channel* channel = selectedChannel();
    if (!colorSamplePanel->isVisible() || !channel) return;
    // Ramps of more than 21 entries are thinned for the swatches. The smoothed ramp goes first and
    // the target second.
    auto reduce = [](std::vector<CIELab> labs) { return labs.size() > 21 ? colorRampSamples(labs) : labs; };
    colorSamplePanel->updateColorRamps(
        {reduce(channel->smoothedMeasurements.value_or(std::vector<CIELab>{})), reduce(channel->targetCIELab)});
}

void MultiChannelLinearizationViewController::showLab3DPanel() {
    lab3DPanel->setComponentNames(model ? model->componentNames : std::vector<std::string>{});
    lab3DPanel->showWindow();
    updateLab3DPanel();
}

std::vector<CIELab> MultiChannelLinearizationViewController::reducedTarget(const std::vector<CIELab>& target,
                                                                           std::size_t measured) {
    // A target no longer than the measured ramp is returned whole; it is never stretched.
    if (target.empty() || measured == 0 || target.size() <= measured) return target;
    const std::size_t t = target.size();
    std::vector<CIELab> out;
    out.reserve(measured);
    for (std::size_t i = 0; i < measured; ++i) {
        // One reading has no step between readings: it takes the first target entry.
        const double at =
            measured == 1
                ? 0.0
                : std::round(static_cast<double>(i) * static_cast<double>(t - 1) / static_cast<double>(measured - 1));
        // Spreads the picks so that both ends are kept: from 256 target entries to 21, pick 1 is
        // 255 / 20 = 12.75, rounded to entry 13, and pick 20 is entry 255.
        out.push_back(target[std::min(t - 1, static_cast<std::size_t>(at))]);
    }
    return out;
}

void MultiChannelLinearizationViewController::updateLab3DPanel() {
    // Nothing is prepared until the panel's window has been loaded; showLab3DPanel calls this
    // again after showing it.
    if (!lab3DPanel->isWindowLoaded() || !model || !model->linearizationModels) return;
    std::vector<std::vector<CIELab>> measured, targets;
    for (const auto& channel : *model->linearizationModels) {
        measured.push_back(channel->originalMeasurements.value_or(std::vector<CIELab>{}));
        // The target is cut to the length of the readings added just above, so both ramps of a
        // channel have comparable numbers of points.
        targets.push_back(reducedTarget(channel->targetCIELab, measured.back().size()));
    }
    lab3DPanel->measuredLabArrays = std::move(measured);
    // The arrays are stored in either case, but nodes are rebuilt only once the scene is ready to
    // take them.
    if (lab3DPanel->sceneIsReady) lab3DPanel->rebuildMeasuredNodes();
    lab3DPanel->targetLabArrays = std::move(targets);
    if (lab3DPanel->sceneIsReady) lab3DPanel->rebuildTargetNodes();
}

void MultiChannelLinearizationViewController::presentMeasuredPatchGrid() {
    // The grid needs readings with a place on the chart; without them the user gets the load
    // failure message instead of an empty grid.
    if (!model || model->rawLocatedSamples.empty()) {
        presentMeasurementLoadFailure();
        return;
    }
    MeasuredPatchGridWindowController::shared().show(
        model->rawLocatedSamples, measurementFileNameTextField->text().toStdString(), "Measured Patches");
}

void MultiChannelLinearizationViewController::hideEvent(QHideEvent* event) {
    Screen::hideEvent(event);
    // Hiding that comes from the window system, such as minimizing, leaves the panels open. They
    // are closed when the program itself hides this screen.
    if (event->spontaneous() || (window() && window()->isMinimized())) return;
    colorSamplePanel->close();
    lab3DPanel->close();
}

// ---- Delegate ----

void MultiChannelLinearizationViewController::didLinearizeChannel(int channel) {
    // The curve graph is redrawn only for the channel on display. The calls below run for any
    // channel, since the 3-D panel shows them all.
    if (model && !model->graphAll && channel == model->selectedChannelIndex) updateQuadGraph();
    updateSaveButton();
    updateColorSamples();
    updateLab3DPanel();
}

void MultiChannelLinearizationViewController::didUpdateCorrectionCurves(int selectedChannel) {
    refreshAfterCorrectionCurvesUpdate(selectedChannel);
}

// Every channel's correction lands in its own callback; the targets are rebuilt once for
// all the callbacks of one turn of the main loop instead of once per callback.
void MultiChannelLinearizationViewController::refreshAfterCorrectionCurvesUpdate(int selected) {
    // The channel numbers are collected until the posted refresh runs. If four channels report in
    // one turn, the first posts the refresh and the other three just add their number.
    refreshSelected_.insert(selected);
    if (refreshPending_) return;
    refreshPending_ = true;
    MainQueue::post([this, alive = alive_] {
        if (*alive) runCoalescedRefresh();
    });
}

void MultiChannelLinearizationViewController::runCoalescedRefresh() {
    // The flag is cleared and the set emptied before any work, so a callback that arrives during
    // the refresh posts a new one instead of being lost.
    refreshPending_ = false;
    std::set<int> selected;
    selected.swap(refreshSelected_);
    if (!model) return;
    if (model->linearizationModels)
        for (auto& channel : *model->linearizationModels) {
            // A target is rebuilt only where both smoothed readings and a filled correction curve
            // exist; other channels keep the target they have.
            if (!channel->smoothedMeasurements || channel->smoothedMeasurements->empty()) continue;
            if (!channel->correctionCurve || !channel->correctionCurve->correctionCurveArray ||
                channel->correctionCurve->correctionCurveArray->empty())
                continue;
            channel->updateTargetLab();
            // Counts rebuilt targets, one per channel and refresh, which makes the effect of
            // gathering the callbacks measurable.
            ++targetRecomputations;
        }
    // The Lab graph is redrawn only if the selected channel was among those that reported. The
    // index is read now, not when the refresh was posted, so a selection changed in between is
    // respected.
    if (selected.count(model->selectedChannelIndex))
        if (Channel* channel = selectedChannel()) {
            labView->smoothedLab = labXvaluePairs(channel->smoothedMeasurements.value_or(std::vector<CIELab>{}));
            labView->linearLab = labXvaluePairs(channel->linearCIELab);
            labView->targetLab = labXvaluePairs(channel->targetCIELab);
            labView->update();
        }
    // The panels follow whichever channel reported, because the loop above may have changed the
    // targets of any of them.
    updateColorSamples();
    updateLab3DPanel();
}

}  // namespace palomir
