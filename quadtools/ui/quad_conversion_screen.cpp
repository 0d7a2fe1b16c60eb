/*
 * Lets the user open a .quad, move its curves to another printer's ink channels and save the
 * result. Panel, drop and external path all end in loadQuadFile, which keeps the opened state as
 * the snapshot original beside the working quadFile. migrate computes from the snapshot and
 * resetToOriginal restores from it; each then passes on to didMigrate or didReset. saveOutput puts
 * the install option and notes into quadFile, turns its output curves into text and hands that to
 * the save panel. Until a file has loaded, migration, reset and graph refresh return early.
 */
#include "quadtools/ui/quad_conversion_screen.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "core/printers/ink_list.h"
#include "core/quad/file_loaders.h"
#include "core/quad/load_quad_data_file.h"
#include "core/quad/quad_curve_problem.h"
#include "core/quad/quad_curve_saving.h"
#include "platform/foundation/unicode_text.h"
#include "views/graphs/quad_curve_graph.h"

namespace palomir {

namespace {

bool isQuadPath(const std::filesystem::path& path) { return asciiLowerCased(path.extension().string()) == ".quad"; }

}  // namespace

QPlainTextEdit* makeQuadTextView(QWidget* parent) {
    auto* view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    view->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    view->setFont(font);
    return view;
}

void addDropCaption(QorDropView* view, const QString& text) {
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(6, 4, 6, 4);
    auto* caption = new QLabel(text, view);
    caption->setAlignment(Qt::AlignCenter);
    caption->setWordWrap(true);
    // The caption lies over the drop view; letting mouse events through leaves them to the view
    // underneath.
    caption->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The window's own text colour: a placeholder grey reads as a disabled control.
    caption->setForegroundRole(QPalette::WindowText);
    layout->addWidget(caption);
}

// The graphs and the Save and Reset buttons are made here but get their places in layOutCurves and
// saveButtonsRow. queryKeyboardModifiers asks for the key state at the moment of the call, so
// eventFilter sees an Alt that was pressed before the pointer arrived.
QuadConversionScreen::QuadConversionScreen(QWidget* parent)
    : Screen(parent), keyboardModifiers([] { return QGuiApplication::queryKeyboardModifiers(); }) {
    dropView_ = new QorDropView(this);
    dropView_->delegate = this;
    dropView_->acceptedFileExtensions = {"quad"};
    addDropCaption(dropView_, QStringLiteral("Drop a .quad file here"));
    openButton_ = new QPushButton(QStringLiteral("Open .quad\u2026"), this);
    quadFileName_ = new QLabel(QStringLiteral("No curve open"), this);
    quadFileName_->setTextInteractionFlags(Qt::TextSelectableByMouse);

    originalQuadGraph_ = new QuadCurveGraph(this);
    outputQuadGraph_ = new QuadCurveGraph(this);

    optionsStackView_ = new QWidget(this);
    auto* options = new QVBoxLayout(optionsStackView_);
    options->setContentsMargins(0, 0, 0, 0);
    options->addWidget(new QLabel(QStringLiteral("Printer model:"), optionsStackView_));
    printerModelPopupMenu_ = new QComboBox(optionsStackView_);
    for (const auto& family : quadPrinterFamilies()) printerModelPopupMenu_->addItem(QString::fromStdString(family));
    options->addWidget(printerModelPopupMenu_);
    autoInstallCheckbox_ = new QCheckBox(QStringLiteral("Install in QuadToneRIP"), optionsStackView_);
    options->addWidget(autoInstallCheckbox_);
    optionsStackView_->setVisible(false);

    saveButton_ = new QPushButton(QString::fromStdString(defaultSaveTitle), this);
    resetButton_ = new QPushButton(QStringLiteral("Reset"), this);
    resetButton_->setEnabled(false);
    autoInstallCheckbox_->setChecked(false);
    saveButton_->installEventFilter(this);
    updateSaveToolTip();

    connect(openButton_, &QPushButton::clicked, this, [this] { openQuadButtonPressed(); });
    // activated answers a choice by the user, including the same entry again, and not
    // setCurrentIndex, so selecting the family in code starts no migration.
    connect(printerModelPopupMenu_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) migrate(printerModelPopupMenu_->itemText(index).toStdString());
    });
    connect(saveButton_, &QPushButton::clicked, this, [this] { saveOrReset(saveButton_); });
    connect(resetButton_, &QPushButton::clicked, this, [this] { resetToOriginal(); });
}

const std::set<std::string>& QuadConversionScreen::acceptedFileExtensions() const {
    static const std::set<std::string> extensions{"quad"};
    return extensions;
}

bool QuadConversionScreen::openExternalFile(const std::filesystem::path& path) {
    auto file = loadQuadDataFile(path);
    return file && loadQuadFile(file);
}

void QuadConversionScreen::dropView(QorDropView&, const std::filesystem::path& file) {
    if (!isQuadPath(file)) return;
    if (auto quad = readQuadFile(file)) loadQuadFile(quad);
}

void QuadConversionScreen::dropView(QorDropView&, const std::vector<std::filesystem::path>& files) {
    receiveDroppedFiles(files);
}

void QuadConversionScreen::receiveDroppedFiles(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        if (!isQuadPath(file)) continue;
        if (auto quad = readQuadFile(file)) loadQuadFile(quad);
        // The first .quad settles the drop: later ones are ignored, even if it could not be read.
        return;
    }
}

void QuadConversionScreen::openQuadButtonPressed() {
    if (auto quad = openQuadFileWithPanel()) loadQuadFile(quad);
}

bool QuadConversionScreen::loadQuadFile(std::shared_ptr<QuadDataFile> file) {
    if (!file) return false;
    file->load(file->rawQuadData);
    auto snapshot = QuadFileSnapshot::make(*file);
    // Leaving here, before a member is assigned, keeps the previously opened file and its snapshot
    // in use.
    if (!snapshot) {
        showNotAQuadCurveAlert(file->fileName, file->readProblem);
        return false;
    }
    showQuadReadingNotices(*file);
    quadFile = std::move(file);
    original = std::move(snapshot);
    migratedModel.reset();
    migrationNote.reset();
    // The output starts as the opened curves, so there is something to save before a migration.
    quadFile->outputQuadCurveArray = original->curves;
    quadFileName_->setText(QString::fromStdString(quadFile->fileName));
    optionsStackView_->setVisible(true);
    resetButton_->setEnabled(true);
    updateSaveToolTip();
    selectOpenedFamily();
    didLoad();
    return true;
}

// Call this once, since a widget holds one top-level layout. Row 2 gets a share of the height but
// is left empty, for the caller to fill through the returned grid.
QGridLayout* QuadConversionScreen::layOutCurves(const QString& outputTitle) {
    rootLayout_ = new QHBoxLayout(this);
    rootLayout_->setContentsMargins(16, 16, 16, 16);
    rootLayout_->setSpacing(16);
    auto* curves = new QGridLayout;
    curves->setSpacing(8);
    curves->addWidget(new QLabel(QStringLiteral("Opened curve"), this), 0, 0);
    curves->addWidget(new QLabel(outputTitle, this), 0, 1);
    curves->addWidget(originalQuadGraph_, 1, 0);
    curves->addWidget(outputQuadGraph_, 1, 1);
    curves->setRowStretch(1, 3);
    curves->setRowStretch(2, 2);
    rootLayout_->addLayout(curves, 1);
    return curves;
}

// The returned row has no parent yet; the caller adds it to a layout, which then owns it.
QHBoxLayout* QuadConversionScreen::saveButtonsRow() {
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(resetButton_);
    buttons->addStretch(1);
    buttons->addWidget(saveButton_);
    return buttons;
}

void QuadConversionScreen::selectOpenedFamily() {
    const QSignalBlocker blocker(printerModelPopupMenu_);
    const auto family = original ? printerFamily(original->inkList, quadPrinterFamilies()) : std::nullopt;
    const int index = family ? printerModelPopupMenu_->findText(QString::fromStdString(*family)) : -1;
    // An unrecognised ink list selects the first entry.
    printerModelPopupMenu_->setCurrentIndex(index < 0 ? 0 : index);
}

void QuadConversionScreen::migrate(const std::string& family) {
    if (!quadFile || !original) return;
    const InkList layouts;
    const std::vector<std::string> target = layouts.inkList(family);
    // Compared with the working list, not the opened one: after a move to another family, the
    // opened family can be chosen again.
    if (target == quadFile->inkList) {
        showQuadToolAlert(quadFile->fileName + " already uses the " + family + " ink channels",
                          "Choose a different printer model to migrate the curve to.");
        return;
    }
    const bool blackInMatteSlot = askBlackCartridge(target, family);
    // Starts from the snapshot, so going to one family and then a second gives the same curves as
    // going straight to the second, given the same cartridge answer.
    const QuadCurves migrated = migrateCurves(original->curves, original->inkList, target, blackInMatteSlot);
    // The list, the count and the header describe the same channels and change together. The
    // curves are not stored here; didMigrate receives them.
    quadFile->inkList = target;
    quadFile->numInks = static_cast<int>(target.size());
    quadFile->printerInfo = layouts.headerInfo(target);
    migratedModel = family;
    // The member of the same name hides the free function, hence the namespace.
    migrationNote = palomir::migrationNote(family, original->inkList, target, blackInMatteSlot);
    didMigrate(migrated);
}

void QuadConversionScreen::resetToOriginal() {
    if (!quadFile || !original) return;
    restoreQuadFile(*quadFile, *original);
    migratedModel.reset();
    migrationNote.reset();
    selectOpenedFamily();
    didReset();
}

// The two graphs take separate ink lists because a migration can change the channels; the opened
// side stays on the snapshot.
void QuadConversionScreen::refreshGraphs() {
    if (!quadFile || !original) return;
    originalQuadGraph_->inkList = original->inkList;
    originalQuadGraph_->quadCurve = original->curves;
    outputQuadGraph_->inkList = quadFile->inkList;
    outputQuadGraph_->quadCurve = quadFile->outputQuadCurveArray.value_or(QuadCurves{});
    originalQuadGraph_->updateChartData();
    outputQuadGraph_->updateChartData();
}

// Notes are built from the snapshot because saveOutput writes the result into quadFile; reading
// them back from there would repeat the migration note at each further save.
std::optional<std::string> QuadConversionScreen::outputNotes() const {
    std::vector<std::string> parts;
    if (original && original->notes && !original->notes->empty()) parts.push_back(*original->notes);
    if (migrationNote) parts.push_back(*migrationNote);
    if (parts.empty()) return std::nullopt;
    return joinedText(parts, "\n");
}

void QuadConversionScreen::saveOrReset(QObject* sender) {
    auto* button = qobject_cast<QAbstractButton*>(sender);
    // The label is the state: eventFilter renames Save to Reset, and the click follows what the
    // button shows.
    if (button && button->text() == QStringLiteral("Reset")) {
        resetToOriginal();
    } else {
        save();
    }
}

// Save stays enabled with nothing open, answering with the alert that says what to do;
// the tooltip says it before the click.
void QuadConversionScreen::updateSaveToolTip() {
    saveButton_->setToolTip(quadFile ? QString() : QStringLiteral("Open a .quad to save a converted curve"));
}

bool QuadConversionScreen::hasOutput() const {
    return quadFile && quadFile->outputQuadCurveArray && !quadFile->outputQuadCurveArray->empty();
}

// Needs an open file, which saveOutput makes sure of through hasOutput. After a QuadCurveProblem
// the user has been told, and the empty return makes saveOutput stop before the panel.
std::string QuadConversionScreen::quadTextOrProblem(const QuadCurves& curves) const {
    try {
        return quadFile->quadText(curves).text;
    } catch (const QuadCurveProblem& problem) {
        presentQuadCurveProblem(problem);
        return {};
    }
}

void QuadConversionScreen::saveOutput(const std::string& openFirstText, const std::string& suffix) {
    if (!hasOutput()) {
        showQuadToolAlert("Open a .quad file first", openFirstText);
        return;
    }
    // The option and the notes are set before quadText runs, so both the text and the panel work
    // from a quadFile that already carries them.
    quadFile->autoInstall = autoInstallCheckbox_->isChecked();
    quadFile->quadNotes = outputNotes();
    const std::string name = suggestedCurveName(quadFile->fileName, suffix);
    if (quadFile->inkList.empty()) return;
    std::string text = quadTextOrProblem(*quadFile->outputQuadCurveArray);
    if (text.empty()) return;
    saveQuadWithPanel(quadFile, std::move(text), name);
}

bool QuadConversionScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == saveButton_) {
        // Alt counts at the moment the pointer enters; pressing it later changes nothing until the
        // next Enter. With nothing open the button stays Save.
        if (event->type() == QEvent::Enter && original && (keyboardModifiers() & Qt::AltModifier)) {
            saveButton_->setText(QStringLiteral("Reset"));
        } else if (event->type() == QEvent::Leave) {
            saveButton_->setText(QString::fromStdString(defaultSaveTitle));
        }
    }
    return Screen::eventFilter(watched, event);
}

}  // namespace palomir
