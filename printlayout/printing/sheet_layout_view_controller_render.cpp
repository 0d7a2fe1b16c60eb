// The render driver: one render of the sheet at a time, on the window's render queue, with
// progress, a cancel button and the result brought back to the main queue.

// The renderer brings libvips, whose GLib headers come before Qt's.
#include "sheet/sheet_renderer.h"
#include "views/sheet/sheet_view.h"

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

#include "platform/dispatch/main_queue.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/qt_text.h"
#include "printlayout/window/sheet_layout_view_controller.h"
#include "sheet/render_cancellation.h"
#include "sheet/sheet_render_probe.h"

namespace palomir {

// Made on first use over the window's cache. startErasedRender calls this before it queues the
// job, so the worker is handed a renderer that already exists.
SheetRenderer& SheetLayoutViewController::renderer() {
    if (!renderer_) renderer_ = std::make_unique<SheetRenderer>(cache_);
    return *renderer_;
}

// Result types are erased to shared_ptr<void>, so one driver serves them all. The completion must
// turn the pointer back into the very type the job produced.
void SheetLayoutViewController::startErasedRender(std::string status, ErasedRenderJob job,
                                                  std::function<void(std::shared_ptr<void>)> completion) {
    // A second request is turned down, not queued: its job and completion are dropped after the
    // alert.
    if (isRendering_) {
        if (AlertService* alerts = AlertService::current())
            alerts->runModal(Alert{AlertStyle::warning,
                                   "Still rendering",
                                   "The previous render is still in progress \u2014 try again when it finishes.",
                                   {"OK"}});
        return;
    }
    isRendering_ = true;
    if (statusLabel_) statusLabel_->setText(toQString(status));
    auto token = std::make_shared<RenderCancellation>();
    activeCancellation_ = token;
    showRenderProgress();
    // The worker renders this copy, so the canvas stays free for editing.
    SheetDocument document = sheetView_->document();
    // A bare pointer to something the controller owns: the controller must not let go of the
    // renderer while a job is running.
    SheetRenderer* renderer = &this->renderer();
    QPointer<SheetLayoutViewController> self(this);
    RenderProgress progress = [self](std::string_view text, double fraction) {
        // Jobs report from the render queue, but labels and bars belong to the main thread. The
        // text is copied because the view may not outlast the call.
        MainQueue::post([self, text = std::string(text), fraction] {
            if (self) self->updateRenderProgress(text, fraction);
        });
    };
    renderQueue_->async([self, token, job = std::move(job), renderer, document = std::move(document),
                         progress = std::move(progress), completion = std::move(completion)]() mutable {
        std::shared_ptr<void> result;
        {
            // Makes the token current for the length of the job, which can then ask
            // RenderCancellation without being handed the token.
            ScopedRenderCancellation scoped(token);
            result = job(*renderer, document, progress);
        }
        MainQueue::post([self, token, completion = std::move(completion), result = std::move(result)]() mutable {
            if (!self) return;  // the window is gone: the result is dropped
            self->finishRender(token, [&] { completion(std::move(result)); });
        });
    });
}

void SheetLayoutViewController::updateRenderProgress(const std::string& text, double fraction) {
    // Progress that arrives when no render is running must not overwrite the status line.
    if (!isRendering_) return;
    // Not-a-number counts as finished and anything above 1 is cut to 1. The maximum below then
    // keeps the bar from going back: 0.3 followed by 0.2 stays at 0.3, shown as 300 on the bar.
    const double step = std::isnan(fraction) ? 1.0 : std::min(fraction, 1.0);
    renderProgress_ = std::max(renderProgress_, step);
    if (renderProgressBar_) renderProgressBar_->setValue(static_cast<int>(std::lround(renderProgress_ * 1000)));
    if (statusLabel_) statusLabel_->setText(toQString(text));
}

void SheetLayoutViewController::finishRender(const std::shared_ptr<RenderCancellation>& token,
                                             std::function<void()> deliver) {
    // The state is cleared before the result is delivered, so a completion may start the next
    // render itself.
    isRendering_ = false;
    activeCancellation_.reset();
    hideRenderProgress();
    // The token decides, not the result: if Cancel was pressed just as the job finished, a
    // complete result is still thrown away.
    if (!token->isCancelled()) {
        refreshStatusLine();
        deliver();
        return;
    }
    if (statusLabel_) statusLabel_->setText(tr("Render cancelled"));
    exportLog(LogLevel::info, "render cancelled by the user");
}

// This only asks. isRendering_ stays true, and new renders are refused, until the job notices and
// finishRender runs.
void SheetLayoutViewController::cancelRender() {
    if (!isRendering_) return;
    if (activeCancellation_) activeCancellation_->cancel();
    if (cancelRenderButton_) cancelRenderButton_->setEnabled(false);
    if (statusLabel_) statusLabel_->setText(QString::fromUtf8("Cancelling\u2026"));
}

void SheetLayoutViewController::showRenderProgress() {
    if (printButton_) printButton_->setEnabled(false);
    if (addToQueueButton_) addToQueueButton_->setEnabled(false);
    if (claimedPrintItem_) claimedPrintItem_->setEnabled(false);
    if (renderSpinner_) renderSpinner_->show();
    renderProgress_ = 0;
    if (renderProgressBar_) {
        renderProgressBar_->setValue(0);
        renderProgressBar_->show();
        // The cancel button appears only together with a progress bar, and is enabled again
        // because an earlier cancel disabled it.
        if (cancelRenderButton_) {
            cancelRenderButton_->setEnabled(true);
            cancelRenderButton_->show();
        }
    }
}

void SheetLayoutViewController::hideRenderProgress() {
    if (renderProgressBar_) renderProgressBar_->hide();
    if (cancelRenderButton_) cancelRenderButton_->hide();
    if (renderSpinner_) renderSpinner_->hide();
    if (printButton_) printButton_->setEnabled(true);
    if (addToQueueButton_) addToQueueButton_->setEnabled(true);
    if (claimedPrintItem_) claimedPrintItem_->setEnabled(true);
}

}  // namespace palomir
