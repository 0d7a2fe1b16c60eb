/*
 * Keeps one floating tool window that shows a grid of measured patches with a line of summary text
 * over it. The window's screen holds both widgets and lays them out on each resize, while the
 * controller keeps plain pointers to them and refills them in show(). The controller is a child of
 * the window, so deleting the window ends both.
 */
#include "views/panels/measured_patch_grid_window_controller.h"

#include <QFontDatabase>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QResizeEvent>
#include <memory>

#include "platform/ui/qt_text.h"
#include "platform/ui/screen.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/y_up_geometry.h"
#include "views/panels/measured_patch_grid_view.h"

namespace palomir {

namespace {

// The grid fills the panel; the info label lies over its top edge, full width.
class MeasuredPatchGridScreen : public Screen {
public:
    MeasuredPatchGridScreen() : grid(new MeasuredPatchGridView(this)), info(new QLabel(this)) {
        info->setFont(fontOfPointSize(QFontDatabase::systemFont(QFontDatabase::GeneralFont), 11));
        info->setStyleSheet(
            QStringLiteral("QLabel { background-color: rgba(0, 0, 0, 140); "
                           "color: rgb(217, 217, 217); }"));
        info->setAlignment(Qt::AlignCenter);
        info->setTextInteractionFlags(Qt::NoTextInteraction);
        info->setText(QStringLiteral("No measurements loaded"));
        info->raise();
    }
    MeasuredPatchGridView* const grid;
    QLabel* const info;

protected:
    void resizeEvent(QResizeEvent* event) override {
        Screen::resizeEvent(event);
        grid->setGeometry(rect());
        info->setGeometry(0, 0, width(), 22);
    }
};

}  // namespace

MeasuredPatchGridWindowController& MeasuredPatchGridWindowController::shared() {
    // The pointer turns null when the controller is deleted along with its window, so the next
    // call builds a new one instead of returning a dangling reference.
    static QPointer<MeasuredPatchGridWindowController> instance;
    if (!instance) instance = new MeasuredPatchGridWindowController;
    return *instance;
}

MeasuredPatchGridWindowController::MeasuredPatchGridWindowController() {
    auto screen = std::make_unique<MeasuredPatchGridScreen>();
    screen->setTitle("Measured Patches");
    // Both pointers are taken before the screen is moved into the window, because the local
    // pointer is empty after that.
    gridView = screen->grid;
    infoLabel = screen->info;
    window_ = new ScreenWindow(std::move(screen));
    window_->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    window_->resize(620, 620 + window_->menuBar()->sizeHint().height());
    window_->setMinimumSize(240, 260);
    setParent(window_);
}

void MeasuredPatchGridWindowController::show(const std::vector<LocatedLabSample>& samples, const std::string& title,
                                             const std::optional<std::string>& subtitle) {
    // The new samples go in before the layout is rebuilt and before summaryText() is asked, so
    // neither works from the earlier set.
    gridView->samples = samples;
    gridView->rebuildLayout();
    gridView->update();
    auto* screen = window_->screen();
    // An empty subtitle counts as none, so no dash is left hanging at the end of the label or the
    // title.
    if (subtitle && !subtitle->empty()) {
        infoLabel->setText(toQString(gridView->summaryText() + "   \u2014   " + *subtitle));
        screen->setTitle(title + " \u2014 " + *subtitle);
    } else {
        infoLabel->setText(toQString(gridView->summaryText()));
        screen->setTitle(title);
    }
    WindowOpener::bringForward(window_);
}

}  // namespace palomir
