#pragma once

#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QDialog>

#include "platform/printing/print_ticket.h"
#include "platform/printing/print_view.h"
#include "platform/printing/printer_papers.h"

class QComboBox;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QLabel;
class QVBoxLayout;
class QFormLayout;

namespace palomir {

// A pane of its own in the print panel, with lines for the panel's summary.
class PrintPanelAccessory {
public:
    virtual ~PrintPanelAccessory() = default;
    virtual QWidget* accessoryView() = 0;  // made on first call, owned by the accessory
    virtual std::string title() const = 0;
    virtual std::vector<std::pair<std::string, std::string>> localizedSummaryItems() const = 0;
    virtual std::set<std::string> keyPathsForValuesAffectingPreview() const { return {}; }
};

struct PrintPanelOptions {
    bool showsPaperSize = false;
    bool showsOrientation = false;
    bool showsPreview = false;
};

// The print panel, or a scripted one in tests. With nothing registered a panel request
// counts as cancelled.
class PrintPanelService {
public:
    virtual ~PrintPanelService() = default;
    // The panel of a print: true when the user pressed Print; the ticket then holds the choices.
    virtual bool runPrintPanel(PrintTicket& ticket, const PrintPanelOptions& options,
                               const std::vector<PrintPanelAccessory*>& accessories, PrintView* view,
                               QWidget* parent) = 0;
    // The same panel over a ticket alone (a queue's settings), its default button titled as given.
    virtual bool runSettingsPanel(PrintTicket& ticket, const PrintPanelOptions& options,
                                  const std::vector<PrintPanelAccessory*>& accessories,
                                  const std::string& defaultButtonTitle, QWidget* parent) = 0;
    // The page-setup dialog: the paper and orientation of the ticket's printer. True when
    // the user pressed OK; the ticket then holds the paper and orientation chosen.
    virtual bool runPageSetup(PrintTicket& ticket, QWidget* parent) = 0;

    static PrintPanelService* current();
    static std::shared_ptr<PrintPanelService> currentShared();
    static void setCurrent(std::shared_ptr<PrintPanelService> service);
};

// Paper size and orientation over a queue's papers; the page-setup dialog reuses it.
class PaperChooser : public QWidget {
    Q_OBJECT
public:
    explicit PaperChooser(QWidget* parent = nullptr);
    void setPapers(std::vector<PaperChoice> papers);
    // Selects the paper matching the ticket's size (either way round) and its orientation.
    void selectFromTicket(const PrintTicket& ticket);
    void setShowsPaperSize(bool shows);
    void setShowsOrientation(bool shows);
    // Paper name, size, imageable bounds and orientation into the ticket; the keyword as
    // "PageSize", or "media" for a queue without a PPD.
    void applyToTicket(PrintTicket& ticket) const;
    std::string paperText() const;
    std::string orientationText() const;
    QComboBox* paperBox() const { return paper_; }
    QComboBox* orientationBox() const { return orientation_; }

signals:
    void changed();

private:
    std::vector<PaperChoice> papers_;
    QComboBox* paper_;
    QComboBox* orientation_;
    QFormLayout* form_;
};

// Our print panel: General (printer, copies, paper, preview), "Printer Features" (the
// queue's PPD options), one tab per accessory and "Summary"; Cancel and Print.
class PrintPanel : public QDialog {
    Q_OBJECT
public:
    PrintPanel(PrintTicket ticket, PrintPanelOptions options, std::vector<PrintPanelAccessory*> accessories,
               PrintView* view, QWidget* parent, const std::string& defaultButtonTitle = "Print");
    ~PrintPanel() override;  // hands the accessories their views back

    // The ticket with the panel's choices (what Print writes).
    PrintTicket chosenTicket() const;
    QTabWidget* tabs() const { return tabs_; }
    QComboBox* printerBox() const { return printer_; }
    QPushButton* printButton() const { return printButton_; }
    QSpinBox* copiesBox() const { return copies_; }
    PaperChooser* paperChooser() const { return paper_; }
    QLabel* preview() const { return preview_; }
    // The control of a PPD option in "Printer Features", by keyword.
    QWidget* optionControl(const std::string& keyword) const;
    std::vector<std::pair<std::string, std::string>> summaryLines() const;

private:
    // The tabs in their order (General; Printer Features, the accessories' and Summary) over
    // Cancel and the print button.
    void buildGeneralTab();
    void buildFeaturesAndSummaryTabs();
    void buildButtons(QVBoxLayout* layout, const std::string& defaultButtonTitle);
    void loadPrinter();
    void updateSummary();
    void updatePreview();

    struct OptionControl;
    PrintTicket ticket_;
    PrintPanelOptions options_;
    std::vector<PrintPanelAccessory*> accessories_;
    PrintView* view_;
    std::vector<std::string> queues_;
    QTabWidget* tabs_;
    QComboBox* printer_;
    QPushButton* printButton_ = nullptr;
    QSpinBox* copies_;
    PaperChooser* paper_;
    QLabel* preview_ = nullptr;
    QWidget* features_;
    QLabel* summary_;
    std::vector<std::shared_ptr<OptionControl>> controls_;
};

// "Page Setup": the ticket's printer's papers and the orientation, OK and Cancel.
class PageSetupDialog : public QDialog {
public:
    PageSetupDialog(const PrintTicket& ticket, QWidget* parent);
    // The ticket with the dialog's paper and orientation.
    PrintTicket chosenTicket() const;
    PaperChooser* paperChooser() const { return paper_; }

private:
    PrintTicket ticket_;
    PaperChooser* paper_;
};

// The panel as the application shows it.
class QtPrintPanelService : public PrintPanelService {
public:
    bool runPageSetup(PrintTicket& ticket, QWidget* parent) override;
    bool runPrintPanel(PrintTicket& ticket, const PrintPanelOptions& options,
                       const std::vector<PrintPanelAccessory*>& accessories, PrintView* view, QWidget* parent) override;
    bool runSettingsPanel(PrintTicket& ticket, const PrintPanelOptions& options,
                          const std::vector<PrintPanelAccessory*>& accessories, const std::string& defaultButtonTitle,
                          QWidget* parent) override;
};

}  // namespace palomir
