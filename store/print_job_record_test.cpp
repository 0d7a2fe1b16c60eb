/*
 * Pins down the conversion rules between rows and records: which default a missing, NULL or
 * wrongly typed column gives, which values are bound as NULL, and how a client's display name and
 * emptiness are decided. Most checks work on hand-built rows or structs with no database. The
 * binding test also records two jobs in a temporary file, to confirm that the rules hold through
 * an actual insert.
 */
#include "store/print_job_record.h"

#include <gtest/gtest.h>

#include "platform/foundation/unicode_text.h"
#include "platform/testing/temp_home.h"
#include "store/print_job_store.h"
#include "store/test_support/store_test_support.h"

namespace palomir {
namespace {

using testing::sqliteCLI;

// Building the row by hand allows any kind of value under any column name, including kinds the
// store itself does not write there.
SQLRow row(std::initializer_list<std::pair<const char*, SQLValue>> values) {
    SQLRow r;
    for (const auto& [k, v] : values) r.values.emplace(k, v);
    return r;
}

TEST(PrintJobRecordDecoding, JobDefaultsByColumnKind) {
    // A row without the joined columns, with unexpected kinds in several columns.
    auto job = PrintJobStore::decodeJob(row({{"id", SQLValue::integer(4)},
                                             {"created_at", SQLValue::integer(86400)},
                                             {"status", SQLValue::null()},
                                             {"job_name", SQLValue::blob({1, 2})},
                                             {"vendor_blob", SQLValue::text("not bytes")},
                                             {"is_favorite", SQLValue::real(1.0)},
                                             {"color_label", SQLValue::real(2.0)},
                                             {"queue_order", SQLValue::text("3")}}));
    EXPECT_EQ(job.id, 4);
    // An integer is accepted where a double is wanted. The reverse fails: the REAL 1.0 and 2.0
    // given for the integer columns fall back to false and 0, and the text "3" leaves the queue
    // order absent.
    EXPECT_EQ(job.createdAt, 86400.0);
    EXPECT_EQ(job.status, "done");
    EXPECT_EQ(job.jobName, std::nullopt);
    EXPECT_EQ(job.vendorBlob, std::nullopt);
    EXPECT_FALSE(job.isFavorite);
    EXPECT_EQ(job.colorLabel, 0);
    EXPECT_EQ(job.queueOrder, std::nullopt);
    EXPECT_EQ(job.sourceApp, "");
    EXPECT_EQ(job.imageCount, 0);
    EXPECT_EQ(job.clientName, std::nullopt);
    EXPECT_EQ(job.clientEmail, std::nullopt);

    // Any nonzero integer counts as true, not just 1.
    EXPECT_TRUE(PrintJobStore::decodeJob(row({{"is_favorite", SQLValue::integer(2)}})).isFavorite);
    EXPECT_EQ(PrintJobStore::decodeJob(row({})).createdAt, 0.0);
}

TEST(PrintJobRecordDecoding, ImageDefaults) {
    auto image = PrintJobStore::decodeImage(
        row({{"x", SQLValue::integer(36)}, {"w", SQLValue::null()}, {"mark_style", SQLValue::null()}}));
    // The integer 36 widens to 36.0, whereas the NULL width becomes 0.
    EXPECT_EQ(image.x, 36.0);
    EXPECT_EQ(image.w, 0.0);
    EXPECT_EQ(image.markStyle, "none");
    EXPECT_EQ(image.filePath, "");
    EXPECT_EQ(image.scale, std::nullopt);
}

TEST(PrintJobRecordBinding, OptionalTextIsNullOnlyWhenAbsentOrEmpty) {
    EXPECT_EQ(sqlbind::optionalText(std::nullopt), SQLValue::null());
    EXPECT_EQ(sqlbind::optionalText(""), SQLValue::null());
    EXPECT_EQ(sqlbind::optionalText(" "), SQLValue::text(" "));
    EXPECT_EQ(sqlbind::requiredText(""), SQLValue::text(""));
    // An empty buffer is not treated like an empty text: it stays a zero-length blob and does not
    // become NULL.
    EXPECT_EQ(sqlbind::optionalBlob(Blob{}), SQLValue::blob({}));

    palomir::testing::TempDir dir;
    auto db = testing::migratedDatabase(dir / "s.sqlite");
    PrintJobStore store(db);
    auto empty = testing::sampleJob(1, "");
    auto space = testing::sampleJob(2, " ");
    store.recordJobInTransaction(empty, {});
    store.recordJobInTransaction(space, {});
    // quote() shows the difference between NULL and a stored space, which plain output would hide.
    EXPECT_EQ(sqliteCLI(dir / "s.sqlite", "SELECT quote(job_name) FROM jobs ORDER BY id"), "NULL\n' '\n");
}

TEST(ClientRecordRules, DisplayNameAndEmptiness) {
    struct Case {
        ClientRecord client;
        std::string displayName;
        bool empty;
    };
    // Arguments run name, first name, last name, business, as the cases below show.
    const auto client = testing::clientNamed;
    // Both fields set here are ignored by isEmpty and displayName, so this client counts as empty
    // and has no name to show.
    ClientRecord contactOnly;
    contactOnly.contact = "Ann";
    contactOnly.notes = "VIP";
    // The two rules can disagree: a phone number makes the client non-empty, yet displayName has
    // nothing to return.
    ClientRecord phoneOnly;
    phoneOnly.phone = "0";
    ClientRecord newline;
    newline.name = "\n";
    const Case cases[] = {
        {client("", {}, {}, "  Studio North "), "Studio North", false},
        {client("", "Ann", {}, {}), "Ann", false},
        {client("", {}, "Lee", {}), "Lee", false},
        {client("ann lee", {}, {}, "   "), "ann lee", false},
        {client("", " ", "\t", "\u3000"), "", true},  // an ideographic space is a space separator
        {contactOnly, "", true},
        {phoneOnly, "", false},
        {newline, "\n", false},  // line breaks are not trimmed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.client.displayName(), c.displayName);
        EXPECT_EQ(c.client.isEmpty(), c.empty) << c.displayName;
    }
    // In contrast to the trimming used for clients, this function also removes line breaks, and
    // the no-break space goes too.
    EXPECT_EQ(trimWhiteSpaceAndNewlines("\u00a0 x\r\n"), "x");
}

}  // namespace
}  // namespace palomir
