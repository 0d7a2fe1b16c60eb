/*
 * Shows the inks of a measurement file as rows of controls and passes edits to the curve manager.
 * Loading hands the readings to the manager, which answers through the delegate methods at the
 * end; those fill the rows, menus and graphs. Edits run the other way: a slot finds its row by the
 * sender's tag, reads ink and curve from the row's menus and sends them on with the new number.
 * Code that sets a control avoids raising its edit signal, so a report does not return as an edit.
 * Saving passes the manager's profile to the component curve editor.
 */
#include "curves/ui/v2_custom_curve_creation_view_controller.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "curves/ui/curve_window_alerts.h"
#include "measurements/measurement_data.h"
#include "measurements/measurement_data_file_processor.h"
#include "measurements/measurement_file.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/numbers.h"
#include "platform/ui/form_widgets.h"
#include "platform/ui/need_tool_tip.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/window_opener.h"
#include "profiles/documents/component_curve_editor_intake.h"
#include "views/graphs/quad_curve_graph.h"
#include "views/panels/measured_patch_grid_window_controller.h"

namespace palomir {

namespace {

constexpr int kChannelMenuWidth = 150;
constexpr int kTypeMenuWidth = 130;
constexpr int kSliderWidth = 96;
constexpr int kFieldWidth = form::narrowNumberWidth;
// The 6 is the spacing buildRow sets between controls. Change both together, or the column titles
// no longer match the slider and field below them.
constexpr int kPairWidth = kSliderWidth + 6 + kFieldWidth;

// The row a control belongs to, or nothing for a control without a row's tag.
std::optional<int> tagOf(const QObject* sender, int limit) {
    if (!sender) return std::nullopt;
    bool ok = false;
    // An unset property is an invalid variant, for which toInt clears ok. Without that test an
    // untagged control would read as 0 and act on the first row.
    const int tag = sender->property("tag").toInt(&ok);
    if (!ok || tag < 0 || tag >= limit) return std::nullopt;
    return tag;
}

// Qt selects the first item added to an empty combo box, so a refilled menu shows its first title
// and forgets the earlier choice. The blocker keeps that change from being signalled.
void fill(QComboBox* menu, const std::vector<std::string>& titles) {
    const QSignalBlocker blocker(menu);
    menu->clear();
    for (const auto& title : titles) menu->addItem(QString::fromStdString(title));
}

void selectTitle(QComboBox* menu, const std::string& title) {
    const QSignalBlocker blocker(menu);
    // A title the menu lacks gives -1, which clears the selection; rowChannelAndCurve then reads
    // the menu as "Not Used".
    menu->setCurrentIndex(menu->findText(QString::fromStdString(title), Qt::MatchExactly));
}

void setSliderQuietly(QSlider* slider, double value) {
    const QSignalBlocker blocker(slider);
    // The clamp comes first because a double outside the range of int has no defined conversion to
    // it. The slider then applies its own range: 250 ends as 100.
    slider->setValue(static_cast<int>(std::lround(std::clamp<double>(value, INT_MIN, INT_MAX))));
}

QString percentText(double value) { return QString::fromStdString(formatFixed(value, 0)); }

QSlider* percentSlider(QWidget* parent, int initial) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    // The range goes first: a new slider stops at 99, so a starting value of 100 would be cut
    // short.
    slider->setRange(0, 100);
    slider->setValue(initial);
    return slider;
}

}  // namespace

// The order must be that of CurveType, because curveTitle and curveType cast between position and
// enumerator. A title moved or inserted here without the same change in the enum would file inks
// under the wrong curve.
const std::vector<std::string>& v2CustomCurveCreationViewController::curveTitles() {
    static const std::vector<std::string> titles{"Gray Curve 1",  "Gray Curve 2",    "Toner Curve 1", "Toner Curve 2",
                                                 "Toner Curve 3", "Shared Gray Ink", "Not Used"};
    return titles;
}

std::string v2CustomCurveCreationViewController::curveTitle(CurveType type) {
    return curveTitles()[static_cast<std::size_t>(type)];
}

CurveType v2CustomCurveCreationViewController::curveType(const std::string& title) {
    const auto& titles = curveTitles();
    const auto found = std::find(titles.begin(), titles.end(), title);
    // A title that is not in the list counts as NotUsed, so an unknown text cannot give an index
    // past the end of the enum.
    return found == titles.end() ? CurveType::NotUsed : static_cast<CurveType>(found - titles.begin());
}

PrinterModelType v2CustomCurveCreationViewController::printerModelType(const std::string& title) {
    // A title that covers several printers stands for one of them: "P700/P900" gives P700. Titles
    // missing from the table fall through to x800.
    static const std::vector<std::pair<std::string, PrinterModelType>> table{
        {"1400/1430", PrinterModelType::SP1400}, {"P400", PrinterModelType::P400},
        {"x800-x890", PrinterModelType::x880},   {"P600/P800", PrinterModelType::P800},
        {"P700/P900", PrinterModelType::P700},   {"P4000/P6000/P8000", PrinterModelType::P8000},
        {"x900", PrinterModelType::x900},        {"P5000/P7000/P9000", PrinterModelType::P9000},
        {"x600", PrinterModelType::x600},        {"R1800", PrinterModelType::R1800}};
    for (const auto& [name, type] : table)
        if (name == title) return type;
    return PrinterModelType::x800;
}

v2CustomCurveCreationViewController::v2CustomCurveCreationViewController(QWidget* parent)
    : Screen(parent), model(v2CustomCurveCreationManager::make()) {
    setTitle("Custom Curve Creation");
    auto* outer = new QHBoxLayout(this);
    buildGraphs(outer);

    auto* side = new QVBoxLayout();
    outer->addLayout(side);
    // The build steps must come before the connections and the set-up below, which use the widgets
    // they create.
    buildHeader(side);
    buildInkRows(side);
    buildWeights(side);
    buildButtons(side);

    connect(openButton_, &QPushButton::clicked, this, [this] { openMeasurementData(); });
    connect(patchesButton_, &QPushButton::clicked, this, [this] { showMeasuredPatchGrid(); });
    // It stays enabled and answers with an alert until a measurement is open.
    setNeedToolTip(patchesButton_, [this] {
        return rawLocatedSamples.empty() ? QStringLiteral("Open a measurement file of ink strips to see its patches")
                                         : QString();
    });
    // The activated signal comes from the user's choice and not from setCurrentIndex, so the menus
    // can be set from code without running this.
    connect(printModelPopupMenu, &QComboBox::activated, this, [this] { didChangePrinterModel(); });
    connect(autoLimitButton_, &QPushButton::clicked, this, [this] { autoLimitButtonPressed(); });
    // It does nothing until the file's inks have rows.
    setNeedToolTip(autoLimitButton_, [this] {
        return rawLocatedSamples.empty() ? QStringLiteral("Open a measurement file of ink strips to limit its inks")
                                         : QString();
    });
    connect(partitionShapeCheckBox_, &QCheckBox::toggled, this, [this] { partitionShapeToggleDidChange(); });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveCurves(); });
    // Lets eventFilter write the button's tooltip at the moment it is asked for.
    saveButton_->installEventFilter(this);

    // Set-up: the rows and menus in row order, the popups' lists, the manager's starting
    // printer, positive curves, the window as the manager's delegate.
    for (const auto& row : rows) {
        inkSettingHStackViews.push_back(row.stackView);
        inkChannelMenus.push_back(row.channelMenu);
        row.stackView->hide();
    }
    fill(printModelPopupMenu, printerModel.supportedPrinters);
    fill(inksetTypePopupMenu, supportedInksets.inksetNames);
    // This changes the shown entry alone. The manager keeps the printer it started with, and the
    // next line fills the ink menus from that one.
    printModelPopupMenu->setCurrentIndex(3);
    fillInkChannelMenus(model->printerModel);
    model->correctionCurveType = CorrectionCurveType::positve;
    // Reports write to the rows, menus and graphs, so the window signs up once they are all there.
    // The destructor signs it off again.
    model->delegate = this;
    exportModePopup->hide();
}

void v2CustomCurveCreationViewController::buildGraphs(QHBoxLayout* outer) {
    auto* graphs = new QVBoxLayout();
    // The stretch of 1 gives spare width to the graphs; the side column is added without one.
    outer->addLayout(graphs, 1);
    multiCIELabGraph = new MultiCIELabGraph(this);
    multiCIELabGraph->setMinimumSize(420, 300);
    multiCIELabGraph->setNoDataText("Open a measurement file of ink strips to see each ink's measured lightness");
    graphs->addWidget(multiCIELabGraph, 1);
    quadGraph = new QuadCurveGraph(this);
    quadGraph->setMinimumSize(420, 300);
    quadGraph->setNoDataText("Open a measurement file of ink strips to see the curves made from it");
    graphs->addWidget(quadGraph, 1);
}

void v2CustomCurveCreationViewController::buildHeader(QVBoxLayout* side) {
    auto* header = new QHBoxLayout();
    side->addLayout(header);
    openButton_ = new QPushButton(QStringLiteral("Open\u2026"), this);
    header->addWidget(openButton_);
    patchesButton_ = new QPushButton(QStringLiteral("Show Measured Patches"), this);
    header->addWidget(patchesButton_);
    header->addSpacing(12);
    header->addWidget(new QLabel(QStringLiteral("Printer"), this));
    printModelPopupMenu = new QComboBox(this);
    header->addWidget(printModelPopupMenu);
    header->addWidget(new QLabel(QStringLiteral("Ink Set"), this));
    inksetTypePopupMenu = new QComboBox(this);
    header->addWidget(inksetTypePopupMenu);
    exportModePopup = new QComboBox(this);
    exportModePopup->addItems({QStringLiteral("Quad"), QStringLiteral("Component")});
    header->addWidget(exportModePopup);
    header->addStretch();
}

void v2CustomCurveCreationViewController::buildInkRows(QVBoxLayout* side) {
    // Column titles over the rows, each as wide as the controls below it.
    auto* titles = new QHBoxLayout();
    side->addLayout(titles);
    for (auto [title, width] : {std::pair{"Ink", kChannelMenuWidth},
                                {"Curve", kTypeMenuWidth},
                                {"Limit %", kPairWidth},
                                {"Starting Overlap", kPairWidth},
                                {"Ending Overlap", kPairWidth}}) {
        auto* label = new QLabel(QString::fromUtf8(title), this);
        label->setFixedWidth(width);
        titles->addWidget(label);
    }
    titles->addStretch();
    for (int row = 0; row < rowCount; ++row) {
        buildRow(row);
        // All the rows are made once and then shown or hidden as channels come and go, so a row's
        // controls and tags stay the same for the life of the window.
        side->addWidget(rows[std::size_t(row)].stackView);
    }
}

void v2CustomCurveCreationViewController::buildWeights(QVBoxLayout* side) {
    auto* weights = new QGridLayout();
    side->addLayout(weights);
    curve1PercentSlider = percentSlider(this, 100);
    curve2PercentSlider = percentSlider(this, 100);
    curve1PercentTextField = form::numberField(this, kFieldWidth);
    curve1PercentTextField->setText(QStringLiteral("100"));
    curve2PercentTextField = form::numberField(this, kFieldWidth);
    curve2PercentTextField->setText(QStringLiteral("100"));
    const std::array<QString, 5> weightTitles{QStringLiteral("Gray Curve 1 %"), QStringLiteral("Gray Curve 2 %"),
                                              QStringLiteral("Toner Curve 1 %"), QStringLiteral("Toner Curve 2 %"),
                                              QStringLiteral("Toner Curve 3 %")};
    for (int tag = 0; tag < 5; ++tag) {
        // Tags 0 and 1 are the grey weights, made above. Tags 2 to 4 make a toner slider here and
        // store it in the same step, so tag 4 lands in tonerPercentSliders[2].
        QSlider* slider = tag == 0   ? curve1PercentSlider.data()
                          : tag == 1 ? curve2PercentSlider.data()
                                     : (tonerPercentSliders[std::size_t(tag - 2)] = percentSlider(this, 100));
        // The tag is also the index into the list of weights in applyCurvePercent, so the order of
        // the titles, the tags and that list must agree.
        slider->setProperty("tag", tag);
        connect(slider, &QSlider::valueChanged, this, [this, slider] { curvePercentDidChange(slider); });
        // Two weights share a grid row, with three columns each for title, slider and value. Tag 3
        // goes to row 1, columns 3 to 5.
        weights->addWidget(new QLabel(weightTitles[std::size_t(tag)], this), tag / 2, (tag % 2) * 3);
        weights->addWidget(slider, tag / 2, (tag % 2) * 3 + 1);
        if (tag < 2) continue;
        // The toner weights have no field of their own: their value stands beside them, as
        // the grey weights' does in their fields.
        auto* value = new QLabel(QString::number(slider->value()), this);
        value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        tonerPercentLabels[std::size_t(tag - 2)] = value;
        connect(slider, &QSlider::valueChanged, value, [value](int v) { value->setText(QString::number(v)); });
        weights->addWidget(value, tag / 2, (tag % 2) * 3 + 2);
    }
    for (QLineEdit* field : {curve1PercentTextField.data(), curve2PercentTextField.data()}) {
        const int tag = field == curve1PercentTextField ? 0 : 1;
        field->setProperty("tag", tag);
        // Setting a field's text from code does not raise editingFinished, so the fields can be
        // updated from their sliders without a signal blocker.
        connect(field, &QLineEdit::editingFinished, this, [this, field] { curvePercentTextFieldDidChange(field); });
        // Both fields sit in the first grid row: tag 0 in column 2 and tag 1 in column 5, each
        // just after its slider.
        weights->addWidget(field, 0, tag * 3 + 2);
    }
}

void v2CustomCurveCreationViewController::buildButtons(QVBoxLayout* side) {
    auto* buttons = new QHBoxLayout();
    side->addLayout(buttons);
    autoLimitButton_ = new QPushButton(QStringLiteral("Auto Limit"), this);
    buttons->addWidget(autoLimitButton_);
    partitionShapeCheckBox_ = new QCheckBox(QStringLiteral("Smooth Partition Shape"), this);
    buttons->addWidget(partitionShapeCheckBox_);
    buttons->addStretch();
    saveButton_ = new QPushButton(QStringLiteral("Save\u2026"), this);
    buttons->addWidget(saveButton_);
    // Stands in for the rows while there are none. didCreateInkChannels shows or hides it with
    // each new set of channels, and didAddInkChannels hides it.
    emptyStateLabel_ = new QLabel(
        QStringLiteral("Open\u2026 a measurement file of ink strips, one strip for each ink of the set: its inks get "
                       "their rows here, with their curves, limits and overlaps, and the graphs show the readings "
                       "and the curves made from them."),
        this);
    emptyStateLabel_->setObjectName("emptyStateLabel");
    emptyStateLabel_->setWordWrap(true);
    emptyStateLabel_->setAlignment(Qt::AlignCenter);
    emptyStateLabel_->setForegroundRole(QPalette::PlaceholderText);
    side->addSpacing(24);
    side->addWidget(emptyStateLabel_);
    // Takes up the spare height, so the rows stay at the top however many of them are shown.
    side->addStretch();
}

v2CustomCurveCreationViewController::~v2CustomCurveCreationViewController() {
    if (model) model->delegate = nullptr;
}

void v2CustomCurveCreationViewController::buildRow(int row) {
    InkRow& r = rows[std::size_t(row)];
    r.stackView = new QWidget(this);
    auto* line = new QHBoxLayout(r.stackView);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    r.channelMenu = new QComboBox(r.stackView);
    r.channelMenu->setFixedWidth(kChannelMenuWidth);
    r.typeMenu = new QComboBox(r.stackView);
    r.typeMenu->setFixedWidth(kTypeMenuWidth);
    fill(r.typeMenu, curveTitles());
    // The starting values are written to slider and field separately, as nothing links the two
    // until the connections below. An ink starts with its full limit and no overlap.
    r.limitSlider = percentSlider(r.stackView, 100);
    r.limitLabel = form::numberField(r.stackView, kFieldWidth);
    r.limitLabel->setText(QStringLiteral("100"));
    r.startingOverlapSlider = percentSlider(r.stackView, 0);
    r.startingOverlapLabel = form::numberField(r.stackView, kFieldWidth);
    r.startingOverlapLabel->setText(QStringLiteral("0"));
    r.endingOverlapSlider = percentSlider(r.stackView, 0);
    r.endingOverlapLabel = form::numberField(r.stackView, kFieldWidth);
    r.endingOverlapLabel->setText(QStringLiteral("0"));
    // The ending overlap stays disabled until showChannelRow gives the row a channel.
    r.endingOverlapSlider->setEnabled(false);
    r.endingOverlapLabel->setEnabled(false);
    for (QWidget* control : std::initializer_list<QWidget*>{r.channelMenu, r.typeMenu, r.limitSlider, r.limitLabel,
                                                            r.startingOverlapSlider, r.startingOverlapLabel,
                                                            r.endingOverlapSlider, r.endingOverlapLabel}) {
        // The slots receive just the sender, so each control carries its row number. A control
        // added to the row without it would be ignored by tagOf.
        control->setProperty("tag", row);
        if (auto* slider = qobject_cast<QSlider*>(control)) slider->setFixedWidth(kSliderWidth);
        line->addWidget(control);
    }
    line->addStretch();
    connect(r.channelMenu, &QComboBox::activated, this, [this, m = r.channelMenu] { inkChannelDidChange(m); });
    connect(r.typeMenu, &QComboBox::activated, this, [this, m = r.typeMenu] { inkTypeDidChange(m); });
    // Unlike activated, valueChanged also fires when code moves the slider. Code that only shows a
    // value must therefore go through setSliderQuietly, or it would send the manager an edit.
    connect(r.limitSlider, &QSlider::valueChanged, this, [this, s = r.limitSlider] { inkLimitSliderDidChange(s); });
    connect(r.limitLabel, &QLineEdit::editingFinished, this, [this, f = r.limitLabel] { inkLimitLabelDidChange(f); });
    connect(r.startingOverlapSlider, &QSlider::valueChanged, this,
            [this, s = r.startingOverlapSlider] { inkStartingOverlapSliderDidChange(s); });
    connect(r.startingOverlapLabel, &QLineEdit::editingFinished, this,
            [this, f = r.startingOverlapLabel] { inkStartingOverlapLabelDidChange(f); });
    connect(r.endingOverlapSlider, &QSlider::valueChanged, this,
            [this, s = r.endingOverlapSlider] { inkEndingOverlapSliderDidChange(s); });
    connect(r.endingOverlapLabel, &QLineEdit::editingFinished, this,
            [this, f = r.endingOverlapLabel] { inkEndingOverlapLabelDidChange(f); });
}

// ---- Set-up helpers ----

void v2CustomCurveCreationViewController::fillInkChannelMenus(PrinterModelType printer) {
    // The pointer below refers to lists inside this local object, which therefore has to live
    // until the menus are filled. fill copies the names, so nothing refers to it afterwards.
    const InkList inks;
    // The eight-ink list serves as the default for printers without a case of their own, such as
    // P800 and x880.
    const std::vector<std::string>* names = &inks.inkNamesfor8Ink;
    switch (printer) {
    case PrinterModelType::SP1400:
    case PrinterModelType::SP1430:
    case PrinterModelType::P400: names = &inks.inkNamesfor6Ink; break;
    case PrinterModelType::P700:
    case PrinterModelType::P900: names = &inks.inkNamesforPro10Ink; break;
    case PrinterModelType::P5000:
    case PrinterModelType::P7000:
    case PrinterModelType::P9000:
    case PrinterModelType::x900: names = &inks.inkNamesfor10Ink; break;
    case PrinterModelType::x600: names = &inks.inkNamesfor7Ink; break;
    case PrinterModelType::R1800:
    case PrinterModelType::R1900: names = &inks.inkNamesforR1800; break;
    default: break;
    }
    for (QComboBox* menu : inkChannelMenus) fill(menu, *names);
}

void v2CustomCurveCreationViewController::fillInksetMenu(PrinterModelType printer) {
    // Declared outside the switch because names may point to it until the menu is filled. Printers
    // without a case get the standardK3Printers list.
    const std::vector<std::string> custom{"Custom"};
    const std::vector<std::string>* names = &supportedInksets.standardK3Printers;
    switch (printer) {
    case PrinterModelType::SP1400:
    case PrinterModelType::SP1430:
    case PrinterModelType::P400:
    case PrinterModelType::R1800:
    case PrinterModelType::R1900: names = &custom; break;
    case PrinterModelType::P700:
    case PrinterModelType::P900: names = &supportedInksets.pro10; break;
    case PrinterModelType::P4000:
    case PrinterModelType::P6000:
    case PrinterModelType::P8000: names = &supportedInksets.pSeries40008000; break;
    case PrinterModelType::P5000:
    case PrinterModelType::P7000:
    case PrinterModelType::P9000:
    case PrinterModelType::x900: names = &supportedInksets.pSeries50009000; break;
    case PrinterModelType::x600: names = &supportedInksets.UCK2; break;
    default: break;
    }
    fill(inksetTypePopupMenu, *names);
}

std::pair<std::string, CurveType> v2CustomCurveCreationViewController::rowChannelAndCurve(int row) const {
    // Reads the menus and not the manager's channels. The manager is given this pair to find the
    // ink when a limit or an overlap is set or read, so the menus must show the channel's real
    // name and curve. A menu without a selection counts as "Not Used".
    const InkRow& r = rows[std::size_t(row)];
    const std::string name =
        r.channelMenu->currentIndex() < 0 ? "Not Used" : r.channelMenu->currentText().toStdString();
    const CurveType curve =
        r.typeMenu->currentIndex() < 0 ? CurveType::NotUsed : curveType(r.typeMenu->currentText().toStdString());
    return {name, curve};
}

void v2CustomCurveCreationViewController::selectCurveType(CurveType type, QComboBox* menu) {
    if (!menu) return;
    std::string title = curveTitle(type);
    // The rows' menus are filled with all of curveTitles and so have the shared title; the
    // fallback serves a menu with a shorter list.
    if (type == CurveType::SharedGrayInk && menu->findText(QString::fromStdString(title), Qt::MatchExactly) < 0)
        title = curveTitle(CurveType::GrayCurve1);  // the manager still files it under both gray curves
    selectTitle(menu, title);
}

// ---- Loading ----

void v2CustomCurveCreationViewController::loadMeasurementFile(std::shared_ptr<MeasurementFile> file) {
    if (!file) return;
    MeasurementDataFileProcessor processor;
    processor.process(file, MeasurementDataUsage::Partitioning);
    // Leaving here keeps the samples, file name and channels of the earlier measurement, since
    // none of them has been touched yet.
    if (processor.measurementDataLoadingError || !processor.rawMeasurements || processor.rawMeasurements->empty())
        return;
    const std::vector<CIELab> measurements = *processor.rawMeasurements;
    // Without a parser the sample list is empty, and the patch grid then answers with its alert.
    rawLocatedSamples = processor.parser ? processor.parser->allLocatedSamples : std::vector<LocatedLabSample>{};
    rawMeasurementFileName = file->filename;

    // A strip is 21 readings, so 168 readings make 8 strips. The division rounds down: 180
    // readings also count as 8.
    const int strips = static_cast<int>(measurements.size() / 21);
    std::vector<std::string> labels;
    labels.reserve(rawLocatedSamples.size());
    for (const auto& sample : rawLocatedSamples) labels.push_back(sample.sampleName);
    // The hint comes from the sample names and the strip count. It is set before separate is
    // called, which receives nothing but the readings.
    model->separationLayoutHint = v2CustomCurveCreationManager::inferSeparationLayout(labels, strips);
    model->loadedMeasurementFileName = file->filename;

    // Takes the total that would result, not the number being added. The text names 10 outright
    // while the tests below use rowCount, so a change to one needs the other.
    const auto tooMany = [](int channels) {
        runCurveWindowAlert(AlertStyle::warning, "Too Many Channels",
                            "Adding would result in " + std::to_string(channels) + " channels. Maximum is 10.", {"OK"});
    };
    const int existing = static_cast<int>(model->originalInkChannels.size());
    if (existing > 0) {
        const int answer = runCurveWindowAlert(
            AlertStyle::informational, "Measurement Data Already Loaded",
            "Replace existing measurements or add these " + std::to_string(strips) + " channel(s) to them?",
            {"Replace", "Add To Existing", "Cancel"});
        // The answer is the position of the button in the list above: 0 replaces, 1 adds, and
        // anything else leaves the loaded channels as they are.
        if (answer == 1) {
            // Seven channels and three more strips make ten and are added; seven and four make
            // eleven and are refused whole, with no part of them added.
            if (existing + strips <= rowCount)
                model->addMeasurements(measurements);
            else
                tooMany(existing + strips);
            return;
        }
        if (answer != 0) return;
    }
    // The window has ten rows: a chart of more strips is refused as an addition would be.
    if (strips > rowCount) {
        tooMany(strips);
        return;
    }
    // The order matters: makeChannels is given the separatedMeasurements that belong to this call.
    // The rows are not touched here; they follow from the manager's reports.
    model->separate(measurements);
    model->makeChannels(model->separatedMeasurements);
}

void v2CustomCurveCreationViewController::openMeasurementData() {
    if (auto file = MeasurementFile::chooseAndLoad()) loadMeasurementFile(std::move(file));
}

void v2CustomCurveCreationViewController::showMeasuredPatchGrid() {
    // The button stays enabled with nothing loaded, so this case is reached in normal use and is
    // answered with an alert.
    if (rawLocatedSamples.empty()) {
        presentMeasurementLoadFailure();
        return;
    }
    MeasuredPatchGridWindowController::shared().show(rawLocatedSamples, "Measured Patches", rawMeasurementFileName);
}

// ---- Row actions ----

void v2CustomCurveCreationViewController::didChangePrinterModel() {
    if (printModelPopupMenu->currentIndex() < 0) return;
    const PrinterModelType printer = printerModelType(printModelPopupMenu->currentText().toStdString());
    // updateInkList takes no argument, so the new printer must be in the manager before it is
    // called.
    model->printerModel = printer;
    model->updateInkList();
    fillInkChannelMenus(printer);
    fillInksetMenu(printer);
}

void v2CustomCurveCreationViewController::inkChannelDidChange(QObject* sender) {
    const auto row = tagOf(sender, rowCount);
    // There are always ten rows but often fewer channels, so the row number is checked against the
    // channels before it is used as an index.
    if (!row || std::size_t(*row) >= model->originalInkChannels.size()) return;
    const auto [name, curve] = rowChannelAndCurve(*row);
    const InkChannel channel = model->originalInkChannels[std::size_t(*row)];
    // The channel works as a pointer, so this names the manager's own channel. The name is set
    // first so that assignChannel meets the channel under its new ink.
    channel->inkName = name;
    model->assignChannel(channel, curve);
}

void v2CustomCurveCreationViewController::inkTypeDidChange(QObject* sender) {
    const auto row = tagOf(sender, rowCount);
    if (!row || std::size_t(*row) >= model->originalInkChannels.size()) return;
    // The ink keeps its name and only the curve it is assigned to changes.
    model->assignChannel(model->originalInkChannels[std::size_t(*row)], rowChannelAndCurve(*row).second);
}

// Slider and field share one handler here, and so do the four overlap slots below. pairedValue
// tells from the sender which of the two was edited.
void v2CustomCurveCreationViewController::inkLimitSliderDidChange(QObject* sender) { inkLimitDidChange(sender); }

void v2CustomCurveCreationViewController::inkLimitLabelDidChange(QObject* sender) { inkLimitDidChange(sender); }

void v2CustomCurveCreationViewController::inkStartingOverlapSliderDidChange(QObject* sender) {
    overlapsDidChange(sender);
}

void v2CustomCurveCreationViewController::inkStartingOverlapLabelDidChange(QObject* sender) {
    overlapsDidChange(sender);
}

void v2CustomCurveCreationViewController::inkEndingOverlapSliderDidChange(QObject* sender) {
    overlapsDidChange(sender);
}

void v2CustomCurveCreationViewController::inkEndingOverlapLabelDidChange(QObject* sender) { overlapsDidChange(sender); }

std::optional<double> v2CustomCurveCreationViewController::pairedValue(QObject* sender, QSlider* slider,
                                                                       QLineEdit* field) {
    // A slider's value is written into its field; a field's number goes to its slider,
    // which keeps it within range, while the typed number is what counts.
    if (sender == slider) {
        const double value = slider->value();
        // No blocker is needed, because setText does not raise editingFinished.
        field->setText(percentText(value));
        return value;
    }
    if (sender == field) {
        const double value = curveWindowFieldValue(field);
        // If the field reads as 150, the slider stops at 100 and 150 is still returned. An
        // unblocked slider would signal that 100 and overwrite both the field and the limit.
        setSliderQuietly(slider, value);
        return value;
    }
    // Nothing means that the sender belongs to another pair, and neither control has been changed.
    // overlapsDidChange relies on this to try one pair after the other.
    return std::nullopt;
}

void v2CustomCurveCreationViewController::inkLimitDidChange(QObject* sender) {
    const auto row = tagOf(sender, rowCount);
    if (!row) return;
    const InkRow& r = rows[std::size_t(*row)];
    const auto value = pairedValue(sender, r.limitSlider, r.limitLabel);
    if (!value) return;
    // The limit is filed under the ink and curve that the menus show at this moment.
    const auto [name, curve] = rowChannelAndCurve(*row);
    model->setInkLimit(curve, name, *value);
}

void v2CustomCurveCreationViewController::overlapsDidChange(QObject* sender) {
    const auto row = tagOf(sender, rowCount);
    if (!row) return;
    const InkRow& r = rows[std::size_t(*row)];
    // The manager takes both overlaps in one call, so the one that was not edited is read from its
    // slider. The edited one is replaced below by the value from its pair.
    double start = r.startingOverlapSlider->value();
    double end = r.endingOverlapSlider->value();
    if (const auto value = pairedValue(sender, r.startingOverlapSlider, r.startingOverlapLabel))
        start = *value;
    else if (const auto other = pairedValue(sender, r.endingOverlapSlider, r.endingOverlapLabel))
        end = *other;
    else
        return;
    const auto [name, curve] = rowChannelAndCurve(*row);
    model->setOverlaps(curve, name, start, end);
}

void v2CustomCurveCreationViewController::autoLimitButtonPressed() {
    model->autoLimitInks();
    model->updateGraphs();
    // The limits were changed in the manager and not through the controls, so they have to be read
    // back for the rows to show them.
    refreshLimitControls();
}

void v2CustomCurveCreationViewController::refreshLimitControls() {
    for (int row = 0; row < rowCount; ++row) {
        const InkRow& r = rows[std::size_t(row)];
        // isHidden asks whether this row itself was hidden. isVisible would also be false for rows
        // in use while the window is not on screen, and they would be skipped.
        if (r.stackView->isHidden()) continue;
        const auto [name, curve] = rowChannelAndCurve(row);
        if (curve == CurveType::NotUsed || name == "Not Used") continue;
        // The arguments run name first and then curve, the reverse of setInkLimit. An ink without
        // a limit keeps what its controls show.
        const auto limit = model->inkLimit(name, curve);
        if (!limit) continue;
        // Signalled, the move would send the rounded number back as a new limit: 62.6 would be
        // shown as 63 and then stored as 63.
        setSliderQuietly(r.limitSlider, *limit);
        r.limitLabel->setText(percentText(*limit));
    }
}

void v2CustomCurveCreationViewController::partitionShapeToggleDidChange() {
    // The flag must be stored before updateGraphs, which is not told of the change in any other
    // way.
    model->usePartitionHermite = partitionShapeCheckBox_->isChecked();
    model->updateGraphs();
}

// ---- Curve weights ----

void v2CustomCurveCreationViewController::curvePercentDidChange(QObject* sender) {
    const auto tag = tagOf(sender, 5);
    if (!tag) return;
    // The grey weights have a field to keep in step. The toner weights have none, and the null is
    // passed over in applyCurvePercent; their labels follow the sliders by a connection of their
    // own.
    applyCurvePercent(sender, *tag == 0   ? curve1PercentTextField.data()
                              : *tag == 1 ? curve2PercentTextField.data()
                                          : nullptr);
}

void v2CustomCurveCreationViewController::curvePercentTextFieldDidChange(QObject* sender) {
    const auto tag = tagOf(sender, 5);
    if (!tag) return;
    applyCurvePercent(sender, *tag == 0   ? curve1PercentSlider.data()
                              : *tag == 1 ? curve2PercentSlider.data()
                                          : nullptr);
}

// Serves both directions: from is the control that was edited and mirror is its partner, which is
// brought into step without counting as an edit itself.
void v2CustomCurveCreationViewController::applyCurvePercent(QObject* from, QWidget* mirror) {
    const auto tag = tagOf(from, 5);
    if (!tag) return;
    double value = 0;
    if (auto* slider = qobject_cast<QSlider*>(from))
        value = slider->value();
    else if (auto* field = qobject_cast<QLineEdit*>(from))
        value = curveWindowFieldValue(field);
    else
        return;
    // The order follows the tags set in buildWeights. The controls hold percentages and the
    // manager fractions, so 75 on the slider tagged 2 sets toner1Percent to 0.75.
    double* weights[] = {&model->curve1Percent, &model->curve2Percent, &model->toner1Percent, &model->toner2Percent,
                         &model->toner3Percent};
    *weights[*tag] = value / 100;
    // The weight is stored before the run is started, so the run can take it into account.
    model->makeInitialPartitionsInBackground();
    // The slider is moved with its signal blocked; otherwise it would come back through
    // curvePercentDidChange and start a second run for the same edit.
    if (auto* slider = qobject_cast<QSlider*>(mirror)) setSliderQuietly(slider, value);
    if (auto* field = qobject_cast<QLineEdit*>(mirror)) field->setText(percentText(value));
}

// ---- Saving ----

std::string v2CustomCurveCreationViewController::saveRequirementText() const {
    // An empty text means that there are curves to save, and Qt shows no tooltip for it.
    // saveCurves does not ask here but goes by whether it gets a profile.
    if (!model || model->curveSets().empty()) return "Open a measurement file of ink strips to make curves to save";
    return {};
}

bool v2CustomCurveCreationViewController::eventFilter(QObject* watched, QEvent* event) {
    // Asked as the tooltip is about to show, so it follows what has been loaded.
    if (watched == saveButton_ && event->type() == QEvent::ToolTip)
        saveButton_->setToolTip(QString::fromStdString(saveRequirementText()));
    // The event is passed on after the text is set. A filter runs before the button handles the
    // event, so the tooltip about to appear already has the new words.
    return Screen::eventFilter(watched, event);
}

void v2CustomCurveCreationViewController::saveCurves() {
    const std::shared_ptr<PLM_Profile> profile = model->makeProfile();
    if (!profile) {
        runCurveWindowAlert(AlertStyle::warning, "No Curve Data", "Generate curves before saving.", {"OK"});
        return;
    }
    std::unique_ptr<Screen> editor = ScreenFactory::shared().instantiate(componentCurveEditorScreen);
    // The cast gives null both for a screen of another kind and for no screen at all, so the alert
    // below covers the two cases.
    auto* intake = dynamic_cast<ComponentCurveEditorIntake*>(editor.get());
    if (!intake) {
        runCurveWindowAlert(AlertStyle::warning, "Editor Unavailable",
                            "The Component Curve Editor scene (ComponentCurveEditor) has not been added to the "
                            "project yet.",
                            {"OK"});
        return;
    }
    // The profile goes in before the editor is handed to its window. intake points into the same
    // object, whose ownership moves next while the object itself stays where it is.
    intake->setProfile(profile);
    auto* window =
        new ScreenWindow(std::move(editor), ScreenFactory::shared().registration(componentCurveEditorScreen));
    // Set before the window is brought forward, as Qt does not apply a new modality to a window
    // that is already visible.
    window->setWindowModality(Qt::ApplicationModal);
    WindowOpener::bringForward(window);
}

// ---- Manager reports ----

void v2CustomCurveCreationViewController::showAllChannelsInLabGraph(const InkChannelList& channels) {
    // The inner braces make the whole list one group; showInkChannelGroups hands the same graph
    // several.
    multiCIELabGraph->inkChannelSettings = {channels};
    multiCIELabGraph->updateChartData();
}

void v2CustomCurveCreationViewController::showChannelRow(int row, const InkChannel& channel) {
    const InkRow& r = rows[std::size_t(row)];
    r.stackView->show();
    // A missing channel or one without a name shows as "Not Used". The selection is made quietly,
    // so it does not rename the channel it came from.
    selectTitle(r.channelMenu, channel && channel->inkName ? *channel->inkName : "Not Used");
    r.endingOverlapSlider->setEnabled(true);
    r.endingOverlapLabel->setEnabled(true);
}

void v2CustomCurveCreationViewController::didCreateInkChannels(const InkChannelList& channels) {
    emptyStateLabel_->setVisible(channels.empty());
    // Hiding every row first clears those of the last measurement: going from eight channels to
    // five must leave the last three hidden.
    for (QWidget* stack : inkSettingHStackViews) stack->hide();
    // Channels past the tenth have no row here, yet the graph below still receives the full list.
    for (std::size_t i = 0; i < channels.size() && i < rowCount; ++i) showChannelRow(int(i), channels[i]);
    showAllChannelsInLabGraph(channels);
}

void v2CustomCurveCreationViewController::didClassifyInkChannels(
    const std::vector<InkChannelClassifier::Result>& results, InksetType inkset) {
    // Results are matched to rows by position, so they must be in the order of the channels
    // reported before.
    for (std::size_t i = 0; i < results.size() && i < rowCount; ++i)
        selectCurveType(results[i].curve, rows[i].typeMenu);
    if (inkset != InksetType::Dual) return;
    for (int i = 0; i < inksetTypePopupMenu->count(); ++i) {
        const QString title = inksetTypePopupMenu->itemText(i);
        // The first title with "dual" in any case, or "Pro" with a capital P, is chosen and the
        // search ends. If no title fits, the menu keeps its entry.
        if (title.toLower().contains(QStringLiteral("dual")) || title.contains(QStringLiteral("Pro"))) {
            inksetTypePopupMenu->setCurrentIndex(i);
            return;
        }
    }
}

void v2CustomCurveCreationViewController::didAddInkChannels(const InkChannelList& channels, int previousCount) {
    if (!channels.empty()) emptyStateLabel_->hide();
    // The list holds old and new channels together. Starting at previousCount leaves the earlier
    // rows' choices alone: with 5 before and 8 now, rows 5 to 7 are filled. A negative count is
    // taken as 0.
    for (std::size_t i = std::size_t(std::max(previousCount, 0)); i < channels.size() && i < rowCount; ++i) {
        showChannelRow(int(i), channels[i]);
        // A row may still show the curve of an earlier channel, so it starts as "Not Used" until
        // didClassifyAddedInkChannels gives it one.
        selectTitle(rows[i].typeMenu, curveTitle(CurveType::NotUsed));
    }
    showAllChannelsInLabGraph(channels);
}

void v2CustomCurveCreationViewController::didClassifyAddedInkChannels(
    const std::vector<InkChannelClassifier::Result>& results, int previousCount) {
    for (std::size_t i = 0; i < results.size(); ++i) {
        // These results cover the added channels alone, so they are shifted: with 5 channels
        // before, result 0 belongs to row 5.
        const std::size_t row = std::size_t(std::max(previousCount, 0)) + i;
        if (row >= rowCount) break;
        selectCurveType(results[i].curve, rows[row].typeMenu);
    }
}

void v2CustomCurveCreationViewController::didUpdateFinalQuad(const std::vector<std::vector<double>>& quad) {
    // Handed on through the main queue, as a report from a background run must be; a window
    // gone meanwhile is left alone.
    MainQueue::post([self = QPointer<v2CustomCurveCreationViewController>(this), quad] {
        if (!self || !self->quadGraph) return;
        self->quadGraph->quadCurve = quad;
        // The ink names are read when the block runs and not when the report was made, so they are
        // the manager's current ones.
        self->quadGraph->inkList = self->model->inkList.currentInkNameList;
        self->quadGraph->updateChartData();
    });
}

void v2CustomCurveCreationViewController::showInkChannelGroups(const std::vector<InkChannelList>& lists) {
    // Each list is a group of its own in the graph, and this replaces the single group that
    // showAllChannelsInLabGraph sets.
    multiCIELabGraph->inkChannelSettings = lists;
    multiCIELabGraph->updateChartData();
}

}  // namespace palomir
