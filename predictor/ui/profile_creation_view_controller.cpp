/*
 * Builds the profile creation window and carries a toning profile through measurement to a saved
 * dense profile. User actions read a file and hand it to the session; the session answers through
 * the sessionDid... callbacks, which show or hide controls, replot points and write the status
 * line. The session holds the profile, the reference samples and the predictor, while the window
 * keeps only the raw page 1 samples for the patch grid. The widgets must exist before the session
 * gets its delegate, and the delegate is cleared when the window goes.
 */
#include "predictor/ui/profile_creation_view_controller.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "measurements/measurement_data_file_processor.h"
#include "measurements/measurement_file.h"
#include "platform/ui/double_slider.h"
#include "platform/ui/form_widgets.h"
#include "platform/ui/point_scene.h"
#include "platform/ui/point_scene_view.h"
#include "platform/ui/segmented_control.h"
#include "predictor/engine/compiled_profile_cache_traits.h"
#include "predictor/ui/lab_scene_readouts.h"
#include "predictor/ui/plm_profile_reading.h"
#include "profiles/documents/hybrid_profile_v3.h"
#include "profiles/documents/plm_file_loaders.h"
#include "profiles/documents/profile_files.h"
#include "views/panels/measured_patch_grid_window_controller.h"

namespace palomir {

namespace {

// A null widget is skipped, so callers can pass outlets straight from the window without checking
// that each was built.
void setShown(QWidget* widget, bool shown) {
    if (widget) widget->setHidden(!shown);
}

std::shared_ptr<SceneNode> group(const char* name) { return std::make_shared<SceneNode>(name); }

}  // namespace

// The node groups are created in the initializer list because viewDidLoad attaches them to the
// scene. buildInterface has to come before viewDidLoad, which needs the 3-D view and hides widgets
// that must already exist.
ProfileCreationViewController::ProfileCreationViewController(std::optional<SessionExecutors> executors, QWidget* parent)
    : Screen(parent),
      session(HybridPredictorSession::create(executors.value_or(SessionExecutors{}))),
      embeddedNodes(group("EmbeddedNodes")),
      measuredNodes(group("MeasuredNodes")),
      interpolatedNodes(group("InterpolatedNodes")),
      page2MeasuredNodes(group("Page2MeasuredNodes")),
      page2InterpolatedNodes(group("Page2InterpolatedNodes")),
      labNodes(group("LabNodes")),
      denseLabNodes(group("DenseLabNodes")) {
    setTitle("Advanced Profile Creation");
    buildInterface();
    viewDidLoad();
}

// The session is shared and may outlive the window, for instance while a build still holds it.
// Clearing the delegate keeps it from calling into a destroyed window.
ProfileCreationViewController::~ProfileCreationViewController() { session->setDelegate(nullptr); }

// The control column is fixed at 400 pixels and the 3-D view has stretch factor 1, so extra window
// width goes to the view. The build steps append to the same column, which makes their call order
// the order on screen.
void ProfileCreationViewController::buildInterface() {
    auto* outer = new QHBoxLayout(this);
    auto* controls = new QWidget(this);
    controls->setFixedWidth(400);
    auto* column = new QVBoxLayout(controls);
    column->setContentsMargins(0, 0, 0, 0);

    buildProfileStep(controls, column);
    buildTestChartStep(controls, column);
    buildMeasurementsStep(controls, column);
    savePLMButton = new QPushButton(tr("Save Dense V3 Profile…"), controls);
    // Passing this as the context object ties the connection to the window's lifetime: Qt drops it
    // when the window is destroyed, so the captured pointer is not used afterwards. The other
    // connections here follow the same pattern.
    connect(savePLMButton, &QPushButton::clicked, this, [this] { saveV3Profile(); });
    column->addWidget(form::row(controls, {savePLMButton}));
    buildComponentSwitches(controls, column);
    buildPointSliders(controls, column);
    buildProgressAndStatus(controls, column);

    lab3DView = new PointSceneView(this);
    lab3DView->setMinimumSize(480, 480);
    outer->addWidget(controls);
    outer->addWidget(lab3DView, 1);
}

void ProfileCreationViewController::buildProfileStep(QWidget* controls, QVBoxLayout* column) {
    openProfileButton = new QPushButton(tr("Open Linearized PLM Profile…"), controls);
    connect(openProfileButton, &QPushButton::clicked, this, [this] { openPLMProfile(); });
    column->addWidget(form::heading(controls, "1. Profile"));
    column->addWidget(form::row(controls, {openProfileButton}));
}

void ProfileCreationViewController::buildTestChartStep(QWidget* controls, QVBoxLayout* column) {
    testChartStackView = new QWidget(controls);
    auto* charts = new QVBoxLayout(testChartStackView);
    charts->setContentsMargins(0, 0, 0, 0);
    charts->addWidget(form::heading(testChartStackView, "2. Test chart"));
    // The label order is a contract with page2ModeChanged, which receives only the index: 0 means
    // high gamut and anything else Low Gamut V3. Swapping the labels alone would select the
    // opposite mode.
    page2ModeControl = new SegmentedControl({"High Gamut", "Low Gamut V3"}, testChartStackView);
    // Selected before the signal is connected, so setting the initial segment cannot run
    // page2ModeChanged while the window is still being built.
    page2ModeControl->setSelectedSegment(1);
    connect(page2ModeControl, &SegmentedControl::selectionChanged, this, [this](int s) { page2ModeChanged(s); });
    saveTestChartButton = new QPushButton(tr("Save Test Chart Quads…"), testChartStackView);
    connect(saveTestChartButton, &QPushButton::clicked, this, [this] { saveEncodedTestChart(); });
    showExpectedChartButton = new QPushButton(tr("Expected Patches"), testChartStackView);
    connect(showExpectedChartButton, &QPushButton::clicked, this, [this] { showExpectedChart(); });
    printTestChartButton = new QPushButton(tr("Print Test Chart…"), testChartStackView);
    connect(printTestChartButton, &QPushButton::clicked, this, [this] { printTestChart(); });
    charts->addWidget(form::row(testChartStackView, {new QLabel(tr("Page 2:"), testChartStackView), page2ModeControl}));
    charts->addWidget(form::row(testChartStackView, {saveTestChartButton, printTestChartButton}));
    charts->addWidget(form::row(testChartStackView, {showExpectedChartButton}));
    column->addWidget(testChartStackView);
}

// The widgets sit inside one container so that the whole step can be hidden at once. The heading
// and the two load buttons are also switched one by one, because page 2 becomes available later
// than page 1.
void ProfileCreationViewController::buildMeasurementsStep(QWidget* controls, QVBoxLayout* column) {
    measurementButtonStackView = new QWidget(controls);
    auto* measure = new QVBoxLayout(measurementButtonStackView);
    measure->setContentsMargins(0, 0, 0, 0);
    step2Label = form::heading(measurementButtonStackView, "3. Measurements");
    openMeasurementPg1Button = new QPushButton(tr("Load Page 1 Measurements…"), measurementButtonStackView);
    connect(openMeasurementPg1Button, &QPushButton::clicked, this, [this] { openMeasurements(); });
    openMeasurmentsPage2Button = new QPushButton(tr("Load Page 2 Measurements…"), measurementButtonStackView);
    connect(openMeasurmentsPage2Button, &QPushButton::clicked, this, [this] { openPage2Measurements(); });
    showMeasuredPatchGridButton = new QPushButton(tr("Measured Patches"), measurementButtonStackView);
    connect(showMeasuredPatchGridButton, &QPushButton::clicked, this, [this] { showMeasuredPatchGrid(); });
    measure->addWidget(step2Label);
    measure->addWidget(form::row(measurementButtonStackView, {openMeasurementPg1Button, openMeasurmentsPage2Button}));
    measure->addWidget(form::row(measurementButtonStackView, {showMeasuredPatchGridButton}));
    column->addWidget(measurementButtonStackView);
}

void ProfileCreationViewController::buildComponentSwitches(QWidget* controls, QVBoxLayout* column) {
    componentVisibilityStackView = new QWidget(controls);
    auto* boxes = new QVBoxLayout(componentVisibilityStackView);
    boxes->setContentsMargins(0, 0, 0, 0);
    boxes->addWidget(form::heading(componentVisibilityStackView, "Components"));
    // Each box is checked before its signal is connected. Otherwise the first setChecked would
    // call refreshComponentGraphs while the remaining checkbox outlets are still null.
    auto box = [this](const char* name) {
        auto* check = new QCheckBox(QString::fromUtf8(name), componentVisibilityStackView);
        check->setChecked(true);
        connect(check, &QCheckBox::stateChanged, this, [this] { refreshComponentGraphs(); });
        return check;
    };
    graphKCheckbox = box("K");
    graphKCCheckbox = box("KC");
    graphKMCheckbox = box("KM");
    graphKYCheckbox = box("KY");
    // Not made with the helper above: this box starts unchecked and has its own handler, which
    // receives the new state, where the component boxes ask for a replot.
    denseLabNodesCheckbox = new QCheckBox(tr("Dense nodes"), componentVisibilityStackView);
    connect(denseLabNodesCheckbox, &QCheckBox::toggled, this, [this](bool on) { graphDenseLabNodes(on); });
    boxes->addWidget(form::row(componentVisibilityStackView, {graphKCheckbox, graphKCCheckbox, graphKMCheckbox,
                                                              graphKYCheckbox, denseLabNodesCheckbox}));
    column->addWidget(componentVisibilityStackView);
}

void ProfileCreationViewController::buildPointSliders(QWidget* controls, QVBoxLayout* column) {
    // Both sliders start at 1, which lies inside either range: between the ends for point size
    // (0.25 to 4) and at the upper end for opacity (0 to 1). The readout labels below are created
    // with the same 1, so a new default has to be changed in both places.
    auto slider = [controls](double low, double high) {
        auto* s = new DoubleSlider(controls);
        s->setDoubleRange(low, high);
        s->setDoubleValue(1);
        s->setFixedWidth(180);
        return s;
    };
    pointSizeSlider = slider(0.25, 4);
    opacitySlider = slider(0, 1);
    pointSizeLabelOutlet = new QLabel(QString::fromStdString(pointSizeReadout(1)), controls);
    opacityOutlet = new QLabel(QString::fromStdString(opacityReadout(1)), controls);
    connect(pointSizeSlider, &DoubleSlider::valueChangedByUser, this,
            [this](double v) { pointSizeSliderDidChange(v); });
    connect(opacitySlider, &DoubleSlider::valueChangedByUser, this, [this](double v) { opacitySliderDidChange(v); });
    auto* sizeCaption = new QLabel(tr("Point size"), controls);
    auto* opacityCaption = new QLabel(tr("Opacity"), controls);
    sizeCaption->setFixedWidth(70);
    opacityCaption->setFixedWidth(70);
    column->addWidget(form::row(controls, {sizeCaption, pointSizeSlider, pointSizeLabelOutlet}));
    column->addWidget(form::row(controls, {opacityCaption, opacitySlider, opacityOutlet}));
    // The stretch takes up the spare height, so the progress and status rows added after it stay
    // at the bottom of the column.
    column->addStretch(1);
}

void ProfileCreationViewController::buildProgressAndStatus(QWidget* controls, QVBoxLayout* column) {
    buildProgressBar = new QProgressBar(controls);
    // A thousand steps let the bar move in tenths of a percent. The progress callback scales by
    // maximum(), so the range can change here without touching it.
    buildProgressBar->setRange(0, 1000);
    profileProgressLabel = new QLabel(tr("Building predictor…"), controls);
    column->addWidget(profileProgressLabel);
    column->addWidget(buildProgressBar);

    statusLableStackView = new QWidget(controls);
    auto* statusColumn = new QVBoxLayout(statusLableStackView);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    statusLabel = new QLabel(statusLableStackView);
    statusLabel->setWordWrap(true);
    statusLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    statusLabel->setFrameShape(QFrame::StyledPanel);
    statusLabel->setMinimumHeight(56);
    statusLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    confidenceLabel = new QLabel(statusLableStackView);
    statusColumn->addWidget(statusLabel);
    statusColumn->addWidget(confidenceLabel);
    column->addWidget(statusLableStackView);
}

// Puts the window in its state before a profile is opened. The delegate is set only now, when the
// widgets its callbacks touch have been built.
void ProfileCreationViewController::viewDidLoad() {
    session->setDelegate(this);
    if (lab3DView && lab3DView->scene()) {
        const auto& root = lab3DView->scene()->rootNode();
        // The groups are attached once and stay under the root; later plots and clears change only
        // their children.
        for (const auto& node : groups()) root->addChildNode(node);
    }
    // Containers and some of their children are hidden separately. Showing a container later
    // therefore reveals only the children that were shown too, which keeps the page 2 controls out
    // of sight until a callback asks for them.
    setShown(testChartStackView, false);
    setShown(measurementButtonStackView, false);
    setShown(componentVisibilityStackView, false);
    setShown(saveTestChartButton, false);
    setShown(savePLMButton, false);
    setStatus(readyStatus);
    setShown(buildProgressBar, false);
    setShown(profileProgressLabel, false);
    setShown(step2Label, false);
    setShown(openMeasurementPg1Button, false);
    setShown(openMeasurmentsPage2Button, false);
    setShown(page2ModeControl, false);
}

// viewDidLoad attaches exactly what this returns, in this order. A new group has to be added here
// or its points will not appear in the scene.
std::vector<std::shared_ptr<SceneNode>> ProfileCreationViewController::groups() const {
    return {embeddedNodes,          measuredNodes, interpolatedNodes, page2MeasuredNodes,
            page2InterpolatedNodes, labNodes,      denseLabNodes};
}

// Reads back from the label, which is the only place the text is kept; without a label the status
// is empty and setStatus has no effect.
std::string ProfileCreationViewController::status() const {
    return statusLabel ? statusLabel->text().toStdString() : std::string();
}

void ProfileCreationViewController::setStatus(const std::string& text) {
    if (statusLabel) statusLabel->setText(QString::fromStdString(text));
}

// Gives an empty string both when no profile is loaded and when the profile has no name.
// saveV3Profile relies on that to choose its fallback file name.
std::string ProfileCreationViewController::loadedProfileName() const {
    const auto& profile = session->loadedProfile();
    return profile && profile->profileName ? *profile->profileName : std::string();
}

std::size_t ProfileCreationViewController::referenceSampleCount() const {
    return session->referenceFile() ? session->referenceFile()->samples.size() : 0;
}

std::size_t ProfileCreationViewController::loadedComponentCount() const {
    return session->loadedProfile() ? session->loadedProfile()->inkComponents.size() : 0;
}

// ---- Profiles ----------------------------------------------------------------------------

void ProfileCreationViewController::openPLMProfile() {
    auto chosen = choosePLMProfileFile();
    if (!chosen) {
        setStatus("No profile selected");
        return;
    }
    openPLMProfileData(chosen->url, chosen->bytes);
}

// Version 3 is tested first, then version 1; the reader's failure text is shown only when neither
// came back. On success the status comes from loadV3Profile or from the session's callbacks.
void ProfileCreationViewController::openPLMProfileData(const std::filesystem::path& url, const std::string& bytes) {
    const auto contents = readPLMProfileFile(url, bytes);
    if (contents.v3)
        loadV3Profile(*contents.v3, url);
    else if (contents.v1)
        session->loadProfile(*contents.v1);
    else
        setStatus(contents.failure);
}

// Clears the points and hides the chart, measurement and save controls before calling the session.
// The order matters: a callback made during loadProfileV3 then has the last word on the status and
// on what is visible.
void ProfileCreationViewController::loadV3Profile(const HybridProfileV3& profile, const std::filesystem::path& url) {
    for (const auto& node : {embeddedNodes, measuredNodes, interpolatedNodes, denseLabNodes}) node->removeAllChildren();
    for (QWidget* w : std::initializer_list<QWidget*>{saveTestChartButton, step2Label, openMeasurementPg1Button,
                                                      openMeasurmentsPage2Button, page2ModeControl, savePLMButton})
        setShown(w, false);
    setStatus("Loading V3 profile '" + profile.profileName + "' — rebuilding predictor…");
    session->loadProfileV3(profile, url);
}

// Opens the chart and page 1 steps for a version 1 profile. The page 2 load button and the save
// button are not shown here; they appear once page 1 measurements have been loaded.
void ProfileCreationViewController::sessionDidLoadProfile(HybridPredictorSession& s) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{testChartStackView, measurementButtonStackView, componentVisibilityStackView,
                                         saveTestChartButton, step2Label, openMeasurementPg1Button})
        setShown(w, true);
    graphEmbeddedComponentLab();
    if (!s.measuredComponentLab().empty()) graphMeasuredComponentLab();
    const auto& profile = s.loadedProfile();
    // Fewer than four components means a single blend chart, so both page 2 controls are hidden,
    // which also undoes what an earlier four-component profile had shown. Component names are
    // joined with a slash: K and KC give "K/KC". Without a profile the code falls through to the
    // two-page message.
    if (profile && profile->inkComponents.size() < 4) {
        setShown(page2ModeControl, false);
        setShown(openMeasurmentsPage2Button, false);
        std::string names;
        for (const auto& component : profile->inkComponents) {
            if (!names.empty()) names += "/";
            names += component->name;
        }
        setStatus("DualQuad profile loaded (" + names +
                  ") — Save + print the single-page blend chart, then load its measurements");
        return;
    }
    setShown(page2ModeControl, true);
    setStatus("Profile loaded — Print test chart and measure both pages");
}

// Shows only the component switches. The chart and measurement controls stay as loadV3Profile left
// them, since a version 3 profile is opened for inspection.
void ProfileCreationViewController::sessionDidLoadV3Profile(HybridPredictorSession& s) {
    setShown(componentVisibilityStackView, true);
    const auto& profile = s.loadedProfile();
    const std::string name = profile && profile->profileName ? *profile->profileName : std::string("Unknown");
    setStatus("V3 profile loaded: '" + name + "' — " + std::to_string(referenceSampleCount()) +
              " reference samples (inspection only)");
}

// ---- Measurements --------------------------------------------------------------------------

void ProfileCreationViewController::page2ModeChanged(int segment) {
    // Only the two modes the control offers: anything past the first segment is Low Gamut V3.
    session->setPage2Mode(segment == 0 ? Page2Mode::highGamut : Page2Mode::lowGamutV3);
    // The name is read back from the session after the change, so the text reports the mode in
    // force and not the segment that was clicked.
    setStatus("Page 2 mode set to " + std::string(rawValue(session->page2Mode())) + " — save test chart to apply");
}

// The processor belongs to the caller, which goes on to read its parser and originalMeasurements.
// A return of true guarantees that originalMeasurements is set, so the callers dereference it
// without another check.
bool ProfileCreationViewController::processChartPage(MeasurementDataFileProcessor& processor,
                                                     std::shared_ptr<MeasurementFile> file, const char* failed,
                                                     const char* empty) {
    // This window reports in its status line: the reason goes there, and no alert shows.
    processor.reportsFailures = false;
    processor.process(std::move(file), MeasurementDataUsage::v3Encoded);
    // A loading error is tested before missing measurements, so a refused file gives its own
    // reason and not the message for an empty one. When no reason is known, the failed text stands
    // alone without the colon.
    if (processor.measurementDataLoadingError) {
        setStatus(processor.failureReason ? std::string(failed) + ": " + *processor.failureReason : failed);
        return false;
    }
    if (!processor.originalMeasurements) {
        setStatus(empty);
        return false;
    }
    return true;
}

void ProfileCreationViewController::openMeasurements() {
    // A file that cannot even be read is reported where a refused one is: the status line.
    auto reading = MeasurementFile::chooseAndRead();
    // A refusal and a file are handled independently. When the reading carries neither, the
    // status, the points and the session are left untouched.
    if (reading.refusal) setStatus("Failed to process measurement file: " + *reading.refusal);
    if (reading.file) loadPage1Measurements(reading.file);
}

void ProfileCreationViewController::loadPage1Measurements(std::shared_ptr<MeasurementFile> file) {
    for (const auto& node : {embeddedNodes, measuredNodes, interpolatedNodes}) node->removeAllChildren();
    MeasurementDataFileProcessor processor;
    if (!processChartPage(processor, file, "Failed to process measurement file", "No measurements found in file"))
        return;
    // Kept before the session decodes, so a page it refuses still shows in the patch grid.
    rawLocatedSamples = processor.parser ? processor.parser->allLocatedSamples : std::vector<LocatedLabSample>{};
    // The call above received its own copy of the shared pointer and moved from that, so file is
    // still valid here.
    rawMeasurementFileName = file ? file->filename : std::nullopt;
    session->loadPage1Measurements(*processor.originalMeasurements);
}

// Moves the window on once the session has accepted page 1. The save button appears now, before
// the predictor is ready; saveV3Profile copes with a build that is still pending.
void ProfileCreationViewController::sessionDidLoadMeasurements(HybridPredictorSession& s) {
    graphMeasuredComponentLab();
    if (!s.embeddedComponentLab().empty()) graphEmbeddedComponentLab();
    if (!s.measuredComponentLab().empty()) graphMeasuredComponentLab();
    setShown(savePLMButton, true);
    const std::string n = std::to_string(referenceSampleCount());
    // A profile with fewer than four components is complete after its one chart, so page 2 is kept
    // hidden and the message speaks of a blend chart.
    if (s.loadedProfile() && s.loadedProfile()->inkComponents.size() < 4) {
        setShown(openMeasurmentsPage2Button, false);
        setShown(page2ModeControl, false);
        setStatus("Blend chart measurements loaded — " + n + " samples. Building predictor…");
        return;
    }
    setShown(openMeasurmentsPage2Button, true);
    setShown(page2ModeControl, true);
    setStatus("Page 1 measurements loaded — " + n + " samples. Building predictor…");
}

void ProfileCreationViewController::openPage2Measurements() {
    auto reading = MeasurementFile::chooseAndRead();
    if (reading.refusal) setStatus("Failed to process Page 2 measurement file: " + *reading.refusal);
    if (reading.file) loadPage2Measurements(reading.file);
}

// Page 2 goes to the session before anything is cleared. If the file is refused or the session
// returns nothing, the points of the previous page 2 stay in the view.
void ProfileCreationViewController::loadPage2Measurements(std::shared_ptr<MeasurementFile> file) {
    MeasurementDataFileProcessor processor;
    if (!processChartPage(processor, file, "Failed to process Page 2 measurement file",
                          "No measurements found in Page 2 file"))
        return;
    auto samples = session->loadPage2Measurements(*processor.originalMeasurements);
    if (!samples) return;
    page2MeasuredNodes->removeAllChildren();
    page2InterpolatedNodes->removeAllChildren();
    // The first list holds the measured samples, the second the interpolated ones, and each goes
    // to its own group. makeLabSphereNode may return null; such a sample is left out of the plot
    // but still counts in the status.
    for (const auto& sample : samples->first)
        if (auto node = makeLabSphereNode({sample.lab.L, sample.lab.a, sample.lab.b}))
            page2MeasuredNodes->addChildNode(node);
    for (const auto& sample : samples->second)
        if (auto node = makeLabSphereNode({sample.lab.L, sample.lab.a, sample.lab.b}))
            page2InterpolatedNodes->addChildNode(node);
    const std::string m = std::to_string(samples->first.size());
    // High gamut reports the measured and interpolated counts and stops there. In the other mode
    // the samples join the reference, so the message announces a rebuild, whose progress and
    // result arrive through the callbacks.
    if (session->page2Mode() == Page2Mode::highGamut) {
        setStatus("Page 2 (High Gamut) loaded: " + m + " measured + " + std::to_string(samples->second.size()) +
                  " interpolated samples");
        return;
    }
    setStatus("Page 2 (" + std::string(rawValue(session->page2Mode())) + ") loaded: " + m +
              " samples merged — rebuilding predictor…");
}

// Uses the samples kept by loadPage1Measurements and not the session's, so the grid also works for
// a page the session turned down.
void ProfileCreationViewController::showMeasuredPatchGrid() {
    if (rawLocatedSamples.empty()) {
        setStatus("Load a Page 1 measurement file first");
        return;
    }
    MeasuredPatchGridWindowController::shared().show(rawLocatedSamples, "Measured Patches", rawMeasurementFileName);
}

// ---- Build reports -------------------------------------------------------------------------

void ProfileCreationViewController::sessionDidUpdateBuildProgress(HybridPredictorSession&, double fraction) {
    setShown(buildProgressBar, true);
    if (buildProgressBar) buildProgressBar->setValue(static_cast<int>(fraction * buildProgressBar->maximum()));
    setShown(profileProgressLabel, true);
    setStatus("Building predictor… " + std::to_string(static_cast<int>(fraction * 100)) + "%");
}

// The bar is reset to 0 as well as hidden, so the next build does not open with the old value. The
// curves and dense nodes are plotted before the status is written, which leaves the ready message
// as the final text.
void ProfileCreationViewController::sessionDidBuildPredictor(HybridPredictorSession& s) {
    setShown(buildProgressBar, false);
    if (buildProgressBar) buildProgressBar->setValue(0);
    setShown(profileProgressLabel, false);
    graphComponentCurves();
    autoPlotDenseLabNodes();
    // The zeros stand in when the session has no predictor, so the message can be formed in either
    // case. Only the first two figures are shown.
    std::array<std::int64_t, 3> statistics{0, 0, 0};
    if (s.predictor()) statistics = s.predictor()->statistics();
    setStatus("Predictor ready: " + std::to_string(statistics[0]) + " nodes, " + std::to_string(statistics[1]) +
              " references — Save the dense PLM profile");
}

// Ends the progress display in the same way as a finished build, so a failure cannot leave a bar
// standing. Points already plotted are not touched.
void ProfileCreationViewController::sessionDidFailWithMessage(HybridPredictorSession&, const std::string& message) {
    setShown(buildProgressBar, false);
    if (buildProgressBar) buildProgressBar->setValue(0);
    setShown(profileProgressLabel, false);
    setStatus("Error: " + message);
}

// ---- Saving ----------------------------------------------------------------------------------

void ProfileCreationViewController::saveV3Profile() {
    auto profile = session->makeProfileV3();
    if (!profile) return;
    const std::string name = loadedProfileName();
    auto url = saveWithPanel(*profile, name.empty() ? std::string("HybridProfile") : name);
    if (!url) return;
    // Only a predictor built from the current reference may be stored under its key: a save
    // made while a rebuild is pending writes no sidecar rather than the old predictor's.
    std::string note;
    if (auto compiled = session->compiledPredictorForCurrentReference()) {
        auto sidecar = *url;
        // Only the last extension is replaced, and the dot is supplied by the library: Warm.plm
        // gives Warm.plmx in the same folder.
        sidecar.replace_extension("plmx");
        // The sidecar is optional. If its export fails, the note stays empty and the status still
        // reports the saved profile, just without the compiled file.
        if (CompiledProfileCache::exportSidecar(*compiled->first, compiled->second, sidecar))
            note = " + compiled " + sidecar.filename().string();
    }
    setStatus("V3 profile saved — " + std::to_string(referenceSampleCount()) + " samples, 4 component curves" + note +
              ". Load it in Advanced Toning Controls to blend and print.");
}

}  // namespace palomir
