#pragma once

#include <QPointF>
#include <QSizeF>
#include <QWidget>

namespace palomir {

// The marker over one patch a grid reading took: a green outline that lets every mouse
// event through to the sample area under it. The sample area keeps its markers hidden and
// draws them all in one pass; shown on its own, a marker draws itself the same way.
class SampledView : public QWidget {
    Q_OBJECT
public:
    explicit SampledView(QWidget* parent = nullptr);

    // The marker's frame in the sample area's y-up points.
    QPointF origin;
    QSizeF size;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace palomir
