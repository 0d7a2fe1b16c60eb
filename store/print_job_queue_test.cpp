/*
 * Exercises the queue side of PrintJobStore against a migrated SQLite file that each test gets for
 * itself in a temporary directory. Rows are put in place either by raw SQL, to fix ids, statuses
 * and orders exactly, or through the store's own recording methods. The store then moves them
 * between draft, queued, printing, failed and done, and results are read back through the store or
 * by sqliteCLI, which is given the file path instead of the fixture's connection. The last test
 * has two helper processes compete for the same queue.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <thread>

#include "platform/testing/temp_home.h"
#include "store/print_job_store.h"
#include "store/test_support/store_test_support.h"

namespace palomir {
namespace {

using testing::sampleImage;
using testing::sampleJob;
using testing::sqliteCLI;

class PrintQueueTest : public ::testing::Test {
protected:
    // Declaration order matters: file is built from dir, db from file and store from db.
    // Destruction runs in reverse, so the fixture lets go of its store and database before dir is
    // destroyed.
    palomir::testing::TempDir dir;
    std::filesystem::path file = dir / "Varnel.sqlite";
    std::shared_ptr<VarnelDatabase> db = testing::migratedDatabase(file);
    PrintJobStore store{db};

    // A job with the given status and order, inserted with an explicit id.
    std::int64_t put(std::int64_t id, std::string status, std::optional<std::int64_t> order = {}) {
        // Columns not named here keep their schema defaults. Choosing the id matters because a job
        // without a queue order is sorted by its id.
        db->run("INSERT INTO jobs (id, created_at, source_app, status, queue_order) VALUES (?, 1, 'x', ?, ?)",
                {SQLValue::integer(id), SQLValue::text(status), order ? SQLValue::integer(*order) : SQLValue::null()});
        return id;
    }
    // Dereferences both optionals, so the job must exist and have a queue order.
    std::int64_t orderOf(std::int64_t id) { return *store.job(id)->queueOrder; }
};

// Checks the position enqueue works out at both ends of the queue. Just queued and printing rows
// count: with a printing job at 4 and a done one at 9 the back is 5, while failed jobs at 7 and 8
// count for nothing and the back is 1, as in an empty queue.
TEST_F(PrintQueueTest, EnqueueOrders) {
    struct Case {
        const char* label;
        std::vector<std::tuple<std::int64_t, std::string, std::optional<std::int64_t>>> others;
        bool atFront;
        std::int64_t expected;
    };
    const Case cases[] = {
        {"back into empty", {}, false, 1},
        {"front into empty", {}, true, 0},
        {"front before -3", {{2, "queued", -3}, {3, "printing", 5}}, true, -4},
        {"back with only failed", {{2, "failed", 7}, {3, "failed", 8}}, false, 1},
        {"back after printing", {{2, "printing", 4}, {3, "done", 9}}, false, 5},
    };
    for (const auto& c : cases) {
        // All cases share one fixture and reuse ids 1 to 3, so rows of the previous case have to
        // go first.
        db->execute("DELETE FROM jobs");
        const auto id = put(1, "draft");
        for (const auto& [oid, status, order] : c.others) put(oid, status, order);
        // Plants a stale reason, so the nullopt check below shows that enqueueing cleared it.
        db->run("UPDATE jobs SET failed_reason = 'old' WHERE id = 1");
        store.enqueueInTransaction(id, c.atFront);
        auto job = store.job(id);
        EXPECT_EQ(job->queueOrder, c.expected) << c.label;
        EXPECT_EQ(job->status, "queued") << c.label;
        EXPECT_EQ(job->failedReason, std::nullopt) << c.label;
    }
}

// The sort keys are the order or, failing that, the id: job 6 has 1, job 7 has 2, job 1 has 4,
// jobs 5 and 9 both have 5, and job 2 has 6. The tie at 5 goes to the lower id. Draft and done
// jobs stay out of the list in spite of their order 0.
TEST_F(PrintQueueTest, QueueOrderPutsUnorderedJobsByTheirId) {
    put(1, "queued", 4);
    put(5, "queued");
    put(2, "queued", 6);
    put(9, "queued", 5);
    put(3, "draft", 0);
    put(4, "done", 0);
    put(6, "failed", 1);
    put(7, "printing", 2);
    std::vector<std::int64_t> ids;
    for (const auto& j : store.queuedJobs()) ids.push_back(*j.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{6, 7, 1, 5, 9, 2}));
    EXPECT_EQ(store.queuedCount(), 4);
    // Claiming follows the same sort but passes over failed job 6 and printing job 7, which the
    // list shows first.
    EXPECT_EQ(store.claimNextQueuedJob()->id, 1);
    EXPECT_EQ(store.claimNextQueuedJob()->id, 5);
}

TEST_F(PrintQueueTest, ClaimingSkipsFailedAndPrinting) {
    put(1, "failed", 1);
    put(2, "printing", 2);
    // claimNextQueuedJobID opens no transaction itself, so the test supplies one.
    EXPECT_EQ(db->transaction([&] { return store.claimNextQueuedJobID(); }), std::nullopt);
    EXPECT_EQ(sqliteCLI(file, "SELECT status FROM jobs ORDER BY id"), "failed\nprinting\n");
}

TEST_F(PrintQueueTest, Transitions) {
    const auto printing = put(1, "printing", 3);
    const auto failed = put(2, "failed", 4);
    const auto queued = put(3, "queued", 5);

    // A printing job is outside the statuses returnToDraft accepts, so the call changes nothing
    // and job 1 is still printing when markInterruptedJobs runs below.
    store.returnToDraft(printing);
    EXPECT_EQ(store.job(printing)->status, "printing");
    store.markFailed(queued, "paper out");
    EXPECT_EQ(store.job(queued)->failedReason, "paper out");
    // Failing keeps the place in the queue, which lets requeue put the job back where it was.
    EXPECT_EQ(orderOf(queued), 5);
    store.requeue(queued);
    EXPECT_EQ(store.job(queued)->status, "queued");
    EXPECT_EQ(store.job(queued)->failedReason, "paper out");  // requeue keeps the reason
    store.returnToDraft(queued);
    // quote() prints NULL as a bare word, which tells it apart from an empty string.
    EXPECT_EQ(sqliteCLI(file, "SELECT status, quote(queue_order), quote(failed_reason) FROM jobs WHERE id = 3"),
              "draft|NULL|NULL\n");

    // Gives the failed job a reason, so that markDone has something to clear.
    db->run("UPDATE jobs SET failed_reason = 'jam' WHERE id = 2");
    store.markDone(failed);
    auto done = store.job(failed);
    EXPECT_EQ(done->status, "done");
    EXPECT_EQ(done->queueOrder, std::nullopt);
    EXPECT_EQ(done->failedReason, std::nullopt);
    EXPECT_TRUE(done->blobVerifiedAt.has_value());

    store.markInterruptedJobs();
    EXPECT_EQ(store.job(printing)->status, "failed");
    EXPECT_EQ(store.job(printing)->failedReason, "interrupted \u2014 the app quit while this job was printing");
    // An unknown id matches no row in the UPDATE, which is not an error.
    EXPECT_NO_THROW(store.markDone(999));
}

TEST_F(PrintQueueTest, DuplicatingCopiesImagesAndLeavesTheSource) {
    auto job = sampleJob(1, "Source");
    job.clientName = "Client";
    job.queueOrder = 3;
    auto third = sampleImage("/c");
    third.thumbnail = testing::bytes("t");
    const auto source = store.recordJobInTransaction(job, {sampleImage("/a"), sampleImage("/b"), third});
    const std::string before = sqliteCLI(file, "SELECT * FROM jobs WHERE id = " + std::to_string(source));

    auto copy = store.requeueCopy(source);
    ASSERT_TRUE(copy);
    auto queued = store.job(*copy);
    EXPECT_EQ(queued->status, "queued");
    // The source's order 3 does not count because its status is done, and MAX ignores the copy's
    // own NULL, so the copy starts at 1.
    EXPECT_EQ(queued->queueOrder, 1);
    EXPECT_EQ(queued->imageCount, 3);
    EXPECT_EQ(queued->clientName, "Client");
    auto images = store.images(*copy);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].filePath, "/a");
    EXPECT_EQ(images[2].thumbnail, testing::bytes("t"));
    // Compares the whole source row before and after, so a change to any column would show.
    EXPECT_EQ(sqliteCLI(file, "SELECT * FROM jobs WHERE id = " + std::to_string(source)), before);
}

TEST_F(PrintQueueTest, VanishedSourceQueuesNothing) {
    const auto unrelated = store.recordJobInTransaction(sampleJob(1, "Unrelated"), {sampleImage("/u")});
    const auto gone = store.recordJobInTransaction(sampleJob(2, "Gone"), {});
    store.deleteJob(gone);  // deleted between listing and copying
    const std::string before = sqliteCLI(file, "SELECT id, status, quote(queue_order) FROM jobs");

    EXPECT_EQ(store.requeueCopy(gone), std::nullopt);
    EXPECT_EQ(db->transaction([&] { return store.duplicateIntoQueue(gone); }), std::nullopt);
    EXPECT_EQ(sqliteCLI(file, "SELECT id, status, quote(queue_order) FROM jobs"), before);
    EXPECT_EQ(store.job(unrelated)->status, "done");
    // The one image belongs to the unrelated job, so no image rows were copied for the vanished
    // one.
    EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(*) FROM job_images"), "1\n");
}

TEST_F(PrintQueueTest, TwoProcessesClaimEachJobOnce) {
    // recordJob leaves the transaction to its caller, so all 200 inserts share this one.
    db->transaction([&] {
        for (int i = 0; i < 200; ++i) {
            auto job = sampleJob(i, "q");
            job.status = "queued";
            store.recordJob(job, {});
        }
    });
    const std::vector<std::string> claim = {"claim", file.string()};
    const auto results = testing::runHelpersTogether({claim, claim});
    // A multiset keeps repeated ids. Its size of 200 together with 200 distinct values means that
    // no job was claimed twice and none was left over.
    std::multiset<std::int64_t> claimed;
    for (const auto& r : results) {
        ASSERT_EQ(r.exitStatus, 0) << r.standardError;
        std::istringstream lines(r.standardOutput);
        for (std::int64_t id; lines >> id;) claimed.insert(id);
    }
    EXPECT_EQ(claimed.size(), 200u);
    EXPECT_EQ(std::set<std::int64_t>(claimed.begin(), claimed.end()).size(), 200u);
    EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(*) FROM jobs WHERE status = 'printing'"), "200\n");
}

}  // namespace
}  // namespace palomir
