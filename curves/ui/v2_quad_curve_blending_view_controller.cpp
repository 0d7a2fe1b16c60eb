/*
 * Runs a window that mixes up to three loaded ink components by percentage curves and saves the
 * mix. A load puts a component into one of the model's slots and blends at once, rolling back if
 * the blend fails. Edits in the curve control come back through its delegate callback, which hands
 * the percentages to the model, blends again and refreshes the graph and colour samples. The
 * model's blendedQuad is the shared result: both save actions and the save tooltip test it, so a
 * change to a slot or a percentage has to be followed by blend().
 */
#include "curves/ui/v2_quad_curve_blending_view_controller.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_curve_saving.h"
#include "curves/ui/curve_window_alerts.h"
#include "platform/foundation/alert_service.h"
#include "platform/ui/need_tool_tip.h"
#include "platform/ui/segmented_control.h"
#include "profiles/documents/plm_file_loaders.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/color_sample_view.h"

namespace palomir {

namespace {

const char* curveName(CurveSet set) {
    switch (set) {
    case CurveSet::c1: return "C1";
    case CurveSet::c2: return "C2";
    case CurveSet::c3: return "C3";
    }
    // Reached only by a value outside the three enumerators; the fallback keeps the returned
    // pointer usable.
    return "C1";
}

}  // namespace

v2QuadCurveBlendingViewController::v2QuadCurveBlendingViewController(QWidget* parent) : Screen(parent) {
    setTitle("Quad Curve Blending");
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout();
    outer->addLayout(top);

    auto* left = new QVBoxLayout();
    top->addLayout(left);
    blendControlView = new MultiCurveControlView(QSize(400, 300), this);
    left->addWidget(blendControlView);
    auto* fields = new QGridLayout();
    left->addLayout(fields);
    inputValueTextField = new QLineEdit(this);
    outputValueTextField = new QLineEdit(this);
    fields->addWidget(new QLabel(QStringLiteral("Input %"), this), 0, 0);
    fields->addWidget(inputValueTextField, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("Output %"), this), 0, 2);
    fields->addWidget(outputValueTextField, 0, 3);
    componentSelectionPopupButton = new QComboBox(this);
    componentSelectionPopupButton->addItems(
        {QStringLiteral("Curve 1"), QStringLiteral("Curve 2"), QStringLiteral("Curve 3")});
    fields->addWidget(new QLabel(QStringLiteral("Edit"), this), 1, 0);
    fields->addWidget(componentSelectionPopupButton, 1, 1);
    blendModeControl_ = new SegmentedControl({"Balanced", "Additive"}, this);
    blendModeControl_->setSelectedSegment(0);
    fields->addWidget(blendModeControl_, 1, 2, 1, 2);
    scaleAllCheckBox_ = new QCheckBox(QStringLiteral("Scale All"), this);
    fields->addWidget(scaleAllCheckBox_, 2, 0, 1, 2);
    resetCurveButton_ = new QPushButton(QStringLiteral("Reset Current Curve"), this);
    fields->addWidget(resetCurveButton_, 2, 2, 1, 2);
    left->addStretch();

    quadGraph = new QuadCurveGraph(this);
    quadGraph->setMinimumSize(460, 360);
    top->addWidget(quadGraph, 1);

    colorSampleView = new ColorSampleView(this);
    colorSampleView->setMinimumHeight(48);
    outer->addWidget(colorSampleView);

    auto* buttons = new QHBoxLayout();
    outer->addLayout(buttons);
    loadQuadButton_ = new QPushButton(QStringLiteral("Load Quad\u2026"), this);
    buttons->addWidget(loadQuadButton_);
    // Tags run from 1 to 3 and slots from 0 to 2, so the button with tag 2 works on slot(1), which
    // is component2.
    for (int tag = 1; tag <= 3; ++tag) {
        auto* clear = new QPushButton(QStringLiteral("Clear Component %1").arg(tag), this);
        clear->setProperty("tag", tag);
        connect(clear, &QPushButton::clicked, this, [this, tag] { clearComponent(tag); });
        // An empty component has nothing to clear; the tooltip says so.
        setNeedToolTip(clear, [this, tag] {
            return slot(tag - 1) ? QString() : QStringLiteral("Load a quad into component %1 to clear it").arg(tag);
        });
        clearButtons_.push_back(clear);
        buttons->addWidget(clear);
    }
    buttons->addStretch();
    saveComponentButton = new QPushButton(QStringLiteral("Save Component\u2026"), this);
    saveButton = new QPushButton(QStringLiteral("Save\u2026"), this);
    buttons->addWidget(saveComponentButton);
    buttons->addWidget(saveButton);

    connect(loadQuadButton_, &QPushButton::clicked, this, [this] { didPressLoadQuadButton(); });
    // QComboBox emits activated for a user's choice and not for setCurrentIndex(), so code that
    // moves the combo box must also call didChangeComponentSelection().
    connect(componentSelectionPopupButton, &QComboBox::activated, this,
            [this](int index) { didChangeComponentSelection(index); });
    // editingFinished comes with Return or loss of focus, so the range check sees a finished entry
    // and not each keystroke.
    connect(inputValueTextField, &QLineEdit::editingFinished, this, [this] { didChangeInputTextFieldValue(); });
    connect(outputValueTextField, &QLineEdit::editingFinished, this, [this] { didChangeOutputTextFieldValue(); });
    connect(blendModeControl_, &SegmentedControl::selectionChanged, this,
            [this](int segment) { didChangeBlendMode(segment); });
    connect(scaleAllCheckBox_, &QCheckBox::toggled, this, [this](bool on) { scaleAllModeChanged(on); });
    connect(resetCurveButton_, &QPushButton::clicked, this, [this] { resetCurrentCurve(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { didPressSaveButton(); });
    connect(saveComponentButton, &QPushButton::clicked, this, [this] { didPressSaveComponentButton(); });

    // Curves 2 and 3 become selectable once loadComponent() has filled their slots; clearing a
    // slot later leaves its item enabled.
    setSlotItemEnabled(1, false);
    setSlotItemEnabled(2, false);
    saveButton->setEnabled(false);
    setNeedToolTip(saveButton, [this] {
        return blendModel.blendedQuad ? QString() : QStringLiteral("Load a quad to save its blend");
    });
    saveComponentButton->setEnabled(false);
    // Set last, because blendCurvesDidChange() dereferences quadGraph and colorSampleView and must
    // not be called before both exist.
    blendControlView->delegate = this;
}

v2QuadCurveBlendingViewController::~v2QuadCurveBlendingViewController() {
    // The control is a child widget, deleted by the QWidget base after this class's part is gone,
    // so the link back is cut first. The pointer is null if the control was deleted earlier.
    if (blendControlView) blendControlView->delegate = nullptr;
}

QPushButton* v2QuadCurveBlendingViewController::clearComponentButton(int tag) const {
    // Returns null for a tag without a button. The range is tested before the cast, which would
    // turn tag 0 into a huge index.
    return tag >= 1 && tag <= int(clearButtons_.size()) ? clearButtons_[std::size_t(tag - 1)] : nullptr;
}

// Returns a reference to the model's own pointer, so callers can assign or reset the slot through
// it. Any index other than 1 or 2 means component1, so a caller that has to reject bad numbers
// checks them first, as clearComponent() does.
std::shared_ptr<PLM_InkComponent>& v2QuadCurveBlendingViewController::slot(int index) {
    if (index == 1) return blendModel.component2;
    if (index == 2) return blendModel.component3;
    return blendModel.component1;
}

void v2QuadCurveBlendingViewController::setSlotItemEnabled(int index, bool enabled) {
    // A QComboBox uses a QStandardItemModel unless given another model; with a different model or
    // a missing row this does nothing.
    auto* model = qobject_cast<QStandardItemModel*>(componentSelectionPopupButton->model());
    if (QStandardItem* item = model ? model->item(index) : nullptr) item->setEnabled(enabled);
}

void v2QuadCurveBlendingViewController::didPressLoadQuadButton() {
    std::shared_ptr<PLM_InkComponent> component = openPLMComponentOrQuadWithPanel();
    if (!component) return;
    int target = 0;
    // Only component1 decides whether to ask. After component 1 is cleared, the next load goes to
    // slot 0 without a question, even if another slot is filled.
    if (blendModel.component1) {
        target = runCurveWindowAlert(AlertStyle::informational, "Load as...", "",
                                     {"Curve One", "Curve Two", "Curve Three", "Cancel"});
        // The answer is the button's index: 0 to 2 match the slots, 3 is Cancel.
        if (target < 0 || target > 2) return;
    }
    loadComponent(std::move(component), target);
}

// Puts the component in place first and lets blend() judge it, then keeps or undoes the change.
// The component must not be null, and index must be 0 to 2, since slot() would take another value
// for component1.
bool v2QuadCurveBlendingViewController::loadComponent(std::shared_ptr<PLM_InkComponent> component, int index) {
    std::shared_ptr<PLM_InkComponent>& target = slot(index);
    // A copy, not a reference: target refers to the model's pointer, which the assignment below
    // overwrites.
    const std::shared_ptr<PLM_InkComponent> previous = target;
    const std::vector<std::string> previousInks = blendModel.inkList;
    target = component;
    // The first component loaded while the list is empty names the inks; later ones leave the
    // names alone.
    if (blendModel.inkList.empty() && component->inkList) blendModel.inkList = *component->inkList;
    blendModel.blend();
    if (blendModel.blendError) {
        // A component that cannot be blended with the others is refused: the window keeps
        // what it had, and says why once.
        const std::string reason = *blendModel.blendError;
        // Slot and ink names go back together, and the second blend() recomputes the result from
        // them. The reason was copied beforehand because that call may replace blendError.
        slot(index) = previous;
        blendModel.inkList = previousInks;
        blendModel.blend();
        runCurveWindowAlert(AlertStyle::warning, "Blend Error", reason, {"OK"});
        return false;
    }
    if (index == 0) {
        // Only slot 0 sets the graph's ink names; the other slots just make their curve
        // selectable.
        quadGraph->inkList = component->inkList.value_or(std::vector<std::string>{});
    } else {
        setSlotItemEnabled(index, true);
    }
    // Shows the loaded component's own curves; the blend takes their place at the next
    // blendCurvesDidChange().
    quadGraph->quadCurve = component->curveArray.value_or(QuadCurveSet{});
    quadGraph->updateChartData();
    saveButton->setEnabled(true);
    saveComponentButton->setEnabled(true);
    return true;
}

void v2QuadCurveBlendingViewController::blendCurvesDidChange(const std::vector<double>& c1,
                                                             const std::vector<double>& c2,
                                                             const std::vector<double>& c3) {
    // The percentages must be in the model before blend(), and the views are filled after it. A
    // blend without a result clears both views through the empty fallbacks.
    blendModel.c1Percent = c1;
    blendModel.c2Percent = c2;
    blendModel.c3Percent = c3;
    blendModel.blend();
    quadGraph->quadCurve = blendModel.blendedQuad.value_or(v2CurveBlendingModel::Curves{});
    colorSampleView->colorSamples = blendModel.blendedLab.value_or(std::vector<CIELab>{});
    colorSampleView->update();
    quadGraph->updateChartData();
}

void v2QuadCurveBlendingViewController::setInputValueText(double percent) {
    // QLineEdit::setText() does not emit editingFinished, so showing a value does not start
    // another edit of the point.
    inputValueTextField->setText(QString::number(percent));
}

void v2QuadCurveBlendingViewController::setOutputValueText(double percent) {
    outputValueTextField->setText(QString::number(percent));
}

void v2QuadCurveBlendingViewController::didChangeComponentSelection(int index) {
    static constexpr CurveSet sets[] = {CurveSet::c1, CurveSet::c2, CurveSet::c3};
    if (index < 0 || index > 2) return;
    blendControlView->selectCurveSet(sets[index]);
}

void v2QuadCurveBlendingViewController::didChangeInputTextFieldValue() {
    const double value = curveWindowFieldValue(inputValueTextField);
    // Both limits are accepted and the control gets a fraction, so a typed 40 becomes 0.4. A NaN
    // would fail both comparisons and end in the refusal.
    if (value >= 0 && value <= 100) {
        blendControlView->setActivePointInput(value / 100);
        return;
    }
    // The field returns to the active point's position before the alert opens. If the alert takes
    // the focus and editingFinished comes again, the field then holds a valid value.
    if (const auto fraction = blendControlView->geometry().activePointFraction()) setInputValueText(fraction->x * 100);
    runCurveWindowAlert(AlertStyle::warning, "Invalid Input Value", "Input value must be between 0 and 100.", {"OK"});
}

void v2QuadCurveBlendingViewController::didChangeOutputTextFieldValue() {
    const double value = curveWindowFieldValue(outputValueTextField);
    if (value >= 0 && value <= 100) {
        blendControlView->setActivePointOutput(value / 100);
        return;
    }
    if (const auto fraction = blendControlView->geometry().activePointFraction()) setOutputValueText(fraction->y * 100);
    runCurveWindowAlert(AlertStyle::warning, "Invalid Output Value", "Output value must be between 0 and 100.", {"OK"});
}

void v2QuadCurveBlendingViewController::didChangeBlendMode(int segment) {
    // The model's mode first, so the control's one callback blends in the new mode.
    blendModel.additiveMode = segment != 0;
    blendControlView->setAdditiveMode(segment != 0);
}

void v2QuadCurveBlendingViewController::scaleAllModeChanged(bool on) { blendControlView->setScaleAll(on); }

void v2QuadCurveBlendingViewController::resetCurrentCurve() {
    // Read once before the question, so the curve that is reset is the one the alert named.
    const CurveSet active = blendControlView->geometry().activeCurveSet;
    const int answer =
        runCurveWindowAlert(AlertStyle::warning, std::string("Reset ") + curveName(active) + " Blend Curve?",
                            "This will reset the blend percentage curve to default.", {"Reset", "Cancel"});
    if (answer == 0) blendControlView->resetCurve(active);
}

void v2QuadCurveBlendingViewController::clearComponent(int tag) {
    if (tag < 1 || tag > 3) return;
    // Drops the window's share of the component and blends what remains; the graph and samples
    // follow at the next curve callback.
    slot(tag - 1).reset();
    blendModel.blend();
}

void v2QuadCurveBlendingViewController::didPressSaveButton() {
    if (!blendModel.blendedQuad) return;
    std::shared_ptr<QuadDataFile> file = blendModel.makeOutputQuadFile();
    if (!file || file->inkList.empty()) return;
    std::string text;
    try {
        // The text is made before the panel opens, so curves that cannot be written are reported
        // without asking for a file name first.
        text = file->quadText(*blendModel.blendedQuad).text;
    } catch (const QuadCurveProblem& problem) {
        presentQuadCurveProblem(problem);
        return;
    }
    saveQuadWithPanel(file, std::move(text), "-blend");
}

void v2QuadCurveBlendingViewController::didPressSaveComponentButton() {
    // A component file carries curves and Lab rows, so both must be present and non-empty.
    if (!blendModel.blendedQuad || blendModel.blendedQuad->empty() || !blendModel.blendedLab ||
        blendModel.blendedLab->empty())
        return;
    std::shared_ptr<QuadDataFile> file = blendModel.makeOutputQuadFile();
    if (!file) return;
    file->outputQuadCurveArray = blendModel.blendedQuad;
    file->fileName = "blended-component";
    // Held in a member so that the manager outlives this call; emplace() destroys the one from an
    // earlier save first.
    _activeComponentSave.emplace(*file, *blendModel.blendedLab);
    _activeComponentSave->saveComponent();
}

}  // namespace palomir
