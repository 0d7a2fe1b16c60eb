/*
 * Keeps undo and redo as two stacks of steps and turns replayed handlers into steps for the
 * opposite stack. registerUndo() and setActionName() write to the undo stack, unless replay() has
 * pointed collecting_ at an inverse step, which then receives them. Changes are announced on the
 * manager's own signal and on one notifier shared by the process.
 */
#include "platform/ui/undo_manager.h"

#include <QWidget>
#include <algorithm>

#include "platform/ui/screen_window.h"

namespace palomir {

namespace {
class ChangeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
signals:
    void changed();
};
ChangeNotifier& notifier() {
    static ChangeNotifier* n = new ChangeNotifier();  // lives as long as the process
    return *n;
}
}  // namespace

UndoManager::UndoManager(QObject* parent) : QObject(parent) {}

UndoManager* UndoManager::of(const QWidget* widget) {
    if (!widget) return nullptr;
    auto* window = qobject_cast<ScreenWindow*>(widget->window());
    return window ? window->undoManager() : nullptr;
}

QObject* UndoManager::changeNotifier() { return &notifier(); }

void UndoManager::notifyKeyWindowChanged() { emit notifier().changed(); }

void UndoManager::announce() {
    emit changed();
    emit notifier().changed();
}

// An empty handler is ignored. While collecting, nothing is announced and the redo stack stays,
// because replay() announces once at the end.
void UndoManager::registerUndo(const void* target, std::function<void()> handler) {
    if (!handler) return;
    if (collecting_) {
        collecting_->actions.push_back({target, std::move(handler)});
        return;
    }
    undoStack_.push_back(Step{{}, {{target, std::move(handler)}}});
    redoStack_.clear();
    announce();
}

void UndoManager::setActionName(std::string name) {
    if (collecting_) {
        collecting_->name = std::move(name);
        return;
    }
    if (undoStack_.empty()) return;
    undoStack_.back().name = std::move(name);
    announce();
}

void UndoManager::replay(std::vector<Step>& from, std::vector<Step>& to, bool& flag) {
    if (from.empty() || undoing_ || redoing_) return;
    // Taken off the stack before its handlers run, so they can change the stacks without touching
    // the step being replayed.
    Step step = std::move(from.back());
    from.pop_back();
    Step inverse{step.name, {}};
    flag = true;
    // Points at a local, so both ways out of the handlers must reset it.
    collecting_ = &inverse;
    // The last registration of a step is undone first.
    try {
        // With actions A, B the handlers run B, A. Their inverses are collected in that order, so
        // the opposite replay runs A's first.
        for (auto it = step.actions.rbegin(); it != step.actions.rend(); ++it) it->handler();
    } catch (...) {
        collecting_ = nullptr;
        flag = false;
        throw;
    }
    collecting_ = nullptr;
    flag = false;
    if (!inverse.actions.empty()) to.push_back(std::move(inverse));
    announce();
}

void UndoManager::undo() { replay(undoStack_, redoStack_, undoing_); }

void UndoManager::redo() { replay(redoStack_, undoStack_, redoing_); }

void UndoManager::removeAllActions(const void* target) {
    auto prune = [target](std::vector<Step>& stack) {
        for (Step& step : stack) {
            std::erase_if(step.actions, [target](const Action& a) { return a.target == target; });
        }
        // A step that still holds another target's action stays.
        std::erase_if(stack, [](const Step& s) { return s.actions.empty(); });
    };
    prune(undoStack_);
    prune(redoStack_);
    announce();
}

}  // namespace palomir

#include "undo_manager.moc"
