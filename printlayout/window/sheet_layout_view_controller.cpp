// The controller's lifecycle, its controls, the RIP side, the hand-over interfaces, the Print
// item, keys and menus, and the output mode.

// The canvas brings libvips, whose GLib headers come before Qt's.
#include "views/sheet/sheet_view.h"

#include "printlayout/window/sheet_layout_view_controller.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "diagnostics/varnel_feature_set.h"
#include "platform/dispatch/serial_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/segmented_control.h"
#include "platform/ui/window_opener.h"
#include "printlayout/color/calibration_mode_panel.h"
#include "printlayout/color/color_path_panel.h"
#include "printlayout/printing/print_road_panel.h"
#include "printlayout/ticket/media_preset_panel.h"
#include "printlayout/ticket/paper_memory.h"
#include "printlayout/ticket/paper_panel.h"
#include "printlayout/window/image_list_panel.h"
#include "printlayout/window/new_image_placement_panel.h"
#include "printlayout/window/selection_fields_panel.h"
#include "printlayout/window/view_options_panel.h"
#include "sheet/render_cancellation.h"
#include "sheet/sheet_image_extensions.h"
#include "sheet/sheet_renderer.h"
#include "views/controls/symbol_image.h"

namespace palomir {

// One factory shared by all layout windows; each controller asks it at most once, in domain().
SheetLayoutViewController::DomainFactory SheetLayoutViewController::domainFactory;

// The canvas holds its delegate as a QObject; this one passes every call to the controller.
class SheetLayoutViewController::CanvasBridge : public QObject, public SheetViewDelegate {
public:
    // The controller is also the QObject parent, so the bridge is deleted with it and owner_
    // cannot outlive its target in normal use.
    explicit CanvasBridge(SheetLayoutViewController& owner) : QObject(&owner), owner_(owner) {}
    void sheetViewDocumentDidChange(SheetView&) override { owner_.sheetViewDocumentDidChange(); }
    void sheetViewImagesDidMove(SheetView&) override { owner_.sheetViewImagesDidMove(); }
    void sheetViewSelectionDidChange(SheetView&) override { owner_.sheetViewSelectionDidChange(); }
    void sheetViewDidReportPlacement(SheetView&, const std::string& note) override {
        owner_.sheetViewDidReportPlacement(note);
    }
    void sheetViewDidAddImagesFrom(SheetView&, const std::vector<URL>& urls) override {
        owner_.sheetViewDidAddImagesFrom(urls);
    }

private:
    SheetLayoutViewController& owner_;
};

// Builds the widgets only. The cache, the delegate, the RIP side and the sheet's starting values
// are connected later in viewDidLoad, so a controller that has not been loaded has controls but no
// live canvas.
SheetLayoutViewController::SheetLayoutViewController()
    : cache_(std::make_shared<SourceImageCache>(1600)), printInfo_(PrintTicket::applicationDefault()) {
    setTitle("Print Layout");
    buildControls();
}

SheetLayoutViewController::~SheetLayoutViewController() {
    // The canvas is a child widget and is deleted after this destructor's body, when the panels
    // are already gone. Without the delegate it can no longer call back into them.
    if (sheetView_) sheetView_->setDelegate(nullptr);
    // The RIP side refers back to this controller: it goes first.
    resolvedDomain_.reset();
    // Then the print road, whose render queue joins the band under way.
    printRoad_.reset();
}

// The order of the steps matters: buildCentre creates the view options and buildRightColumn
// creates the print road, and the bottom row and the last connection use both.
void SheetLayoutViewController::buildControls() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 6);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    root->addWidget(splitter, 1);

    // Left: the image list and the selection's commands.
    imageList_ = std::make_unique<ImageListPanel>(*this, *this, splitter);

    QWidget* centre = buildCentre(splitter);
    QWidget* rightColumn = buildRightColumn(splitter);

    // Added explicitly so that the order from left to right does not depend on when the columns
    // were created; the sizes below and the stretch index count on it.
    splitter->addWidget(imageList_->column());
    splitter->addWidget(centre);
    splitter->addWidget(rightColumn);
    // Index 1 is the centre, so the canvas takes the extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({240, 460, 300});

    // Bottom: the status line and the render's progress.
    auto* bottom = new QHBoxLayout;
    statusLabel_ = new QLabel(this);
    statusLabel_->setObjectName("statusLabel");
    statusLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bottom->addWidget(statusLabel_, 1);
    printRoad_->addProgressControls(this, *bottom);
    root->addLayout(bottom);

    // The button passes itself as sender, and performAction uses the sender as the anchor of the
    // profile menu.
    connect(viewOptions_->assignProfileToolbarButton(), &QPushButton::clicked, this,
            [this] { performAction("assignProfile:", viewOptions_->assignProfileToolbarButton()); });
}

// Centre: the canvas and the view options around it.
QWidget* SheetLayoutViewController::buildCentre(QWidget* splitter) {
    auto* centre = new QWidget(splitter);
    // As wide as its rows need: the view bar and the view options each on one line.
    auto* centreLayout = new QVBoxLayout(centre);
    centreLayout->setContentsMargins(0, 0, 0, 0);
    viewOptions_ = std::make_unique<ViewOptionsPanel>(*this, centre);
    centreLayout->addLayout(viewOptions_->viewBar());
    auto* scroll = new QScrollArea(centre);
    // The canvas sets its own size from the zoom; a resizable scroll area would stretch it to the
    // viewport instead.
    scroll->setWidgetResizable(false);
    scroll->setFrameShape(QFrame::NoFrame);
    sheetView_ = new SheetView;
    scroll->setWidget(sheetView_);
    // setWidget has made the viewport the canvas's parent. Its resizes, such as a moved splitter
    // handle, need not reach the controller's own resizeEvent, so eventFilter picks them up.
    scroll->viewport()->installEventFilter(this);
    centreLayout->addWidget(scroll, 1);
    centreLayout->addWidget(viewOptions_->buildExtras(centre));
    return centre;
}

// Right: the selection's fields and the print controls, scrolled in a short window.
QWidget* SheetLayoutViewController::buildRightColumn(QWidget* splitter) {
    // Builds the scrolled fields first and the print road last, since the print road adds its
    // buttons to the outer layout below the scroll area. Calls buildPrinterAndPaperBox on the way,
    // which creates four more panels.
    auto* rightScroll = new QScrollArea;
    rightScroll->setWidgetResizable(true);
    rightScroll->setFrameShape(QFrame::NoFrame);
    rightScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(4);
    selection_ = std::make_unique<SelectionFieldsPanel>(*this, right);
    rightLayout->addWidget(selection_->selectionBox());
    rightLayout->addWidget(selection_->marginsBox());

    placement_ = std::make_unique<NewImagePlacementPanel>(*this, right);
    rightLayout->addWidget(placement_->box());

    rightLayout->addWidget(buildPrinterAndPaperBox(right));
    rightLayout->addStretch(1);
    // Below the scrolled controls, always in view: the print road's buttons.
    auto* rightColumn = new QWidget(splitter);
    auto* rightColumnLayout = new QVBoxLayout(rightColumn);
    rightColumnLayout->setContentsMargins(0, 0, 0, 0);
    rightColumnLayout->addWidget(rightScroll, 1);
    printRoad_ = std::make_unique<PrintRoadPanel>(*this, rightColumn, *rightColumnLayout);
    rightScroll->setWidget(right);
    // The horizontal scroll bar is switched off, so the column must stay at least as wide as its
    // contents or their right edge could not be reached. The hint is read here, after all boxes
    // are in the layout.
    rightScroll->setMinimumWidth(right->minimumSizeHint().width() + 14);
    return rightColumn;
}

// The printer, paper, preset and colour path controls with Calibration Mode, as one form.
QGroupBox* SheetLayoutViewController::buildPrinterAndPaperBox(QWidget* right) {
    // The panels come before the rows because they own the controls that the rows place. The media
    // preset, colour and intent rows keep their labels in this form, where applyFeatureFlags looks
    // them up to hide them.
    auto* printing = new QGroupBox(tr("Printer and paper"), right);
    auto* form = new QFormLayout(printing);
    paper_ = std::make_unique<PaperPanel>(*this, printing);
    mediaPresets_ = std::make_unique<MediaPresetPanel>(*this, printing);
    colorPath_ = std::make_unique<ColorPathPanel>(*this, printing);
    calibration_ = std::make_unique<CalibrationModePanel>(*this, printing);
    form->addRow(tr("Printer:"), paper_->printerPopUp());
    form->addRow(tr("Paper:"), paper_->paperSizePopUp());
    form->addRow(tr("Orientation:"), paper_->orientationControl());
    form->addRow(tr("Preset:"), mediaPresets_->popUp());
    form->addRow(tr("Color:"), colorPath_->colorModePopUp());
    form->addRow(tr("Intent:"), colorPath_->colorIntentPopUp());
    // The switches two by two, so that the column fits the window with every control shown.
    auto* switches = new QGridLayout;
    switches->setContentsMargins(0, 0, 0, 0);
    switches->setVerticalSpacing(2);
    // Spans both columns; the two switches below share the next row.
    switches->addWidget(colorPath_->colorBPCCheckbox(), 0, 0, 1, 2);
    switches->addWidget(colorPath_->gamutWarningCheckbox(), 1, 0);
    switches->addWidget(colorPath_->bitDepthCheckbox(), 1, 1);
    // Either may be hidden for the printer; the other then keeps to the left.
    auto* driverModes = new QHBoxLayout;
    driverModes->addWidget(colorPath_->advancedBWCheckbox());
    driverModes->addWidget(calibration_->calibrationModeCheckbox());
    driverModes->addStretch(1);
    switches->addLayout(driverModes, 2, 0, 1, 2);
    form->addRow(switches);
    form->setVerticalSpacing(4);
    form->setContentsMargins(9, 4, 9, 4);
    return printing;
}

// Runs viewDidLoad once, on first show or when an entry point such as openExternalFile needs the
// canvas sooner. The flag is set before the call because viewDidLoad uses methods that return
// early or postpone their work while it is false, such as applyCorrectionCurveToSheet and
// applyOutputMode.
void SheetLayoutViewController::loadViewIfNeeded() {
    if (viewLoaded_) return;
    viewLoaded_ = true;
    viewDidLoad();
}

// Brings the window to life in a fixed order: canvas and list, RIP side, feature flags, stored
// defaults, paper and menus, output mode, then the refreshes that show the result. Steps that
// change the sheet come before the final refreshes.
void SheetLayoutViewController::viewDidLoad() {
    setTitle("Print Layout");
    sheetView_->setCache(cache_);
    bridge_ = new CanvasBridge(*this);
    // Set after the cache, so that a callback from the canvas finds it in place.
    sheetView_->setDelegate(bridge_);
    imageList_->showActionSymbols();
    imageList_->configureImageQueue();
    placement_->configureNewImagePlacementControls();
    // The first call of domain() in this sequence, which creates the RIP side unless something
    // asked for it earlier.
    if (SheetLayoutDomainIntegrating* d = domain()) d->observeNotifications();
    applyFeatureFlags();
    viewOptions_->loadMirrorDefaults();
    applyCorrectionCurveToSheet();
    // The remembered paper goes into the ticket before the menus are rebuilt and
    // applyPrintInfoToControls runs, so the controls start from it.
    if (auto last = PaperMemory::lastUsed()) PaperMemory::apply(*last, printInfo_, true);
    paper_->rebuildPrinterMenu();
    mediaPresets_->rebuildMenu();
    colorPath_->rebuildColorModeMenu();
    applyPrintInfoToControls();
    // A mode asked for before loading was parked by applyOutputMode. It is taken out first and
    // then applied through the same method, which now passes its viewLoaded_ test.
    if (initialOutputMode_) {
        const SheetOutputMode mode = *initialOutputMode_;
        initialOutputMode_.reset();
        applyOutputMode(mode);
    } else {
        refreshOutputModeControls();
    }
    reloadImageQueue();
    refreshSelectionFields();
    refreshStatusLine();
    // Files may have changed while another application was in front, so the image list looks at
    // its sources on return. With this controller as context, the connection ends when it is
    // destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) imageList_->reloadSourceImages(false);
    });
}

// Removes what the current feature set does not offer: hides controls and, without the negative
// domain, turns the sheet itself into an unmirrored positive. Runs after the canvas has its
// delegate and before the stored defaults are loaded.
void SheetLayoutViewController::applyFeatureFlags() {
    const VarnelFeatureSet features = VarnelFeatureSet::current();
    if (!features.negativeDomain) {
        sheetView_->modifyDocument([](SheetDocument& d) {
            d.layout.outputMode = SheetOutputMode::positivePrint;
            d.layout.mirrorDefault = false;
            d.defaultProcessKind = ProcessKind::positive;
        });
        viewOptions_->keepTwoPreviewSegments();
    }
    // Row profile controls open the RIP side's menu, so without a RIP side they would do nothing.
    if (!domain()) setRowProfileControlsHidden(true);
    if (!features.qtrIntegration) viewOptions_->outputModeControl()->hide();
    if (!features.jobHistory) mediaPresets_->popUp()->hide();
    if (!features.batchQueue) printRoad_->addToQueueButton()->hide();
    if (!features.pixelPathColor) {
        colorPath_->colorModePopUp()->hide();
        colorPath_->colorIntentPopUp()->hide();
        colorPath_->colorBPCCheckbox()->hide();
    }
    // A hidden control takes its label with it.
    for (QWidget* field : std::initializer_list<QWidget*>{mediaPresets_->popUp(), colorPath_->colorModePopUp(),
                                                          colorPath_->colorIntentPopUp()}) {
        // The pop-up's parent is the form's box; a field without a parent has no form to search.
        if (!field || !field->parentWidget()) continue;
        // isHidden tells whether the field was hidden explicitly. isVisible would not do here,
        // since it is false for all fields while the window is not yet on screen, and the labels
        // would vanish.
        if (auto* form = qobject_cast<QFormLayout*>(field->parentWidget()->layout()))
            if (QWidget* label = form->labelForField(field)) label->setVisible(!field->isHidden());
    }
}

// Loads before the base class shows the widget, so the first appearance already has its contents.
// appeared_ keeps viewDidAppear to the first show; hiding and showing again does not repeat it.
void SheetLayoutViewController::showEvent(QShowEvent* event) {
    loadViewIfNeeded();
    Screen::showEvent(event);
    if (!appeared_) {
        appeared_ = true;
        viewDidAppear();
    }
}

void SheetLayoutViewController::viewDidAppear() {
    // A window of its own: the print road holds the Print item while it is key.
    if (QWidget* top = window(); top != this) printRoad_->observeWindow(top);
}

// The fitted zoom depends on the space available, so the canvas frame is recomputed after the base
// class has handled the resize.
void SheetLayoutViewController::resizeEvent(QResizeEvent* event) {
    Screen::resizeEvent(event);
    if (sheetView_) sheetView_->updateFrameForZoom();
}

// Watches the canvas's viewport, recognised as the canvas's current parent. The event is not
// consumed: the base class still decides the result, and the scroll area gets its resize.
bool SheetLayoutViewController::eventFilter(QObject* watched, QEvent* event) {
    if (sheetView_ && sheetView_->parentWidget() == watched && event->type() == QEvent::Resize)
        sheetView_->updateFrameForZoom();
    return Screen::eventFilter(watched, event);
}

// Creates the RIP side on first use and remembers the answer, even when it is none. The flag is
// set before the factory runs, so a factory that leads back here gets null and not a second
// creation. It also stays set after the destructor has reset the pointer, so no new RIP side
// arises during teardown.
SheetLayoutDomainIntegrating* SheetLayoutViewController::domain() {
    if (domainResolved_) return resolvedDomain_.get();
    domainResolved_ = true;
    if (domainFactory) resolvedDomain_ = domainFactory(*this);
    return resolvedDomain_.get();
}

void setSheetLayoutDomainFactory(SheetLayoutDomainFactory factory) {
    // A window that has already asked keeps the answer it got.
    SheetLayoutViewController::domainFactory = std::move(factory);
}

// ---- What the RIP side reaches of the window

void SheetLayoutViewController::showStatusText(const std::string& text) {
    if (statusLabel_) statusLabel_->setText(QString::fromStdString(text));
}

void SheetLayoutViewController::setCalibrationModeChecked(bool on) {
    // Signals are not blocked, so the box's handler can run; Qt emits toggled only when the state
    // really changes.
    calibration_->calibrationModeCheckbox()->setChecked(on);
}

void SheetLayoutViewController::setPreviewModeLocked(bool locked) { viewOptions_->setPreviewModeLocked(locked); }

void SheetLayoutViewController::selectOriginalPreviewSegment() { viewOptions_->selectOriginalPreviewSegment(); }

void SheetLayoutViewController::setFilmExtrasBoxesEnabled(bool enabled) {
    viewOptions_->setFilmExtrasBoxesEnabled(enabled);
}

void SheetLayoutViewController::showFilmExtrasFromSheet() { viewOptions_->showFilmExtrasFromSheet(); }

// ---- Hand-over interfaces

const std::set<std::string>& SheetLayoutViewController::acceptedFileExtensions() const {
    return printLayoutAcceptedFileExtensions();
}

// Adds a known image type to the sheet and treats any other file as a correction profile for the
// anchor image, or for no particular image when none is anchored. Returns true on both paths, so
// the result does not tell whether the file could be read.
bool SheetLayoutViewController::openExternalFile(const std::filesystem::path& path) {
    loadViewIfNeeded();
    std::string extension = path.extension().string();
    // extension() keeps the dot, while the set holds bare lower-case names: ".TIF" becomes "TIF"
    // here and "tif" below.
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (sheetImageExtensions().count(extension)) {
        sheetView_->addImages({URL::fileURL(path)}, true);
    } else {
        openCorrectionProfile(path, sheetView_->anchorID());
    }
    return true;
}

bool SheetLayoutViewController::addImagesToSheet(const std::vector<std::filesystem::path>& images, bool noteRecent) {
    // Loading first gives the canvas its cache and delegate; otherwise the additions would not
    // reach sheetViewDidAddImagesFrom.
    loadViewIfNeeded();
    std::vector<URL> urls;
    for (const auto& path : images) urls.push_back(URL::fileURL(path));
    sheetView_->addImages(urls, noteRecent);
    return true;
}

// Goes through applyOutputMode, so before loading the mode is parked and takes effect in
// viewDidLoad.
void SheetLayoutViewController::applyQtrPositiveOutputMode() { applyOutputMode(SheetOutputMode::qtrPositive); }

QAbstractButton* SheetLayoutViewController::calibrationModeCheckbox() {
    return calibration_->calibrationModeCheckbox();
}

// Makes the window's correction curve the sheet's default profile, as a negative process. Does
// nothing before loading or without a curve. Called at load, and again when the output mode
// returns to negative film.
void SheetLayoutViewController::applyCorrectionCurveToSheet() {
    if (!viewLoaded_ || !correctionCurve_ || correctionCurve_->empty()) return;
    TileProfile profile;
    profile.curve = *correctionCurve_;
    profile.name = curveName_.value_or("Linearization curve");
    profile.processKind = ProcessKind::negative;
    sheetView_->modifyDocument([&](SheetDocument& d) {
        // The new profile replaces the old default as a whole, so the ramps of the old one are
        // carried over first or they would be lost.
        if (d.defaultProfile) profile.ramps = d.defaultProfile->ramps;
        d.defaultProfile = profile;
    });
    refreshStatusLine();
}

// ---- Canvas and rows

void SheetLayoutViewController::sheetViewDocumentDidChange() {
    reloadImageQueue();
    refreshSelectionFields();
    refreshStatusLine();
}

// A move changes positions but not the list of images or the status facts, so the fields alone are
// refreshed and the list is not rebuilt during a drag.
void SheetLayoutViewController::sheetViewImagesDidMove() { refreshSelectionFields(); }

void SheetLayoutViewController::sheetViewSelectionDidChange() {
    // Selecting on the canvas has to select the same rows in the list; the fields and status line
    // then follow the new selection.
    imageList_->syncQueueSelectionFromSheet();
    refreshSelectionFields();
    refreshStatusLine();
}

void SheetLayoutViewController::sheetViewDidReportPlacement(const std::string& note) { appendStatusNote(note); }

void SheetLayoutViewController::sheetViewDidAddImagesFrom(const std::vector<URL>& urls) {
    // The RIP side goes first when there is one, then Calibration Mode's own settings, and the
    // embedded profile warning comes last.
    if (SheetLayoutDomainIntegrating* d = domain()) d->applyAutoSettingsForAddedImages(urls);
    calibration_->applyAutoSettingsForAddedImages(urls);
    calibration_->warnEmbeddedProfilesInCalibration(urls);
}

// The menu belongs to the RIP side; without one the call does nothing. The row's button serves as
// the anchor.
void SheetLayoutViewController::presentProfileMenu(const Uuid& imageID, ImageSelectionTableViewRowViewController& row) {
    if (SheetLayoutDomainIntegrating* d = domain()) d->showProfileMenu(imageID, row.assignProfileButton.data());
}

// ---- Responder chain

namespace {
// std::less<> lets the sets be searched with a string_view without building a string for each
// lookup.
const std::set<std::string, std::less<>> kActions{
    "delete:", "openDocument:", "printSheet:", "print:", "saveSheet:", "addToQueue:"};
// The canvas's menus send these along the chain to the window.
const std::set<std::string, std::less<>> kCanvasActions{
    "editSelected:",      "rotateSelectedClockwise:", "centerHorizontally:",
    "centerVertically:",  "centerInPrintableArea:",   "assignProfile:",
    "duplicateSelected:", "deleteSelected:",          "addImages:",
    "autoArrange:",       "exportSelectedTile:"};
}  // namespace

bool SheetLayoutViewController::respondsToAction(std::string_view action) const {
    return kActions.count(action) || kCanvasActions.count(action);
}

// Runs an action by name. Apart from "delete:", each name leads directly to the canvas, the print
// road or a panel; a name not listed is ignored. respondsToAction and validateAction work on the
// same names, so a new action has to be added to the sets as well.
void SheetLayoutViewController::performAction(std::string_view action, QObject* sender) {
    if (action == "delete:") {
        QWidget* focus = window() ? window()->focusWidget() : nullptr;
        // "delete:" removes images only while the image list has the focus, so pressing it in a
        // text field does not delete from the sheet. "deleteSelected:" from the canvas menus has
        // no such condition.
        if (focus == imageList_->imageQueueTableView() && !sheetView_->selectedIDs().empty()) {
            sheetView_->deleteSelection();
        } else if (parentWidget()) {
            // Passed on from the parent, not from this controller, which would receive it again
            // without end.
            sendAction(action, parentWidget(), sender);
        }
    } else if (action == "openDocument:") {
        openDocument();
    } else if (action == "printSheet:" || action == "print:") {
        printRoad_->printSheet();
    } else if (action == "saveSheet:") {
        printRoad_->saveSheet();
    } else if (action == "addToQueue:") {
        printRoad_->addToQueue();
    } else if (action == "rotateSelectedClockwise:") {
        sheetView_->rotateSelected();
    } else if (action == "centerHorizontally:") {
        sheetView_->centerSelected(true, false);
    } else if (action == "centerVertically:") {
        sheetView_->centerSelected(false, true);
    } else if (action == "centerInPrintableArea:") {
        sheetView_->centerSelected(true, true);
    } else if (action == "duplicateSelected:") {
        sheetView_->duplicateSelected();
    } else if (action == "deleteSelected:") {
        sheetView_->deleteSelection();
    } else if (action == "addImages:") {
        runAddImagesPanel();
    } else if (action == "autoArrange:") {
        sheetView_->autoArrange(true, 12);
    } else if (action == "assignProfile:") {
        // Needs both a RIP side and an anchor image. A sender that is no widget becomes a null
        // anchor, which showProfileMenu accepts.
        if (SheetLayoutDomainIntegrating* d = domain(); d && sheetView_->anchorID())
            d->showProfileMenu(*sheetView_->anchorID(), qobject_cast<QWidget*>(sender));
    } else if (action == "exportSelectedTile:") {
        exportSelectedTile();
    } else if (action == "editSelected:") {
        if (sheetView_->anchorID()) editImage(*sheetView_->anchorID());
    }
}

// Tells whether an action can run now, for enabling menu items. Printing, saving and queueing wait
// until the render under way has finished.
bool SheetLayoutViewController::validateAction(std::string_view action) const {
    if (action == "printSheet:" || action == "print:" || action == "saveSheet:" || action == "addToQueue:")
        return !printRoad_->isRendering();
    if (action == "delete:") return !sheetView_->selectedIDs().empty();
    // Both names are also in kCanvasActions, so they must be tested before the next line, which
    // would demand an anchor image. An empty sheet could then never receive its first image this
    // way.
    if (action == "addImages:" || action == "autoArrange:") return true;
    if (kCanvasActions.count(action)) return sheetView_->anchorID().has_value();
    return true;
}

void SheetLayoutViewController::openDocument() { runAddImagesPanel(); }

// ---- Smaller operations

void SheetLayoutViewController::appendStatusNote(const std::string& note) {
    // While rendering, the note is dropped so that it does not mix with what the render shows.
    if (printRoad_->isRendering() || !statusLabel_) return;
    const QString current = statusLabel_->text();
    // With "3 image(s)" showing, the note "Moved" gives "3 image(s) · Moved". The text lives in
    // the label alone, so the next refresh of the status line replaces it.
    statusLabel_->setText(current.isEmpty() ? toQString(note)
                                            : current + QString::fromUtf8(" \u00b7 ") + toQString(note));
}

void SheetLayoutViewController::showAlert(const std::string& message, const std::string& info) {
    // Without an alert service the message is silently left out, and the caller goes on.
    if (AlertService* alerts = AlertService::current())
        alerts->runModal(Alert{AlertStyle::warning, message, info, {"OK"}});
}

void SheetLayoutViewController::setRowProfileControlsHidden(bool hidden) {
    imageList_->setRowProfileControlsHidden(hidden);
}

void SheetLayoutViewController::reloadImageQueue() { imageList_->reloadImageQueue(); }

// Decides which of the two driver mode boxes the printer gets. Does nothing before loading.
void SheetLayoutViewController::refreshRIPModeControls() {
    if (!viewLoaded_ || isSyncingRIPModes_) return;
    // Changing the boxes can run handlers that lead back here; the flag ends such a nested call at
    // once.
    isSyncingRIPModes_ = true;
    // The panel is told whether the colour mode pop-up is hidden and answers whether the printer
    // is RIP capable. If it is, the advanced black-and-white box gives way.
    const bool ripCapable = calibration_->refreshCalibrationModeBox(colorPath_->colorModePopUp()->isHidden());
    colorPath_->advancedBWCheckbox()->setHidden(ripCapable);
    isSyncingRIPModes_ = false;
}

void SheetLayoutViewController::refreshPrintButtonTitle() { printRoad_->refreshPrintButtonTitle(); }

void SheetLayoutViewController::rebuildPrinterMenu() { paper_->rebuildPrinterMenu(); }

void SheetLayoutViewController::applyRecordedColorPath(const std::optional<std::string>& profile,
                                                       const std::optional<std::string>& intent) {
    mediaPresets_->applyColorPath(profile, intent);
}

void SheetLayoutViewController::reopenJob(const PrintJobRecord& job, const std::vector<PrintJobImage>& images) {
    printRoad_->reopenJob(job, images);
}

// ---- Output mode

std::optional<TileProfile> SheetLayoutViewController::effectiveProfile(const PlacedImage& image) const {
    return sheetView_->document().effectiveProfile(image);
}

// Switches the sheet between negative film and the positive modes. Leaving film puts the border,
// registration marks and a negative preview aside; returning brings them back. The RIP side hears
// of the change once the document is settled, and the controls, previews, list and status line are
// refreshed afterwards. A mode equal to the current one changes nothing.
void SheetLayoutViewController::applyOutputMode(SheetOutputMode mode) {
    if (!viewLoaded_) {
        initialOutputMode_ = mode;
        return;
    }
    const SheetLayout& layout = sheetView_->document().layout;
    if (layout.outputMode == mode) return;
    sheetView_->modifyDocument([mode](SheetDocument& d) { d.layout.outputMode = mode; });
    if (mode != SheetOutputMode::negativeFilm) {
        // Saved on the first step away from film only. With a border of 0.5 and marks on, going to
        // positivePrint saves {0.5, true} and clears both; a further step to qtrPositive would
        // otherwise save {0, false} over it.
        if (!filmExtrasBeforePositive_) {
            const SheetLayout& now = sheetView_->document().layout;
            filmExtrasBeforePositive_ = std::pair{now.borderInches, now.showRegistrationMarks};
        }
        sheetView_->modifyDocument([](SheetDocument& d) { d.layout.borderInches = 0; });
        sheetView_->modifyDocument([](SheetDocument& d) { d.layout.showRegistrationMarks = false; });
        const SheetPreviewMode preview = sheetView_->previewMode();
        // A negative preview makes no sense for a positive sheet, so it is remembered as a number
        // and replaced by the original. Other previews stay as they are.
        if (preview == SheetPreviewMode::negative || preview == SheetPreviewMode::correctedNegative) {
            previewModeBeforePositive_ = static_cast<int>(preview);
            setPreviewMode(static_cast<int>(SheetPreviewMode::original));
        }
    } else {
        // The correction curve belongs to the negative process, so it becomes the sheet default
        // again on return to film.
        applyCorrectionCurveToSheet();
        // std::exchange empties the saved pair while reading it, so the next step away from film
        // saves the values of that moment.
        if (auto extras = std::exchange(filmExtrasBeforePositive_, std::nullopt)) {
            sheetView_->modifyDocument([&](SheetDocument& d) { d.layout.borderInches = extras->first; });
            sheetView_->modifyDocument([&](SheetDocument& d) { d.layout.showRegistrationMarks = extras->second; });
        }
        if (auto preview = std::exchange(previewModeBeforePositive_, std::nullopt)) setPreviewMode(*preview);
    }
    if (SheetLayoutDomainIntegrating* d = domain()) d->outputModeDidChange();
    refreshOutputModeControls();
    // Previews made for the former mode no longer match the sheet, so they are discarded.
    sheetView_->invalidatePreviews();
    reloadImageQueue();
    refreshStatusLine();
}

// Limits the number to the range of the four modes before the cast: -1 becomes 0 and 7 becomes 3.
void SheetLayoutViewController::setPreviewMode(int mode) {
    sheetView_->setPreviewMode(static_cast<SheetPreviewMode>(std::clamp(mode, 0, 3)));
}

}  // namespace palomir
