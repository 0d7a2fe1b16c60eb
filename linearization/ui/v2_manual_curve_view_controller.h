#pragma once

#include <QPointer>
#include <vector>

#include "linearization/manual_curve_segue_target.h"
#include "linearization/ui/v2_curve_editor_view.h"
#include "platform/ui/screen.h"

class QLineEdit;
class QPushButton;

namespace palomir {

// The "Manual Correction Curve" dialog: the curve editor, its readout in percent (two
// editable fields), "Load .acv…" and "OK", which turns into "Reset" while Alt is held as
// the pointer enters it.
class v2ManualCurveViewController : public Screen, public ManualCurveEditorDelegate, public ManualCurveSegueTarget {
    Q_OBJECT
public:
    explicit v2ManualCurveViewController(QWidget* parent = nullptr);

    double currentInputValue = 0;
    double currentOutputValue = 0;
    std::vector<double> outputCurve;
    std::vector<point> cachedControlPoints;

    v2CurveEditorView* curveEditor = nullptr;
    QPushButton* okButton = nullptr;
    QPushButton* loadACVButton = nullptr;
    QLineEdit* inputValueLabel = nullptr;
    QLineEdit* outputValueLabel = nullptr;

    void prepareManualCurve(const std::vector<point>& cachedControlPoints,
                            const std::vector<double>& outputCurve) override;
    void showPointValues(double x, double y) override;

    void didPressOKButton();
    void didPressLoadACV();
    void inputLabelDidChange();
    void outputLabelDidChange();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyFieldValues();
};

}  // namespace palomir
