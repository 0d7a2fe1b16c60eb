/*
 * Drives the layout window's print road and its job reopening with scripted panel and alert
 * answers, then checks the SQLite store, the sheet view's document and the undo stack. Queue tests
 * script the panel's answer before the call that asks for it, and where work finishes later they
 * run the event loop until a reload count or an alert shows the end. Reopen tests build a job in
 * memory and hand its record and images straight to the layout, so they configure no store.
 */
#include "printlayout/window/test_support/print_layout_fixture.h"

#include <QLabel>

#include "platform/testing/tool_output.h"
#include "platform/ui/testing/scripted_print_panel.h"
#include "platform/ui/undo_manager.h"
#include "printqueue/print_queue_refreshing.h"
#include "sheet/print_job_capture.h"
#include "store/print_job_store.h"
#include "store/varnel_store.h"

namespace palomir {
namespace {

using testing::sqliteCLI;

// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest takes ownership of the object and deletes it.
[[maybe_unused]] const auto* const environment = ::testing::AddGlobalTestEnvironment(new testing::AppHostEnvironment);

using testing::PrintLayoutTest;

// The print queue window as the layout sees it: a screen of that type that can be reloaded.
class PrintQueueViewController : public Screen, public PrintQueueRefreshing {
    Q_OBJECT
public:
    void reload() override { ++reloads; }
    // Static because the factory lambda makes the screen and the tests hold no pointer to it.
    // SetUp puts it back to zero.
    static inline int reloads = 0;
};

class QueueTest : public PrintLayoutTest {
protected:
    void SetUp() override {
        PrintLayoutTest::SetUp();
        VarnelFeatureSet::current().batchQueue = true;
        PrintPanelService::setCurrent(panel);
        PrintQueueViewController::reloads = 0;
        // The factory is shared, so TearDown has to remove this entry, using the same first two
        // names.
        ScreenFactory::shared().add({"PrintQueueScene", "PrintQueueViewController", "PrintQueueViewController",
                                     [] { return std::make_unique<PrintQueueViewController>(); }});
        layout = openLayout({image("a.tif")});
        // A fatal failure here makes GoogleTest skip the test body, so the tests use layout
        // without checking it; TearDown still runs.
        ASSERT_TRUE(layout);
    }
    void TearDown() override {
        ScreenFactory::shared().remove("PrintQueueScene", "PrintQueueViewController");
        PrintPanelService::setCurrent(nullptr);
        PrintLayoutTest::TearDown();
    }
    // Adds the sheet through a confirmed panel and waits for the queue's answer.
    void addConfirmed(int reloadsAfter) {
        // reloadsAfter is the total since SetUp, not the increase: the third add in a test passes
        // 3.
        panel->confirm();
        layout->printRoad().addToQueue();
        // ASSERT leaves only this helper, so after a timeout the calling test still goes on to its
        // next statement.
        ASSERT_TRUE(testing::processEventsUntil([&] { return PrintQueueViewController::reloads == reloadsAfter; }));
    }

    std::shared_ptr<testing::ScriptedPrintPanel> panel = std::make_shared<testing::ScriptedPrintPanel>();
    SheetLayoutViewController* layout = nullptr;
    // Evaluated when the fixture is constructed, before SetUp, so folder must already hold its
    // path by then.
    std::filesystem::path store = folder / "Varnel.sqlite";
};

TEST_F(QueueTest, EachSheetGoesToTheBackOfTheQueue) {
    VarnelStore::shared().configure("Palomir-Pro", store);
    // Each add waits for its reload before the next begins, which fixes the order in which the
    // three jobs get their places.
    for (int i = 1; i <= 3; ++i) addConfirmed(i);
    EXPECT_EQ(sqliteCLI(store, "SELECT status || ':' || queue_order FROM jobs ORDER BY id;"),
              "queued:1\nqueued:2\nqueued:3\n");
    EXPECT_EQ(panel->requests().back().defaultButtonTitle, "Add to Queue");
    EXPECT_FALSE(panel->requests().back().options.showsPreview);
    EXPECT_TRUE(alerts->alerts().empty());

    // A cancelled panel records nothing; Apply Settings only edits the ticket.
    panel->cancel();
    layout->printRoad().addToQueue();
    // The callback edits the ticket as a user would in the panel; the new value must then show in
    // the layout's own print info.
    panel->confirm([](PrintTicket& ticket) { ticket.settings["MediaType"] = "Matte"; });
    layout->printRoad().configurePrintSettings();
    EXPECT_EQ(panel->requests().back().defaultButtonTitle, "Apply Settings");
    EXPECT_EQ(layout->printInfo().settings.at("MediaType"), "Matte");
    // There is no reload to wait for here, so pending events are run once, giving work already
    // posted a chance to reach the table before the count.
    QCoreApplication::processEvents();
    EXPECT_EQ(sqliteCLI(store, "SELECT count(*) FROM jobs;"), "3\n");
}

TEST_F(QueueTest, AFailedEnqueueLeavesADraftThatNeverPrints) {
    VarnelStore::shared().configure("Palomir-Pro", store);
    // The trigger needs an existing jobs table, so it follows configure. It refuses only updates
    // of queue_order: the job's row can still be inserted, and the failure falls on the step that
    // gives it a place.
    sqliteCLI(store,
              "CREATE TRIGGER refuse_order BEFORE UPDATE OF queue_order ON jobs BEGIN SELECT RAISE(ABORT, 'queue is "
              "locked'); END;");
    panel->confirm();
    // Queued before the add, so that an answer is ready when the alert comes up.
    alerts->enqueueResponse(0);
    layout->printRoad().addToQueue();
    ASSERT_TRUE(testing::processEventsUntil([&] { return !alerts->alerts().empty(); }));
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could not queue the job");
    EXPECT_NE(alerts->alerts()[0].informativeText.find("queue is locked"), std::string::npos);
    // Joining text with NULL gives NULL in SQL, so without ifnull a job with no place would print
    // as an empty line instead of "draft:-".
    EXPECT_EQ(sqliteCLI(store, "SELECT status || ':' || ifnull(queue_order, '-') FROM jobs;"), "draft:-\n");
    EXPECT_EQ(PrintQueueViewController::reloads, 0);
}

TEST_F(QueueTest, WithoutJobHistoryTheStoreIsUnavailable) {
    VarnelFeatureSet::current().jobHistory = false;
    panel->confirm();
    alerts->enqueueResponse(0);
    layout->printRoad().addToQueue();
    // No events are run before this check, so the alert has to be raised within addToQueue itself.
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Could not queue the job");
    EXPECT_EQ(alerts->alerts()[0].informativeText, "The shared store is unavailable.");

    // Off, the button does nothing at all.
    VarnelFeatureSet::current().batchQueue = false;
    layout->printRoad().addToQueue();
    // The one request is from the first add, where the panel was shown although the store was
    // unavailable. The second add must not open another.
    EXPECT_EQ(panel->requests().size(), 1u);
}

class ReopenTest : public PrintLayoutTest {
protected:
    void SetUp() override {
        PrintLayoutTest::SetUp();
        for (const char* name : {"one.tif", "two.tif", "three.tif", "four.tif", "five.tif"})
            files.push_back(image(name));
        // Only the first file is on the sheet, so a reopened job changes what the layout shows.
        layout = openLayout({files[0]});
        ASSERT_TRUE(layout);
    }

    // A job of the given files, placed in a row, recorded from a Letter ticket.
    PrintJobCapture::Job job(const std::vector<std::filesystem::path>& sources) {
        SheetDocument document;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            PlacedImage placed;
            placed.sourceURL = URL::fileURL(sources[i]);
            // A step of 100 with a width of 90 leaves gaps of 10. Five images start at 36, 136,
            // 236, 336 and 436, and the last ends at 526, within Letter's 612 points.
            placed.frame = {36 + 100.0 * double(i), 300, 90, 60};
            document.images.push_back(placed);
        }
        PrintTicket ticket;
        ticket.paperName = "US Letter";
        return PrintJobCapture::makeJob(document, ticket, "Palomir-Pro", "done", {}, {});
    }

    SheetLayoutViewController* layout = nullptr;
    std::vector<std::filesystem::path> files;
};

TEST_F(ReopenTest, AJobFromAnotherPaperAsksAndEitherAnswerRestoresThePlacements) {
    // Goes up to Screen and then across to the interface, as a caller that knows only the screen
    // would. The result is null if the layout does not implement it.
    auto reopening = dynamic_cast<PrintJobReopening*>(static_cast<Screen*>(layout));
    ASSERT_TRUE(reopening);
    for (const char* answer : {"Restore Without Settings", "Apply Anyway"}) {
        SCOPED_TRACE(answer);
        PrintJobCapture::Job recorded = job({files[1], files[2]});
        recorded.record.paperSize = "A4";
        alerts->enqueueButton(answer);
        reopening->reopenJob(recorded.record, recorded.images);
        ASSERT_FALSE(alerts->alerts().empty());
        const Alert& alert = alerts->alerts().back();
        EXPECT_EQ(alert.messageText, "Job settings no longer match this computer");
        // rfind from position 0 can match only at the start, so the paper has to be the first
        // bullet.
        EXPECT_EQ(alert.informativeText.rfind("\u2022 Paper was", 0), 0u) << alert.informativeText;
        EXPECT_NE(alert.informativeText.find("\n\nApply the recorded print settings anyway? (The layout restores "
                                             "either way.)"),
                  std::string::npos);
        // Two images, not three or four, show that reopening replaces the placements instead of
        // adding to them, also on the second pass.
        EXPECT_EQ(layout->sheetView().document().images.size(), 2u);
    }
}

TEST_F(ReopenTest, ReopeningIsOneUndoStepAndMissingFilesAreNamedOnce) {
    // A selection is made first so that the reopen has something to clear and the undo something
    // to bring back.
    layout->sheetView().setSelection({layout->sheetView().document().images[0].id},
                                     layout->sheetView().document().images[0].id);
    const auto before = layout->sheetView().document().images;
    const auto selection = layout->sheetView().selectedIDs();
    UndoManager& undo = *UndoManager::of(layout);

    // No stored ticket: no settings alert. Two of five files are gone.
    PrintJobCapture::Job recorded = job(files);
    recorded.record.vendorBlob.reset();
    // The fourth file is removed before the second, yet the alert must name two.tif first: its
    // order is the job's.
    std::filesystem::remove(files[3]);
    std::filesystem::remove(files[1]);
    alerts->enqueueResponse(0);
    layout->reopenJob(recorded.record, recorded.images);
    EXPECT_EQ(layout->sheetView().document().images.size(), 5u);
    EXPECT_TRUE(layout->sheetView().selectedIDs().empty());
    EXPECT_EQ(undo.undoActionName(), "Reopen Job");
    ASSERT_TRUE(testing::processEventsUntil([&] { return !alerts->alerts().empty(); }));
    ASSERT_EQ(alerts->alerts().size(), 1u);
    EXPECT_EQ(alerts->alerts()[0].messageText, "Some source files were not found");
    EXPECT_EQ(alerts->alerts()[0].informativeText,
              "These placements were restored as placeholders \u2014 relink or replace them before printing:\n\n"
              "\u2022 two.tif\n\u2022 four.tif");

    // The same job again changes no placement and adds no step.
    undo.setActionName("Marker");
    alerts->enqueueResponse(0);
    layout->reopenJob(recorded.record, recorded.images);
    EXPECT_EQ(undo.undoActionName(), "Marker");
    ASSERT_TRUE(testing::processEventsUntil([&] { return alerts->alerts().size() == 2; }));

    undo.undo();  // the marker's step is the reopen's
    // A single undo brings back both placements and selection only if the first reopen was one
    // step and the repeat added none.
    EXPECT_EQ(layout->sheetView().document().images, before);
    EXPECT_EQ(layout->sheetView().selectedIDs(), selection);
}

}  // namespace
}  // namespace palomir

#include "queue_and_reopen_test.moc"
