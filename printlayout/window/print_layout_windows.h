#pragma once

#include <QObject>

namespace palomir {

class ScreenFactory;
class SheetLayoutViewController;

// Registers the print layout window (printLayoutScreen) and adds File ▸ "Print…" and
// Window ▸ "Print Layout". File ▸ "Open…" reaches the layout by its "openDocument:".
void registerPrintLayoutWindows(ScreenFactory& factory);

class SheetLayoutWindowLauncher : public QObject {
    Q_OBJECT
public:
    // The open layout window brought forward, else a new one; null when the factory makes
    // another screen.
    static SheetLayoutViewController* showWindow();

public slots:
    void openSheetLayout();
};

}  // namespace palomir
