#pragma once

namespace palomir {

// What started the change a control reports, for an owner that records undo steps only
// for finished edits: a drag in progress (mouseDown, mouseDragged) is not one.
enum class ControlChangeCause { mouseDown, mouseDragged, mouseUp, modifierKey, programmatic };

// Sets the cause for the scope of one event and restores the previous one after it.
class ChangeCauseScope {
public:
    ChangeCauseScope(ControlChangeCause& slot, ControlChangeCause cause) : slot_(slot), previous_(slot) {
        slot_ = cause;
    }
    ~ChangeCauseScope() { slot_ = previous_; }
    ChangeCauseScope(const ChangeCauseScope&) = delete;
    ChangeCauseScope& operator=(const ChangeCauseScope&) = delete;

private:
    ControlChangeCause& slot_;
    ControlChangeCause previous_;
};

}  // namespace palomir
