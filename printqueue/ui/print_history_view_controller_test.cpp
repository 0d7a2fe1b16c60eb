/*
 * Drives the history window against a SQLite store file and checks both what the widgets show and
 * what ends up in the tables. Jobs are recorded first, because the controller reads its list while
 * it is being constructed; selecting a row then fills the detail pane, and edits or actions write
 * back to the store. SQL run directly on the file changes or reads rows without the window
 * knowing, which shows when it reloads and when it keeps what it has in memory. Alert answers have
 * to be queued before the call that asks, and failures are recognised by the line printed to
 * stdout. The final test needs no store and checks only the line layout function.
 */
#include "printqueue/ui/print_history_view_controller.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <fstream>

#include "diagnostics/varnel_feature_set.h"
#include "platform/foundation/process_runner.h"
#include "platform/foundation/settings.h"
#include "platform/graphics/process_memory_policy.h"
#include "platform/printing/print_ticket.h"
#include "platform/testing/fake_services.h"
#include "platform/testing/temp_home.h"
#include "platform/testing/tool_output.h"
#include "platform/ui/main_menu_model.h"
#include "platform/ui/qt_alert_service.h"
#include "platform/ui/screen_factory.h"
#include "platform/ui/screen_window.h"
#include "platform/ui/system_colors.h"
#include "platform/ui/test_support/ui_test_support.h"
#include "platform/ui/window_opener.h"
#include "platform/ui/window_registry.h"
#include "printqueue/print_history_texts.h"
#include "printqueue/print_queue_refreshing.h"
#include "printqueue/ui/print_history_view_controller.h"
#include "printqueue/ui/print_queue_windows.h"
#include "printqueue/ui/test_support/print_history_fixture.h"
#include "store/print_job_reopening.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

using namespace print_history_test;

// Sorting and filtering are checked on the same four jobs. The favourite is made the oldest one,
// so it can only come first because of its flag and not because of its time.
TEST_F(PrintHistoryTest, ListsFavouritesFirstThenNewestAndSearches) {
    // The first argument orders the jobs by age: 4000 is the newest, so without the favourite flag
    // this job at 1000 would be listed last.
    const auto oldest = record(1000, "Oldest favourite");
    record(2000, "Harbour x1", "Ann");
    record(3000, "Dunes", {}, {"/photos/beach/dunes_1.tif"});
    record(4000, "Portrait");
    jobs().setFavorite(true, oldest);
    // Gives the client an address that appears in no job name, client name or path, so a hit on it
    // below can only come from the email column.
    sqliteCLI(storeFile, "UPDATE clients SET email = 'ann@studio.example' WHERE name = 'Ann';");

    PrintHistoryViewController history;
    EXPECT_EQ(names(history), (std::vector<std::string>{"Oldest favourite", "Portrait", "Dunes", "Harbour x1"}));
    EXPECT_EQ(technical(history), "Select a job.");

    struct Case {
        const char* text;
        std::vector<std::string> expected;
    };
    // Text made only of spaces filters nothing, but other text keeps its spaces: " x" finds
    // "Harbour x1", while "x " finds nothing because no x is followed by a space. SQL wildcards
    // work as typed: in "Du%s" the percent sign covers "ne", and in "Dune_" the underscore covers
    // the final s. The last two cases match a client's email and an image's path instead of a
    // name.
    const Case cases[] = {
        {"  ", {"Oldest favourite", "Portrait", "Dunes", "Harbour x1"}},
        {" x", {"Harbour x1"}},
        {"x ", {}},
        {"Du%s", {"Dunes"}},
        {"Dune_", {"Dunes"}},
        {"studio.example", {"Harbour x1"}},
        {"beach/dunes", {"Dunes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        search(history, c.text);
        EXPECT_EQ(names(history), c.expected);
        // A search leaves no job selected, so the conditions block holds a hint, and which hint
        // depends on whether any row was found.
        EXPECT_EQ(technical(history), c.expected.empty() ? history::kEmptyHistoryText : history::kSelectJobText);
    }

    // Typing waits for a pause; a newer keystroke restarts the wait.
    history.searchField->setText("Portr");
    // Setting the text from code is enough to start the timer; no real key press is needed.
    EXPECT_TRUE(history.searchTimer->isActive());
    EXPECT_EQ(history.searchTimer->interval(), 150);
    EXPECT_TRUE(testing::processEventsUntil([&] { return history.jobs().size() == 1; }));
}

// Two ways to have no jobs are told apart here: a query that fails prints a line, while a store
// that was never configured stays silent. The window shows the same empty text for both.
TEST_F(PrintHistoryTest, StoreFailuresAndNoStore) {
    record(1000, "One", {}, {"/a.tif"});
    // The jobs table stays intact, yet the load fails without its images table, even with no
    // search text. The rename must come before the controller is built, since the constructor does
    // the loading.
    sqliteCLI(storeFile, "ALTER TABLE job_images RENAME TO gone;");
    ::testing::internal::CaptureStdout();
    PrintHistoryViewController broken;
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(broken.jobs().empty());
    // rfind with position 0 tests for a prefix, so the wording that follows, which comes from the
    // database, may vary.
    EXPECT_EQ(out.rfind("[PrintHistory] load failed: ", 0), 0u) << out;
    // A single newline means the failure is reported once, not once for the list and again for the
    // detail pane.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    EXPECT_EQ(technical(broken), history::kEmptyHistoryText);

    auto unconfigured = VarnelStore::makeForTesting();
    history::setHistoryStoreForTesting(unconfigured.get());
    ::testing::internal::CaptureStdout();
    auto* window = PrintHistoryWindowLauncher::showWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->jobs().empty());
    EXPECT_EQ(technical(*window), history::kEmptyHistoryText);
    // Nothing is printed, so a missing store counts as an empty history and not as a load failure.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

// Follows one job through the detail pane, then through the reloads caused by a favourite change,
// by window activation and by a search, to see which of them keep the selection.
TEST_F(PrintHistoryTest, DetailPaneAndSelectionFollowTheJob) {
    const auto a = record(1000, "Alpha", "Ann", {"/photos/a.tif", "/photos/b.tif"});
    const auto b = record(2000, "Beta");
    sqliteCLI(storeFile, "UPDATE jobs SET paper_size = 'Letter', media_name = 'Matte', quality = 'High' WHERE id = " +
                             std::to_string(a) + ";");
    PrintHistoryViewController history;
    // Rows move with sorting, so the row is looked up by job id: Beta is newer and takes row 0,
    // which puts Alpha in row 1.
    history.selectRow(rowOf(history, a));
    EXPECT_EQ(history.jobNameField->text(), "Alpha");
    EXPECT_EQ(history.jobNameField->cursorPosition(), 0);  // a long text shows its start
    EXPECT_EQ(history.clientField->text(), "Ann");
    EXPECT_TRUE(history.reopenButton->isEnabled());
    EXPECT_TRUE(history.clientField->isReadOnly());
    // Shown at its size, the block keeps every item and no line starts or ends with a separator dot.
    history.resize(900, 550);
    history.show();
    // The conditions are laid out for the label's actual width, so the pending show and resize
    // events must be handled before the text is read.
    QCoreApplication::processEvents();
    const QStringList shown = QString::fromStdString(technical(history)).split(QLatin1Char('\n'));
    EXPECT_TRUE(shown.contains(QStringLiteral("Paper: Letter"))) << technical(history);
    EXPECT_TRUE(QString::fromStdString(technical(history)).contains(QStringLiteral("Quality: High")));
    for (const QString& line : shown) {
        // 0x00b7 is the middle dot that separates items. The line is trimmed first, because the
        // separator has spaces around it that would hide a dot left at either end.
        EXPECT_FALSE(line.trimmed().startsWith(QChar(0x00b7))) << line.toStdString();
        EXPECT_FALSE(line.trimmed().endsWith(QChar(0x00b7))) << line.toStdString();
    }
    EXPECT_EQ(history.detailImages().size(), 2u);
    EXPECT_EQ(
        history.imagesLabel->text().toStdString(),
        "a.tif  \u00b7  10.00 \u00d7 8.00 in  \u00b7  no hash\nb.tif  \u00b7  10.00 \u00d7 8.00 in  \u00b7  no hash");
    auto* images = history.imagesTableView->model();
    // The model returns a column's key under UserRole in its header, which lets code identify a
    // column without relying on its visible title.
    EXPECT_EQ(images->headerData(2, Qt::Horizontal, Qt::UserRole).toString(), "info");
    // Row 1 is the second image. Its tooltip carries the full path, while the label above shows
    // only the file name.
    EXPECT_EQ(images->data(images->index(1, 1), Qt::ToolTipRole).toString(), "/photos/b.tif");

    // Made a favourite, Alpha moves to the top and stays selected.
    QMenu menu;
    history.fillJobsMenu(menu, rowOf(history, a));
    menu.actions()[0]->trigger();
    // The toggle reloads the list, and the favourite flag moves Alpha from row 1 to row 0 ahead of
    // the newer Beta. The selection therefore has to be restored by job id; restoring the row
    // number would select Beta.
    EXPECT_EQ(rowOf(history, a), 0);
    ASSERT_TRUE(history.selectedJob());
    EXPECT_EQ(history.selectedJob()->id, a);
    EXPECT_EQ(history.jobNameField->text(), "Alpha");

    // Becoming active reloads keeping the selection; a search reload drops it.
    sqliteCLI(storeFile, "UPDATE jobs SET job_name = 'Alpha 2' WHERE id = " + std::to_string(a) + ";");
    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers the event before it returns, so the reload is done by the next line and
    // no event loop is needed.
    QCoreApplication::sendEvent(&history, &activate);
    EXPECT_EQ(history.selectedJob()->id, a);
    EXPECT_EQ(history.jobNameField->text(), "Alpha 2");
    search(history, "a");
    EXPECT_FALSE(history.selectedJob());
    EXPECT_FALSE(history.jobNameField->isEnabled());
    // Both names contain an "a", so both jobs stay listed. Alpha is a favourite and holds row 0,
    // which leaves row 1 for the newer Beta.
    EXPECT_EQ(rowOf(history, b), 1);
}

// Checks measured widths, not just texts: a value can be correct in the model and still be cut off
// on screen. The window is sized and shown, and its events are processed, before any column or
// field is measured.
TEST_F(PrintHistoryTest, AtItsSizeTheNamesTheDateAndTheAddressReadWhole) {
    const auto job = record(1000, "Glass Plates 4", "Tomas Berg", {"/photos/Glass Plates.tif"});
    ClientRecord client;
    client.firstName = "Tomas";
    client.lastName = "Berg";
    client.email = "tomas.berg@example.com";
    jobs().saveClientInTransaction(client, job);
    PrintHistoryViewController history;
    history.resize(900, 520);  // the window's content size
    history.show();
    history.reloadJobs(false);
    history.selectRow(rowOf(history, job));
    QCoreApplication::processEvents();
    QTableView& table = *history.jobsTableView;
    const QFontMetrics metrics = table.fontMetrics();
    // Finds a column by its key, so the checks survive a change of column order. It gives -1 for
    // an unknown key, which the assertions catch before the value is used as an index.
    const auto columnOf = [&](const char* key) {
        for (int column = 0; column < table.model()->columnCount(); ++column)
            if (table.model()->headerData(column, Qt::Horizontal, Qt::UserRole).toString() == key) return column;
        return -1;
    };
    // Job and client names of a usual length are whole on one line of their cells.
    for (const auto& [key, text] : {std::pair{"job", "Glass Plates 4"}, {"client", "Tomas Berg"}}) {
        const int column = columnOf(key);
        ASSERT_GE(column, 0) << key;
        EXPECT_EQ(table.model()->index(0, column).data().toString().toStdString(), text);
        // The text is measured in the table's own font, and the column must leave at least 8
        // pixels beyond it.
        EXPECT_GE(table.columnWidth(column), metrics.horizontalAdvance(QString::fromUtf8(text)) + 8)
            << key << " " << table.columnWidth(column);
    }
    // The date keeps its format and reads as the day over the time in the two lines of its row.
    const int date = columnOf("date");
    ASSERT_GE(date, 0);
    const QString when = table.model()->index(0, date).data().toString();
    // Sixteen characters is the length of a form like "2026-01-05 18:22". The checks below depend
    // on it, since they take the first ten characters as the day.
    ASSERT_EQ(when.size(), 16) << when.toStdString();
    EXPECT_TRUE(table.wordWrap());
    // Only the day has to fit the width. The time wraps to a second line at the space, which is
    // why word wrap must be on and the row must be two lines high.
    EXPECT_GE(table.columnWidth(date), metrics.horizontalAdvance(when.left(10)) + 8);
    EXPECT_GE(table.rowHeight(0), 2 * metrics.lineSpacing());
    // The address is shown whole in its field.
    ASSERT_EQ(history.emailField->text(), "tomas.berg@example.com");
    EXPECT_LE(history.emailField->fontMetrics().horizontalAdvance(history.emailField->text()),
              history.emailField->width() - 8)
        << history.emailField->width();
}

// Covers how field texts become stored values, how a client is created or shared, and which job
// receives an edit when the selection has already moved on.
TEST_F(PrintHistoryTest, EditsAreSavedToTheJobTheyWereTypedFor) {
    const auto a = record(1000, "Alpha");
    const auto b = record(2000, "Beta");
    const auto shared1 = record(3000, "Shared 1", "Lee");
    const auto shared2 = record(4000, "Shared 2", "Lee");
    PrintHistoryViewController history;
    // setText alone does not emit editingFinished, so the signal that triggers the save is emitted
    // by hand.
    auto edit = [&](QLineEdit* field, const char* text) {
        field->setText(QString::fromUtf8(text));
        emit field->editingFinished();
    };
    auto column = [&](const std::string& sql) { return sqliteCLI(storeFile, sql); };

    history.selectRow(rowOf(history, a));
    edit(history.jobNameField, "");
    edit(history.notesField, "");
    // quote() prints NULL as a word and an empty text as '', so this proves that cleared fields
    // are stored as NULL and not as empty strings.
    EXPECT_EQ(column("SELECT quote(job_name), quote(notes) FROM jobs WHERE id = " + std::to_string(a) + ";"),
              "NULL|NULL\n");
    EXPECT_EQ(history.jobs()[size_t(rowOf(history, a))].jobName.value_or("Untitled"), "Untitled");
    // The stored name is NULL, and the model supplies "Untitled" for display only; the record in
    // jobs() still has no name.
    EXPECT_EQ(history.jobsTableView->model()->data(history.jobsTableView->model()->index(rowOf(history, a), 3)),
              "Untitled");

    // Spaces only create no client; a business does.
    edit(history.businessField, "   ");
    // The one client is Lee, which both shared jobs use. The blank business text has added no
    // second row.
    EXPECT_EQ(column("SELECT count(*) FROM clients;"), "1\n");
    edit(history.businessField, "Acme");
    // With no first or last name given, the business becomes the client's name.
    EXPECT_EQ(column("SELECT c.name FROM jobs j JOIN clients c ON c.id = j.client_id WHERE j.id = " +
                     std::to_string(a) + ";"),
              "Acme\n");
    EXPECT_EQ(history.clientField->text(), "Acme");

    history.selectRow(rowOf(history, b));
    history.firstNameField->setText("Ann");
    history.lastNameField->setText("Lee");
    // One signal from the last name field saves the first name too: the handler reads the other
    // fields as well as the one that sent the signal.
    emit history.lastNameField->editingFinished();
    EXPECT_EQ(column("SELECT c.name FROM jobs j JOIN clients c ON c.id = j.client_id WHERE j.id = " +
                     std::to_string(b) + ";"),
              "Ann Lee\n");

    // A shared client shows an edit made on either job.
    history.selectRow(rowOf(history, shared1));
    edit(history.emailField, "lee@example.com");
    history.selectRow(rowOf(history, shared2));
    EXPECT_EQ(history.emailField->text(), "lee@example.com");

    // A name typed, then left by choosing another row, goes to the job it was typed for.
    history.jobNameField->setText("Shared Two");
    history.selectRow(rowOf(history, b));
    history.refreshDetail();
    // No editingFinished came before the selection moved, so nothing was saved: the fields were
    // refilled for Beta and the stored name is still "Shared 2".
    EXPECT_EQ(column("SELECT job_name FROM jobs WHERE id = " + std::to_string(shared2) + ";"), "Shared 2\n");
    history.selectRow(rowOf(history, shared2));
    history.jobNameField->setText("Shared Two");
    // With the selection model's signals blocked, the row changes but the detail pane is not
    // refilled. The fields still belong to Shared 2 when editingFinished arrives, as when a click
    // moves the selection before the field loses focus.
    const QSignalBlocker none(history.jobsTableView->selectionModel());  // the click moves the selection first
    history.jobsTableView->selectionModel()->select(history.jobsTableView->model()->index(rowOf(history, b), 0),
                                                    QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    emit history.jobNameField->editingFinished();
    // The save goes to the job the fields were filled from, not to the selected row. Using the
    // selection here would have renamed Beta.
    EXPECT_EQ(column("SELECT job_name FROM jobs WHERE id = " + std::to_string(shared2) + ";"), "Shared Two\n");
    EXPECT_EQ(column("SELECT job_name FROM jobs WHERE id = " + std::to_string(b) + ";"), "Beta\n");
}

// The job's own fields and its client are saved in separate steps, so a failure in the second
// leaves the first in place.
TEST_F(PrintHistoryTest, AFailingClientTransactionKeepsTheNameAndDoesNotReload) {
    const auto a = record(1000, "Alpha");
    PrintHistoryViewController history;
    history.selectRow(rowOf(history, a));
    // The trigger rejects every new client, while updates to jobs still work. Only the client half
    // of the next save can fail.
    sqliteCLI(storeFile,
              "CREATE TRIGGER refuse BEFORE INSERT ON clients BEGIN SELECT RAISE(ABORT, 'no clients'); END;");
    history.jobNameField->setText("Renamed");
    history.businessField->setText("Acme");
    ::testing::internal::CaptureStdout();
    emit history.businessField->editingFinished();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("[PrintHistory] human-field update failed: ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    // The new name was committed before the client insert was refused, and the failure does not
    // roll it back.
    EXPECT_EQ(sqliteCLI(storeFile, "SELECT job_name FROM jobs;"), "Renamed\n");
    // The failure skips the reload, so the list in memory keeps "Alpha" although the store already
    // says "Renamed".
    EXPECT_EQ(history.jobs()[0].jobName, "Alpha");  // not reloaded
}

// The menu acts on the row that was right-clicked, even when another one is selected. The test
// then covers actions for jobs no longer listed and the custom names of the labels.
TEST_F(PrintHistoryTest, ContextMenuFavouritesAndColourLabels) {
    const auto a = record(1000, "Alpha");
    const auto b = record(2000, "Beta");
    // 12 is a label number the menu has no entry for, so it shows how an unknown value is
    // displayed and whether other actions leave it alone.
    sqliteCLI(storeFile, "UPDATE jobs SET color_label = 12 WHERE id = " + std::to_string(b) + ";");
    PrintHistoryViewController history;
    history.selectRow(rowOf(history, b));

    QMenu menu;
    history.fillJobsMenu(menu, rowOf(history, a));  // right-clicked, not selected
    const auto items = menu.actions();
    ASSERT_EQ(items.size(), 4);
    EXPECT_EQ(items[0]->text(), "Add to Favorites");
    EXPECT_EQ(items[1]->text(), "Color");
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "Reopen Layout");
    const auto colors = items[1]->menu()->actions();
    ASSERT_EQ(colors.size(), 11);
    EXPECT_EQ(colors[0]->text(), "None");
    EXPECT_TRUE(colors[0]->isChecked());
    EXPECT_EQ(colors[3]->text(), "Orange");
    // An entry's position is not its label number: Orange is at index 3 but carries tag 2. The
    // handler stores the tag, and the job id travels in the action's data, so neither depends on
    // the selection.
    EXPECT_EQ(colors[3]->property("tag").toInt(), 2);
    EXPECT_EQ(colors[3]->data().toLongLong(), a);
    EXPECT_FALSE(colors[3]->icon().isNull());
    EXPECT_EQ(colors[10]->text(), "Rename Colors\u2026");

    colors[3]->trigger();  // acts on the clicked row
    items[0]->trigger();
    // Alpha has become a favourite with label 2, and the selected Beta keeps 0 and its label 12.
    EXPECT_EQ(sqliteCLI(storeFile, "SELECT is_favorite, color_label FROM jobs ORDER BY id;"), "1|2\n0|12\n");
    EXPECT_EQ(history.selectedJob()->id, b);

    // The same menu object is filled again each time; the entries of the earlier call have to go,
    // or index 0 would still be Alpha's.
    history.fillJobsMenu(menu, rowOf(history, b));
    EXPECT_EQ(menu.actions()[0]->text(), "Add to Favorites");
    // Label 12 matches no entry, so nothing is ticked, not even "None".
    for (QAction* item : menu.actions()[1]->menu()->actions())
        EXPECT_FALSE(item->isChecked()) << item->text().toStdString();
    history.fillJobsMenu(menu, rowOf(history, a));
    EXPECT_EQ(menu.actions()[0]->text(), "Remove from Favorites");

    // An action without a job id does nothing; an id no longer listed becomes a favourite.
    QAction stray("stray");
    stray.setData(QString("7"));
    history.toggleFavoriteFromMenu(&stray);
    history.setColorFromMenu(&stray);
    search(history, "Beta");
    QAction gone("gone");
    gone.setData(QVariant::fromValue<qint64>(a));
    history.toggleFavoriteFromMenu(&gone);  // Alpha is filtered out: it stays a favourite
    // Alpha was already a favourite. For a job that is not in the list the toggle sets the flag
    // instead of reversing it, so the value stays 1 where a plain reversal would give 0.
    EXPECT_EQ(sqliteCLI(storeFile, "SELECT is_favorite FROM jobs ORDER BY id;"), "1\n0\n");

    // Naming the labels.
    ColorLabelStore::setCustomName("Client work", 4);
    // There is one text per label, and index i belongs to label i + 1: texts[1] renames label 2,
    // and the blank texts[3] clears the name just given to label 4.
    std::vector<std::string> texts(7);
    texts[1] = " Proofs ";
    alerts->enqueueButton("Save", texts);
    history.renameColors();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    const Alert& alert = alerts->alerts()[0];
    EXPECT_EQ(alert.messageText, "Name Color Categories");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Save", "Cancel"}));
    ASSERT_EQ(alert.textFields.size(), 7u);
    // A field starts with the custom name, while the default name remains visible as its
    // placeholder, so clearing the field shows what the label will be called.
    EXPECT_EQ(alert.textFields[3].initialText, "Client work");
    EXPECT_EQ(alert.textFields[3].placeholder, "Green");
    EXPECT_EQ(alert.textFields[3].width, 240);
    // The spaces around " Proofs " are removed before the name is stored.
    EXPECT_EQ(ColorLabelStore::customName(2), "Proofs");
    EXPECT_EQ(ColorLabelStore::customName(4), std::nullopt);  // blank: the default name again
    // The list was still filtered to Beta, so the search is cleared to bring Alpha's row back.
    search(history, "");
    history.fillJobsMenu(menu, rowOf(history, a));
    EXPECT_EQ(menu.actions()[1]->menu()->actions()[3]->text(), "Proofs");
    auto* model = history.jobsTableView->model();
    EXPECT_EQ(model->data(model->index(rowOf(history, a), 0), Qt::ToolTipRole).toString(), "Proofs");
}

// Checks what is passed to the layout screen in three situations: no such screen registered, a
// working store, and a store that cannot supply the images.
TEST_F(PrintHistoryTest, ReopenHandsTheJobAndItsImagesToTheLayout) {
    const auto a = record(1000, "Alpha", {}, {"/p/1.tif", "/p/2.tif", "/p/3.tif"});
    PrintHistoryViewController history;
    history.selectRow(0);
    // This has to run before registerFakes(), while no layout screen can be created.
    history.reopenJob();  // nothing registered: nothing happens
    EXPECT_TRUE(SheetLayoutViewController::received.empty());

    registerFakes();
    history.reopenJob();
    ASSERT_EQ(SheetLayoutViewController::received.size(), 1u);
    EXPECT_EQ(SheetLayoutViewController::received[0].first.id, a);
    ASSERT_EQ(SheetLayoutViewController::received[0].second.size(), 3u);
    EXPECT_EQ(SheetLayoutViewController::received[0].second[0].filePath, "/p/1.tif");
    EXPECT_EQ(SheetLayoutViewController::received[0].second[2].filePath, "/p/3.tif");

    auto closed = VarnelStore::makeForTesting();
    history::setHistoryStoreForTesting(closed.get());
    history.reopenJob();
    ASSERT_EQ(SheetLayoutViewController::received.size(), 2u);
    // The job comes from the list in memory and is passed on even without a usable store. The
    // images are read when reopening, so they arrive empty although the detail pane had been
    // filled earlier.
    EXPECT_EQ(SheetLayoutViewController::received[1].first.id, a);
    EXPECT_TRUE(SheetLayoutViewController::received[1].second.empty());
    // Two successful reopenings leave a single layout window, so the second one used the window
    // already open.
    EXPECT_EQ(windowsOf("SheetLayoutViewController"), 1);
}

// Adding to the queue copies the job, gives the copy the next queue position, then opens and
// reloads the queue window. The later parts break the first two steps in turn.
TEST_F(PrintHistoryTest, AddToQueueCopiesTheJobBehindTheQueue) {
    registerFakes();
    const auto a = record(1000, "Alpha", {}, {"/p/1.tif"});
    // An entry already waiting at position 7 shows that new copies go behind the highest position
    // instead of starting at the beginning.
    sqliteCLI(storeFile,
              "INSERT INTO jobs (created_at, source_app, status, queue_order) VALUES (5, 'Other', 'queued', 7);");

    {  // the start-up preset: no button, no action
        PrintHistoryViewController history;
        EXPECT_TRUE(history.addToQueueButton->isHidden());
        history.selectRow(rowOf(history, a));
        history.addToQueue();
        // The two rows are Alpha and the queued one. The method checks the feature itself and does
        // not rely on the button being hidden.
        EXPECT_EQ(sqliteCLI(storeFile, "SELECT count(*) FROM jobs;"), "2\n");
    }
    // Set before the next controller is built, whose button is then visible.
    VarnelFeatureSet::current().batchQueue = true;
    PrintHistoryViewController history;
    EXPECT_FALSE(history.addToQueueButton->isHidden());
    history.selectRow(rowOf(history, a));
    history.addToQueue();
    history.addToQueue();
    // Each call adds its own copy, at positions 8 and 9 after the existing 7. The source row keeps
    // its "done" status and has no position.
    EXPECT_EQ(sqliteCLI(storeFile, "SELECT id, status, quote(queue_order), job_name FROM jobs ORDER BY id;"),
              std::to_string(a) + "|done|NULL|Alpha\n2|queued|7|\n3|queued|8|Alpha\n4|queued|9|Alpha\n");
    EXPECT_EQ(windowsOf("PrintQueueViewController"), 1);
    EXPECT_EQ(PrintQueueViewController::reloads, 2);
    // The list still has the two rows read at construction, although the store now holds four.
    EXPECT_EQ(history.jobs().size(), 2u);  // not reloaded

    // A failing enqueue leaves the committed copy queued without an order and opens nothing.
    for (ScreenWindow* window : WindowRegistry::shared().windows()) window->close();
    // The trigger refuses only an update that sets a position. Inserting the copy passes, and the
    // step that places it in the queue fails.
    sqliteCLI(storeFile,
              "CREATE TRIGGER refuse BEFORE UPDATE OF queue_order ON jobs WHEN NEW.queue_order IS NOT NULL "
              "BEGIN SELECT RAISE(ABORT, 'queue closed'); END;");
    ::testing::internal::CaptureStdout();
    history.addToQueue();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.rfind("[PrintHistory] add to queue failed: ", 0), 0u) << out;
    // Row 5 is the copy from the failed call. It was committed before the position was assigned,
    // so it remains with the status "queued" and no position.
    EXPECT_EQ(sqliteCLI(storeFile, "SELECT status, quote(queue_order) FROM jobs WHERE id = 5;"), "queued|NULL\n");
    EXPECT_EQ(windowsOf("PrintQueueViewController"), 0);

    // A source row gone: one line, no window.
    sqliteCLI(storeFile, "DELETE FROM jobs WHERE id = " + std::to_string(a) + ";");
    ::testing::internal::CaptureStdout();
    history.addToQueue();
    // The job is still selected in memory, so the missing row is noticed only when the store is
    // asked to copy it. The trigger is still active, yet this message appears, so the copy fails
    // before any position is set.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "[PrintHistory] add to queue failed: the job is no longer in the history\n");
    EXPECT_EQ(windowsOf("PrintQueueViewController"), 0);
}

// Runs the question with both answers, then deletes a job that has no name. Each call uses up one
// queued answer.
TEST_F(PrintHistoryTest, DeleteAsksAndKeepsTheSharedClient) {
    const auto a = record(1000, std::nullopt, "Lee");
    const auto b = record(2000, "Beta", "Lee");
    PrintHistoryViewController history;
    history.selectRow(rowOf(history, b));
    alerts->enqueueButton("Cancel");
    history.deleteJob();
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Delete \u201cBeta\u201d from history?");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "The record and its placements are removed. Source image files are not touched.");
    EXPECT_EQ(alerts->alerts()[0].buttons, (std::vector<std::string>{"Delete", "Cancel"}));
    EXPECT_EQ(alerts->alerts()[0].style, AlertStyle::warning);
    EXPECT_EQ(history.jobs().size(), 2u);
    EXPECT_EQ(history.selectedJob()->id, b);

    alerts->enqueueButton("Delete");
    history.deleteJob();
    // Beta's row is gone but Lee remains, because the unnamed job still refers to that client.
    EXPECT_EQ(sqliteCLI(storeFile, "SELECT count(*) FROM jobs; SELECT name FROM clients;"), "1\nLee\n");
    EXPECT_FALSE(history.selectedJob());

    history.selectRow(rowOf(history, a));
    alerts->enqueueButton("Delete");
    history.deleteJob();
    // Alerts accumulate over the test, so index 2 is the third question. A job without a name is
    // called "this job" inside the same quotation marks.
    EXPECT_EQ(alerts->alerts()[2].messageText, "Delete \u201cthis job\u201d from history?");
    EXPECT_EQ(technical(history), history::kEmptyHistoryText);
}

TEST_F(PrintHistoryTest, RevealActsOnTheRightClickedImage) {
    record(1000, "Alpha", {}, {"/p/one.tif", "/p/two words.tif"});
    PrintHistoryViewController history;
    history.selectRow(0);
    history.imagesTableView->selectRow(0);
    QMenu menu;
    // Row 0 is selected and row 1 is clicked, so the reveal shows which of the two decides.
    history.fillImagesMenu(menu, 1);
    ASSERT_EQ(menu.actions().size(), 1);
    EXPECT_EQ(menu.actions()[0]->text(), "Reveal in File Manager");
    menu.actions()[0]->trigger();
    // With no row under the pointer the action falls back to the selected image, here row 0.
    history.fillImagesMenu(menu, -1);
    menu.actions()[0]->trigger();
    ASSERT_EQ(workspace->calls().size(), 2u);
    // The space in the file name reaches the workspace unchanged, as part of a single path.
    EXPECT_EQ(workspace->calls()[0].files, (std::vector<std::filesystem::path>{"/p/two words.tif"}));
    EXPECT_EQ(workspace->calls()[1].files, (std::vector<std::filesystem::path>{"/p/one.tif"}));
}

TEST(PrintHistoryLinesTest, ItemsShareALineWhileItFitsAndBreakBetweenItems) {
    const QFont font;
    const QFontMetrics metrics(font);
    const std::string dot = "  \u00b7  ";
    const std::vector<std::string> lines{"Printed: 2026-01-05 18:22" + dot + "Palomir-Pro", "Paper: 13x19",
                                         "Media: Ultra Premium Matte" + dot + "Quality: Photo"};
    // Exactly as wide as one item, so that item fits alone but not together with the separator and
    // its neighbour.
    const int narrow = metrics.horizontalAdvance(QString::fromUtf8("Media: Ultra Premium Matte"));
    struct Case {
        int width;
        const char* shown;
    };
    // At 1000 the items of one input line stay together, but separate input lines are never
    // joined, so "Paper: 13x19" remains alone despite the room. At the narrow width each break
    // replaces a separator. At 1 no item fits, and each is still shown whole on its own line
    // instead of being cut or dropped.
    for (const Case& c : {Case{1000,
                               "Printed: 2026-01-05 18:22  \u00b7  Palomir-Pro\nPaper: 13x19\n"
                               "Media: Ultra Premium Matte  \u00b7  Quality: Photo"},
                          Case{narrow,
                               "Printed: 2026-01-05 18:22\nPalomir-Pro\nPaper: 13x19\n"
                               "Media: Ultra Premium Matte\nQuality: Photo"},
                          Case{1,
                               "Printed: 2026-01-05 18:22\nPalomir-Pro\nPaper: 13x19\nMedia: Ultra Premium Matte\n"
                               "Quality: Photo"}})
        EXPECT_EQ(linesWithinWidth(lines, metrics, c.width).toStdString(), c.shown) << c.width;
}

}  // namespace
}  // namespace palomir
