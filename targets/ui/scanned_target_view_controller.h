#pragma once

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "core/colour/cielab.h"
#include "platform/dispatch/generation.h"
#include "platform/ui/screen.h"
#include "targets/calibration_data.h"
#include "targets/scan_calibration.h"
#include "targets/scan_transforms.h"
#include "targets/ui/readings_table_model.h"
#include "targets/ui/scan_jobs.h"

class QComboBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QVBoxLayout;
class QWidget;

namespace palomir {

class SampleAreaView;
class ScanImageView;

// The Scanned Target Reader: opens a scan of a printed step chart, straightens it, can
// correct its tones against a stepwedge's white, mid and black patches, reads patches as
// L*a*b* and saves the readings as a measurement text for the linearization screen.
class ScannedTargetViewController : public Screen {
    Q_OBJECT
public:
    explicit ScannedTargetViewController(ScanJobs jobs = ScanJobs::engine(), QWidget* parent = nullptr);
    ~ScannedTargetViewController() override;

    // State.
    int actualPixelWidth = 0;
    int actualPixelHeight = 0;
    std::vector<CIELab> measurements;
    std::string fileName = "-SMT";
    CalibrationData calibrationData{95, 50, 10};
    CalibrationState calibrationState = CalibrationState::notStarted;
    std::shared_ptr<const ScanImage> originalUncalibratedImage;
    ScanTransformState transforms;
    std::shared_ptr<const ScanImage> originalTransformImage;
    DeSkewState deSkewState = DeSkewState::notStarted;
    std::vector<QPointF> perspectiveCorners;
    bool isProcessing = false;
    bool transformPending = false;
    bool calibrationPending = false;
    // How long a corner or patch confirmation waits; tests set 0.
    int confirmationDelayMs = 300;

    // Views.
    ScanImageView* scannedTargetView = nullptr;
    SampleAreaView* sampleArea = nullptr;
    QTableView* measurementsTableView = nullptr;
    QComboBox* sampleModePopUp = nullptr;
    QLineEdit* chartSizeRowLabel = nullptr;
    QLineEdit* chartSizeColumnLabel = nullptr;
    QLabel* nPatchesLabel = nullptr;
    QWidget* autoMeasureSampleSizeStackView = nullptr;
    QLabel* sampledR = nullptr;
    QLabel* sampledG = nullptr;
    QLabel* sampledB = nullptr;
    QLabel* sampledLabL = nullptr;
    QLabel* sampledLabA = nullptr;
    QLabel* sampledLabB = nullptr;
    QFrame* sampledColorWell = nullptr;
    QLabel* calibrationStatusLabel = nullptr;
    QLineEdit* knownWhiteLabL = nullptr;
    QLineEdit* knownMidLabL = nullptr;
    QLineEdit* knownBlackLabL = nullptr;
    QLabel* measuredWhiteLabel = nullptr;
    QLabel* measuredMidLabel = nullptr;
    QLabel* measuredBlackLabel = nullptr;
    // Under the calibration table while its measured column holds the defaults it opens
    // with, so they are not read as measurements of a scan.
    QLabel* measuredDefaultsNote = nullptr;
    QPushButton* calibrateButton = nullptr;
    QPushButton* saveCalibratedImageButton = nullptr;
    QPushButton* resetCalibrationButton = nullptr;
    QDoubleSpinBox* fineRotationStepper = nullptr;
    QPushButton* openScanButton = nullptr;
    QPushButton* clearReadingsButton = nullptr;
    QPushButton* saveReadingsButton = nullptr;
    QPushButton* resetTransformationsButton = nullptr;
    QPushButton* deSkewButton = nullptr;

    // Actions.
    void openNewScannerImage();
    void openScan(const std::filesystem::path& path);
    void sampleModePopUpChanged(int index);
    void chartRowsChanged();
    void chartColumnsChanged();
    void clearMeasurements();
    void saveMeasurements();
    void flipHorizontal();
    void flipVertical();
    void rotate90CW();
    void rotate90CCW();
    void fineRotationChanged(double angle);
    void resetTransformations();
    void startDeSkew();
    void startCalibration();
    void resetCalibration();
    void saveCalibratedImage();

    // Services of the window.
    void syncImageGeometry();
    void showError(const std::string& text);
    void updateCalibrationStatus();
    void applyTransformations();
    void applyCalibration();
    void exitCalibration();
    void clearCalibrationKeepingImage();
    void offerLinearizationHandOff(const std::filesystem::path& path);
    std::shared_ptr<const ScanImage> sampledImage() const;
    const ReadingsTableModel& readingsModel() const { return *model_; }

private:
    enum class Job { none, decode, transform, calibration };
    struct Shown {
        std::shared_ptr<const ScanImage> image;
        QImage display;
    };

    // The scan beside a column of panes: the file buttons, Straighten, Reading, the readings
    // table and the scan calibration.
    void buildLayout();
    void buildFileButtons(QVBoxLayout* side);
    void buildStraightenBox(QVBoxLayout* side);
    void buildReadingBox(QVBoxLayout* side);
    void buildReadingsTable(QVBoxLayout* side);
    void buildCalibrationBox(QVBoxLayout* side);
    // Its tooltip says it waits for a scan while none is open.
    void waitForAScan(QPushButton* control);
    // A button that runs `slot` when clicked.
    QPushButton* actionButton(const char* title, void (ScannedTargetViewController::*slot)());
    void connectSampleArea();
    void updateRGBReadouts(const ColorSample& sample);
    void showReadout(const ColorSample& sample);
    void appendReading(const ColorSample& sample);
    void scheduleReadingsSync();
    void handleEyedropperSample(const ColorSample& sample);
    void handlePerspectiveCornerClick(QPointF point);
    void handleDeSkewEscape();
    void handleCalibrationEscape();
    void confirmCorner();
    void applyPerspectiveCorrection();
    void cancelDeSkew();
    void setOverlay(const std::vector<QPointF>& corners);
    void recordCalibrationSample(const ColorSample& sample, const std::array<double, 3>& lab);
    void confirmWhiteSample(double measuredL);
    void confirmMidSample(double measuredL);
    // The white and mid confirmations: the patch read, the next one, and what a redo leaves
    // in the patch's label.
    struct PatchStep {
        const char* message;
        const char* nextPatch;
        CalibrationState next;
        CalibrationPoint* patch;
        QLabel* label;
        const char* redoneText;
    };
    void confirmPatchSample(const PatchStep& step, double measuredL);
    void confirmCalibrationComplete();
    void returnToSamplingBlack();
    void finishCalibration(const Shown& result);
    void clearCalibration(bool restoreImage);
    void finishLoadingScan(const std::filesystem::path& path, const Shown& result);
    void finishTransform(const Shown& result, bool calibrationStarted, const std::vector<std::string>& warnings);
    // Shows a scan and maps the sample area onto it where the view draws it.
    void showScan(const Shown& shown);
    void scanViewResized();
    void setSampleMode(SampleMode mode);
    void clearDrawnRectangle();
    // The grid-size dialog; true when it set new counts.
    bool askGridSize();
    bool applyGridCount(QLineEdit& field, long long& count);
    void setGridFieldsVisible(bool visible);
    void scheduleConfirmation(QTimer& timer, std::function<void()> confirm);
    // Takes the busy flag for a job of a new generation; the ticket its result must carry.
    std::uint64_t beginJob(Job job);
    // The current job ended on the main thread: frees the flag and runs what waited for it.
    void endJob();
    bool isCurrent(std::uint64_t ticket) const { return generation_.isCurrent(ticket); }
    template <class Work, class Done>
    void runJob(std::uint64_t ticket, Work work, Done done);

    ScanJobs jobs_;
    Generation generation_;
    Job runningJob_ = Job::none;
    std::stop_source stop_;
    Shown shown_;                        // what the image view shows and the sampler reads
    std::optional<Shown> uncalibrated_;  // display of originalUncalibratedImage
    std::shared_ptr<const ScanImage> calibratedResult_;
    QImage previousDisplay_;
    QTimer cornerTimer_;
    QTimer calibrationTimer_;
    const QTableView* tableForModel_ = nullptr;
    ReadingsTableModel* model_ = nullptr;
    bool readingsSyncQueued_ = false;
    std::optional<ColorSample> pendingReadout_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace palomir
