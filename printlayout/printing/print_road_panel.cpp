// The print road's buttons and the Print item, and the render driver: one render of the sheet
// at a time, on the window's render queue, with progress, a cancel button and the result
// brought back to the main queue.

// The renderer brings libvips, whose GLib headers come before Qt's.
#include "sheet/sheet_renderer.h"
#include "views/sheet/sheet_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/need_tool_tip.h"
#include "platform/ui/qt_text.h"
#include "printlayout/printing/print_road_panel.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "sheet/render_cancellation.h"
#include "sheet/sheet_render_probe.h"

namespace palomir {

// The buttons are children of `column`, which owns them; the panel keeps plain pointers.
PrintRoadPanel::PrintRoadPanel(PrintLayoutPanelHost& window, QWidget* column, QVBoxLayout& columnLayout)
    : window_(window), renderQueue_(SerialQueue::make("com.hollowmere.plm.sheetrender")) {
    // The queue's buttons, the unmanaged target print on a row of its own (so that no row
    // widens the column), then saving and printing.
    auto* queueButtons = new QHBoxLayout;
    printSettingsButton_ = new QPushButton(tr("Print Settings\u2026"), column);
    addToQueueButton_ = new QPushButton(tr("Add to Queue"), column);
    queueButtons->addWidget(printSettingsButton_);
    queueButtons->addWidget(addToQueueButton_);
    queueButtons->addStretch(1);
    columnLayout.addLayout(queueButtons);
    auto* targetButtons = new QHBoxLayout;
    unmanagedTargetPrintButton_ = new QPushButton(tr("Print Target Unmanaged\u2026"), column);
    unmanagedTargetPrintButton_->setToolTip(tr("Print one TIFF or PNG target without color management."));
    targetButtons->addWidget(unmanagedTargetPrintButton_);
    targetButtons->addStretch(1);
    columnLayout.addLayout(targetButtons);
    auto* buttons = new QHBoxLayout;
    auto* saveButton = new QPushButton(tr("Save Sheet\u2026"), column);
    printButton_ = new QPushButton(tr("Print\u2026"), column);
    printButton_->setDefault(true);
    // eventFilter sets this button's tooltip at the moment Qt asks for it, because the sheet may
    // have gained or lost images since.
    printButton_->installEventFilter(this);
    buttons->addStretch(1);
    buttons->addWidget(saveButton);
    buttons->addWidget(printButton_);
    columnLayout.addLayout(buttons);
    // Save Sheet… and Add to Queue stay enabled on an empty sheet, as Print… does, and answer
    // "Nothing to save" / "Nothing to queue"; their tooltips say it before the click.
    const auto needsAnImage = [this](QString text) {
        // The sheet is read when the lambda is called, not here, so the answer follows the images
        // as they come and go.
        return [this, text] { return window_.sheetView().document().images.empty() ? text : QString(); };
    };
    setNeedToolTip(saveButton, needsAnImage(tr("Add at least one image to the sheet to save it")));
    setNeedToolTip(addToQueueButton_, needsAnImage(tr("Add at least one image to the sheet to queue it")));
    connectButtons(saveButton);
}

PrintRoadPanel::~PrintRoadPanel() {
    // The action installed by the claim would otherwise stay in the menu and do nothing, its
    // QPointer being null by then.
    relinquishPrintMenuItem();
    // The job shares this token, so the request reaches the render before the reset below waits
    // for it.
    if (activeCancellation_) activeCancellation_->cancel();
    // The render queue joins the band under way; its result finds the panel gone.
    renderQueue_.reset();
}

void PrintRoadPanel::connectButtons(QPushButton* saveButton) {
    // With `this` as the context object, Qt drops these connections when the panel goes, even if
    // the buttons outlive it.
    connect(unmanagedTargetPrintButton_, &QPushButton::clicked, this, [this] { runUnmanagedColorTargetPrint(); });
    connect(saveButton, &QPushButton::clicked, this, [this] { saveSheet(); });
    connect(printButton_, &QPushButton::clicked, this, [this] { printSheet(); });
    connect(addToQueueButton_, &QPushButton::clicked, this, [this] { addToQueue(); });
    connect(printSettingsButton_, &QPushButton::clicked, this, [this] { configurePrintSettings(); });
}

void PrintRoadPanel::addProgressControls(QWidget* parent, QHBoxLayout& statusRow) {
    renderSpinner_ = new QProgressBar(parent);
    // A range of 0 to 0 makes Qt draw a busy bar without a value.
    renderSpinner_->setRange(0, 0);
    renderSpinner_->setMaximumWidth(60);
    renderSpinner_->hide();
    renderProgressBar_ = new QProgressBar(parent);
    // The bar counts in thousandths: a fraction of 0.25 is shown as 250.
    renderProgressBar_->setRange(0, 1000);
    renderProgressBar_->setTextVisible(false);
    renderProgressBar_->setMaximumWidth(180);
    renderProgressBar_->hide();
    cancelRenderButton_ = new QPushButton(tr("Cancel"), parent);
    cancelRenderButton_->hide();
    statusRow.addWidget(renderSpinner_);
    statusRow.addWidget(renderProgressBar_);
    statusRow.addWidget(cancelRenderButton_);
    connect(cancelRenderButton_, &QPushButton::clicked, this, [this] { cancelRender(); });
}

bool PrintRoadPanel::eventFilter(QObject* watched, QEvent* event) {
    // observedWindow_ becomes null when the window is destroyed, and then matches no watched
    // object.
    if (watched == observedWindow_.data()) {
        switch (event->type()) {
        case QEvent::WindowActivate: claimPrintMenuItem(); break;
        case QEvent::WindowDeactivate:
        case QEvent::Close: relinquishPrintMenuItem(); break;
        default: break;
        }
    } else if (watched == printButton_ && event->type() == QEvent::ToolTip) {
        // Print… stays enabled on an empty sheet and answers "Nothing to print"; the tooltip
        // says it before the click.
        printButton_->setToolTip(window_.sheetView().document().images.empty()
                                     ? tr("Add at least one image to the sheet to print it")
                                     : QString());
    }
    // The base filter returns false, so both objects still receive their events.
    return QObject::eventFilter(watched, event);
}

// ---- The Print item

void PrintRoadPanel::observeWindow(QWidget* top) {
    // The first window given is kept for as long as it lives; later calls change nothing until
    // then.
    if (observedWindow_ || !top) return;
    observedWindow_ = top;
    top->installEventFilter(this);
    // A window that is already active sends no WindowActivate event, so the claim is made here.
    if (top->isActiveWindow()) claimPrintMenuItem();
}

void PrintRoadPanel::claimPrintMenuItem() {
    if (claimedPrintItem_) return;
    // Searches depth first. A std::function, unlike an auto lambda, can call itself by name.
    std::function<MenuItem*(Menu&)> search = [&](Menu& menu) -> MenuItem* {
        for (const auto& item : menu.items()) {
            // The claim renames the item to "printSheet:", so another panel cannot find it here
            // until the holder has given it back.
            if (item->actionName() == "print:") return item.get();
            if (Menu* sub = item->submenu())
                if (MenuItem* found = search(*sub)) return found;
        }
        return nullptr;
    };
    MenuItem* item = search(MainMenuModel::shared().root());
    if (!item) return;
    // Holding a shared pointer keeps the item alive until it is given back.
    claimedPrintItem_ = item->shared_from_this();
    printItemOriginalAction_ = item->action();
    printItemOriginalActionName_ = item->actionName();
    printItemOriginalEnabled_ = item->isEnabled();
    QPointer<PrintRoadPanel> self(this);
    item->setAction([self] {
        if (self) self->printSheet();
    });
    item->setActionName("printSheet:");
    // The window may become active again in the middle of a render; the item then waits for
    // hideRenderProgress to enable it.
    item->setEnabled(!isRendering_);
}

void PrintRoadPanel::relinquishPrintMenuItem() {
    if (!claimedPrintItem_) return;
    // Emptying the member first makes a second call return at once, for example on Close after
    // WindowDeactivate, and stops the render driver from switching an item that is no longer held.
    std::shared_ptr<MenuItem> item = std::exchange(claimedPrintItem_, nullptr);
    item->setAction(std::exchange(printItemOriginalAction_, {}));
    item->setActionName(std::exchange(printItemOriginalActionName_, {}));
    item->setEnabled(printItemOriginalEnabled_);
}

SheetRenderer& PrintRoadPanel::renderer() {
    if (!renderer_) renderer_ = std::make_unique<SheetRenderer>(window_.cache());
    return *renderer_;
}

// The body behind startRender for every result type, which is why the result travels as
// shared_ptr<void>. A call during a render is refused rather than queued, and its completion is
// not called.
void PrintRoadPanel::startErasedRender(std::string status, ErasedRenderJob job,
                                       std::function<void(std::shared_ptr<void>)> completion) {
    if (isRendering_) {
        if (AlertService* alerts = AlertService::current())
            alerts->runModal(Alert{AlertStyle::warning,
                                   "Still rendering",
                                   "The previous render is still in progress \u2014 try again when it finishes.",
                                   {"OK"}});
        return;
    }
    isRendering_ = true;
    window_.showStatusText(status);
    auto token = std::make_shared<RenderCancellation>();
    activeCancellation_ = token;
    showRenderProgress();
    // The job gets a document taken here on the caller's thread, so the render queue need not read
    // the sheet view.
    SheetDocument document = window_.sheetView().document();
    // A plain pointer is enough for the job: the destructor drops the render queue before
    // renderer_ is destroyed.
    SheetRenderer* renderer = &this->renderer();
    QPointer<PrintRoadPanel> self(this);
    // The job calls this on the render queue. The text is copied into a string because the view
    // may not outlive the call, and the widgets are touched on the main queue.
    RenderProgress progress = [self](std::string_view text, double fraction) {
        MainQueue::post([self, text = std::string(text), fraction] {
            if (self) self->updateRenderProgress(text, fraction);
        });
    };
    renderQueue_->async([self, token, job = std::move(job), renderer, document = std::move(document),
                         progress = std::move(progress), completion = std::move(completion)]() mutable {
        std::shared_ptr<void> result;
        {
            // The token is in force just for the job; the braces end that before the result is
            // posted.
            ScopedRenderCancellation scoped(token);
            result = job(*renderer, document, progress);
        }
        MainQueue::post([self, token, completion = std::move(completion), result = std::move(result)]() mutable {
            if (!self) return;  // the window is gone: the result is dropped
            // The completion is wrapped instead of called, so that finishRender can withhold it
            // after a cancel.
            self->finishRender(token, [&] { completion(std::move(result)); });
        });
    });
}

void PrintRoadPanel::updateRenderProgress(const std::string& text, double fraction) {
    // A report still waiting on the main queue when the render ends must not overwrite the final
    // status text.
    if (!isRendering_) return;
    // NaN counts as complete and anything above 1 is held at 1. The bar does not move back: after
    // 0.6, a report of 0.4 leaves it at 600 of 1000.
    const double step = std::isnan(fraction) ? 1.0 : std::min(fraction, 1.0);
    renderProgress_ = std::max(renderProgress_, step);
    if (renderProgressBar_) renderProgressBar_->setValue(static_cast<int>(std::lround(renderProgress_ * 1000)));
    window_.showStatusText(text);
}

void PrintRoadPanel::finishRender(const std::shared_ptr<RenderCancellation>& token, std::function<void()> deliver) {
    // The state is cleared before `deliver` runs, so a completion can start the next render or
    // open a panel with the buttons enabled.
    isRendering_ = false;
    activeCancellation_.reset();
    hideRenderProgress();
    // A cancel counts even if the job had already produced its result: the completion is skipped.
    if (!token->isCancelled()) {
        // Refreshed before delivery, so that a status text set by the completion stays.
        window_.refreshStatusLine();
        deliver();
        return;
    }
    window_.showStatusText("Render cancelled");
    exportLog(LogLevel::info, "render cancelled by the user");
}

// This is a request: isRendering_ stays true, and new renders are refused, until the job returns
// and finishRender runs.
void PrintRoadPanel::cancelRender() {
    if (!isRendering_) return;
    if (activeCancellation_) activeCancellation_->cancel();
    // One request is enough; showRenderProgress enables the button again for the next render.
    if (cancelRenderButton_) cancelRenderButton_->setEnabled(false);
    window_.showStatusText("Cancelling\u2026");
}

void PrintRoadPanel::showRenderProgress() {
    if (printButton_) printButton_->setEnabled(false);
    if (addToQueueButton_) addToQueueButton_->setEnabled(false);
    if (claimedPrintItem_) claimedPrintItem_->setEnabled(false);
    // The progress widgets are null until addProgressControls has run, and a render works without
    // them.
    if (renderSpinner_) renderSpinner_->show();
    // Reset here because updateRenderProgress does not lower the value, and the last render may
    // have left it at 1.
    renderProgress_ = 0;
    if (renderProgressBar_) {
        renderProgressBar_->setValue(0);
        renderProgressBar_->show();
        if (cancelRenderButton_) {
            cancelRenderButton_->setEnabled(true);
            cancelRenderButton_->show();
        }
    }
}

void PrintRoadPanel::hideRenderProgress() {
    if (renderProgressBar_) renderProgressBar_->hide();
    if (cancelRenderButton_) cancelRenderButton_->hide();
    if (renderSpinner_) renderSpinner_->hide();
    if (printButton_) printButton_->setEnabled(true);
    if (addToQueueButton_) addToQueueButton_->setEnabled(true);
    // Enabled whatever its state was before the claim; relinquishPrintMenuItem puts that state
    // back.
    if (claimedPrintItem_) claimedPrintItem_->setEnabled(true);
}

}  // namespace palomir
