#pragma once

// The print layout's printer, paper and orientation: the printer popup kept current by the
// status refresh and rebuilt as it opens, the paper popup with its Page Setup entry, and the
// orientation control, each a view of the window's print ticket.

#include <QObject>
#include <string>

#include "platform/graphics/double_geometry.h"

class QComboBox;
class QWidget;

namespace palomir {

class PrintLayoutPanelHost;
class PrinterPopUp;
class SegmentedControl;

class PaperPanel : public QObject {
public:
    // The controls, children of `parent`, in the order the window lays them out.
    PaperPanel(PrintLayoutPanelHost& window, QWidget* parent);

    // Refills the printer popup from the printer directory and starts a status refresh.
    void rebuildPrinterMenu();
    // The popup's printer into the ticket; a queue that vanished changes nothing.
    void printerChanged();
    // Asks whether to use the paper last printed on this queue, when it differs.
    void offerLastPaperForPrinter(const std::string& queue);
    void warnAboutGenericAirPrintDriver();
    void paperSizeChanged(int index);
    void runPageLayout();
    void orientationChanged(int segment);
    // After the paper turned: images that would fall off it moved back on, as one undo step.
    void keepImagesOnTurnedPaper(const RectD& imageableBefore);
    // The three controls from the ticket.
    void refreshPaperControls();

    // Holds the menu's open state and a rebuild asked for while it is shown.
    PrinterPopUp* printerPopUp() const { return printerPopUp_; }
    QComboBox* paperSizePopUp() const { return paperSizePopUp_; }
    SegmentedControl* orientationControl() const { return orientationControl_; }

private:
    PrintLayoutPanelHost& window_;
    PrinterPopUp* printerPopUp_ = nullptr;
    QComboBox* paperSizePopUp_ = nullptr;
    SegmentedControl* orientationControl_ = nullptr;
};

}  // namespace palomir
