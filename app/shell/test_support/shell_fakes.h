#pragma once

// Stand-ins for screens of subsystems the shell opens but does not contain.

#include <QCheckBox>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/measurement_intakes.h"
#include "platform/ui/plm_external_file_opening.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/screen.h"

// The fakes live in a namespace of their own: the real screens of the window libraries the
// shell links carry the same class names, which the shell goes by.
namespace palomir::shell_fakes {

// Remembers what reached a fake screen, in order.
struct FakeScreenLog {
    std::vector<std::string> calls;
    std::vector<std::filesystem::path> files;
};

class SheetLayoutViewController : public Screen,
                                  public PLMExternalFileOpening,
                                  public PrintLayoutSegueTarget,
                                  public TestChartSheetIntake {
    Q_OBJECT
public:
    explicit SheetLayoutViewController(bool withCheckbox = true);
    const std::set<std::string>& acceptedFileExtensions() const override { return printLayoutAcceptedFileExtensions(); }
    bool openExternalFile(const std::filesystem::path& path) override;
    void applyQtrPositiveOutputMode() override;
    QAbstractButton* calibrationModeCheckbox() override { return checkbox_; }
    bool addImagesToSheet(const std::vector<std::filesystem::path>& images, bool noteRecent) override;

    bool accepts = true;
    bool checkboxEnabledWhenShown = false;
    FakeScreenLog log;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* checkbox_ = nullptr;
};

class v3LinearizationViewController : public Screen,
                                      public PLMExternalFileOpening,
                                      public LinearizationMeasurementIntake {
    Q_OBJECT
public:
    v3LinearizationViewController() { setTitle("Linearization"); }
    const std::set<std::string>& acceptedFileExtensions() const override;
    bool openExternalFile(const std::filesystem::path& path) override;
    bool offerCalibrationTargetReading(std::shared_ptr<MeasurementFile> file) override;
    void loadMeasurements(std::shared_ptr<MeasurementFile> file) override;
    void offerDeviceValueRegrouping() override;

    bool accepts = true;
    bool takesCalibrationReading = false;
    FakeScreenLog log;
    std::vector<std::shared_ptr<MeasurementFile>> measurements;
};

// Titled like the linearization screen but of another type.
class ImpostorViewController : public Screen {
    Q_OBJECT
public:
    ImpostorViewController() { setTitle("Linearization"); }
};

class MultiChannelLinearizationViewController : public Screen, public MultiChannelMeasurementIntake {
    Q_OBJECT
public:
    void loadMeasurements(std::shared_ptr<MeasurementFile> file) override { measurements.push_back(file); }
    std::vector<std::shared_ptr<MeasurementFile>> measurements;
};

// Registers the fakes with ScreenFactory::shared() under their resource names.
void registerFakeScreens();

}  // namespace palomir::shell_fakes

namespace palomir {
using namespace shell_fakes;
}  // namespace palomir
