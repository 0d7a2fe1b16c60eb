/*
 * Shows the profile files of one folder in a list beside a pane that describes and previews the
 * selected one, with buttons to import, export, duplicate, rename, delete, reveal or pass a file
 * to the print layout. The rows live in entries_: reloadEntries rereads the folder, has the table
 * model announce a reset, restores the selection by row and calls updateDetail, which fills the
 * labels and previews from selectedEntry. Import, duplicate, rename and delete finish with
 * reloadEntries, so the list follows the disk. An import does its file work on a background queue
 * and posts back to the main queue, where the widgets are touched. A process-wide launcher adds
 * the library's item to the Window menu.
 */
#include "profiles/ui/library/profile_library_view_controller.h"

#include <QFont>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "diagnostics/application_support_folders.h"
#include "platform/dispatch/global_queue.h"
#include "platform/dispatch/main_queue.h"
#include "platform/foundation/alert_service.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/dates.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/recent_documents.h"
#include "platform/foundation/url.h"
#include "platform/foundation/workspace_service.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/window_opener.h"
#include "profiles/library/profile_library.h"
#include "profiles/ui/library/curve_preview_thumb_view.h"
#include "profiles/ui/library/profile_library_import.h"
#include "profiles/ui/library/proof_ramp_strip_view.h"

namespace palomir {

namespace {

constexpr const char* kSeparator = "  \u00b7  ";
// Stored on the menu item so that installMenuItem can recognise an item it added earlier.
constexpr const char* kLauncherKey = "ProfileLibraryWindowLauncher";

// Returns null for a group header, which is how the rest of the code tells headers from files. The
// pointer refers into the row itself, so it must not be kept across a reload of the entries.
const ProfileLibraryEntries::Entry* entryOf(const ProfileLibraryEntries::Row& row) {
    return std::get_if<ProfileLibraryEntries::Entry>(&row);
}

// Puts the separator before a part once there is text to separate it from: "a" and "b" give "a  ·
// b", and a single part stays bare. An empty part in the middle would leave two separators in a
// row, which is why optional texts are checked with present() before they are added.
std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& part : parts) out += (out.empty() ? "" : kSeparator) + part;
    return out;
}

// An absent text and an empty one count alike as nothing to show.
bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

ProfileLibraryTableModel::ProfileLibraryTableModel(const ProfileLibraryEntries& entries, QObject* parent)
    : QAbstractTableModel(parent), entries_(entries) {}

// A valid parent means the children of a cell are being asked for; a flat table has none, so the
// answer is 0, as Qt expects of table models.
int ProfileLibraryTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(entries_.rows().size());
}

int ProfileLibraryTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant ProfileLibraryTableModel::data(const QModelIndex& index, int role) const {
    // reloadEntries replaces the rows before it resets the model, so an index from the longer,
    // older list can still arrive here. The check keeps it from reading past the end.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const auto& row = entries_.rows()[static_cast<size_t>(index.row())];
    const auto* entry = entryOf(row);
    switch (role) {
    case Qt::DisplayRole:
        return QString::fromStdString(entry ? ProfileLibraryEntries::displayName(*entry)
                                            : std::get<ProfileLibraryEntries::Group>(row).text);
    case Qt::FontRole:
        if (!entry) {
            QFont font;
            font.setWeight(QFont::DemiBold);
            return font;
        }
        // An empty QVariant leaves the view's own font in place for file rows.
        return {};
    case Qt::ForegroundRole:
        // A header is no item (it takes no focus), yet must not read as a greyed-out one.
        if (!entry) return QPalette().color(QPalette::Active, QPalette::WindowText);
        return {};
    default: return {};
    }
}

Qt::ItemFlags ProfileLibraryTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= rowCount()) return Qt::NoItemFlags;
    // Headers are not enabled, so neither the keyboard nor a first focus lands on them.
    if (!entryOf(entries_.rows()[static_cast<size_t>(index.row())])) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// Carries no data itself: the rows must have been replaced before the call. The reset makes the
// view read everything again and also clears its selection model, which happens without a
// selectionChanged signal. A caller that wants the selection kept or the detail pane refreshed has
// to do so afterwards, as reloadEntries does.
void ProfileLibraryTableModel::reset() {
    beginResetModel();
    endResetModel();
}

// The order matters. buildList places the table that buildTable creates, and reloadEntries comes
// last because it ends in updateDetail, which writes to labels, previews and buttons made by both
// buildDetail and buildList.
ProfileLibraryViewController::ProfileLibraryViewController(QWidget* parent) : Screen(parent) {
    setTitle("Profile Library");
    buildTable();
    QVBoxLayout* detail = buildDetail();
    QVBoxLayout* list = buildList();

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(list, 1);
    layout->addLayout(detail, 1);
    reloadEntries();
}

void ProfileLibraryViewController::buildTable() {
    model_ = new ProfileLibraryTableModel(entries_, this);

    tableView = new QTableView(this);
    tableView->setModel(model_);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    // selectedEntry looks at the first selected row alone, so the actions below rely on there
    // being at most one.
    tableView->setSelectionMode(QAbstractItemView::SingleSelection);
    tableView->horizontalHeader()->hide();
    tableView->horizontalHeader()->setStretchLastSection(true);
    tableView->verticalHeader()->hide();
    tableView->setShowGrid(false);
    tableView->setTextElideMode(Qt::ElideRight);
    tableView->setStyleSheet(QStringLiteral("QTableView::item { padding-left: 4px; padding-right: 4px; }"));
    tableView->setMinimumWidth(330);
    // Must follow setModel, which gives the view a new selection model; a connection made earlier
    // would be to the wrong object.
    connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateDetail(); });
}

QVBoxLayout* ProfileLibraryViewController::buildDetail() {
    auto makeLabel = [this](bool bold) {
        auto* label = new QLabel(this);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (bold) {
            QFont font = label->font();
            font.setBold(true);
            font.setPointSizeF(font.pointSizeF() * 1.3);
            label->setFont(font);
        }
        return label;
    };
    nameLabel = makeLabel(true);
    kindLabel = makeLabel(false);
    detailLabel = makeLabel(false);
    notesLabel = makeLabel(false);
    QPalette secondary = kindLabel->palette();
    // Borrows the palette's disabled text colour to make the line look secondary while the label
    // stays enabled and its text can still be selected with the mouse.
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::Disabled, QPalette::WindowText));
    kindLabel->setPalette(secondary);

    rampStripView = new ProofRampStripView(this);
    rampStripView->setFixedHeight(22);
    curvePreviewView = new CurvePreviewThumbView(this);
    curvePreviewView->setMinimumHeight(150);
    useInLayoutButton = new QPushButton(QStringLiteral("Use in Print Layout"), this);
    refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    revealButton = new QPushButton(QStringLiteral("Show in File Manager"), this);
    connect(useInLayoutButton, &QPushButton::clicked, this, [this] { useSelectedInPrintLayout(); });
    connect(refreshButton, &QPushButton::clicked, this, [this] { reloadEntries(); });
    connect(revealButton, &QPushButton::clicked, this, [this] { revealSelected(); });

    // Created without a parent; the constructor's addLayout hands it to the window's layout, which
    // then owns it. The same holds for the layout returned by buildList.
    auto* detail = new QVBoxLayout;
    detail->addWidget(nameLabel);
    detail->addWidget(kindLabel);
    detail->addSpacing(8);
    detail->addWidget(detailLabel);
    detail->addWidget(notesLabel);
    detail->addSpacing(8);
    detail->addWidget(rampStripView);
    detail->addWidget(curvePreviewView, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(refreshButton);
    buttons->addWidget(revealButton);
    buttons->addStretch();
    buttons->addWidget(useInLayoutButton);
    detail->addLayout(buttons);
    return detail;
}

QVBoxLayout* ProfileLibraryViewController::buildList() {
    auto makeActionButton = [this](const char* title) {
        auto* button = new QToolButton(this);
        // The titles are UTF-8 literals, some with an ellipsis character, so they are decoded as
        // such.
        button->setText(QString::fromUtf8(title));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return button;
    };
    importButton = makeActionButton("Import\u2026");
    exportButton = makeActionButton("Export\u2026");
    duplicateButton = makeActionButton("Duplicate");
    renameButton = makeActionButton("Rename\u2026");
    deleteButton = makeActionButton("Delete");
    connect(importButton, &QToolButton::clicked, this, [this] { importProfiles(); });
    connect(exportButton, &QToolButton::clicked, this, [this] { exportSelected(); });
    connect(duplicateButton, &QToolButton::clicked, this, [this] { duplicateSelected(); });
    connect(renameButton, &QToolButton::clicked, this, [this] { renameSelected(); });
    connect(deleteButton, &QToolButton::clicked, this, [this] { deleteSelected(); });
    auto* fileButtons = new QHBoxLayout;
    fileButtons->setSpacing(0);
    for (QToolButton* button : {importButton, exportButton, duplicateButton, renameButton, deleteButton})
        fileButtons->addWidget(button);
    fileButtons->addStretch();
    auto* list = new QVBoxLayout;
    list->addWidget(tableView, 1);
    list->addLayout(fileButtons);
    return list;
}

// Yields null if the screen that the opener returns is not a ProfileLibraryViewController.
ProfileLibraryViewController* ProfileLibraryViewController::showLibraryWindow() {
    return qobject_cast<ProfileLibraryViewController*>(WindowOpener::shared().showOrCreate(profileLibraryScreen));
}

// Files may have changed on disk while the window was hidden, so the folder is read again when it
// is shown.
void ProfileLibraryViewController::showEvent(QShowEvent* event) {
    Screen::showEvent(event);
    reloadEntries();
}

// Rereads the folder and keeps the same row number selected, not the same file. After the file in
// row 4 is deleted, the one that moves up into row 4 becomes the selected one. If the list now
// ends before row 4, or a header has landed there, nothing is selected.
void ProfileLibraryViewController::reloadEntries() {
    entries_.reload(profilesFolderURL());
    // The selection is by row, as the table keeps it across a reload.
    const int selected =
        tableView->selectionModel()->hasSelection() ? tableView->selectionModel()->selectedRows().value(0).row() : -1;
    // The old row number has to be read before this call, because the reset clears the selection.
    model_->reset();
    if (selected >= 0 && selected < model_->rowCount() &&
        (model_->flags(model_->index(selected, 0)) & Qt::ItemIsSelectable))
        selectRow(selected);
    // Needed even when selectRow has already triggered it: if no row was restored, the reset gave
    // no signal and the pane would go on describing the former file.
    updateDetail();
}

// Does nothing for a header or a row out of range: index() gives an invalid index for the latter,
// and flags() reports neither as selectable. A successful call replaces the previous selection and
// so leads to updateDetail.
void ProfileLibraryViewController::selectRow(int row) {
    const QModelIndex index = model_->index(row, 0);
    if (!(model_->flags(index) & Qt::ItemIsSelectable)) return;
    tableView->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Hands out a copy instead of a pointer into the rows. Callers hold the entry while a panel or
// alert is open and up to their own reloadEntries, and the rows may be replaced in that time. No
// selection, a row out of range and a header all give nullopt.
std::optional<ProfileLibraryViewController::Entry> ProfileLibraryViewController::selectedEntry() const {
    const auto selected = tableView->selectionModel()->selectedRows();
    if (selected.isEmpty()) return std::nullopt;
    const int row = selected.front().row();
    if (row < 0 || static_cast<size_t>(row) >= rows().size()) return std::nullopt;
    if (const auto* entry = entryOf(rows()[static_cast<size_t>(row)])) return *entry;
    return std::nullopt;
}

// Rebuilds the whole pane from the selection. Labels, previews, tooltips and the print layout
// button are all set on both paths, with or without an entry, so nothing of the previously
// selected file remains visible.
void ProfileLibraryViewController::updateDetail() {
    const auto entry = selectedEntry();
    if (!entry) {
        nameLabel->clear();
        // An empty folder and a list with nothing chosen get different texts, as the first calls
        // for adding files and the second for picking one.
        kindLabel->setText(QString::fromUtf8(rows().empty() ? kEmptyLibraryText : "No selection"));
        detailLabel->clear();
        notesLabel->clear();
        showPreviews({}, {}, {}, {});
        useInLayoutButton->setEnabled(false);
        showWhatTheSelectionButtonsNeed(false, false);
        return;
    }
    showWhatTheSelectionButtonsNeed(true, entry->kind == EntryKind::toningProfile);
    nameLabel->setText(QString::fromStdString(ProfileLibraryEntries::displayName(*entry)));
    kindLabel->setText(QString::fromStdString(ProfileLibraryEntries::kindText(entry->kind)));
    std::vector<std::string> parts;
    std::string notes;
    std::vector<CIELab> labs;
    std::vector<double> correction;
    std::vector<std::vector<double>> quad;
    std::vector<std::string> quadInks;
    // Each case fills just the locals it has data for; the others stay empty and clear their
    // preview. For the kinds that have a record, vcp or vdn, the code relies on the kind to
    // guarantee that the record is set and dereferences it unchecked.
    switch (entry->kind) {
    case EntryKind::toningProfile: {
        std::error_code ec;
        const auto modified = std::filesystem::last_write_time(entry->url, ec);
        // If the time cannot be read, the date is simply left out. Otherwise the file clock's
        // value is converted to system time and then cut to the precision of TimePoint, which
        // formatDate takes.
        if (!ec)
            parts.push_back("modified " + formatDate(std::chrono::time_point_cast<TimePoint::duration>(
                                                         std::chrono::file_clock::to_sys(modified)),
                                                     DatePattern::minutes));
        // Without a preview the channel count is omitted and the curves stay empty, but the file
        // is still listed with its date and note.
        if (auto preview = entries_.plmPreview(entry->url)) {
            parts.push_back(std::to_string(preview->inkList.size()) + "-channel \u00b7 K component shown");
            quad = preview->kChannels;
            quadInks = preview->inkList;
        }
        notes = "Open from the Advanced Toning screen to blend and print.";
        break;
    }
    case EntryKind::vcpQuad:
    case EntryKind::vcpCorrection: {
        const auto& vcp = *entry->vcp;
        if (present(vcp.printer)) parts.push_back(*vcp.printer);
        if (present(vcp.createdISO8601)) parts.push_back(*vcp.createdISO8601);
        parts.push_back("from " + vcp.profileName);
        if (vcp.curveName) parts.push_back("curve \u201c" + *vcp.curveName + "\u201d");
        notes = vcp.notes.value_or("");
        labs = vcp.softProofLab;
        // Ink curves take precedence over a correction curve, so one of the two is passed on and
        // not both. An empty set of curves counts as none and falls through to the correction.
        if (vcp.quadCurves && !vcp.quadCurves->empty()) {
            quad = *vcp.quadCurves;
            quadInks = vcp.inkList.value_or(std::vector<std::string>{});
        } else {
            correction = vcp.correctionCurve.value_or(std::vector<double>{});
        }
        break;
    }
    case EntryKind::component:
        // A component without curves is reported as "0 ink channels".
        parts.push_back(std::to_string(entry->componentQuad ? entry->componentQuad->size() : 0) + " ink channels");
        notes = entry->componentNotes.value_or("");
        labs = entry->componentLab.value_or(std::vector<CIELab>{});
        quad = entry->componentQuad.value_or(std::vector<std::vector<double>>{});
        quadInks = entry->componentInks.value_or(std::vector<std::string>{});
        break;
    case EntryKind::vdnProcess: {
        const auto& vdn = *entry->vdn;
        if (present(vdn.printer)) parts.push_back(*vdn.printer);
        if (present(vdn.paper)) parts.push_back(*vdn.paper);
        if (present(vdn.createdISO8601)) parts.push_back(*vdn.createdISO8601);
        if (present(vdn.sourceFileName)) parts.push_back("from " + *vdn.sourceFileName);
        // The hint stands in for notes that are absent; notes that are set are shown as they are.
        notes = vdn.notes ? *vdn.notes : "Open in the linearization screen to continue editing.";
        labs = vdn.targetCIELab.value_or(std::vector<CIELab>{});
        correction = vdn.correctionCurveArray.value_or(std::vector<double>{});
        break;
    }
    }
    detailLabel->setText(QString::fromStdString(joined(parts)));
    notesLabel->setText(QString::fromStdString(notes));
    showPreviews(std::move(labs), std::move(correction), std::move(quad), std::move(quadInks));
    // Has to match the check in useSelectedInPrintLayout, which turns toning profiles away as
    // well.
    useInLayoutButton->setEnabled(entry->kind != EntryKind::toningProfile);
}

// Sets tooltips and leaves the enabled state alone: export, duplicate, rename and delete stay
// clickable without a selection, and their handlers return early. A usable button has its tooltip
// cleared.
void ProfileLibraryViewController::showWhatTheSelectionButtonsNeed(bool selected, bool toningProfile) {
    // Without a selected file these do nothing; their tooltips say what they wait for.
    const std::pair<QAbstractButton*, const char*> waiting[] = {
        {exportButton, "Select a file in the list to export it"},
        {duplicateButton, "Select a file in the list to duplicate it"},
        {renameButton, "Select a file in the list to rename it"},
        {deleteButton, "Select a file in the list to delete it"},
    };
    for (const auto& [button, need] : waiting) button->setToolTip(selected ? QString() : QString::fromUtf8(need));
    // The button can be disabled for two reasons, a missing selection or a toning profile, and the
    // tooltip names the one that applies.
    useInLayoutButton->setToolTip(!selected ? QStringLiteral("Select a file in the list to use it in the print layout")
                                  : toningProfile ? QStringLiteral("A toning profile is not used in the print layout")
                                                  : QString());
}

// Replaces the data of both previews together. The views' fields are plain members, so assigning
// them repaints nothing; update() is what schedules the new drawing.
void ProfileLibraryViewController::showPreviews(std::vector<CIELab> labs, std::vector<double> correction,
                                                std::vector<std::vector<double>> quad,
                                                std::vector<std::string> quadInks) {
    rampStripView->labs = std::move(labs);
    rampStripView->update();
    curvePreviewView->correction = std::move(correction);
    curvePreviewView->quad = std::move(quad);
    curvePreviewView->quadInks = std::move(quadInks);
    curvePreviewView->update();
}

// Passes on the file's path, not the loaded entry. If no print layout can take the profile, the
// returned pointer is null and nothing happens.
void ProfileLibraryViewController::useSelectedInPrintLayout() {
    const auto entry = selectedEntry();
    if (!entry || entry->kind == EntryKind::toningProfile) return;
    if (auto* intake = showPrintLayout<PrintLayoutCorrectionOpening>()) intake->openCorrectionProfile(entry->url);
}

// With a file selected, the file manager points at that file; without one, the profiles folder
// itself is opened, provided there is one.
void ProfileLibraryViewController::revealSelected() {
    WorkspaceService* workspace = WorkspaceService::current();
    if (!workspace) return;
    if (const auto entry = selectedEntry()) {
        workspace->revealInFileManager({entry->url});
    } else if (const auto folder = profilesFolderURL()) {
        workspace->openURL(URL::fileURL(*folder).absoluteString());
    }
}

// Called from a posted import result that holds no live controller for certain, so it must not
// depend on an instance. Without an alert service nothing is shown.
void ProfileLibraryViewController::showFailure(const std::string& title, const std::string& detail) {
    if (AlertService* alerts = AlertService::current()) alerts->runModal({AlertStyle::warning, title, detail, {"OK"}});
}

// Runs in three stages: the file panel on the main thread, reading and checking on a worker, and
// the outcome back on the main thread. importing_ is set once files have been chosen and is
// cleared in finishImport, so a second import cannot start in between, and a cancelled panel
// leaves the button as it was.
void ProfileLibraryViewController::importProfiles() {
    const auto folder = profilesFolderURL();
    FilePanelService* panels = FilePanelService::current();
    if (!folder || !panels || importing_) return;
    OpenPanelRequest request;
    request.title = "Import profiles into the library";
    request.allowedExtensions = {"vcp", "plm", "plmx", "plmc", "vdn"};
    request.allowsMultipleSelection = true;
    const auto chosen = panels->runOpenPanel(request);
    if (chosen.empty()) return;

    // Each file is read and checked on a worker: a large one would freeze the window.
    importing_ = true;
    importButton->setEnabled(false);
    importButton->setToolTip(QStringLiteral("Profiles are being imported into the library."));
    std::uint64_t total = 0;
    // Adds up the sizes to decide whether a progress window is worthwhile. Whatever is not a
    // regular file is left out of the sum.
    for (const auto& file : chosen) {
        std::error_code error;
        if (std::filesystem::is_regular_file(file, error)) total += std::filesystem::file_size(file, error);
    }
    QPointer<QProgressDialog> progress;
    if (total >= importProgressBytes) {
        // Held by QPointer because the dialog deletes itself when closed and is also destroyed
        // with its parent window; later progress reports then find null.
        progress =
            new QProgressDialog(QStringLiteral("Importing profiles into the library\u2026"), QString(), 0, 1000, this);
        progress->setCancelButton(nullptr);
        progress->setWindowModality(Qt::WindowModal);
        progress->setAttribute(Qt::WA_DeleteOnClose);
        // Automatic closing and resetting are off, so reaching 1000 does not hide the dialog
        // before the final result has been handled.
        progress->setAutoClose(false);
        progress->setAutoReset(false);
        progress->setMinimumDuration(0);
        progress->setValue(0);
        progress->show();
    }
    // The window may be destroyed while the worker runs. The worker therefore carries a guarded
    // pointer and copies of the file list and folder, not a bare this.
    QPointer<ProfileLibraryViewController> self(this);
    GlobalQueue::userInitiated([self, progress, chosen, folder = *folder] {
        ProfileImportOutcome outcome = importProfileFiles(chosen, folder, [progress](double share) {
            // The callback may be called on the worker, while widgets belong to the main thread,
            // hence the extra post. A share of 0.25 sets the bar to 250 of 1000.
            MainQueue::post([progress, share] {
                if (progress) progress->setValue(static_cast<int>(share * 1000));
            });
        });
        MainQueue::post([self, progress, outcome = std::move(outcome)] {
            if (progress) progress->close();
            // Imported files are noted as recent, and refusals are reported further down, even if
            // the window is gone by now: the files are in the folder either way.
            for (const auto& destination : outcome.imported)
                RecentDocuments::shared().noteNewRecentDocument(destination);
            // Comes before the alert, which is modal: the list is up to date and the button usable
            // again while the message is still open.
            if (self) self->finishImport();
            // One import can both succeed and fail in part. The refused files share a single
            // alert, one line for each.
            if (!outcome.refused.empty()) {
                std::string detail;
                for (const auto& line : outcome.refused) detail += (detail.empty() ? "" : "\n") + line;
                showFailure("Import failed", detail);
            }
        });
    });
}

// Clears the flag and reloads before emitting, so a receiver of importFinished sees the new rows
// and may start another import.
void ProfileLibraryViewController::finishImport() {
    importing_ = false;
    importButton->setEnabled(true);
    importButton->setToolTip({});
    reloadEntries();
    emit importFinished();
}

// Suggests the file's own name, extension included. A cancelled panel or an empty path ends the
// export without a message, while a failed copy is reported.
void ProfileLibraryViewController::exportSelected() {
    const auto entry = selectedEntry();
    FilePanelService* panels = FilePanelService::current();
    if (!entry || !panels) return;
    SavePanelRequest request;
    request.nameFieldStringValue = entry->url.filename().string();
    const auto chosen = panels->runSavePanel(request);
    if (!chosen || chosen->empty()) return;
    try {
        copyFileAtomically(entry->url, *chosen);
    } catch (const std::exception& e) {
        showFailure("Export failed", e.what());
    }
}

// Puts the copy beside the original with the same extension. For a .vcp file displayed as "Warm"
// the names tried are "Warm copy.vcp", "Warm copy 2.vcp", "Warm copy 3.vcp" and so on. An
// exception ends the search and is reported, and the list is reloaded in either case.
void ProfileLibraryViewController::duplicateSelected() {
    const auto entry = selectedEntry();
    if (!entry) return;
    const auto folder = entry->url.parent_path();
    const std::string extension = entry->url.extension().string();
    const std::string base = ProfileLibraryEntries::displayName(*entry) + " copy";
    try {
        // Each name is taken only when nothing is there, so a file that appears meanwhile
        // is never overwritten: the next number is tried.
        for (int n = 1; n < 100000; ++n) {
            const std::string name = n == 1 ? base : base + " " + std::to_string(n);
            if (copyFileWithoutReplacing(entry->url, folder / (name + extension))) break;
        }
    } catch (const std::exception& e) {
        showFailure("Duplicate failed", e.what());
    }
    reloadEntries();
}

void ProfileLibraryViewController::renameSelected() {
    const auto entry = selectedEntry();
    AlertService* alerts = AlertService::current();
    if (!entry || !alerts) return;
    const std::string displayName = ProfileLibraryEntries::displayName(*entry);
    Alert alert;
    alert.messageText = "Rename \u201c" + displayName + "\u201d";
    alert.buttons = {"Rename", "Cancel"};
    alert.textFields = {{"", std::nullopt, "", displayName, 260, 24}};
    const AlertResponse response = alerts->run(alert);
    // Button 0 is "Rename", by its place in alert.buttons; reordering those would change the
    // meaning of this test.
    if (response.button != 0 || response.texts.empty()) return;
    // A slash would be read as a folder separator when the path is put together, so it becomes a
    // dash: " A/B " turns into "A-B". Trimming comes first, so that input of nothing but spaces
    // ends up empty and is ignored below.
    const std::string name = QString::fromStdString(response.texts.front()).trimmed().replace('/', '-').toStdString();
    if (name.empty() || name == displayName) return;
    try {
        // The user edits the name without its extension, so the old extension is added back and
        // the file keeps its type.
        moveFileWithoutReplacing(entry->url, entry->url.parent_path() / (name + entry->url.extension().string()));
    } catch (const std::exception& e) {
        showFailure("Rename failed", e.what());
    }
    reloadEntries();
}

// Moves the file to the trash without asking first. The list is reloaded after a failure too,
// since the file may have vanished by other means.
void ProfileLibraryViewController::deleteSelected() {
    const auto entry = selectedEntry();
    WorkspaceService* workspace = WorkspaceService::current();
    if (!entry || !workspace) return;
    if (!workspace->moveToTrash(entry->url))
        showFailure("Delete failed",
                    "\u201c" + entry->url.filename().string() + "\u201d could not be moved to the trash.");
    reloadEntries();
}

// The menu item's action captures the launcher's this, so the launcher must outlive the menu; it
// is therefore not destroyed at exit.
ProfileLibraryWindowLauncher& ProfileLibraryWindowLauncher::shared() {
    static ProfileLibraryWindowLauncher* launcher = new ProfileLibraryWindowLauncher;  // lives until exit
    return *launcher;
}

// May be called repeatedly: if an item with the launcher's key is already in the Window menu, no
// second one is added. Without a Window menu it does nothing, and a later call can still succeed.
void ProfileLibraryWindowLauncher::installMenuItem() {
    Menu* window = MainMenuModel::shared().menu({"Window"});
    if (!window) return;
    for (const auto& item : window->items()) {
        // The pointer form of any_cast gives null for an item that holds another type or nothing,
        // where the value form would throw.
        const auto* key = std::any_cast<std::string>(&item->representedObject());
        if (key && *key == kLauncherKey) return;
    }
    auto item = MenuItem::make("Profile Library\u2026", [this] { openProfileLibrary(); });
    // Stored as std::string because any_cast matches the exact type; a plain const char* would not
    // be found by the loop above, and duplicates would follow.
    item->setRepresentedObject(std::string(kLauncherKey));
    window->addItem(item);
}

}  // namespace palomir
