#pragma once

#include <QWidget>
#include <string>

namespace palomir {

// The content of one window: what a view controller is on the other platform. Later
// subsystems subclass it under their controllers' names; typeName() is how the shell
// recognises them.
class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(QWidget* parent = nullptr);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    // The class name without its namespace, e.g. "StartupViewController".
    std::string typeName() const;
    // Called when an opener fronts this screen's window, which already existed; a screen
    // that shows files refreshes here.
    virtual void broughtForward() {}
    // Asked when the user closes the window: false keeps it open (a prompt was answered
    // "Cancel").
    virtual bool windowShouldClose() { return true; }
    // After windowShouldClose answered false: the screen is finishing the close itself (what it
    // was asked to save on closing is being written, and the window closes once it is), so a
    // quit waits for it instead of stopping.
    virtual bool isFinishingClose() const { return false; }

signals:
    void titleChanged();

private:
    std::string title_;
};

}  // namespace palomir
