#pragma once

// The print layout's print road: the render driver (one render of the sheet at a time on the
// window's render queue, with its spinner, progress bar and Cancel beside the status line),
// the Print button through the render to the print panel and the job record, saving the sheet
// as a TIFF or PNG file, the batch queue with its print settings, reopening a recorded job and
// the unmanaged target print. While the window is key it holds the main menu's Print item.

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/printing/print_ticket.h"
#include "sheet/sheet_bitmap.h"
#include "sheet/sheet_document.h"
#include "store/print_job_record.h"

class QHBoxLayout;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace palomir {

class MenuItem;
class PrintGuidanceAccessoryController;
class PrintLayoutPanelHost;
struct PrintResult;
class PrintView;
class RenderCancellation;
class SerialQueue;
class SheetRenderer;
struct SheetRenderProbe;

class PrintRoadPanel : public QObject {
public:
    // The queue, target, save and print buttons, added to `columnLayout` under the scrolled
    // controls of `column`.
    PrintRoadPanel(PrintLayoutPanelHost& window, QWidget* column, QVBoxLayout& columnLayout);
    // Gives the Print item back; the render under way is cancelled and its band joined.
    ~PrintRoadPanel() override;
    // The render's spinner, bar and Cancel, children of `parent`, at the end of `statusRow`.
    void addProgressControls(QWidget* parent, QHBoxLayout& statusRow);

    // ---- Render driver: one render at a time on the render queue, with progress and cancel.
    using RenderProgress = std::function<void(std::string_view text, double fraction)>;
    template <class T>
    void startRender(std::string status, std::function<T(SheetRenderer&, const SheetDocument&, RenderProgress)> job,
                     std::function<void(T)> completion) {
        startErasedRender(
            std::move(status),
            [job = std::move(job)](SheetRenderer& renderer, const SheetDocument& document, RenderProgress progress) {
                return std::make_shared<T>(job(renderer, document, std::move(progress)));
            },
            [completion = std::move(completion)](std::shared_ptr<void> result) {
                if (completion) completion(std::move(*static_cast<T*>(result.get())));
            });
    }
    void cancelRender();
    // Made on first use and kept for every later render of the window.
    SheetRenderer& renderer();
    bool isRendering() const { return isRendering_; }
    // The determinate bar's value, 0 … 1.
    double renderProgress() const { return renderProgress_; }
    QProgressBar* renderProgressBar() const { return renderProgressBar_; }
    QPushButton* cancelRenderButton() const { return cancelRenderButton_; }
    QProgressBar* renderSpinner() const { return renderSpinner_; }

    // ---- The Print item: held while `top`, the window, is active.
    void observeWindow(QWidget* top);
    void claimPrintMenuItem();
    void relinquishPrintMenuItem();
    bool holdsPrintMenuItem() const { return claimedPrintItem_ != nullptr; }

    // ---- Printing: the render, the blank guard, the ticket, the print panel, the job record.
    void printSheet();
    // The print render's completion: `image` none when the render failed.
    void runPrintOperation(std::optional<SheetBitmap> image, const SheetDocument& document);
    std::unique_ptr<PrintGuidanceAccessoryController> makePrintGuidanceAccessory(PixelColorMode mode);
    void printOperationDidRun(const PrintResult& result);
    // With "VarnelDiagnosePrintPDF" on: the print view as our PDF, probed and logged.
    void diagnosePrintPDF(PrintView& view, const SheetRenderProbe& sheetProbe);
    // Records the job in the shared store off the main thread; `completion` (main queue)
    // gets the job's id, none when nothing was recorded.
    // `sentAs` (what the print system was sent) joins the ticket in the record.
    void recordJob(const SheetDocument& document, const PrintTicket& ticket, const std::string& status,
                   std::function<void(std::optional<std::int64_t>)> completion, const std::string& sentAs = {});
    const std::optional<SheetDocument>& pendingJobCapture() const { return pendingJobCapture_; }
    // "Install & Print…" while the RIP side has a curve to install first, else "Print…".
    void refreshPrintButtonTitle();
    // Asks for one TIFF or PNG target and prints it without colour management.
    void runUnmanagedColorTargetPrint();

    // ---- Saving the sheet as a TIFF or PNG file
    void saveSheet();

    // ---- The batch print queue
    void addToQueue();
    void configurePrintSettings();
    // The print panel over the window's ticket, its default button titled `title`; true when confirmed.
    bool runQueueSettingsPanel(const std::string& title);
    void enqueueRecordedJob(std::optional<std::int64_t> jobID);

    // ---- A job from the print history: its ticket (asking when it no longer fits), its
    // placements as one undo step, and a word about source files that are gone.
    void reopenJob(const PrintJobRecord& job, const std::vector<PrintJobImage>& images);

    QPushButton* printButton() const { return printButton_; }
    QPushButton* addToQueueButton() const { return addToQueueButton_; }
    QPushButton* printSettingsButton() const { return printSettingsButton_; }
    QPushButton* unmanagedTargetPrintButton() const { return unmanagedTargetPrintButton_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using ErasedRenderJob = std::function<std::shared_ptr<void>(SheetRenderer&, const SheetDocument&, RenderProgress)>;
    void startErasedRender(std::string status, ErasedRenderJob job,
                           std::function<void(std::shared_ptr<void>)> completion);
    void updateRenderProgress(const std::string& text, double fraction);
    void finishRender(const std::shared_ptr<RenderCancellation>& token, std::function<void()> deliver);
    void showRenderProgress();
    void hideRenderProgress();
    void connectButtons(QPushButton* saveButton);

    PrintLayoutPanelHost& window_;
    QPushButton* printSettingsButton_ = nullptr;
    QPushButton* addToQueueButton_ = nullptr;
    QPushButton* unmanagedTargetPrintButton_ = nullptr;
    QPushButton* printButton_ = nullptr;
    QProgressBar* renderSpinner_ = nullptr;
    QProgressBar* renderProgressBar_ = nullptr;
    QPushButton* cancelRenderButton_ = nullptr;
    bool isRendering_ = false;
    double renderProgress_ = 0;
    std::shared_ptr<RenderCancellation> activeCancellation_;
    std::optional<SheetDocument> pendingJobCapture_;
    // The claimed Print item and what it did before.
    std::shared_ptr<MenuItem> claimedPrintItem_;
    std::function<void()> printItemOriginalAction_;
    std::string printItemOriginalActionName_;
    bool printItemOriginalEnabled_ = false;
    QPointer<QWidget> observedWindow_;
    std::unique_ptr<SheetRenderer> renderer_;
    // Declared after the renderer: destroyed, and joined, before it.
    std::shared_ptr<SerialQueue> renderQueue_;
};

}  // namespace palomir
