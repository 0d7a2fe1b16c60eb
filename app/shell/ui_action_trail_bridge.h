#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <memory>

#include "diagnostics/ui_action_trail.h"

class QWidget;

namespace palomir {

class MainMenuModel;

// Feeds the UI action trail from Qt: an application event filter that only observes
// (window activation and closing, clicks, key presses) and the main menu's choices.
class UIActionTrailBridge : public QObject {
    Q_OBJECT
public:
    UIActionTrailBridge(UIActionTrail& trail, MainMenuModel& menu);
    ~UIActionTrailBridge() override;

    // Creates the process's bridge for UIActionTrail::shared() and the shared main menu.
    static void installShared();

    // What the trail knows of a top-level widget.
    static TrailWindow describe(QWidget* window);
    static TrailWindowState windowState(QWidget* window, const TrailNode* contentRoot);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UIActionTrail& trail_;
    // A press travels up the parents until one takes it; it is reported once.
    quint64 lastPressTime_ = 0;
    QPointF lastPressPosition_;
};

// A widget as the trail walks it; children are adapted on first use.
class WidgetTrailNode : public TrailNode {
public:
    WidgetTrailNode(QWidget* widget, const WidgetTrailNode* parent);
    ~WidgetTrailNode() override;

    // The node for `descendant` inside this node's tree, or null; `at` (in the descendant's
    // coordinates) picks the row of a clicked table.
    const WidgetTrailNode* find(QWidget* descendant, QPoint at = {}) const;

    Kind kind() const override;
    const TrailNode* parent() const override { return parent_; }
    std::size_t childCount() const override;
    const TrailNode* child(std::size_t index) const override;
    std::string className() const override;
    bool isEditable() const override;
    bool isEnabled() const override;
    bool isHiddenOrInHiddenAncestor() const override;
    bool isButton() const override;
    bool isPopUpButton() const override;
    bool isTableView() const override;
    std::optional<std::string> actionName() const override;
    std::optional<std::string> doubleActionName() const override;
    std::optional<std::string> targetClassName() const override;
    std::string rawLabel() const override;
    std::optional<int> hitRow() const override { return hitRow_; }
    std::string keyEquivalent() const override;
    unsigned keyEquivalentModifiers() const override;

    QWidget* widget() const { return widget_; }

private:
    void loadChildren() const;
    QWidget* widget_;
    const WidgetTrailNode* parent_;
    mutable std::vector<std::unique_ptr<WidgetTrailNode>> children_;
    mutable bool loaded_ = false;
    mutable std::optional<int> hitRow_;
};

}  // namespace palomir
