#pragma once

// The "Print Layout" window: the sheet canvas with the list of its images beside it, the
// size and position fields of the selection, the print controls and the status line. The
// controller is the hub of the window: it answers the canvas and the list rows, renders,
// prints, saves and queues the sheet, and holds the window's print ticket. RIP-specific work
// goes to the window's RIP side (SheetLayoutDomainIntegrating).
//
// The canvas's header brings libvips, so this header only names it.

#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/url.h"
#include "platform/foundation/uuid.h"
#include "platform/printing/print_ticket.h"
#include "platform/ui/plm_external_file_opening.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/responder_chain.h"
#include "platform/ui/screen.h"
#include "printlayout/window/print_layout_panel_host.h"
#include "printlayout/window/printer_popup.h"
#include "printlayout/window/sheet_layout_domain_integrating.h"
#include "sheet/sheet_document.h"
#include "store/print_job_reopening.h"
#include "views/sheet/image_selection_table_view_row_view_controller.h"

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStandardItemModel;
class QToolButton;
class QWidget;

namespace palomir {

class SegmentedControl;
class SheetRenderer;
class SheetView;
class SheetViewDelegate;
class SourceImageCache;
class ScreenFactory;
class MediaPresetPanel;
class ColorPathPanel;
class SelectionFieldsPanel;
class PaperPanel;
class NewImagePlacementPanel;
class ImageListPanel;
class PrintRoadPanel;
class ViewOptionsPanel;
class CalibrationModePanel;

class SheetLayoutViewController : public Screen,
                                  public ImageSelectionRowDelegate,
                                  public PLMExternalFileOpening,
                                  public TestChartSheetIntake,
                                  public PrintLayoutSegueTarget,
                                  public DigitalNegativeCurveReceiver,
                                  public PrintJobReopening,
                                  public PrintLayoutCorrectionOpening,
                                  public PredictorPrintLayoutIntake,
                                  public ResponderTarget,
                                  public PrintLayoutPanelHost {
    Q_OBJECT
public:
    using DomainFactory = SheetLayoutDomainFactory;
    // Written once at launch, before any window exists (setSheetLayoutDomainFactory).
    static DomainFactory domainFactory;

    SheetLayoutViewController();
    ~SheetLayoutViewController() override;

    // ---- Lifecycle
    // Runs the loading sequence once; the controls exist from construction.
    void loadViewIfNeeded() override;
    bool isViewLoaded() const override { return viewLoaded_; }
    bool windowShouldClose() override;
    // The edited copies asked for on closing are being written; the window closes after them.
    bool isFinishingClose() const override;

    // ---- The RIP side, asked for once per window.
    SheetLayoutDomainIntegrating* domain() override;

    // ---- Hand-over interfaces
    const std::set<std::string>& acceptedFileExtensions() const override;
    bool openExternalFile(const std::filesystem::path& path) override;
    bool addImagesToSheet(const std::vector<std::filesystem::path>& images, bool noteRecent) override;
    void applyQtrPositiveOutputMode() override;
    QAbstractButton* calibrationModeCheckbox() override;
    void setCorrectionCurve(std::optional<std::vector<double>> curve) override { correctionCurve_ = std::move(curve); }
    void setCurveName(std::optional<std::string> name) override { curveName_ = std::move(name); }
    void applyCorrectionCurveToSheet() override;

    // ---- Canvas and rows (answered through a bridge object, the canvas holds a QObject)
    void sheetViewDocumentDidChange();
    void sheetViewImagesDidMove();
    void sheetViewSelectionDidChange();
    void sheetViewDidReportPlacement(const std::string& note);
    void sheetViewDidAddImagesFrom(const std::vector<URL>& urls);
    void presentProfileMenu(const Uuid& imageID, ImageSelectionTableViewRowViewController& row) override;

    // ---- Responder chain
    bool respondsToAction(std::string_view action) const override;
    void performAction(std::string_view action, QObject* sender) override;
    bool validateAction(std::string_view action) const override;

    // ---- Smaller operations
    void appendStatusNote(const std::string& note) override;
    // A warning alert with one "OK".
    void showAlert(const std::string& message, const std::string& info) override;
    void setRowProfileControlsHidden(bool hidden) override;

    // ---- Output mode
    void applyOutputMode(SheetOutputMode mode) override;
    std::optional<TileProfile> effectiveProfile(const PlacedImage& image) const override;
    const std::optional<SheetOutputMode>& initialOutputMode() const { return initialOutputMode_; }

    // ---- Image list (its panel)
    void reloadImageQueue() override;

    // ---- Selection fields (their panel) and status line
    void refreshSelectionFields() override;
    void refreshStatusLine() override;
    void refreshOutputModeControls() override;
    void refreshPrintButtonTitle() override;
    void refreshRIPModeControls() override;

    // ---- The colour path (its panel) and the print info (printlayout/color/)
    void updateColorControlsEnabling() override;
    void rebuildColorModeMenu() override;
    // The sheet and every print control brought in line with the ticket.
    void applyPrintInfoToControls() override;
    // The canvas's print-conditions label from the sheet and the ticket.
    void refreshPrintConditionsLabel() override;

    void rebuildPrinterMenu() override;
    void applyRecordedColorPath(const std::optional<std::string>& profile,
                                const std::optional<std::string>& intent) override;

    // ---- What the RIP side reaches of the window (SheetLayoutHost)
    QWidget& hostView() override { return *this; }
    void showStatusText(const std::string& text) override;
    void setCalibrationModeChecked(bool on) override;
    void setPreviewModeLocked(bool locked) override;
    void selectOriginalPreviewSegment() override;
    void setFilmExtrasBoxesEnabled(bool enabled) override;
    void showFilmExtrasFromSheet() override;
    void refreshPredictorTarget() override;
    // False unless the RIP side is a SheetLayoutPLMDomain.
    bool addChartPage(const ChartPageRequest& request) override;
    // The image editor window the window opened, while it exists.
    QWidget* editorWindowController() const override { return editorWindowController_; }
    void setEditorWindowController(QWidget* editor) { editorWindowController_ = editor; }

    // ---- Panels
    MediaPresetPanel& mediaPresets() const { return *mediaPresets_; }
    ColorPathPanel& colorPath() const { return *colorPath_; }
    SelectionFieldsPanel& selectionFields() const { return *selection_; }
    PaperPanel& paper() const { return *paper_; }
    NewImagePlacementPanel& placement() const { return *placement_; }
    ImageListPanel& imageList() const { return *imageList_; }
    PrintRoadPanel& printRoad() const { return *printRoad_; }
    ViewOptionsPanel& viewOptions() const { return *viewOptions_; }
    CalibrationModePanel& calibration() const { return *calibration_; }

    // ---- Later parts of the window; empty until they are built.

    // ---- Correction profiles: a file read by the RIP side for one image (none: the whole
    // sheet), and a profile (none: the sheet default) given to an image, and to the whole
    // selection when the image is selected, as one undo step.
    void openCorrectionProfile(const std::filesystem::path& file, const std::optional<Uuid>& imageID);
    void openCorrectionProfile(const std::filesystem::path& file) override;
    void assignProfile(const std::optional<TileProfile>& profile, const std::optional<Uuid>& imageID) override;

    // ---- A job from the print history
    void reopenJob(const PrintJobRecord& job, const std::vector<PrintJobImage>& images) override;

    // ---- Placing and arranging images
    void runAddImagesPanel();

    // ---- Editing images and their edited copies
    void editImage(const Uuid& imageID) override;
    void exportSelectedTile() override;
    // Renders the image's tile as on the final sheet and writes it as a 16-bit TIFF (RGB for a
    // colour sheet, else grey); runs on the render queue.
    static bool writeEditedCopy(SheetRenderer& renderer, const SheetDocument& document, const PlacedImage& image,
                                const std::filesystem::path& path);
    // Asks for a folder and writes a copy of each image there as one render job; `completion`
    // gets true when every copy was written. A cancelled panel or job calls nothing back.
    // Answers whether the job started.
    bool exportEditedCopies(const std::vector<PlacedImage>& images, std::function<void(bool)> completion);
    // The prompts before the window closes; true to close now.
    bool confirmClose();

    // ---- State
    SheetView& sheetView() const override { return *sheetView_; }
    const std::shared_ptr<SourceImageCache>& cache() const override { return cache_; }
    PrintTicket& printInfo() override { return printInfo_; }
    const std::optional<std::vector<double>>& correctionCurve() const { return correctionCurve_; }

    // ---- Controls (children of the screen; tests read their state)
    QLabel* statusLabel() const { return statusLabel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class CanvasBridge;

    void buildControls();
    QWidget* buildCentre(QWidget* splitter);
    QWidget* buildRightColumn(QWidget* splitter);
    QGroupBox* buildPrinterAndPaperBox(QWidget* right);
    void viewDidLoad();
    void viewDidAppear();
    void applyFeatureFlags();
    void setPreviewMode(int mode);
    void openDocument();
    std::vector<PlacedImage> selectedImages() const;

    // ---- Fields, in the window's order of roles
    SheetView* sheetView_ = nullptr;
    QLabel* statusLabel_ = nullptr;
    std::unique_ptr<ImageListPanel> imageList_;
    std::unique_ptr<ViewOptionsPanel> viewOptions_;
    std::unique_ptr<PaperPanel> paper_;
    std::unique_ptr<NewImagePlacementPanel> placement_;
    std::unique_ptr<SheetLayoutDomainIntegrating> resolvedDomain_;
    bool domainResolved_ = false;
    std::optional<std::vector<double>> correctionCurve_;
    std::optional<std::string> curveName_;
    std::shared_ptr<SourceImageCache> cache_;
    PrintTicket printInfo_;
    std::optional<SheetOutputMode> initialOutputMode_;
    std::optional<int> previewModeBeforePositive_;
    std::optional<std::pair<double, bool>> filmExtrasBeforePositive_;
    std::unique_ptr<CalibrationModePanel> calibration_;
    bool isSyncingRIPModes_ = false;

    std::unique_ptr<SelectionFieldsPanel> selection_;
    std::unique_ptr<ColorPathPanel> colorPath_;
    std::unique_ptr<MediaPresetPanel> mediaPresets_;
    // Declared after the cache: destroyed, and its render joined, before it.
    std::unique_ptr<PrintRoadPanel> printRoad_;

    // Beyond the window's design: the platform's pieces.
    bool viewLoaded_ = false;
    bool appeared_ = false;
    CanvasBridge* bridge_ = nullptr;
    QPointer<QWidget> editorWindowController_;

    // View options, placing, editing.
    bool isSavingEditedCopies_ = false;
    bool closeConfirmed_ = false;
    bool closingAfterCopies_ = false;
    // One render job; false when a render under way refused it.
    bool writeEditedCopies(std::vector<std::pair<PlacedImage, std::filesystem::path>> copies,
                           std::function<void(std::vector<std::string> failed)> completion);
};

}  // namespace palomir
