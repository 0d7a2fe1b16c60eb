#pragma once

#include <QObject>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace palomir {

// The undo and redo stacks of one window. A registration outside undo and redo is a new
// step on the undo stack and clears the redo stack; while undoing it becomes the inverse on
// the redo stack, while redoing the inverse on the undo stack. A handler that registers
// nothing leaves no inverse. There is no level limit.
class UndoManager : public QObject {
    Q_OBJECT
public:
    explicit UndoManager(QObject* parent = nullptr);

    // The manager of the widget's top-level ScreenWindow; nullptr when it has none.
    static UndoManager* of(const QWidget* widget);

    void registerUndo(const void* target, std::function<void()> handler);
    // Names the step just registered (or, while undoing or redoing, its inverse).
    void setActionName(std::string name);

    void undo();
    void redo();
    bool canUndo() const { return !undoStack_.empty(); }
    bool canRedo() const { return !redoStack_.empty(); }
    std::string undoActionName() const { return undoStack_.empty() ? std::string() : undoStack_.back().name; }
    std::string redoActionName() const { return redoStack_.empty() ? std::string() : redoStack_.back().name; }
    bool isUndoing() const { return undoing_; }
    bool isRedoing() const { return redoing_; }

    // Drops every step registered for `target`, on both stacks.
    void removeAllActions(const void* target);

    // Emitted by every manager after each change of any manager's stacks, and by
    // notifyKeyWindowChanged(): what the Edit menu follows.
    static QObject* changeNotifier();
    static void notifyKeyWindowChanged();

signals:
    void changed();

private:
    struct Action {
        const void* target;
        std::function<void()> handler;
    };
    struct Step {
        std::string name;
        std::vector<Action> actions;
    };

    void replay(std::vector<Step>& from, std::vector<Step>& to, bool& flag);
    void announce();

    std::vector<Step> undoStack_;
    std::vector<Step> redoStack_;
    // The inverse being collected while a step is undone or redone.
    Step* collecting_ = nullptr;
    bool undoing_ = false;
    bool redoing_ = false;
};

}  // namespace palomir
