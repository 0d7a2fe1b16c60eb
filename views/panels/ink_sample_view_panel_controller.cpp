/*
 * Shows an uncorrected and a corrected ink ramp as two strips in a small window. The constructor
 * builds the window, then subscribes to the ramp notification and fills both strips with the
 * default ramp. Posted ramps and direct calls both end in updateColorRamps, which chooses what
 * each strip shows and asks for a repaint. The strips belong to the window, so their pointers may
 * be used only while window_ is not null.
 */
#include "views/panels/ink_sample_view_panel_controller.h"

#include <QGridLayout>
#include <QLabel>
#include <algorithm>
#include <any>
#include <memory>

#include "platform/ui/screen.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "views/panels/color_sample_view.h"

namespace palomir {

namespace {

const char* const updatedColorInkArrays = "com.Quillmoor.updatedColorInkArrays";

// Neutral greys, with a and b at zero, from light to dark in 21 steps.
std::vector<CIELab> defaultRamp() {
    std::vector<CIELab> ramp;
    for (double L : {99.9, 95.9, 90.0, 85.0, 80.0, 75.0, 70.0, 65.0, 60.0, 55.0, 50.0,
                     45.0, 40.0, 35.0, 30.0, 25.0, 20.0, 15.0, 10.0, 5.0,  0.1})
        ramp.emplace_back(L, 0, 0);
    return ramp;
}

}  // namespace

InkSampleViewPanelController::InkSampleViewPanelController() : moclLab(defaultRamp()) {
    auto screen = std::make_unique<Screen>();
    screen->setTitle("Ink Samples");
    auto* layout = new QGridLayout(screen.get());
    // The strips are children of the screen, so these raw pointers stay valid when the screen
    // moves into the window, and die with it.
    auto strip = [&](const char* objectName, const char* caption, int row) {
        auto* view = new ColorSampleView(screen.get());
        view->setObjectName(QString::fromLatin1(objectName));
        view->setMinimumHeight(36);
        layout->addWidget(new QLabel(QString::fromUtf8(caption), screen.get()), row, 0);
        layout->addWidget(view, row, 1);
        return view;
    };
    orginalSampleView = strip("orginalSampleView", "Uncorrected", 0);
    correctedSampleView = strip("correctedSampleView", "Corrected", 1);
    layout->setColumnStretch(1, 1);
    window_ = new ScreenWindow(std::move(screen));
    window_->resize(420, 140);
    // Must come after window_ is set, because updateColorRamps returns early without a window and
    // the strips would stay empty.
    windowDidLoad();
}

// The pointer is null if the window was deleted earlier, and deleting null does nothing.
InkSampleViewPanelController::~InkSampleViewPanelController() { delete window_.data(); }

void InkSampleViewPanelController::windowDidLoad() {
    observation_ = NotificationCenter::shared().observe(updatedColorInkArrays, [this](const std::any& payload) {
        if (const auto* ramps = std::any_cast<std::vector<std::vector<CIELab>>>(&payload)) updateColorRamps(*ramps);
    });
    // An empty list puts the default ramp in both strips. This call runs during construction, so
    // it reaches this class's updateColorRamps even if a subclass overrides it.
    updateColorRamps({});
}

void InkSampleViewPanelController::updateColorRamps(const std::vector<std::vector<CIELab>>& ramps) {
    // The sample views live in the window; once it is gone a posted ramp has nowhere to go.
    if (!window_) return;
    // Both start as the default, and each is replaced only by a ramp that has entries.
    std::vector<CIELab> uncorrected = moclLab;
    std::vector<CIELab> corrected = moclLab;
    if (!ramps.empty()) {
        if (!ramps[0].empty()) uncorrected = ramps[0];
        if (ramps.size() > 1 && !ramps[1].empty()) {
            corrected = ramps[1];
            // Only the two ends are compared: a ramp from 5 to 95 is reversed to run from 95 to 5,
            // while equal ends leave the order alone.
            if (corrected.back().L > corrected.front().L) std::reverse(corrected.begin(), corrected.end());
        }
    }
    orginalSampleView->colorSamples = std::move(uncorrected);
    correctedSampleView->colorSamples = std::move(corrected);
    // Assigning the samples does not redraw a strip, so each needs its own update request.
    orginalSampleView->update();
    correctedSampleView->update();
}

ScreenWindow* InkSampleViewPanelController::window() const { return window_.data(); }

void InkSampleViewPanelController::showWindow() { WindowOpener::bringForward(window_.data()); }

void InkSampleViewPanelController::close() {
    if (window_) window_->close();
}

bool InkSampleViewPanelController::isVisible() const { return window_ && window_->isVisible(); }

}  // namespace palomir
