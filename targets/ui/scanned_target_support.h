#pragma once

// What the Scanned Target Reader's sources share: its alerts, the display image of a scan, and
// the jobs it runs on the pool.

#include <QImage>
#include <QPointer>

#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/alert_service.h"
#include "targets/ui/scanned_target_view_controller.h"

namespace palomir {

namespace scanned_target {

// Runs an alert modally; 0 with no alert service.
int runAlert(const Alert& alert);
// The scan as an RGBA image sharing its pixels.
QImage displayImage(const ScanImage& image);

}  // namespace scanned_target

// Runs `work` on the pool and `done` with its result on the main thread, unless the window
// closed or a newer job began meanwhile.
template <class Work, class Done>
void ScannedTargetViewController::runJob(std::uint64_t ticket, Work work, Done done) {
    std::weak_ptr<bool> alive = alive_;
    QPointer<ScannedTargetViewController> self(this);
    GlobalQueue::userInitiated([alive, self, ticket, work = std::move(work), done = std::move(done)]() mutable {
        if (alive.expired()) return;
        auto result = work();
        MainQueue::post([self, ticket, done = std::move(done), result = std::move(result)]() mutable {
            if (!self || !self->isCurrent(ticket)) return;  // a newer scan or a cancel came first
            done(std::move(result));
        });
    });
}

}  // namespace palomir
