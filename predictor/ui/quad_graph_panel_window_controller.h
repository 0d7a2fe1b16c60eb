#pragma once

#include <QWidget>
#include <memory>

#include "platform/foundation/notification_center.h"

namespace palomir {

class HybridPredictorSession;
class QuadCurveGraph;

// The floating "Quad Curve" panel: the predicted curves of the predictor window that opened
// it last, redrawn after each prediction while the panel is on screen. One per process,
// made on first use and kept; it follows its session without keeping it alive.
class QuadGraphPanelWindowController : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* geometryKey = "PredictorQuadGraphPanel";
    static QuadGraphPanelWindowController& shared();

    std::weak_ptr<HybridPredictorSession> session;
    QuadCurveGraph* graph() const { return graph_; }

    // The session's curves and inks, or an empty graph without a live session or curves.
    void refresh();
    // Follows `session`, then shows the panel in front.
    void showQuadGraphPanel(const std::shared_ptr<HybridPredictorSession>& session);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    QuadGraphPanelWindowController();
    void saveFrame();

    QuadCurveGraph* graph_ = nullptr;
    NotificationCenter::Token quadToken_;
};

}  // namespace palomir
