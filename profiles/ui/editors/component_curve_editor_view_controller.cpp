/*
 * Edits the curves of a profile's components in place, one component at a time. Selecting a
 * component copies its curves into a fresh model. The sliders and the channel editor change that
 * model, and its output is written back, capped, when another component is selected or all
 * components are graphed. The view is either the graph of all channels or the editor of one, and
 * the channel menu decides which. When the model reports new output, a refresh is posted to the
 * main queue instead of being drawn at once.
 */
#include "profiles/ui/editors/component_curve_editor_view_controller.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "curves/bezier_quad_ink_curve.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/ui/form_widgets.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/segmented_control.h"
#include "views/editors/quad_curve_editor_view.h"
#include "views/graphs/ink_channel_colors.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {

// The three build methods come first because the layout uses the widgets they create. The final
// call needs the save menu and the step row, and sets whether that row is visible.
ComponentCurveEditorViewController::ComponentCurveEditorViewController(QWidget* parent) : Screen(parent) {
    setTitle("Component Curve Editor");
    buildMenusAndGraphs();
    buildEditControls();
    buildSaveControls();

    auto* menus = form::row(this, {new QLabel(QStringLiteral("Component:"), this), componentMenu,
                                   new QLabel(QStringLiteral("Channel:"), this), channelMenu, showOriginalCheckbox,
                                   showInkSumCheckbox, graphAllCheckbox});
    auto* saving = new QHBoxLayout;
    saving->addStretch(1);
    saving->addWidget(new QLabel(QStringLiteral("Save as:"), this));
    saving->addWidget(saveAsPopup);
    saving->addWidget(stepSizeStackView);
    saving->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(menus);
    // The graph and the curve editor have the same stretch, and one of them is hidden at a time,
    // so the visible one takes all the spare height.
    layout->addWidget(quadGraph, 1);
    layout->addWidget(curveEditor, 1);
    layout->addWidget(editGlobalButtonsStackView);
    layout->addWidget(editChannelButtonsStackView);
    layout->addLayout(saving);
    didChangeSaveAs();
}

void ComponentCurveEditorViewController::buildMenusAndGraphs() {
    componentMenu = new QComboBox(this);
    componentMenu->setMinimumWidth(180);
    componentMenu->setContextMenuPolicy(Qt::CustomContextMenu);
    // The activated signal comes only from a choice by the user. Code can therefore set the index
    // of this menu without selecting the component again.
    connect(componentMenu, &QComboBox::activated, this, [this](int index) { didSelectComponent(index); });
    connect(componentMenu, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& position) { componentRightClicked(position); });
    channelMenu = new QComboBox(this);
    channelMenu->setMinimumWidth(160);
    connect(channelMenu, &QComboBox::activated, this, [this](int index) { didSelectChannel(index); });

    quadGraph = new QuadCurveGraph(this);
    quadGraph->setMinimumSize(480, 320);
    curveEditor = new QuadCurveEditorView(this);
    curveEditor->setMinimumSize(480, 320);
    // Hidden at first because no channel is chosen yet. showChannelEditor and showGraph swap the
    // two views from then on.
    curveEditor->hide();

    showOriginalCheckbox = new QCheckBox(QStringLiteral("Show Original"), this);
    showInkSumCheckbox = new QCheckBox(QStringLiteral("Show Ink Sum"), this);
    graphAllCheckbox = new QCheckBox(QStringLiteral("Graph All Components"), this);
    // These boxes use clicked, which setChecked does not emit, so code that sets one has to call
    // its handler as well.
    connect(showOriginalCheckbox, &QCheckBox::clicked, this, [this] { didToggleShowOriginal(); });
    connect(showInkSumCheckbox, &QCheckBox::clicked, this, [this] { didToggleShowInkSum(); });
    connect(graphAllCheckbox, &QCheckBox::clicked, this, [this] { didToggleGraphAll(); });
}

void ComponentCurveEditorViewController::buildEditControls() {
    blackBoostSlider = new QSlider(Qt::Horizontal, this);
    // The middle, 50, means no boost: applyBlackBoost subtracts 50, which gives a range from -50
    // to 50.
    blackBoostSlider->setRange(0, 100);
    // Set before the signal is connected, so building the window does not run applyBlackBoost,
    // which reads a check box that is created only further down.
    blackBoostSlider->setValue(50);
    blackBoostSlider->setMinimumWidth(140);
    connect(blackBoostSlider, &QSlider::valueChanged, this, [this] { applyBlackBoost(); });
    boostAllInksCheckbox = new QCheckBox(QStringLiteral("Boost All Inks"), this);
    boostAllInksCheckbox->setChecked(true);  // a new model boosts every ink
    connect(boostAllInksCheckbox, &QCheckBox::clicked, this, [this] { applyBlackBoost(); });
    smoothingSlider = new QSlider(Qt::Horizontal, this);
    smoothingSlider->setRange(0, 40);
    smoothingSlider->setMinimumWidth(120);
    connect(smoothingSlider, &QSlider::valueChanged, this, [this](int value) { didChangeSmoothing(value); });

    smoothButton = new QPushButton(QStringLiteral("Smooth"), this);
    zeroButton = new QPushButton(QStringLiteral("Zero"), this);
    acceptButton = new QPushButton(QStringLiteral("Accept"), this);
    resetButton = new QPushButton(QStringLiteral("Reset Channel"), this);
    connect(smoothButton, &QPushButton::clicked, this, [this] { didPressSmooth(); });
    connect(zeroButton, &QPushButton::clicked, this, [this] { didPressZero(); });
    connect(acceptButton, &QPushButton::clicked, this, [this] { didAcceptChannelEdit(); });
    connect(resetButton, &QPushButton::clicked, this, [this] { didResetChannel(); });

    editGlobalButtonsStackView =
        form::row(this, {new QLabel(QStringLiteral("Smoothing:"), this), smoothingSlider,
                         new QLabel(QStringLiteral("Black Boost:"), this), blackBoostSlider, boostAllInksCheckbox});
    editChannelButtonsStackView = form::row(this, {smoothButton, zeroButton, resetButton, acceptButton});
    // These buttons act on a single channel, so the row appears only together with the curve
    // editor.
    editChannelButtonsStackView->hide();
}

void ComponentCurveEditorViewController::buildSaveControls() {
    saveAsPopup = new QComboBox(this);
    // The order of the titles fixes the format numbers 0, 1 and 2 that selectedSaveFormat returns.
    // A title moved here would change what gets saved.
    for (const char* title : {"Individual .quad files", "Individual .plmc files", "Combined .plm + encoded quad"})
        saveAsPopup->addItem(QString::fromUtf8(title));
    saveAsPopup->setCurrentIndex(2);
    connect(saveAsPopup, &QComboBox::activated, this, [this] { didChangeSaveAs(); });
    stepControl = new SegmentedControl({"21 steps", "51 steps"}, this);
    stepControl->setSelectedSegment(0);
    stepSizeStackView = form::row(this, {new QLabel(QStringLiteral("Encoded steps:"), this), stepControl});
    saveButton = new QPushButton(QStringLiteral("Save\u2026"), this);
    connect(saveButton, &QPushButton::clicked, this, [this] { didPressSave(); });
}

// Gets the screen from the factory and returns null if none is registered or if it is of another
// type. In both cases the caller has nothing to clean up.
std::unique_ptr<ComponentCurveEditorViewController> ComponentCurveEditorViewController::make(
    std::shared_ptr<PLM_Profile> profile) {
    auto screen = ScreenFactory::shared().instantiate(componentCurveEditorScreen);
    auto* editor = dynamic_cast<ComponentCurveEditorViewController*>(screen.get());
    if (!editor) return nullptr;
    (void)screen.release();
    editor->setProfile(std::move(profile));
    return std::unique_ptr<ComponentCurveEditorViewController>(editor);
}

// Shares the caller's profile instead of copying it, so committed edits appear in the caller's
// components. Call it before the window is shown, because showEvent does the first load.
void ComponentCurveEditorViewController::setProfile(std::shared_ptr<PLM_Profile> newProfile) {
    profile = std::move(newProfile);
    componentMenu->clear();
    originalCurves.clear();
    if (!profile) return;
    for (const auto& component : profile->inkComponents) {
        componentMenu->addItem(QString::fromStdString(component->name));
        // A component without curves still gets an empty entry, so that an index into
        // originalCurves always means the same component as in the profile.
        originalCurves.push_back(component->curveArray.value_or(QuadCurveSet{}));
    }
}

void ComponentCurveEditorViewController::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    // A window can be shown more than once. The flag keeps a later show from going back to
    // component 0 and losing the user's place.
    if (!didLoadFirstComponent && profile && !profile->inkComponents.empty()) {
        didLoadFirstComponent = true;
        selectComponent(0);
    }
}

// A missing menu or an index outside 0 to 2, such as the -1 of an empty selection, counts as the
// combined format.
int ComponentCurveEditorViewController::selectedSaveFormat() const {
    const int index = saveAsPopup ? saveAsPopup->currentIndex() : -1;
    return index >= 0 && index <= 2 ? index : 2;
}

// Every case other than the second segment, including a missing control, gives 21 steps.
nSteps ComponentCurveEditorViewController::selectedSteps() const {
    return stepControl && stepControl->selectedSegment() == 1 ? nSteps::n51 : nSteps::n21;
}

void ComponentCurveEditorViewController::selectComponent(int index) {
    // Has to come first: the commit uses the old model, the old componentIndex and the slider
    // position, and all three are replaced below. It happens even if the new index turns out to be
    // out of range.
    commitComponentEdits();
    if (!profile || index < 0 || index >= static_cast<int>(profile->inkComponents.size())) return;
    componentIndex = index;
    const auto& component = *profile->inkComponents[static_cast<size_t>(index)];
    const QuadCurveSet curves = component.curveArray.value_or(QuadCurveSet{});
    const std::vector<std::string> inks = component.inkList.value_or(std::vector<std::string>{});
    // The model works on its own data object filled with copies. The component in the profile
    // stays untouched until the next commit.
    auto quadData = std::make_shared<QuadDataFile>();
    quadData->inputQuadCurveArray = curves;
    quadData->outputQuadCurveArray = curves;
    quadData->inkList = inks;
    // The editor passes itself in to be told about new output, which arrives in
    // didUpdateOutputQuad.
    model = std::make_unique<QuadEditorModel>(quadData, this);
    model->updateOutputQuadCurve();
    {
        // Without the blocker, moving the slider from, say, 80 to 50 would run applyBlackBoost and
        // recompute the new model while the menus still show the old component.
        const QSignalBlocker quiet(blackBoostSlider);
        blackBoostSlider->setValue(50);
    }
    {
        const QSignalBlocker quiet(componentMenu);
        componentMenu->setCurrentIndex(index);
    }
    channelMenu->clear();
    // This entry stands for no channel and shifts the inks by one: the ink at menu position 3 is
    // channel 2. The handlers rely on position 0 meaning the graph.
    channelMenu->addItem(QStringLiteral("Select Channel"));
    for (const auto& ink : inks) channelMenu->addItem(QString::fromStdString(ink));
    channelMenu->setCurrentIndex(0);
    channelIndex = 0;
    showGraph();
}

// Writes the model's output into the selected component, with values above 65535 cut to that
// limit, so 70000 is stored as 65535. Does nothing without a model, which resetSelectedComponent
// depends on.
void ComponentCurveEditorViewController::commitComponentEdits() {
    if (!profile || !model || !model->outputQuadCurve ||
        componentIndex >= static_cast<int>(profile->inkComponents.size()))
        return;
    auto& component = *profile->inkComponents[static_cast<size_t>(componentIndex)];
    // Tells the record whether a boost was set when the curves went over the limit. It must be
    // read before selectComponent puts the slider back to 50.
    const bool byBoost = blackBoostSlider && blackBoostSlider->value() != 50;
    auto capped = capChannels(*model->outputQuadCurve, component.inkList.value_or(std::vector<std::string>{}), byBoost);
    // A component that no longer needs capping loses its old record, so a later save does not
    // report steps that have since been corrected.
    if (capped.records.empty())
        cappedChannels.erase(componentIndex);
    else
        cappedChannels[componentIndex] = std::move(capped.records);
    component.curveArray = std::move(capped.curves);
}

// Draws either the component being edited or the sum of all of them, and brings the graph to the
// front. Without a model, and with graph all off, it returns and leaves the view as it is.
void ComponentCurveEditorViewController::showGraph() {
    QuadCurveSet curves, reference;
    if (graphAllCheckbox->isChecked()) {
        // The sum is taken from the profile, so the edits still in the model have to be written
        // there first.
        commitComponentEdits();
        std::vector<QuadCurveSet> current;
        if (profile)
            for (const auto& component : profile->inkComponents)
                current.push_back(component->curveArray.value_or(QuadCurveSet{}));
        curves = sumCurves(current);
        // These are the curves from the time the profile was set. A single component is compared
        // with its model's original instead, which starts at the curves it had when it was
        // selected.
        reference = sumCurves(originalCurves);
    } else {
        if (!model || !model->outputQuadCurve) return;
        curves = *model->outputQuadCurve;
        reference = model->originalQuadCurve.value_or(QuadCurveSet{});
    }
    // Must come before the next line, which moves the curves away and leaves nothing to add up.
    quadGraph->totalInkLoad = inkLoad(curves);
    quadGraph->quadCurve = std::move(curves);
    quadGraph->inkList = model && model->quadData ? model->quadData->inkList : std::vector<std::string>{};
    quadGraph->ogQuadCurve = std::move(reference);
    quadGraph->showOGCurves = showOriginalCheckbox->isChecked();
    quadGraph->showTotalInkLoad = showInkSumCheckbox->isChecked();
    quadGraph->updateChartData();
    quadGraph->show();
    curveEditor->hide();
    editChannelButtonsStackView->hide();
    editGlobalButtonsStackView->show();
}

// Takes a channel number counted from 0, not a menu position. A number outside the model's output
// changes nothing, so the earlier view stays.
void ComponentCurveEditorViewController::showChannelEditor(int index, const std::string& channelName) {
    if (!model || !model->outputQuadCurve || index < 0 || index >= static_cast<int>(model->outputQuadCurve->size()))
        return;
    channelIndex = index;
    const auto& current = (*model->outputQuadCurve)[static_cast<size_t>(index)];
    const auto& original = model->originalQuadCurve;
    // Falls back to the current curve if the model has no original for this channel. The two lines
    // then coincide.
    const auto& reference =
        original && index < static_cast<int>(original->size()) ? (*original)[static_cast<size_t>(index)] : current;
    // The view edits a set of control points, not the 256 values, so both curves are converted
    // before they are handed over. This reloads the points from the model each time.
    curveEditor->originalCurveValues = curveEditor->controlPoints(reference);
    curveEditor->inputCurveValues = curveEditor->controlPoints(current);
    curveEditor->showOriginalCurve = showOriginalCheckbox->isChecked();
    curveEditor->lineColor = inkColorForChannelName(channelName);
    curveEditor->update();
    quadGraph->hide();
    curveEditor->show();
    editChannelButtonsStackView->show();
    editGlobalButtonsStackView->hide();
}

void ComponentCurveEditorViewController::refreshCurrentView() {
    // The menu decides the view, but the channel number comes from channelIndex, which already
    // counts from 0.
    if (channelMenu->currentIndex() <= 0)
        showGraph();
    else
        showChannelEditor(channelIndex, channelMenu->currentText().toStdString());
}

void ComponentCurveEditorViewController::didSelectChannel(int index) {
    if (index <= 0)
        showGraph();
    else
        showChannelEditor(index - 1, channelMenu->itemText(index).toStdString());
}

void ComponentCurveEditorViewController::didChangeSmoothing(int value) {
    if (!model) return;
    model->mainSmoothing = value;
    // There is no drawing here: the model reports its new output and the posted refresh shows it.
    model->updateOutputQuadCurve();
}

void ComponentCurveEditorViewController::applyBlackBoost() {
    if (!model) return;
    // A slider at 60 gives a boost of 10, and one at 40 gives -10. The boost is set outright and
    // not added to the last one, so moving the slider back to 50 takes it away.
    model->mainBoost = blackBoostSlider->value() - 50;
    model->boostAll = boostAllInksCheckbox->isChecked();
    model->boostYellow = false;
    model->updateOutputQuadCurve();
}

void ComponentCurveEditorViewController::didToggleShowOriginal() {
    const bool on = showOriginalCheckbox->isChecked();
    // Both views get the setting whichever of them is visible, so they agree when the user
    // switches.
    quadGraph->showOGCurves = on;
    quadGraph->updateChartData();
    curveEditor->showOriginalCurve = on;
    curveEditor->update();
}

void ComponentCurveEditorViewController::didToggleShowInkSum() {
    quadGraph->showTotalInkLoad = showInkSumCheckbox->isChecked();
    quadGraph->updateChartData();
}

void ComponentCurveEditorViewController::didToggleGraphAll() {
    // The sum has no single channel to edit, so any open channel editor is left first. Later
    // refreshes then draw the graph too.
    channelMenu->setCurrentIndex(0);
    channelIndex = 0;
    showGraph();
}

// Takes the edited points into the model and returns to the graph. Other channels must keep their
// exact values, so no full recomputation is started here.
void ComponentCurveEditorViewController::didAcceptChannelEdit() {
    if (!model || channelMenu->currentIndex() <= 0) return;
    // Fills outputCurveXs and outputCurveYs from the points on screen. The interpolation below
    // would otherwise work on the points of an earlier store.
    curveEditor->storeOutputCurve();
    std::vector<double> curve =
        BezierQuadInkCurve(curveEditor->outputCurveXs, curveEditor->outputCurveYs).finalInterpolatedQuadCurve;
    for (double& value : curve) value = std::round(value);
    // Replacing the input makes later boosts and smoothing start from the accepted curve, so
    // moving a slider does not bring the old one back.
    model->replaceInputChannel(static_cast<size_t>(channelIndex), curve);
    // The output is set directly to show the accepted curve as drawn, without the current boost or
    // smoothing on top.
    if (model->outputQuadCurve && channelIndex < static_cast<int>(model->outputQuadCurve->size()))
        (*model->outputQuadCurve)[static_cast<size_t>(channelIndex)] = curve;
    channelMenu->setCurrentIndex(0);
    channelIndex = 0;
    showGraph();
}

void ComponentCurveEditorViewController::didResetChannel() {
    if (!model || channelMenu->currentIndex() <= 0) return;
    // Only the model's channel is put back. The menu stays where it is, so the posted refresh
    // loads the restored curve into the open channel editor.
    model->revertInputChannel(static_cast<size_t>(channelIndex));
    model->updateOutputQuadCurve();
}

void ComponentCurveEditorViewController::didPressSmooth() {
    // Changes the points in the curve view and nothing in the model, so the result counts only
    // after Accept. At menu position 0 there is no channel to work on.
    if (channelMenu->currentIndex() >= 1) curveEditor->smoothPoints();
}

void ComponentCurveEditorViewController::didPressZero() {
    if (channelMenu->currentIndex() >= 1) curveEditor->zeroCurve();
}

void ComponentCurveEditorViewController::didChangeSaveAs() { stepSizeStackView->setHidden(selectedSaveFormat() != 2); }

// Nothing to do on load, since selectComponent fills the menus and draws the graph itself.
void ComponentCurveEditorViewController::didLoadQuad(const Curves&, const std::vector<std::string>&) {}

void ComponentCurveEditorViewController::didUpdateOutputQuad(const Curves&) {
    // Later, on the main queue: a refresh for an editor closed meanwhile is dropped.
    QPointer<ComponentCurveEditorViewController> self(this);
    MainQueue::post([self] {
        // The view is chosen when this runs, not when it was posted. If a channel was accepted in
        // between, the graph is drawn, and several waiting refreshes all show the newest curves.
        if (self) self->refreshCurrentView();
    });
}

// Kept apart from componentRightClicked, whose exec waits for the user, so the actions can also be
// triggered without opening the menu.
std::unique_ptr<QMenu> ComponentCurveEditorViewController::makeComponentContextMenu() {
    auto menu = std::make_unique<QMenu>(this);
    menu->addAction(QStringLiteral("Rename\u2026"), this, [this] { renameSelectedComponent(); });
    menu->addAction(QStringLiteral("Reset"), this, [this] { resetSelectedComponent(); });
    return menu;
}

void ComponentCurveEditorViewController::componentRightClicked(const QPoint& position) {
    auto menu = makeComponentContextMenu();
    menu->exec(componentMenu->mapToGlobal(position));
}

void ComponentCurveEditorViewController::renameSelectedComponent() {
    const int index = componentMenu->currentIndex();
    if (!profile || index < 0 || index >= static_cast<int>(profile->inkComponents.size())) return;
    auto* alerts = AlertService::current();
    // With no alert service there is no way to ask for a name, so the component keeps the one it
    // has.
    if (!alerts) return;
    auto& component = *profile->inkComponents[static_cast<size_t>(index)];
    Alert alert{
        AlertStyle::warning, "Rename Component", "This name is written into the PLM file.", {"Rename", "Cancel"}};
    alert.textFields = {AlertTextField{.initialText = suggestedComponentName(component), .width = 220, .height = 24}};
    const AlertResponse response = alerts->run(alert);
    // Button 0 is "Rename", the first in the list above. Any other answer leaves the name alone.
    if (response.button != 0 || response.texts.empty()) return;
    const QString name = QString::fromStdString(response.texts.front()).trimmed();
    if (name.isEmpty()) return;
    component.name = name.toStdString();
    // Changes the text of the entry in place, so the selection and the match between menu and
    // component indexes are kept.
    componentMenu->setItemText(index, name);
}

// Restores the curves the component had when the profile was set and drops its capped record. The
// name is not part of this.
void ComponentCurveEditorViewController::resetSelectedComponent() {
    const int index = componentMenu->currentIndex();
    if (!profile || index < 0 || index >= static_cast<int>(profile->inkComponents.size()) ||
        index >= static_cast<int>(originalCurves.size()))
        return;
    profile->inkComponents[static_cast<size_t>(index)]->curveArray = originalCurves[static_cast<size_t>(index)];
    cappedChannels.erase(index);
    if (index == componentIndex) {
        // The model goes first because selectComponent begins with a commit. With the slider at
        // 70, for example, that commit would write the boosted curves over the ones just restored.
        model.reset();
        selectComponent(index);
    }
}

}  // namespace palomir
