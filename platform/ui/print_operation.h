#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/printing/print_job_submitter.h"
#include "platform/ui/print_panel.h"

class QWidget;

namespace palomir {

// One print of one view: the panel (when shown), the page drawn into a recorder on the main
// thread, then encoding and sending on the submit queue with a progress panel whose Cancel
// stops it between bands. didRun comes on the main queue.
class PrintOperation {
public:
    using Submitter = std::function<PrintResult(const RecordedPage&, const PrintTicket&, const std::string& jobTitle,
                                                const PrintProgress&, const PrintCancelToken&)>;

    PrintOperation(std::shared_ptr<PrintView> view, PrintTicket ticket);

    PrintTicket& ticket() { return ticket_; }
    void setShowsPrintPanel(bool shows) { showsPrintPanel_ = shows; }
    void setShowsProgressPanel(bool shows) { showsProgressPanel_ = shows; }
    void setJobTitle(std::string title) { jobTitle_ = std::move(title); }
    PrintPanelOptions& panelOptions() { return panelOptions_; }
    void addAccessory(PrintPanelAccessory* accessory) { accessories_.push_back(accessory); }
    // Tests replace libcups; the application always sends through submitPage. A replaced
    // submitter is not preceded by the check of the queue's raster mode.
    void setSubmitter(Submitter submitter) {
        submitter_ = std::move(submitter);
        checksRoute_ = false;
    }

    // Which queues are a RIP's: their 1-bit mode is warned of even when their PPD takes no
    // CUPS raster. None set: only raster drivers are.
    void setIsRIPQueue(std::function<bool(const std::string& queue)> isRIPQueue) {
        isRIPQueue_ = std::move(isRIPQueue);
    }

    void runModal(QWidget* window, std::function<void(const PrintResult&)> didRun);
    // The same run without a window, waiting in a local event loop.
    PrintResult run();

private:
    std::shared_ptr<PrintView> view_;
    PrintTicket ticket_;
    bool showsPrintPanel_ = true;
    bool showsProgressPanel_ = true;
    std::string jobTitle_;
    PrintPanelOptions panelOptions_;
    std::vector<PrintPanelAccessory*> accessories_;
    Submitter submitter_;
    bool checksRoute_ = true;
    std::function<bool(const std::string&)> isRIPQueue_;
};

}  // namespace palomir
