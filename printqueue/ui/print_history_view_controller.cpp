/*
 * Runs the print history window: a searchable jobs table on the left, the selected job's details
 * and images on the right, and the action buttons below. reloadJobs fills the job rows from the
 * store and ends in refreshDetail, which fills the right side for the selection. Edits, menu
 * commands and deletions write to the store first and then reload, so the window shows what was
 * stored. The table models read the row vectors held here by reference, so each change to a vector
 * is followed by a reset of its model.
 */
#include "printqueue/ui/print_history_view_controller.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "diagnostics/varnel_feature_set.h"
#include "platform/dispatch/global_queue.h"
#include "platform/foundation/atomic_file.h"
#include "platform/foundation/dates.h"
#include "platform/foundation/file_panel_service.h"
#include "platform/foundation/regular_file.h"
#include "platform/foundation/workspace_service.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/print_layout_handover.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/qt_text.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/system_colors.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "printqueue/ui/print_history_support.h"
#include "printqueue/ui/print_queue_windows.h"
#include "store/print_job_reopening.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {

using history::decodeJPEG;
using history::kThumbnailRowHeight;
using history::openDatabase;
using history::qColor;
using history::writeDiagnosticLine;

// Breaks each line at its dot separators so that the pieces fit the width. With items 60 wide, a
// separator of 20 and a width of 150, two items take 140 and stay together, and a third would
// reach 220 and starts a new row.
QString linesWithinWidth(const std::vector<std::string>& lines, const QFontMetrics& metrics, int width) {
    const QString separator = QString::fromUtf8("  \u00b7  ");
    QStringList shown;
    for (const std::string& line : lines) {
        QString current;
        for (const QString& item : QString::fromStdString(line).split(separator)) {
            const QString joined = current.isEmpty() ? item : current + separator + item;
            // The first item of a row is taken whatever its width, so an item wider than the label
            // stays whole on a row of its own.
            if (current.isEmpty() || metrics.horizontalAdvance(joined) <= width) {
                current = joined;
            } else {
                shown << current;
                current = item;
            }
        }
        // The last row of each input line is still pending here; an empty input line comes out as
        // an empty row.
        shown << current;
    }
    return shown.join(QLatin1Char('\n'));
}

// The widgets must exist before the first load, because reloadJobs reads the search field and the
// selection, and refreshDetail writes to the detail fields.
PrintHistoryViewController::PrintHistoryViewController(QWidget* parent) : Screen(parent) {
    setTitle("Print History");
    buildLayout();
    addToQueueButton->setVisible(VarnelFeatureSet::current().batchQueue);
    reloadJobs(false);
}

PrintHistoryViewController::~PrintHistoryViewController() {
    // The tables' models read the rows held here, and the tables still ask them while the
    // window's widgets are taken down, after the rows are gone: the models go first.
    delete jobsModel_;
    // Deleting a child object takes it off its parent's list, so the base class does not delete it
    // a second time.
    delete imagesModel_;
}

// Wraps the stored lines again for the label's present width. With no lines the label holds the
// hint set by refreshDetail, and the early return keeps a resize from wiping it.
void PrintHistoryViewController::showTechnicalLines() {
    if (technicalLines_.empty()) return;
    technicalLabel->setText(
        linesWithinWidth(technicalLines_, technicalLabel->fontMetrics(), technicalLabel->contentsRect().width()));
}

bool PrintHistoryViewController::eventFilter(QObject* watched, QEvent* event) {
    // The label already has its new size when the resize event arrives, so the lines are wrapped
    // for the right width. The event is still passed on.
    if (watched == technicalLabel && event->type() == QEvent::Resize) showTechnicalLines();
    return Screen::eventFilter(watched, event);
}

void PrintHistoryViewController::buildLayout() {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(12, 12, 12, 12);
    outer->setSpacing(8);
    buildSearchField(outer);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    outer->addWidget(splitter, 1);
    buildJobsTable(splitter);

    auto* detail = new QWidget;
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(8, 0, 0, 0);
    buildDetailFields(detailLayout);
    buildConditions(detailLayout);
    buildImagesTable(detailLayout);

    splitter->addWidget(jobsTableView);
    splitter->addWidget(detail);
    // The stretch factors go by position, so the jobs table must be added before the detail pane:
    // extra width is shared 3 to 2.
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    splitter->setSizes({570, 310});

    buildButtons(outer);
}

void PrintHistoryViewController::buildSearchField(QVBoxLayout* outer) {
    searchField = new QLineEdit(this);
    searchField->setObjectName("searchField");
    searchField->setPlaceholderText("Search jobs, clients, notes, papers and image paths");
    searchField->setClearButtonEnabled(true);
    outer->addWidget(searchField);
    searchTimer = new QTimer(this);
    searchTimer->setSingleShot(true);
    searchTimer->setInterval(150);
    // Each keystroke restarts the 150 ms timer, so the store is searched once typing pauses. The
    // overload without arguments is named because start also has a form that takes an interval.
    connect(searchField, &QLineEdit::textChanged, searchTimer, qOverload<>(&QTimer::start));
    connect(searchTimer, &QTimer::timeout, this, [this] { reloadJobs(false); });
    connect(searchField, &QLineEdit::returnPressed, this, [this] {
        // Return searches at once; a timer left running would repeat the same search a moment
        // later.
        searchTimer->stop();
        reloadJobs(false);
    });
}

void PrintHistoryViewController::buildJobsTable(QSplitter* splitter) {
    // The model is given the empty images vector as well, since its constructor takes both; the
    // jobs kind reads jobs_ alone.
    jobsModel_ = new PrintHistoryTableModel(PrintHistoryTableModel::Kind::jobs, jobs_, noImages_, this);
    jobsTableView = new QTableView(splitter);
    jobsTableView->setObjectName("jobsTableView");
    jobsTableView->setModel(jobsModel_);
    jobsTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    jobsTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    jobsTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    jobsTableView->verticalHeader()->hide();
    jobsTableView->verticalHeader()->setDefaultSectionSize(kThumbnailRowHeight);
    // A row is two lines high (its thumbnail): the date takes them, day over time, so the
    // names get the width; a name still too long keeps its start and its end, and its
    // tooltip holds it whole.
    jobsTableView->setWordWrap(true);
    jobsTableView->setTextElideMode(Qt::ElideMiddle);
    jobsTableView->setIconSize(QSize(52, kThumbnailRowHeight - 4));
    // Column 0 is the favourite column in the model's identifier list, so the two must move
    // together.
    jobsTableView->setItemDelegateForColumn(0, new FavoriteCellDelegate(jobsTableView));
    // The columns fit the table: the short ones are as wide as their longest text, the names share the rest.
    {
        QHeaderView* header = jobsTableView->horizontalHeader();
        header->setMinimumSectionSize(24);
        const QFontMetrics metrics = jobsTableView->fontMetrics();
        const QFontMetrics headerMetrics = header->fontMetrics();
        // The wider of the title plus 24 and the longest sample cell plus 16: a title of 30 gives
        // 54, a cell of 70 gives 86, and the column becomes 86 wide.
        auto widest = [&](std::initializer_list<const char*> cells, const char* title) {
            int width = headerMetrics.horizontalAdvance(QString::fromUtf8(title)) + 24;
            for (const char* cell : cells)
                width = std::max(width, metrics.horizontalAdvance(QString::fromUtf8(cell)) + 16);
            return width;
        };
        // One entry per column in the model's order. A zero marks a column without a fixed width:
        // job, client and paper.
        const int widths[] = {32,
                              54,
                              widest({"0000-00-00"}, "Date"),
                              0,
                              0,
                              0,
                              widest({"000"}, "Images"),
                              widest({"Printed", "Printing\u2026", "Queued", "Failed", "Saved"}, "Status")};
        for (int column = 0; column < 8; ++column) {
            header->setSectionResizeMode(column, widths[column] ? QHeaderView::Fixed : QHeaderView::Stretch);
            if (widths[column]) jobsTableView->setColumnWidth(column, widths[column]);
        }
        // A paper's name is short ("13x19", "Letter"): as wide as the longest listed, so the
        // job and client names share what is left.
        header->setSectionResizeMode(5, QHeaderView::ResizeToContents);
    }
    jobsTableView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(jobsTableView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        // A click below the last row gives row -1, and the menu then works on the selected job.
        // With no job at all it stays empty and is not opened.
        fillJobsMenu(menu, jobsTableView->indexAt(at).row());
        if (!menu.isEmpty()) menu.exec(jobsTableView->viewport()->mapToGlobal(at));
    });
    // The connection has to follow setModel, because setting a model gives the view a new
    // selection model.
    connect(jobsTableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { refreshDetail(); });
}

void PrintHistoryViewController::buildDetailFields(QVBoxLayout* detailLayout) {
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    auto field = [this](const char* name, const char* placeholder = "") {
        auto* f = new QLineEdit(this);
        f->setObjectName(name);
        f->setPlaceholderText(placeholder);
        return f;
    };
    jobNameField = field("jobNameField", "Untitled");
    jobDateLabel = new QLabel(this);
    firstNameField = field("firstNameField");
    lastNameField = field("lastNameField");
    businessField = field("businessField");
    emailField = field("emailField");
    phoneField = field("phoneField");
    addressField = field("addressField");
    clientField = field("clientField");
    // The shown name is worked out from the stored client, so this field is for reading and has no
    // editingFinished connection below.
    clientField->setReadOnly(true);
    notesField = field("notesField", "Notes");
    auto sideBySide = [](std::initializer_list<QWidget*> widgets) {
        auto* line = new QHBoxLayout;
        for (QWidget* w : widgets) line->addWidget(w);
        return line;
    };
    auto label = [this](const char* text) { return new QLabel(QString::fromUtf8(text), this); };

    form->addRow("Job:", jobNameField);
    form->addRow("Date:", jobDateLabel);
    firstNameField->setPlaceholderText("First name");
    lastNameField->setPlaceholderText("Last name");
    businessField->setPlaceholderText("Business");
    form->addRow("Client:", sideBySide({firstNameField, lastNameField}));
    form->addRow("Business:", businessField);
    emailField->setPlaceholderText("E-mail");
    phoneField->setPlaceholderText("Phone");
    // An address is read whole on a line of its own; a phone number is short.
    form->addRow("E-mail:", emailField);
    form->addRow("Phone:", phoneField);
    addressField->setPlaceholderText("Address");
    form->addRow("Address:", addressField);
    form->addRow(label("Shown as:"), clientField);
    form->addRow("Notes:", notesField);
    form->setVerticalSpacing(2);
    detailLayout->addLayout(form);
    // The signal comes when Return is pressed or the field loses focus, not at each keystroke, and
    // setText does not send it, so filling the fields from the store does not write back to it.
    for (QLineEdit* edit :
         {jobNameField, notesField, firstNameField, lastNameField, businessField, emailField, phoneField, addressField})
        connect(edit, &QLineEdit::editingFinished, this, [this] { humanFieldChanged(); });
}

void PrintHistoryViewController::buildConditions(QVBoxLayout* detailLayout) {
    auto* conditions = new QHBoxLayout;
    technicalLabel = new QLabel(this);
    technicalLabel->setObjectName("technicalLabel");
    technicalLabel->setWordWrap(true);
    technicalLabel->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    technicalLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The wrapping depends on the label's width, so eventFilter must see its resizes.
    technicalLabel->installEventFilter(this);
    sheetThumbnailView = new QLabel(this);
    // refreshDetail scales the sheet's picture to this fixed size, so the picture does not change
    // the layout.
    sheetThumbnailView->setFixedSize(92, 112);
    sheetThumbnailView->setAlignment(Qt::AlignCenter);
    conditions->addWidget(technicalLabel, 1);
    conditions->addWidget(sheetThumbnailView, 0, Qt::AlignTop);
    detailLayout->addLayout(conditions);
}

void PrintHistoryViewController::buildImagesTable(QVBoxLayout* detailLayout) {
    imagesLabel = new QLabel(this);
    imagesLabel->setObjectName("imagesLabel");
    imagesLabel->setWordWrap(true);
    imagesLabel->hide();  // the images table shows the same lines; the label stays for its text
    // Reads detailImages_, which refreshDetail replaces whole for each job; the empty jobs vector
    // just fills the constructor's other place.
    imagesModel_ = new PrintHistoryTableModel(PrintHistoryTableModel::Kind::images, noJobs_, detailImages_, this);
    imagesTableView = new QTableView(this);
    imagesTableView->setObjectName("imagesTableView");
    imagesTableView->setModel(imagesModel_);
    imagesTableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    imagesTableView->setSelectionMode(QAbstractItemView::SingleSelection);
    imagesTableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    imagesTableView->verticalHeader()->hide();
    // Two lines a row: a file name or a size that does not fit the pane's width goes on to the
    // second line rather than being cut.
    imagesTableView->verticalHeader()->setDefaultSectionSize(
        std::max(30, 2 * imagesTableView->fontMetrics().lineSpacing() + 4));
    imagesTableView->setIconSize(QSize(32, 24));
    imagesTableView->setTextElideMode(Qt::ElideMiddle);
    imagesTableView->setWordWrap(true);
    imagesTableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    {
        // The hash is read whole; the size is as wide as its dimensions, its scale on the line
        // under them; the file name takes what is left and the tooltip holds the path.
        QHeaderView* header = imagesTableView->horizontalHeader();
        header->setMinimumSectionSize(24);
        for (auto [column, mode] : {std::pair{0, QHeaderView::Fixed},
                                    {1, QHeaderView::Stretch},
                                    {2, QHeaderView::Fixed},
                                    {3, QHeaderView::ResizeToContents}})
            header->setSectionResizeMode(column, mode);
        imagesTableView->setColumnWidth(0, 36);
        // A sample with two digits before each decimal point sets the width, with 16 pixels for
        // the cell's margins.
        imagesTableView->setColumnWidth(
            2, imagesTableView->fontMetrics().horizontalAdvance(QString::fromUtf8("00.00 \u00d7 00.00 in")) + 16);
    }
    imagesTableView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(imagesTableView, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        fillImagesMenu(menu, imagesTableView->indexAt(at).row());
        menu.exec(imagesTableView->viewport()->mapToGlobal(at));
    });
    imagesTableView->setMinimumHeight(44);  // its heading and the top of a row in a window made small
    detailLayout->addWidget(imagesTableView, 1);
    detailLayout->addWidget(imagesLabel);
}

void PrintHistoryViewController::buildButtons(QVBoxLayout* outer) {
    auto* buttons = new QHBoxLayout;
    // Each button goes into the bar at the window's foot and runs its action when clicked.
    auto actionButton = [this, buttons](const char* title, auto slot) {
        auto* b = new QPushButton(QString::fromUtf8(title), this);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    reopenButton = actionButton("Reopen", &PrintHistoryViewController::reopenJob);
    addToQueueButton = actionButton("Add to Queue", &PrintHistoryViewController::addToQueue);
    deleteButton = actionButton("Delete", &PrintHistoryViewController::deleteJob);
    // The stretch separates the buttons for the selected job from those for the whole history.
    buttons->addStretch(1);
    exportButton = actionButton("Export\u2026", &PrintHistoryViewController::exportHistory);
    importButton = actionButton("Import\u2026", &PrintHistoryViewController::importHistory);
    outer->addLayout(buttons);
}

// The fields refreshDetail enables, clears and scrolls together. The read-only name is among them,
// though humanFieldChanged does not listen to it.
std::vector<QLineEdit*> PrintHistoryViewController::clientFields() const {
    return {firstNameField, lastNameField, businessField, emailField, phoneField, addressField, clientField};
}

bool PrintHistoryViewController::event(QEvent* event) {
    // Jobs recorded by other windows show when the history window becomes active again.
    if (event->type() == QEvent::WindowActivate) reloadJobs(true);
    return Screen::event(event);
}

// Returns a copy, so a caller can keep using the job after reloadJobs has replaced the rows. No
// selection, or a row outside the list, gives nothing.
std::optional<PrintJobRecord> PrintHistoryViewController::selectedJob() const {
    const auto rows = jobsTableView->selectionModel()->selectedRows();
    if (rows.isEmpty()) return std::nullopt;
    const int row = rows.first().row();
    if (row < 0 || row >= static_cast<int>(jobs_.size())) return std::nullopt;
    return jobs_[size_t(row)];
}

// A row outside the list clears the selection. The Rows flag matters: selectedRows, which
// selectedJob uses, reports rows whose columns are all selected.
void PrintHistoryViewController::selectRow(int row) {
    if (row < 0 || row >= static_cast<int>(jobs_.size())) {
        jobsTableView->clearSelection();
        return;
    }
    jobsTableView->selectionModel()->select(jobsModel_->index(row, 0),
                                            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Searches with the current text and rebuilds the table. The selected job's id is noted before the
// rows go, because the same job may come back in another row; without preservingSelection, or when
// the search no longer finds it, nothing is selected.
void PrintHistoryViewController::reloadJobs(bool preservingSelection) {
    std::optional<std::int64_t> noted;
    if (auto job = selectedJob()) noted = job->id;
    const std::string text = searchField ? searchField->text().toStdString() : std::string();
    // Emptied first, so a database that does not open leaves an empty list rather than old rows.
    jobs_.clear();
    if (auto database = openDatabase()) {
        try {
            jobs_ = PrintJobStore(database).searchJobs(text);
        } catch (const std::exception& error) {
            jobs_.clear();
            writeDiagnosticLine(std::string("[PrintHistory] load failed: ") + error.what());
        }
    }
    {
        // Resetting and selecting again would each be able to start refreshDetail. The signals are
        // held back and it runs once at the end.
        const QSignalBlocker quiet(jobsTableView->selectionModel());
        jobsModel_->reset();
        if (preservingSelection && noted)
            for (size_t i = 0; i < jobs_.size(); ++i)
                if (jobs_[i].id == noted) {
                    selectRow(static_cast<int>(i));
                    break;
                }
    }
    // The view did not hear of the new selection while the signals were blocked, so it is asked to
    // repaint.
    jobsTableView->viewport()->update();
    refreshDetail();
}

// Fills the right side from the selected job, or empties it and shows a hint. It runs after each
// reload and each change of selection.
void PrintHistoryViewController::refreshDetail() {
    const auto job = selectedJob();
    const bool selected = job.has_value();
    // Set before the fields are disabled: a field that loses focus by that can send
    // editingFinished, and humanFieldChanged must then find no job to write to.
    detailJobID_ = job ? job->id : std::nullopt;
    for (QWidget* w : std::initializer_list<QWidget*>{jobNameField, notesField, reopenButton, deleteButton})
        w->setEnabled(selected);
    for (QLineEdit* f : clientFields()) f->setEnabled(selected);
    auto database = openDatabase();
    if (!job) {
        jobNameField->clear();
        jobDateLabel->clear();
        notesField->clear();
        for (QLineEdit* f : clientFields()) f->clear();
        // Cleared together with the hint's text, so that showTechnicalLines leaves the hint alone
        // on a resize.
        technicalLines_.clear();
        // The hint tells an empty list apart from a list with nothing selected.
        technicalLabel->setText(toQString(jobs_.empty() ? history::kEmptyHistoryText : history::kSelectJobText));
        imagesLabel->clear();
        sheetThumbnailView->clear();
        detailImages_.clear();
        imagesModel_->reset();
        return;
    }
    jobNameField->setText(toQString(job->jobName.value_or("")));
    jobDateLabel->setText(toQString(history::formatJobDate(job->createdAt)));
    notesField->setText(toQString(job->notes.value_or("")));

    std::optional<ClientRecord> client;
    if (job->id && database) {
        try {
            client = PrintJobStore(database).client(*job->id);
        } catch (const std::exception&) {
            client.reset();
        }
    }
    // The stored client's name comes first; without one, or when reading it fails, the name
    // recorded in the job is shown.
    clientField->setText(toQString(client ? client->name : job->clientName.value_or("")));
    // Takes a pointer to the member so that one helper serves all six fields; a missing client and
    // a missing value both become an empty text.
    auto value = [&](std::optional<std::string> ClientRecord::*member) {
        return toQString(client ? (*client).*member ? *((*client).*member) : std::string() : std::string());
    };
    firstNameField->setText(value(&ClientRecord::firstName));
    lastNameField->setText(value(&ClientRecord::lastName));
    businessField->setText(value(&ClientRecord::business));
    emailField->setText(value(&ClientRecord::email));
    phoneField->setText(value(&ClientRecord::phone));
    addressField->setText(value(&ClientRecord::address));

    // A filled field shows the start of its text (an e-mail's name, not just its domain).
    for (QLineEdit* f : clientFields()) f->setCursorPosition(0);
    jobNameField->setCursorPosition(0);
    notesField->setCursorPosition(0);

    technicalLines_ = history::technicalLines(*job, history::recordedTicketMediaName);
    showTechnicalLines();

    // This picture is decoded at each refresh and does not use the table model's cache, as the
    // cached ones are scaled down for a row.
    const QPixmap sheet = decodeJPEG(job->sheetThumbnail);
    if (sheet.isNull())
        sheetThumbnailView->clear();
    else
        sheetThumbnailView->setPixmap(
            sheet.scaled(sheetThumbnailView->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));

    detailImages_.clear();
    std::string summary;
    if (job->id && database) {
        try {
            detailImages_ = PrintJobStore(database).images(*job->id);
            for (const auto& image : detailImages_)
                summary += (summary.empty() ? "" : "\n") + history::imageSummaryLine(image);
        } catch (const std::exception&) {
            // A failure part way drops the rows and the summary together, so the table and the
            // label agree.
            detailImages_.clear();
            summary.clear();
        }
    }
    imagesLabel->setText(toQString(summary));
    // Comes after detailImages_ has its final content, and also discards the thumbnails kept for
    // the previous job's rows.
    imagesModel_->reset();
}

// Looks in the loaded rows, not in the store, so a job the present search leaves out is not found.
// A row without an id does not match.
std::optional<PrintJobRecord> PrintHistoryViewController::jobWithID(std::int64_t id) const {
    for (const auto& job : jobs_)
        if (job.id == id) return job;
    return std::nullopt;
}

// ---- edits ----

void PrintHistoryViewController::humanFieldChanged() {
    if (!detailJobID_) return;
    const std::int64_t jobID = *detailJobID_;
    const auto job = jobWithID(jobID);
    const std::string name = jobNameField ? jobNameField->text().toStdString() : job ? job->jobName.value_or("") : "";
    const std::string notes = notesField ? notesField->text().toStdString() : job ? job->notes.value_or("") : "";
    auto database = openDatabase();
    if (database) {
        try {
            PrintJobStore(database).updateNameAndNotes(jobID, name, notes);
        } catch (const std::exception& error) {
            writeDiagnosticLine(std::string("[PrintHistory] human-field update failed: ") + error.what());
            return;
        }
    }
    ClientRecord record;
    if (database) {
        try {
            // Starting from the stored client carries along the members that have no field here. A
            // job without a client starts from an empty record.
            record = PrintJobStore(database).client(jobID).value_or(ClientRecord{});
        } catch (const std::exception&) {
            record = ClientRecord{};
        }
    }
    auto take = [](QLineEdit* field, std::optional<std::string>& member) {
        // A cleared field is stored as an empty text, not as a missing value.
        if (field) member = field->text().toStdString();
    };
    take(firstNameField, record.firstName);
    take(lastNameField, record.lastName);
    take(businessField, record.business);
    take(emailField, record.email);
    take(phoneField, record.phone);
    take(addressField, record.address);
    if (!firstNameField && !lastNameField && !businessField && clientField)
        record.name = clientField->text().toStdString();
    if (database) {
        try {
            PrintJobStore(database).saveClientInTransaction(record, jobID);
        } catch (const std::exception& error) {
            writeDiagnosticLine(std::string("[PrintHistory] human-field update failed: ") + error.what());
            return;
        }
    }
    reloadJobs(true);
}

// The clicked row wins over the selection, so a right click can act on a job other than the one
// shown in the detail pane.
std::optional<PrintJobRecord> PrintHistoryViewController::menuTargetJob(int clickedRow) const {
    if (clickedRow >= 0 && clickedRow < static_cast<int>(jobs_.size())) return jobs_[size_t(clickedRow)];
    return selectedJob();
}

std::optional<std::int64_t> PrintHistoryViewController::jobIDOf(const QAction* action) {
    if (!action) return std::nullopt;
    const QVariant data = action->data();
    // The type must match exactly what fillJobsMenu stores, a 64-bit integer. An action without
    // data, or with an id stored as a plain int, gives nothing.
    if (data.typeId() != QMetaType::LongLong) return std::nullopt;
    return data.toLongLong();
}

QPixmap PrintHistoryViewController::colorSwatch(int label, int size) {
    const auto color = ColorLabelStore::color(label);
    // A label without a colour gives a null pixmap.
    if (!color) return {};
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    // Sized in device pixels and then marked with the ratio: a swatch of 12 at ratio 2 has 24 by
    // 24 pixels, while the painter still works in units of 12.
    QPixmap pixmap(QSize(size, size) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(qColor(*color));
    // One unit is left free on each side so that the smoothed edge is not cut off: a size of 12
    // draws a circle 10 wide.
    painter.drawEllipse(QRectF(1, 1, size - 2, size - 2));
    return pixmap;
}

// Builds the menu for one job. Each favourite and colour action carries the job's id, so it acts
// on that job even if the rows or the selection change while the menu is open.
void PrintHistoryViewController::fillJobsMenu(QMenu& menu, int clickedRow) {
    menu.clear();
    const std::optional<PrintJobRecord> job = menuTargetJob(clickedRow);
    // The menu stays empty here, which tells the caller not to open it.
    if (!job || !job->id) return;
    const QVariant id = QVariant::fromValue<qint64>(*job->id);
    QAction* favorite = menu.addAction(job->isFavorite ? "Remove from Favorites" : "Add to Favorites");
    favorite->setData(id);
    connect(favorite, &QAction::triggered, this, [this, favorite] { toggleFavoriteFromMenu(favorite); });

    QMenu* colors = menu.addMenu("Color");
    auto colorItem = [&](const QString& title, int label) {
        QAction* item = colors->addAction(title);
        item->setData(id);
        // The label travels beside the id, whose place in the action's data is taken;
        // setColorFromMenu reads it back.
        item->setProperty("tag", label);
        item->setCheckable(true);
        item->setChecked(job->colorLabel == label);
        connect(item, &QAction::triggered, this, [this, item] { setColorFromMenu(item); });
        return item;
    };
    // Label 0 stands for no colour, so this item is ticked when the job has none.
    colorItem("None", 0);
    colors->addSeparator();
    // Labels count from 1 to labelCount; a custom name replaces the default one.
    for (int label = 1; label <= ColorLabelStore::labelCount; ++label)
        colorItem(toQString(ColorLabelStore::customName(label).value_or(ColorLabelStore::defaultName(label))), label)
            ->setIcon(QIcon(colorSwatch(label, 12)));
    colors->addSeparator();
    connect(colors->addAction("Rename Colors\u2026"), &QAction::triggered, this, [this] { renameColors(); });
    menu.addSeparator();
    connect(menu.addAction("Reopen Layout"), &QAction::triggered, this, [this] { reopenJob(); });
}

void PrintHistoryViewController::toggleFavoriteFromMenu(QAction* sender) {
    const auto id = jobIDOf(sender);
    if (!id) return;
    const auto job = jobWithID(*id);
    // Turns round the state in the loaded row. A job no longer among the rows has no known state
    // and is made a favourite.
    const bool favorite = job ? !job->isFavorite : true;
    if (auto database = openDatabase()) {
        try {
            PrintJobStore(database).setFavorite(favorite, *id);
        } catch (const std::exception& error) {
            writeDiagnosticLine(std::string("[PrintHistory] setFavorite failed: ") + error.what());
        }
    }
    // Reloads after a failure too, so the star shows the stored state rather than the wished one.
    reloadJobs(true);
}

void PrintHistoryViewController::setColorFromMenu(QAction* sender) {
    const auto id = jobIDOf(sender);
    if (!id) return;
    if (auto database = openDatabase()) {
        try {
            // The tag is the label set in fillJobsMenu; 0 removes the colour.
            PrintJobStore(database).setColorLabel(sender->property("tag").toLongLong(), *id);
        } catch (const std::exception& error) {
            writeDiagnosticLine(std::string("[PrintHistory] setColorLabel failed: ") + error.what());
        }
    }
    reloadJobs(true);
}

// Asks for all the names in one alert and stores them when it is confirmed. Without an alert
// service nothing happens.
void PrintHistoryViewController::renameColors() {
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    Alert alert;
    alert.style = AlertStyle::informational;
    alert.messageText = "Name Color Categories";
    alert.informativeText =
        "Give each color a meaning \u2014 e.g. Profiling, Paper Test, DN Calibration, or a client. Leave one blank to "
        "use its color name.";
    alert.buttons = {"Save", "Cancel"};
    for (int label = 1; label <= ColorLabelStore::labelCount; ++label) {
        AlertTextField field;
        // Relies on the store having a colour for each label from 1 to labelCount.
        const LabelColor color = *ColorLabelStore::color(label);
        field.swatch = AlertSwatch{color.r, color.g, color.b, 14};
        field.placeholder = ColorLabelStore::defaultName(label);
        field.initialText = ColorLabelStore::customName(label).value_or("");
        field.width = 240;
        alert.textFields.push_back(field);
    }
    const AlertResponse response = alerts->run(alert);
    // Button 0 is Save, by its place in the list above; another answer leaves the names as they
    // were.
    if (response.button != 0) return;
    for (int label = 1; label <= ColorLabelStore::labelCount; ++label)
        if (size_t(label - 1) < response.texts.size())
            ColorLabelStore::setCustomName(response.texts[size_t(label - 1)], label);
    reloadJobs(true);
}

// ---- actions ----

void PrintHistoryViewController::reopenJob() {
    const auto job = selectedJob();
    if (!job || !job->id) return;
    std::vector<PrintJobImage> images;
    if (auto database = openDatabase()) {
        try {
            images = PrintJobStore(database).images(*job->id);
        } catch (const std::exception& error) {
            writeDiagnosticLine(std::string("[PrintHistory] reopen failed: ") + error.what());
            return;
        }
    }
    // The layout may be unavailable, in which case nothing is reopened.
    if (auto* layout = showPrintLayout<PrintJobReopening>()) layout->reopenJob(*job, images);
}

void PrintHistoryViewController::addToQueue() {
    // The button is hidden without this feature, but the method checks for itself as it can be
    // called in other ways.
    if (!VarnelFeatureSet::current().batchQueue) return;
    const auto job = selectedJob();
    if (!job || !job->id) return;
    if (auto database = openDatabase()) {
        try {
            // A false answer means that the job has gone from the store since the list was loaded.
            // Both this and an exception return before the queue window is shown.
            if (!PrintJobStore(database).requeueCopy(*job->id)) {
                writeDiagnosticLine("[PrintHistory] add to queue failed: the job is no longer in the history");
                return;
            }
        } catch (const std::exception& error) {
            writeDiagnosticLine(std::string("[PrintHistory] add to queue failed: ") + error.what());
            return;
        }
    }
    PrintQueueWindowLauncher::showWindow();
}

// Deletes the selected job after a question. With no alert service the question cannot be asked,
// so nothing is deleted.
void PrintHistoryViewController::deleteJob() {
    const auto job = selectedJob();
    if (!job || !job->id) return;
    AlertService* alerts = AlertService::current();
    if (!alerts) return;
    Alert alert;
    alert.style = AlertStyle::warning;
    alert.messageText = history::deleteQuestion(*job);
    alert.informativeText = history::kDeleteInformative;
    alert.buttons = {"Delete", "Cancel"};
    // The answer is the button's index: 0 is Delete, so Cancel leaves here.
    if (alerts->runModal(alert) != 0) return;
    if (auto database = openDatabase()) {
        try {
            PrintJobStore(database).deleteJob(*job->id);
        } catch (const std::exception& error) {
            writeDiagnosticLine(std::string("[PrintHistory] delete failed: ") + error.what());
        }
    }
    // The selection is not kept, as the job it pointed to is normally gone; the detail pane
    // returns to its hint.
    reloadJobs(false);
}

void PrintHistoryViewController::fillImagesMenu(QMenu& menu, int clickedRow) {
    menu.clear();
    QAction* reveal = menu.addAction("Reveal in File Manager");
    connect(reveal, &QAction::triggered, this, [this, clickedRow] {
        int row = clickedRow;
        // A click outside the rows falls back to the selected image, looked up when the action
        // runs rather than when the menu is built.
        if (row < 0) {
            const auto rows = imagesTableView->selectionModel()->selectedRows();
            row = rows.isEmpty() ? -1 : rows.first().row();
        }
        revealImage(row);
    });
}

void PrintHistoryViewController::revealImage(int row) {
    // Also catches the -1 that the menu passes when no image was clicked or selected.
    if (row < 0 || row >= static_cast<int>(detailImages_.size())) return;
    if (WorkspaceService* workspace = WorkspaceService::current())
        workspace->revealInFileManager({std::filesystem::path(detailImages_[size_t(row)].filePath)});
}

void PrintHistoryViewController::exportHistory() {
    PrintHistoryWindowLauncher::exportPrintHistory(alertParentFor(window()));
}

void PrintHistoryViewController::importHistory() {
    PrintHistoryWindowLauncher::importPrintHistory(alertParentFor(window()));
}

}  // namespace palomir
