#pragma once

#include "quadtools/ui/quad_conversion_screen.h"

namespace palomir {

// The "Printer Model Migration" window: an opened .quad moved to another printer
// family's channel layout, checked as graphs and text, and saved with a migration note.
class QuadFilePrinterModelUpdaterViewController : public QuadConversionScreen {
    Q_OBJECT
public:
    explicit QuadFilePrinterModelUpdaterViewController(QWidget* parent = nullptr);

    QPlainTextEdit* quadTextView() const { return quadTextView_; }

protected:
    void didLoad() override;
    void didMigrate(const QuadCurves& migrated) override;
    void didReset() override;
    void save() override;

private:
    QPlainTextEdit* quadTextView_ = nullptr;
};

// Brings the migration window forward, hidden ones included, or opens one.
struct QuadPrinterMigrationWindowLauncher {
    static QuadFilePrinterModelUpdaterViewController* showWindow();
};

}  // namespace palomir
