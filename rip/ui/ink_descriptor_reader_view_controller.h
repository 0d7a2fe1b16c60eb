#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/printers/ink_descriptor_parser.h"
#include "platform/printing/cups_printers.h"
#include "platform/ui/screen.h"
#include "rip/rip_paths.h"

class QComboBox;
class QPlainTextEdit;
class QPushButton;

namespace palomir {

// Shows a QuadToneRIP ink descriptor file, and reruns the QuadToneRIP installer for a chosen
// QuadToneRIP queue, telling which curves it installed.
class InkDescriptorReaderViewController : public Screen {
    Q_OBJECT
public:
    explicit InkDescriptorReaderViewController(QWidget* parent = nullptr);

    // The RIP paths, services and printers the window uses; the live ones at first.
    RipContext& context() { return context_; }
    // Fills the pop-up from the context's printers; nothing is chosen.
    void loadPrinters();

    void openDescriptorFile();
    void didSelectPrinterModel();
    void didPressInstallQuadCurves();

    std::vector<std::string> quadPrinterNames;
    std::vector<std::string> allPrinterNames;
    std::vector<std::string> nonQuadPrinterNames;
    std::string selectedPrinter = "Select Printer";
    std::optional<InkDescriptorParser> inkDescriptorFile;

    QPlainTextEdit* qidfTextView;
    QComboBox* printerModelSelection;
    QPushButton* openButton;
    QPushButton* installButton;

private:
    RipContext context_;
    std::vector<CupsDestination> destinations_;
};

}  // namespace palomir
