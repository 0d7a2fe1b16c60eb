/*
 * Implements fake screens that record what the shell does to them. The intake methods append their
 * own name to a log and keep the files or measurements they were given, and several answer with a
 * public flag that a test can set beforehand. registerFakeScreens puts three of the fakes into the
 * shared factory, where each request builds a new screen.
 */
#include "app/shell/test_support/shell_fakes.h"

#include "platform/ui/screen_factory.h"

namespace palomir::shell_fakes {

SheetLayoutViewController::SheetLayoutViewController(bool withCheckbox) {
    setTitle("Print Layout");
    if (withCheckbox) {
        checkbox_ = new QCheckBox(QStringLiteral("Calibration mode"), this);
        // Starts disabled so that an enabled checkbox at show time can only be the work of the
        // code under test.
        checkbox_->setEnabled(false);
    }
}

bool SheetLayoutViewController::openExternalFile(const std::filesystem::path& path) {
    log.calls.push_back("openExternalFile");
    log.files.push_back(path);
    return accepts;
}

void SheetLayoutViewController::applyQtrPositiveOutputMode() { log.calls.push_back("applyQtrPositiveOutputMode"); }

bool SheetLayoutViewController::addImagesToSheet(const std::vector<std::filesystem::path>& images, bool noteRecent) {
    // The flag becomes part of the logged name, so a test can check it from the call list alone.
    log.calls.push_back(noteRecent ? "addImagesToSheet(noteRecent)" : "addImagesToSheet");
    log.files.insert(log.files.end(), images.begin(), images.end());
    return true;
}

void SheetLayoutViewController::showEvent(QShowEvent* event) {
    // Captured at the moment of showing, since a later look could not tell whether the checkbox
    // was enabled in time. It is false when there is no checkbox.
    checkboxEnabledWhenShown = checkbox_ && checkbox_->isEnabled();
    log.calls.push_back("shown");
    Screen::showEvent(event);
}

const std::set<std::string>& v3LinearizationViewController::acceptedFileExtensions() const {
    static const std::set<std::string> extensions{"txt", "csv", "ti3", "quad"};
    return extensions;
}

bool v3LinearizationViewController::openExternalFile(const std::filesystem::path& path) {
    log.calls.push_back("openExternalFile");
    log.files.push_back(path);
    return accepts;
}

bool v3LinearizationViewController::offerCalibrationTargetReading(std::shared_ptr<MeasurementFile> file) {
    log.calls.push_back("offerCalibrationTargetReading");
    // The file is kept even when the offer is refused. One that is offered, refused and then
    // loaded appears twice in measurements, and log.calls tells the two apart.
    measurements.push_back(file);
    return takesCalibrationReading;
}

void v3LinearizationViewController::loadMeasurements(std::shared_ptr<MeasurementFile> file) {
    log.calls.push_back("loadMeasurements");
    measurements.push_back(file);
}

void v3LinearizationViewController::offerDeviceValueRegrouping() { log.calls.push_back("offerDeviceValueRegrouping"); }

void registerFakeScreens() {
    auto& factory = ScreenFactory::shared();
    factory.add({"PrintLayoutScene", "SheetLayoutViewController", "SheetLayoutViewController",
                 [] { return std::make_unique<SheetLayoutViewController>(); }});
    factory.add({"v3LinearizationScene", "Linearization", "v3LinearizationViewController",
                 [] { return std::make_unique<v3LinearizationViewController>(); }});
    factory.add({"MultiChannelLinearization", "", "MultiChannelLinearizationViewController",
                 [] { return std::make_unique<MultiChannelLinearizationViewController>(); }});
}

}  // namespace palomir::shell_fakes
