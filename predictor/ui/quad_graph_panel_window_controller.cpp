/*
 * Shows the quad curve of one predictor session in a floating window that keeps its position and
 * size in the settings. `showQuadGraphPanel` stores the session and calls `refresh`, which copies
 * its inks and curve into the graph; the predictor's quad notification calls `refresh` again while
 * the panel is visible.
 */
#include "predictor/ui/quad_graph_panel_window_controller.h"

#include <QPointer>

#include "platform/foundation/settings.h"
#include "predictor/engine/hybrid_predictor_session.h"
#include "predictor/engine/predictor_notifications.h"
#include "predictor/engine/predictor_quad_broker.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {

namespace {
constexpr int inset = 12;
}

QuadGraphPanelWindowController& QuadGraphPanelWindowController::shared() {
    // Kept for the process; made again only if something destroyed it.
    static QPointer<QuadGraphPanelWindowController> panel;
    if (!panel) panel = new QuadGraphPanelWindowController;
    return *panel;
}

QuadGraphPanelWindowController::QuadGraphPanelWindowController()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Quad Curve"));
    resize(560, 440);
    graph_ = new QuadCurveGraph(this);
    graph_->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
    // The geometry is binary, so it is kept as Base64 text in a string setting. With nothing
    // stored, the size set above stays.
    if (auto saved = Settings::shared().getString(geometryKey))
        restoreGeometry(QByteArray::fromBase64(QByteArray::fromStdString(*saved)));
    quadToken_ = NotificationCenter::shared().observe(didUpdatePredictorQuadNotification, [this](const std::any&) {
        // A hidden panel can skip the update, because `showQuadGraphPanel` refreshes before
        // showing it.
        if (isVisible()) refresh();
    });
}

void QuadGraphPanelWindowController::refresh() {
    // The locked pointer keeps the session alive while its data is copied.
    auto live = session.lock();
    if (live && !live->quadCurve().empty()) {
        graph_->inkList = predictorInkList(live.get());
        graph_->quadCurve = live->quadCurve();
    } else {
        graph_->inkList.clear();
        graph_->quadCurve.clear();
    }
    graph_->show();
    graph_->updateChartData();
}

void QuadGraphPanelWindowController::showQuadGraphPanel(const std::shared_ptr<HybridPredictorSession>& s) {
    // Must come before `refresh()`, which reads this member.
    session = s;
    refresh();
    show();
    raise();
    activateWindow();
}

void QuadGraphPanelWindowController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    graph_->setGeometry(rect().adjusted(inset, inset, -inset, -inset));
    saveFrame();
}

void QuadGraphPanelWindowController::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    saveFrame();
}

void QuadGraphPanelWindowController::hideEvent(QHideEvent* event) {
    saveFrame();
    QWidget::hideEvent(event);
}

void QuadGraphPanelWindowController::saveFrame() {
    // Geometry events that arrive before the panel is on screen are not stored, so the default
    // size cannot replace a saved frame.
    if (isVisible()) Settings::shared().setString(geometryKey, saveGeometry().toBase64().toStdString());
}

}  // namespace palomir
