#include "app/shell/screenshots/predictor_screenshots.h"

#include <QDeadlineTimer>
#include <stdexcept>

#include "app/shell/screenshots/shown_window.h"
#include "measurements/measurement_file.h"
#include "platform/foundation/atomic_file.h"
#include "predictor/ui/profile_creation_view_controller.h"
#include "predictor/ui/test_support/predictor_ui_fixtures.h"

namespace palomir {

namespace {

// Lets the session's background build finish and report.
void waitFor(const std::function<bool()>& done, const char* what) {
    QDeadlineTimer deadline(120000);
    while (!done()) {
        if (deadline.hasExpired()) throw std::runtime_error(what);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

}  // namespace

std::unique_ptr<QObject> profileCreationWindow() {
    const auto& files = predictor_ui_testing::predictorUiFixtures();
    auto [window, screen] =
        shownWindow<ProfileCreationViewController>("AdvancedProfileCreationScene", "", QSize(1100, 760));
    screen->openPLMProfileData(files.fourComponentV1, readFile(files.fourComponentV1));
    screen->loadPage1Measurements(MeasurementFile::load(files.fourComponentPage1));
    waitFor([s = screen] { return s->status().rfind("Predictor ready", 0) == 0; },
            "the profile-creation window's predictor was not built");
    return std::move(window);
}

}  // namespace palomir
