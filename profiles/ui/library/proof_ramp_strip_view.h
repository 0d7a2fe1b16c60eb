#pragma once

#include <QWidget>
#include <vector>

#include "core/colour/cielab.h"

namespace palomir {

// The library's strip of Lab patches, lightest on the left whatever order they come in.
// Assigning `labs` does not redraw; call update().
class ProofRampStripView : public QWidget {
    Q_OBJECT
public:
    explicit ProofRampStripView(QWidget* parent = nullptr);

    std::vector<CIELab> labs;

    // Draws the whole view into `painter`, `size` points large.
    void draw(QPainter& painter, QSizeF size) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace palomir
