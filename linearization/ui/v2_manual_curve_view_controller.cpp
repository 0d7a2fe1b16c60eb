/*
 * Hosts the curve editor in a dialog and keeps two percent fields in step with it. Values flow
 * both ways: the editor reports positions through the delegate call, which fills the fields, and a
 * finished edit in a field writes the current point back and has the editor sample and post again.
 * Loading a file or resetting replaces the whole point list and then relies on curveDidChange to
 * supply the default diagonal when that list is empty. The label of the OK button doubles as
 * state, deciding whether a click resets or closes.
 */
#include "linearization/ui/v2_manual_curve_view_controller.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "core/quad/file_loaders.h"
#include "imaging/photoshop_curve.h"
#include "linearization/ui/measurement_table_model.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/notification_center.h"

namespace palomir {

v2ManualCurveViewController::v2ManualCurveViewController(QWidget* parent) : Screen(parent) {
    setTitle("Manual Correction Curve");
    curveEditor = new v2CurveEditorView(this);
    curveEditor->setObjectName("curveEditor");
    okButton = new QPushButton("OK", this);
    okButton->setObjectName("okButton");
    okButton->setDefault(true);
    loadACVButton = new QPushButton("Load .acv\u2026", this);
    loadACVButton->setObjectName("loadACVButton");
    inputValueLabel = new QLineEdit(this);
    inputValueLabel->setObjectName("inputValueLabel");
    outputValueLabel = new QLineEdit(this);
    outputValueLabel->setObjectName("outputValueLabel");
    for (auto* field : {inputValueLabel, outputValueLabel}) {
        field->setFixedWidth(70);
        field->setAlignment(Qt::AlignRight);
    }

    auto* fields = new QHBoxLayout;
    fields->addWidget(new QLabel("Input %", this));
    fields->addWidget(inputValueLabel);
    fields->addSpacing(12);
    fields->addWidget(new QLabel("Output %", this));
    fields->addWidget(outputValueLabel);
    fields->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(loadACVButton);
    buttons->addStretch();
    buttons->addWidget(okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(curveEditor, 0, Qt::AlignHCenter);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // Ties the dialog to its layout's size hint, so the user cannot resize it around the
    // fixed-size editor.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Must be set before the first show, because the editor posts its starting curve then and
    // posts only while it has a delegate.
    curveEditor->delegate = this;
    okButton->installEventFilter(this);
    connect(okButton, &QPushButton::clicked, this, [this] { didPressOKButton(); });
    connect(loadACVButton, &QPushButton::clicked, this, [this] { didPressLoadACV(); });
    connect(inputValueLabel, &QLineEdit::editingFinished, this, [this] { inputLabelDidChange(); });
    connect(outputValueLabel, &QLineEdit::editingFinished, this, [this] { outputLabelDidChange(); });
}

// Only stores and repaints; nothing is sampled or posted here. When called before the first show,
// that show samples these points. An empty list is drawn as the diagonal.
void v2ManualCurveViewController::prepareManualCurve(const std::vector<point>& points,
                                                     const std::vector<double>& curve) {
    cachedControlPoints = points;
    outputCurve = curve;
    curveEditor->curveControlPoints = cachedControlPoints;
    curveEditor->update();
}

// Converts view units to percent, so (200, 100) in the 400-unit editor shows 50 and 25. Filling
// the fields with setText does not emit editingFinished, so this does not loop back into
// applyFieldValues.
void v2ManualCurveViewController::showPointValues(double x, double y) {
    currentInputValue = x / curveEditor->width() * 100.0;
    currentOutputValue = y / curveEditor->height() * 100.0;
    inputValueLabel->setText(MeasurementTableModel::displayText(currentInputValue));
    outputValueLabel->setText(MeasurementTableModel::displayText(currentOutputValue));
}

bool v2ManualCurveViewController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == okButton) {
        // Alt stands in for the other platform's Option key.
        const bool alt =
            QApplication::keyboardModifiers().testFlag(Qt::AltModifier) ||
            (event->type() == QEvent::Enter && static_cast<QEnterEvent*>(event)->modifiers().testFlag(Qt::AltModifier));
        // Alt counts only at the moment the pointer enters; pressing it later, over the button,
        // changes nothing. The label then stays until the pointer leaves.
        if (event->type() == QEvent::Enter && alt) {
            okButton->setText("Reset");
        } else if (event->type() == QEvent::Leave) {
            okButton->setText("OK");
        }
    }
    return Screen::eventFilter(watched, event);
}

void v2ManualCurveViewController::didPressOKButton() {
    if (okButton->text() == "Reset") {
        curveEditor->curveControlPoints.clear();
        curveEditor->activePoint = {0, 0};
        currentInputValue = 0;
        currentOutputValue = 0;
        inputValueLabel->clear();
        outputValueLabel->clear();
        // Posts the curve from before the reset, since outputCurveArray is replaced only by the
        // call below, which posts the default diagonal. Observers thus get two posts, in that
        // order.
        NotificationCenter::shared().post(v2CurveEditorView::curveNotification, curveEditor->outputCurveArray);
        curveEditor->curveDidChange();
        return;
    }
    // Inside another window that whole window is closed; when this screen is itself the top-level
    // window it is only hidden.
    if (QWidget* w = window(); w && w != this)
        w->close();
    else
        hide();
}

// Needs both fields to parse; if either does not, the point stays as it was and nothing is posted.
// With 40 and 70 typed the current point becomes (160, 280). Values are not limited to 0 to 100,
// and the list is not sorted again.
void v2ManualCurveViewController::applyFieldValues() {
    auto& points = curveEditor->curveControlPoints;
    const int index = curveEditor->currentIndex;
    if (index < 0 || index >= static_cast<int>(points.size())) return;
    auto input = MeasurementTableModel::parseTypedNumber(inputValueLabel->text());
    auto output = MeasurementTableModel::parseTypedNumber(outputValueLabel->text());
    if (!input || !output) return;
    const point p{curveEditor->width() * *input / 100.0, curveEditor->height() * *output / 100.0};
    points[static_cast<std::size_t>(index)] = p;
    curveEditor->activePoint = p;
    curveEditor->curveDidChange();
}

void v2ManualCurveViewController::inputLabelDidChange() { applyFieldValues(); }

void v2ManualCurveViewController::outputLabelDidChange() { applyFieldValues(); }

void v2ManualCurveViewController::didPressLoadACV() {
    // Cleared before the file is chosen, so cancelling does not bring the old points back: the
    // editor falls to the default diagonal and posts it.
    curveEditor->curveControlPoints.clear();
    curveEditor->activePoint = {0, 0};
    auto path = chooseFileURLOfType("acv");
    if (!path) {
        curveEditor->curveDidChange();
        return;
    }
    AlertService* alerts = AlertService::current();
    std::vector<point> points;
    // The curve loader takes the alert service by reference, so without one no file is read and
    // the points stay empty.
    if (alerts) {
        PhotoshopCurve_UInt16 curve(*path, *alerts);
        if (curve.loaded()) {
            const double w = curveEditor->width(), h = curveEditor->height();
            for (const auto& [output, input] : curve.compositePoints()) {
                // Both axes are inverted from the file's 0 to 255 scale: input 64 and output 128
                // land at about (299.6, 199.2) in the 400-unit view.
                points.push_back({w * (1.0 - input / 255.0), h * (1.0 - output / 255.0)});
            }
            // Inverting the inputs turns ascending order into descending: 0, 64, 255 become 400,
            // 299.6, 0. Reversing restores rising x, the order addPoint and the curve's ends
            // depend on.
            std::reverse(points.begin(), points.end());
        }
    }
    // A failed load arrives here with an empty list, which the next call replaces with the default
    // diagonal.
    curveEditor->curveControlPoints = points;
    curveEditor->curveDidChange();
}

}  // namespace palomir
