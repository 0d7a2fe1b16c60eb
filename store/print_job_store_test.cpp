/*
 * Drives the print job store against a real SQLite file in a temporary directory: recording,
 * client matching, search, saving clients, edits and deletes. The fixture opens and migrates a new
 * file, and the tests write through the store on that connection. Results are read back in two
 * ways: through the store's own readers, and with SQL that sqliteCLI runs on the file path, which
 * shows the stored rows without the store's decoding. Expected strings in that second form use "|"
 * between columns and end each row with a line break.
 */
#include "store/print_job_store.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_home.h"
#include "store/test_support/store_test_support.h"

namespace palomir {
namespace {

using testing::sampleImage;
using testing::sampleJob;
using testing::sqliteCLI;

class PrintJobStoreTest : public ::testing::Test {
protected:
    // The order of these four members matters: each is initialized from the one before it. They
    // are destroyed in reverse, so the store and the connection are let go before the directory.
    palomir::testing::TempDir dir;
    std::filesystem::path file = dir / "Varnel.sqlite";
    std::shared_ptr<VarnelDatabase> db = testing::migratedDatabase(file);
    PrintJobStore store{db};

    // Goes through the transactional variant, which the failing-insert test needs for its
    // all-or-nothing result.
    std::int64_t record(PrintJobRecord job, std::vector<PrintJobImage> images = {}) {
        return store.recordJobInTransaction(job, images);
    }
    // A job without a name shows as "-", so it can't be mistaken for one with an empty name.
    std::vector<std::string> names(const std::vector<PrintJobRecord>& jobs) {
        std::vector<std::string> out;
        for (const auto& j : jobs) out.push_back(j.jobName.value_or("-"));
        return out;
    }
};

TEST_F(PrintJobStoreTest, RecordsJobsWithImagesInOrder) {
    auto job = sampleJob(1700000000.123456, "Pier");
    job.notes = "warm tone";
    // An empty blob, unlike no blob at all. It has to come back as an empty blob below, not as
    // nullopt.
    job.vendorBlob = Blob{};
    job.blobVerifiedAt = 1700000001.5;
    job.isFavorite = true;
    job.colorLabel = 3;
    job.queueOrder = 7;
    // Set here but expected as nullopt after reading back: recording does not store a reason for
    // failure.
    job.failedReason = "never written";
    auto second = sampleImage("/b.tif", 2);
    second.contentHash = "ab";
    second.scale = 50;
    second.placement = testing::bytes("{}");
    const std::int64_t id = record(job, {sampleImage("/a.tif", 1), second, sampleImage("/c.tif", 3)});

    auto stored = store.job(id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->createdAt, 1700000000.123456);  // the REAL reads back bit for bit
    // The input never sets imageCount, so the 3 comes from the images handed over with the job.
    EXPECT_EQ(stored->imageCount, 3);
    EXPECT_EQ(stored->vendorBlob, Blob{});
    EXPECT_EQ(stored->blobVerifiedAt, 1700000001.5);
    EXPECT_TRUE(stored->isFavorite);
    EXPECT_EQ(stored->colorLabel, 3);
    EXPECT_EQ(stored->queueOrder, 7);
    EXPECT_EQ(stored->failedReason, std::nullopt);
    auto images = store.images(id);
    ASSERT_EQ(images.size(), 3u);
    EXPECT_EQ(images[0].filePath, "/a.tif");
    EXPECT_EQ(images[2].filePath, "/c.tif");
    EXPECT_EQ(images[1].scale, 50);
    EXPECT_EQ(images[1].placement, testing::bytes("{}"));
    EXPECT_EQ(images[1].jobID, id);
    // The new file holds just this one job, so id + 100 matches nothing. An unknown id gives
    // nullopt or an empty list, not an exception.
    EXPECT_EQ(store.job(id + 100), std::nullopt);
    EXPECT_TRUE(store.images(id + 100).empty());
}

// Five jobs end up with three clients. "GALLERY" finds the row made for "Gallery", whose first
// spelling is kept, while "Ä" and "ä" stay apart because only ASCII letters are folded.
TEST_F(PrintJobStoreTest, ClientsAreMatchedIgnoringAsciiCaseOnly) {
    auto named = [&](std::string client) {
        auto job = sampleJob(1, "j");
        job.clientName = std::move(client);
        return record(job);
    };
    named("Gallery");
    named("GALLERY");
    named("Ä");
    named("ä");
    // An empty client name means no client: client_id stays NULL and no clients row with an empty
    // name appears. COUNT(DISTINCT) skips that NULL, hence 3 below.
    const auto noClient = named("");
    EXPECT_EQ(sqliteCLI(file, "SELECT name FROM clients ORDER BY id"), "Gallery\nÄ\nä\n");
    EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(DISTINCT client_id) FROM jobs"), "3\n");
    EXPECT_EQ(store.job(noClient)->clientName, std::nullopt);
    // quote() prints NULL as a word; without it NULL and an empty string would look the same in
    // the output.
    EXPECT_EQ(sqliteCLI(file, "SELECT quote(client_id) FROM jobs WHERE id = " + std::to_string(noClient)), "NULL\n");
}

TEST_F(PrintJobStoreTest, FailingImageInsertLeavesNoJob) {
    // A trigger stands in for a failing statement in the middle of the recording.
    db->execute(
        "CREATE TRIGGER no_bad AFTER INSERT ON job_images WHEN NEW.file_path = '/bad' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The client name is new, so the recording also adds a clients row, and the last count shows
    // whether that is undone too.
    auto job = sampleJob(1, "x");
    job.clientName = "New Client";
    // "/ok" is inserted first so that there is an image to undo. RAISE(ABORT) reverts just the
    // failing statement, so the earlier rows vanish only if the whole transaction is rolled back.
    EXPECT_THROW(record(job, {sampleImage("/ok"), sampleImage("/bad")}), VarnelDatabaseError);
    EXPECT_EQ(sqliteCLI(file,
                        "SELECT (SELECT COUNT(*) FROM jobs), (SELECT COUNT(*) FROM job_images), "
                        "(SELECT COUNT(*) FROM clients)"),
              "0|0|0\n");
}

// Without a filter, favourites come first and the rest follow from newest to oldest. "100 sheets"
// has time 3 but leads as the favourite, then come times 5, 4, 2 and 1.
TEST_F(PrintJobStoreTest, SearchFiltersAndOrders) {
    auto job = [&](std::string name, double at, bool favourite = false) {
        auto j = sampleJob(at, std::move(name));
        j.isFavorite = favourite;
        return j;
    };
    auto withClient = job("Portrait", 5);
    withClient.clientName = "Studio";
    const auto portrait = record(withClient);
    // Only the last name and the email are filled in, so saving replaces the client name "Studio"
    // with the last name.
    ClientRecord client;
    client.email = "ann@example.org";
    client.lastName = "Lee";
    store.saveClientInTransaction(client, portrait);
    auto percent = job("100% cotton", 4);
    percent.notes = "proof";
    record(percent);
    record(job("100 sheets", 3, true));
    record(job("  lead", 2), {sampleImage("/photos/Harbour.tif")});
    record(job("Other", 1));

    const std::vector<std::string> all = {"100 sheets", "Portrait", "100% cotton", "  lead", "Other"};
    EXPECT_EQ(names(store.searchJobs(std::nullopt)), all);
    // Empty text and text of only spaces and tabs act like no filter, although leading spaces
    // before other text do count.
    EXPECT_EQ(names(store.searchJobs("")), all);
    EXPECT_EQ(names(store.searchJobs(" \t ")), all);

    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"100%", {"100 sheets", "100% cotton"}},  // "%" is a wildcard
        {"  lead", {"  lead"}},                   // leading spaces are searched
        {"LEE", {"Portrait"}},                    // client last name, ASCII case ignored
        {"example.org", {"Portrait"}},
        {"harbour", {"  lead"}},  // an image's file path
        {"proof", {"100% cotton"}},
        {"nothing", {}},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(names(store.searchJobs(text)), expected) << text;
    auto found = store.searchJobs("Portrait");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].clientName, "Lee");  // saveClient renamed the client by its display name
    EXPECT_EQ(found[0].clientEmail, "ann@example.org");
}

// The client's name is derived in steps: the trimmed business name, else the first or last name,
// else the name given. With all of these blank, a job that has a client gets "Client" and a job
// without one gets no row. The name columns themselves keep the text as entered, so "  Studio
// North " stays untrimmed in business.
TEST_F(PrintJobStoreTest, SaveClientNamesByDisplayName) {
    struct Case {
        const char* label;
        bool jobHasClient;
        ClientRecord client;
        std::string expected;  // clients rows as "name|first|last|business" lines
    };
    using testing::clientNamed;
    // A contact alone yields no display name, so no client is created for it.
    ClientRecord contactOnly;
    contactOnly.contact = "someone";
    const Case cases[] = {
        {"business", false, clientNamed("", {}, {}, "  Studio North "), "Studio North|||  Studio North \n"},
        {"first only", false, clientNamed("", "Ann", {}, {}), "Ann|Ann||\n"},
        {"last only", false, clientNamed("", {}, "Lee", {}), "Lee||Lee|\n"},
        {"blank business", false, clientNamed("ann lee", {}, {}, "   "), "ann lee|||   \n"},
        {"all blank, existing client", true, clientNamed("", {}, {}, ""), "Client|||\n"},
        {"all blank, no client", false, clientNamed("", {}, {}, ""), ""},
        {"contact only", false, contactOnly, ""},
    };
    for (const auto& c : cases) {
        // The expected text covers the whole clients table, so rows of the previous case must go.
        // Jobs are deleted first because they refer to clients.
        db->execute("DELETE FROM jobs; DELETE FROM clients");
        auto job = sampleJob(1, "j");
        // The job starts out linked to "Old". The single row expected afterwards shows that this
        // client is renamed in place, not joined by a second one.
        if (c.jobHasClient) job.clientName = "Old";
        const auto id = record(job);
        store.saveClientInTransaction(c.client, id);
        EXPECT_EQ(sqliteCLI(file, "SELECT name, first_name, last_name, business FROM clients"), c.expected) << c.label;
        // Where no client row is expected there is no link to check either.
        if (!c.expected.empty()) {
            EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(*) FROM jobs WHERE client_id IS NOT NULL"), "1\n") << c.label;
        }
    }
    // A missing job still gets a new, unlinked client.
    store.saveClient(clientNamed("", "Solo", {}, {}), 9999);
    EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(*) FROM clients WHERE name = 'Solo'"), "1\n");
}

TEST_F(PrintJobStoreTest, EditsDeletesAndThumbnails) {
    auto job = sampleJob(1, "j");
    job.clientName = "Keeper";
    const auto id = record(job, {sampleImage("/a"), sampleImage("/b")});
    const auto other = record(sampleJob(2, "k"));

    // An empty job name is stored as NULL, not as an empty string.
    store.updateNameAndNotes(id, "", "notes");
    EXPECT_EQ(sqliteCLI(file, "SELECT quote(job_name), notes FROM jobs WHERE id = " + std::to_string(id)),
              "NULL|notes\n");
    store.setColorLabel(9, id);
    store.setFavorite(true, id);
    EXPECT_EQ(store.job(id)->colorLabel, 9);
    EXPECT_TRUE(store.job(id)->isFavorite);

    EXPECT_EQ(store.jobsMissingSheetThumbnail().size(), 2u);
    EXPECT_EQ(store.jobsMissingSheetThumbnail()[0].imageCount, 0);  // no joined columns
    // An empty blob still counts as a thumbnail and takes the job off the list. This depends on
    // the database binding it as a zero-length BLOB, since NULL would leave the job listed.
    store.setSheetThumbnail(Blob{}, other);
    store.setSheetThumbnail(testing::bytes("jpeg"), id);
    EXPECT_TRUE(store.jobsMissingSheetThumbnail().empty());
    auto missing = store.imagesMissingThumbnail();
    ASSERT_EQ(missing.size(), 2u);
    store.setImageThumbnail(Blob{}, *missing[0].id);
    EXPECT_EQ(store.imagesMissingThumbnail().size(), 1u);

    store.deleteJob(id);
    EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(*) FROM job_images WHERE job_id = " + std::to_string(id)), "0\n");
    // The lookup goes by job, so it finds nothing once the job is gone, though the client's row
    // stays. Images are removed with their job; clients are not.
    EXPECT_EQ(store.client(id), std::nullopt);
    EXPECT_EQ(sqliteCLI(file, "SELECT name FROM clients"), "Keeper\n");
    // Deleting an id that no longer exists is not an error.
    EXPECT_NO_THROW(store.deleteJob(id));
}

}  // namespace
}  // namespace palomir
