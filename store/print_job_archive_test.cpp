/*
 * Checks the archive format alone and together with PrintJobStore. The format tests cover date
 * rounding, refused numbers and the path reported for each kind of bad document. The store tests
 * export from one temporary database, import into another or the same one, and compare the tables
 * through sqliteCLI, or the written file through jq, so that the results don't rest on the code
 * under test. They also fix the import rules: what counts as a duplicate, which versions are
 * refused, how clients are merged and what remains after an error.
 */
#include "store/print_job_archive.h"

#include <gtest/gtest.h>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/decoding_error.h"
#include "platform/foundation/json_writer.h"

#include <cmath>
#include <limits>
#include "platform/testing/temp_home.h"
#include "store/print_job_store.h"
#include "store/test_support/store_test_support.h"

namespace palomir {
namespace {

using testing::sampleImage;
using testing::sampleJob;
using testing::sqliteCLI;

// A non-zero exit is recorded as a failure with jq's error text, but the test goes on with
// whatever output there was.
std::string jq(const std::vector<std::string>& arguments) {
    ProcessRunner runner;
    runner.executable = "jq";
    runner.arguments = arguments;
    auto result = runner.run();
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    return result.standardOutput;
}

// Written without spaces, because it is compared byte for byte with the compact output of jq -c.
const std::string placementJSON = R"({"id":"5B1C7E2A-0F44-4D8E-9C61-2B7F0E9A1D33","frame":[[36,72],[200,300]]})";

class PrintJobArchiveTest : public ::testing::Test {
protected:
    // Declared before both databases, so the directory exists when they are opened and is removed
    // only after they are released.
    palomir::testing::TempDir dir;
    std::shared_ptr<VarnelDatabase> source = testing::migratedDatabase(dir / "source.sqlite");
    std::shared_ptr<VarnelDatabase> target = testing::migratedDatabase(dir / "target.sqlite");

    // Three jobs: one with a full client, one favourite with a label and images, one bare.
    void fillSource() {
        // Tests below rely on the order in which these jobs are exported, which is not the order
        // of insertion: "Harbour" at index 0, "Portrait" at 1 and the bare job at 2.
        PrintJobStore store(source);
        auto withClient = sampleJob(1709647620.123, "Portrait");
        withClient.clientName = "Anything";
        withClient.vendorBlob = testing::bytes("ticket/bytes");
        // A zero-length blob, to show that it does not turn into an absent one on the way.
        withClient.sheetThumbnail = Blob{};
        const auto a = store.recordJobInTransaction(withClient, {});
        ClientRecord client;
        client.firstName = "Ann";
        client.lastName = "Lee";
        client.email = "ann@example.org";
        client.phone = "0";
        store.saveClientInTransaction(client, a);

        auto favourite = sampleJob(1709647000.5, "Harbour");
        favourite.isFavorite = true;
        favourite.colorLabel = 4;
        favourite.status = "queued";
        auto image = sampleImage("/photos/harbour.tif", 36);
        image.placement = testing::bytes(placementJSON);
        // Holds a zero byte, so a path that treated the data as a C string would cut it short.
        image.thumbnail = Blob{0xFF, 0xD8, 0x00, 0x01};
        image.scale = 55.5;
        image.contentHash = std::string(64, 'a');
        store.recordJobInTransaction(favourite, {image, sampleImage("/photos/second.tif")});

        store.recordJobInTransaction(sampleJob(1709640000, ""), {});
    }
};

TEST_F(PrintJobArchiveTest, ExportImportReproducesTheHistory) {
    fillSource();
    PrintJobStore from(source);
    PrintJobStore to(target);
    auto archive = from.exportArchive("Palomir-Pro");
    // An empty map, which has to reach the text as {} for the second encoding below to match.
    archive.colorLabelNames = std::map<std::string, std::string>{};
    const std::string text = archive.encode();
    const auto decoded = PrintJobArchive::decode(text);
    // Only the jobs are compared as values; the other fields are covered by the comparison of the
    // two texts.
    EXPECT_EQ(decoded.jobs, archive.jobs);
    EXPECT_EQ(decoded.encode(), text);  // same text twice, key order included

    EXPECT_EQ(to.importArchive(decoded), (PrintJobStore::ImportCounts{3, 0}));
    // quote() shows NULL as the word NULL, which tells it from an empty string and keeps one NULL
    // from turning the whole || chain into NULL. Row ids are not selected, as the two databases
    // number their rows independently; created_at lines the jobs up.
    const char* columns =
        "SELECT created_at, source_app, quote(job_name), status, quote(queue_order), quote(vendor_blob), "
        "quote(sheet_thumbnail), is_favorite, color_label, "
        "(SELECT group_concat(file_path || ':' || quote(placement) || ':' || quote(thumbnail) || ':' || "
        "quote(scale) || ':' || quote(content_hash), ';') FROM job_images WHERE job_id = jobs.id), "
        "(SELECT name || '|' || quote(first_name) || '|' || quote(last_name) || '|' || quote(email) || '|' || "
        "quote(phone) FROM clients WHERE clients.id = jobs.client_id) "
        "FROM jobs ORDER BY created_at";
    EXPECT_EQ(sqliteCLI(dir / "target.sqlite", columns), sqliteCLI(dir / "source.sqlite", columns));
    // The counts are jobs added, then jobs skipped. A second import of the same archive adds
    // nothing.
    EXPECT_EQ(to.importArchive(decoded), (PrintJobStore::ImportCounts{0, 3}));
}

TEST_F(PrintJobArchiveTest, ExportedFileReadsWithJq) {
    fillSource();
    auto archive = PrintJobStore(source).exportArchive("Palomir-Pro");
    archive.colorLabelNames = std::map<std::string, std::string>{{"1", "Proofs"}};
    const auto file = dir / "PrintHistory.varnelhistory";
    const std::string text = archive.encode();
    writeFileAtomically(file, text);

    // -S makes jq sort the keys, so equal output means that the file had them sorted already.
    EXPECT_EQ(jq({"-S", ".", file.string()}), jq({".", file.string()}));
    EXPECT_EQ(jq({".formatVersion", file.string()}), "1\n");
    // jq decodes the Base64 itself, so an error shared by our encoder and decoder would still
    // show.
    EXPECT_EQ(jq({"-c", ".jobs[0].images[0].placement | @base64d | fromjson", file.string()}), placementJSON + "\n");
    EXPECT_EQ(jq({"-r", ".jobs[1].createdAt", file.string()}), "2024-03-05T14:07:00.123+0000\n");
    EXPECT_EQ(jq({"-r", ".jobs[0].images[0].filePath", file.string()}), "/photos/harbour.tif\n");
    // Looked for in the raw text because jq turns "\/" back into "/" when it parses.
    EXPECT_NE(text.find(R"("filePath" : "\/photos\/harbour.tif")"), std::string::npos);
    // Absent optionals are left out; the flag and label are always written.
    EXPECT_EQ(jq({"-c", ".jobs[2] | keys", file.string()}),
              R"(["colorLabel","createdAt","images","isFavorite","sourceApp","status"])"
              "\n");
}

TEST(PrintJobArchiveFormat, DatesAreRoundedToTheMillisecond) {
    EXPECT_EQ(PrintJobArchive::formatDate(1709647620.123), "2024-03-05T14:07:00.123+0000");
    EXPECT_EQ(PrintJobArchive::formatDate(12.0009), "1970-01-01T00:00:12.001+0000");
    EXPECT_EQ(PrintJobArchive::formatDate(12.9996), "1970-01-01T00:00:13.000+0000");
    EXPECT_EQ(PrintJobArchive::parseDate("2024-03-05T15:07:00.123+0100"), 1709647620.123);
    PrintJobArchive broken;
    // Infinity is stopped by the range test in formatDate. The NaN coordinate below takes another
    // way: imageJson does not test it, so the refusal comes from the JSON layer.
    broken.exportedAt = std::numeric_limits<double>::infinity();
    EXPECT_THROW(broken.encode(), JsonWriteError);
    PrintJobArchive nan;
    nan.jobs.push_back({});
    nan.jobs[0].images.push_back({});
    nan.jobs[0].images[0].x = std::nan("");
    EXPECT_THROW(nan.encode(), JsonWriteError);
}

TEST(PrintJobArchiveFormat, DecodingIsStrict) {
    // Left without its closing brace, so that document() can append extra members before closing
    // it.
    const std::string image = R"({"filePath":"/a","x":1,"y":2,"w":3,"h":4,"marginTop":0,"marginRight":0,)"
                              R"("marginBottom":0,"marginLeft":0,"markStyle":"none")";
    // Extra members start with their own comma. One that repeats a key, such as "x":null, stands
    // after the good value, and the case below expects the later one to be seen.
    auto document = [&](const std::string& job, const std::string& imageExtra = "") {
        return R"({"formatVersion":1,"exportedAt":"2024-03-05T14:07:00.123+0000","exportedBy":"X","jobs":[{)" + job +
               R"(,"images":[)" + image + imageExtra + "}]}]}";
    };
    const std::string goodJob = R"("createdAt":"2024-03-05T14:07:00.123+0000","sourceApp":"A","status":"done")";

    // "future" stands for a key from some other writer and must be ignored; null in an optional
    // field must read as absent.
    auto ok = PrintJobArchive::decode(document(goodJob + R"(,"jobName":null,"future":{"x":1})", R"(,"scale":null)"));
    EXPECT_EQ(ok.jobs[0].jobName, std::nullopt);
    EXPECT_EQ(ok.jobs[0].images[0].scale, std::nullopt);
    EXPECT_EQ(ok.jobs[0].images[0].h, 4);
    EXPECT_EQ(PrintJobArchive::decode(document(goodJob + R"(,"colorLabel":3.0)")).jobs[0].colorLabel, 3);

    struct Refused {
        const char* label;
        std::string bytes;
        const char* path;
    };
    // Each case spoils one thing and names the path expected in the error. Failures of the
    // document as a whole have an empty path. In the line break case the \n is a JSON escape,
    // since the C++ literal is raw, so the decoder sees a real newline.
    const Refused cases[] = {
        {"missing status", document(R"("createdAt":"2024-03-05T14:07:00.123+0000","sourceApp":"A")"), "jobs[0].status"},
        {"wrong type", document(goodJob + R"(,"isFavorite":1)"), "jobs[0].isFavorite"},
        {"date without milliseconds",
         document(R"("createdAt":"2024-03-05T14:07:00+0000","sourceApp":"A","status":"x")"), "jobs[0].createdAt"},
        {"invalid Base64", document(goodJob + R"(,"vendorBlob":"abc")"), "jobs[0].vendorBlob"},
        {"Base64 with a line break", document(goodJob + R"(,"vendorBlob":"YWJj\nZGVm")"), "jobs[0].vendorBlob"},
        {"fractional label", document(goodJob + R"(,"colorLabel":1.5)"), "jobs[0].colorLabel"},
        {"null required", document(goodJob, R"(,"x":null)"), "jobs[0].images[0].x"},
        {"not JSON", "{", ""},
        {"top-level array", "[]", ""},
    };
    for (const auto& c : cases) {
        try {
            PrintJobArchive::decode(c.bytes);
            // Reached only if decoding succeeded. The label tells which case it was, and the loop
            // goes on to the others.
            ADD_FAILURE() << c.label;
        } catch (const DecodingError& e) {
            EXPECT_EQ(e.codingPath(), c.path) << c.label;
        }
    }
}

TEST_F(PrintJobArchiveTest, VersionsAndDuplicates) {
    PrintJobStore to(target);
    PrintJobArchive newer;
    newer.formatVersion = 2;
    // The job is there so that the count of 0 further down proves the version is refused before
    // anything is stored.
    newer.jobs.push_back({});
    try {
        to.importArchive(newer);
        FAIL();
    } catch (const VarnelDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Migration to schema v2 failed: this archive was written by a newer version of the app");
    }
    // Does not fit in 32 bits, so a narrowing anywhere between the archive and the error would
    // change the number.
    newer.formatVersion = 5000000000;
    try {
        to.importArchive(newer);
        FAIL();
    } catch (const VarnelDatabaseError& e) {
        EXPECT_EQ(e.version(), 5000000000);
    }
    EXPECT_EQ(sqliteCLI(dir / "target.sqlite", "SELECT COUNT(*) FROM jobs"), "0\n");

    // Stored: a job at t = 100 named "A", and two nameless jobs (NULL and empty name).
    PrintJobStore store(target);
    store.recordJobInTransaction(sampleJob(100, "A"), {});
    // Inserted by hand to fix exactly which job has a NULL name and which an empty one.
    target->run("INSERT INTO jobs (created_at, source_app, job_name) VALUES (200, 'Palomir-Pro', NULL)");
    target->run("INSERT INTO jobs (created_at, source_app, job_name) VALUES (300, 'Palomir-Pro', '')");

    PrintJobArchive archive;
    // An older version number is accepted; only a newer one is refused.
    archive.formatVersion = 0;
    auto archived = [](double at, std::optional<std::string> name) {
        PrintJobArchive::ArchivedJob j;
        j.createdAt = at;
        j.sourceApp = "Palomir-Pro";
        j.jobName = std::move(name);
        j.status = "queued";
        return j;
    };
    // Against the stored jobs, 100.0004 "A" lies within half a millisecond of 100 and is skipped,
    // while 100.0006 "A" lies outside and is added. The nameless jobs at 200 and 300 match the
    // NULL and the empty name alike and are skipped. 100.0004 "B" is added because the name
    // differs. That makes 2 added and 3 skipped.
    archive.jobs = {archived(100.0004, "A"), archived(100.0006, "A"), archived(200, std::nullopt),
                    archived(300, std::nullopt), archived(100.0004, "B")};
    EXPECT_EQ(store.importArchive(archive), (PrintJobStore::ImportCounts{2, 3}));
    // An imported job keeps the status "queued" but gets no place in the queue. The exact time can
    // be used here because this archive never went through text, where it would have been rounded.
    EXPECT_EQ(
        sqliteCLI(dir / "target.sqlite", "SELECT status, quote(queue_order) FROM jobs WHERE created_at = 100.0006"),
        "queued|NULL\n");
}

TEST_F(PrintJobArchiveTest, SelfRoundTripSkipsEveryJob) {
    PrintJobStore store(source);
    // Each time moves when written: 0.0004 goes down to .000, 0.0006 and 0.0009 both go up to
    // .001, and 0.9996 goes to the next full second. No shift exceeds 0.4 ms, so each job must
    // still be recognised as stored.
    for (double fraction : {0.0004, 0.0006, 0.0009, 0.9996})
        store.recordJobInTransaction(sampleJob(1709647620 + fraction, "J"), {});
    auto text = store.exportArchive("Palomir-Pro").encode();
    EXPECT_EQ(store.importArchive(PrintJobArchive::decode(text)), (PrintJobStore::ImportCounts{0, 4}));
}

TEST_F(PrintJobArchiveTest, ClientsFromTheArchive) {
    PrintJobStore store(target);
    auto existing = sampleJob(1, "Old");
    existing.clientName = "gallery";
    const auto oldJob = store.recordJobInTransaction(existing, {});
    ClientRecord contact;
    contact.email = "old@example.org";
    contact.business = "Gallery";
    store.saveClientInTransaction(contact, oldJob);

    PrintJobArchive archive;
    PrintJobArchive::ArchivedJob nameOnly;
    nameOnly.createdAt = 10;
    nameOnly.sourceApp = "Other";
    nameOnly.status = "done";
    // Differs from the stored job's client name only in letter case; the single GALLERY row
    // expected below shows that both are treated as one client.
    nameOnly.clientName = "GALLERY";
    PrintJobArchive::ArchivedJob fieldsOnly = nameOnly;
    fieldsOnly.createdAt = 20;
    // With no client name given, the expected name "Ann Lee" is put together from the first and
    // last names.
    fieldsOnly.clientName.reset();
    fieldsOnly.clientFirstName = "Ann";
    fieldsOnly.clientLastName = "Lee";
    archive.jobs = {nameOnly, fieldsOnly};
    EXPECT_EQ(store.importArchive(archive), (PrintJobStore::ImportCounts{2, 0}));
    // The name-only client rewrites the local client of that name and clears its fields.
    EXPECT_EQ(sqliteCLI(dir / "target.sqlite", "SELECT name, quote(email), quote(business) FROM clients ORDER BY id"),
              "GALLERY|NULL|NULL\nAnn Lee|NULL|NULL\n");
    // The earlier job shows the new spelling too, because it refers to the client row that the
    // import rewrote.
    EXPECT_EQ(store.job(oldJob)->clientName, "GALLERY");
    auto imported = store.searchJobs(std::nullopt);
    // The archived jobs left the flag and label unset; they are stored as false and 0.
    EXPECT_FALSE(imported[0].isFavorite);
    EXPECT_EQ(imported[0].colorLabel, 0);
}

TEST_F(PrintJobArchiveTest, StoreErrorMidwayKeepsEarlierJobs) {
    // RAISE(ABORT) undoes the insert that fired the trigger and makes it fail, which gives a store
    // error at the third of five jobs.
    target->execute(
        "CREATE TRIGGER refuse AFTER INSERT ON jobs WHEN NEW.job_name = 'third' "
        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    PrintJobArchive archive;
    for (const char* name : {"first", "second", "third", "fourth", "fifth"}) {
        PrintJobArchive::ArchivedJob j;
        // Gives the times 1 to 5, so no job can be skipped as a duplicate of another.
        j.createdAt = static_cast<double>(archive.jobs.size() + 1);
        j.sourceApp = "A";
        j.status = "done";
        j.jobName = name;
        archive.jobs.push_back(j);
    }
    EXPECT_THROW(PrintJobStore(target).importArchive(archive), VarnelDatabaseError);
    // Jobs already imported stay after the error, and those behind the failing one are not tried.
    // A caller must therefore expect a partly imported archive when importArchive throws.
    EXPECT_EQ(sqliteCLI(dir / "target.sqlite", "SELECT job_name FROM jobs ORDER BY id"), "first\nsecond\n");
}

TEST_F(PrintJobArchiveTest, DuplicateTestUsesTheCreationIndex) {
    // EXPLAIN QUERY PLAN describes the query without running it, so the table can be empty and the
    // bound values need not match a job.
    auto plan = target->query(
        std::string("EXPLAIN QUERY PLAN ") + PrintJobStore::duplicateQuery,
        {SQLValue::real(1), SQLValue::real(2), SQLValue::real(1.5), SQLValue::text("A"), SQLValue::text("")});
    std::string details;
    for (const auto& row : plan) details += row.string("detail").value_or("") + "\n";
    // The plan names the index it uses. Without it, the duplicate test would have to search the
    // jobs in some other way, such as a full scan, for each archived job.
    EXPECT_NE(details.find("jobs_by_created"), std::string::npos) << details;
}

}  // namespace
}  // namespace palomir
