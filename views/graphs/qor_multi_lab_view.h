#pragma once

#include <vector>

#include "views/graphs/qor_lab_view.h"

namespace palomir {

// The colour a component is drawn in: its entry at ((n − 1) / 4) · 3, at alpha 0.75.
QColor multiLabComponentColor(const std::vector<CIELabXvaluePair>& series);

// A Lab graph that can show the L* curve of several measured components at once, each
// in its own measured colour. Mouse and keys act on labArray as in the single view.
class QorMultiLabView : public QorLabView {
    Q_OBJECT
public:
    using QorLabView::QorLabView;

    std::vector<std::vector<CIELabXvaluePair>> ogLabArrays;
    bool showMultiComponents = false;

    // One series per component, and the view switches to showing them.
    virtual void setComponentLabArrays(const std::vector<std::vector<CIELab>>& components);
    virtual void drawComponents(const std::vector<std::vector<CIELabXvaluePair>>& components, QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace palomir
