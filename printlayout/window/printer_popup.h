#pragma once

// The print layout's printer popup: the printer menu with its headers and notes, and the
// bookkeeping that keeps a status refresh from rebuilding the list while it is shown.

#include <QComboBox>
#include <string>
#include <vector>

#include "printlayout/window/printer_menu_model.h"

namespace palomir {

class PrinterPopUp : public QComboBox {
    Q_OBJECT
public:
    static constexpr int queueRole = Qt::UserRole;
    static constexpr int noteRole = Qt::UserRole + 1;
    static constexpr int headerRole = Qt::UserRole + 2;

    explicit PrinterPopUp(QWidget* parent = nullptr);

    // Refills the list and selects the printer item of `currentQueue` (none when unlisted).
    void setMenuItems(const std::vector<PrinterMenuItem>& items, const std::string& currentQueue);
    // Selects the printer item of this queue; none when it is not listed.
    void selectQueue(const std::string& queue);
    // The queue name of the selected printer item; empty when a header or nothing is selected.
    std::string selectedQueue() const;

    bool isPrinterMenuOpen() const { return isPrinterMenuOpen_; }
    bool printerMenuNeedsRebuild() const { return printerMenuNeedsRebuild_; }
    // A status refresh asks for a rebuild: true when the caller may rebuild now; while the
    // list is shown it is only marked, and rebuildRequested follows when the list closes.
    bool takeRebuildRequest();

    void showPopup() override;
    void hidePopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;

signals:
    void rebuildRequested();
    // The list is about to open; a rebuild now is shown at once.
    void listAboutToShow();

private:
    void showChoiceInToolTip();

    bool isPrinterMenuOpen_ = false;
    bool printerMenuNeedsRebuild_ = false;
};

}  // namespace palomir
