#pragma once

#include <string>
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
    // Each component's line colour (its ink's) and name, in the order of ogLabArrays. A
    // component without a line colour is drawn in its measured colour alone; the named ones
    // are listed, each beside its colour, in the legend at the plot's lower left.
    std::vector<QColor> componentLineColors;
    std::vector<std::string> componentNames;

    // One series per component, and the view switches to showing them.
    virtual void setComponentLabArrays(const std::vector<std::vector<CIELab>>& components);
    virtual void drawComponents(const std::vector<std::vector<CIELabXvaluePair>>& components, QPainter& painter);

    // Where the legend lies in widget coordinates (y down); empty without named components.
    QRectF legendRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawLegend(QPainter& painter);
};

}  // namespace palomir
