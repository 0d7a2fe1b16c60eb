#include "store/varnel_database.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "platform/dispatch/serial_queue.h"
#include "platform/testing/temp_home.h"
#include "store/test_support/store_test_support.h"

namespace palomir {
namespace {

using testing::sqliteCLI;

class VarnelDatabaseTest : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so db lets go of its connection before the folder
    // holding the file goes away. Keep dir first and db last; file is built from dir, and db from
    // file.
    palomir::testing::TempDir dir;
    std::filesystem::path file = dir / "Varnel.sqlite";
    std::shared_ptr<VarnelDatabase> db = VarnelDatabase::open(file.string());
};

TEST_F(VarnelDatabaseTest, OpensWithTheConnectionPragmas) {
    // WAL mode is stored in the database file, so a separate reader sees it. The three settings
    // below belong to one connection and have to be asked for through db itself.
    EXPECT_EQ(sqliteCLI(file, "PRAGMA journal_mode"), "wal\n");
    EXPECT_EQ(db->scalarInt64("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(db->scalarInt64("PRAGMA synchronous"), 1);
    EXPECT_EQ(db->scalarInt64("PRAGMA busy_timeout"), 5000);
}

TEST_F(VarnelDatabaseTest, ValuesRoundTripByKind) {
    // Column v has no declared type, so SQLite applies no conversion and keeps each value in the
    // kind it was bound with. With a TEXT column, -42 would come back as text.
    db->execute("CREATE TABLE t (k INTEGER PRIMARY KEY, v)");
    const std::vector<SQLValue> values = {
        SQLValue::integer(-42), SQLValue::integer(INT64_MAX),
        SQLValue::real(0.1),    SQLValue::text("Grüße \"x\""),
        SQLValue::text(""),     SQLValue::blob(testing::bytes("a\0b")),
        SQLValue::blob({}),     SQLValue::null(),
    };
    // The key is the index in values, so k = 6 is the empty blob and k = 7 the null, which the
    // checks at the end rely on.
    for (size_t i = 0; i < values.size(); ++i)
        db->run("INSERT INTO t (k, v) VALUES (?, ?)", {SQLValue::integer(static_cast<std::int64_t>(i)), values[i]});
    auto rows = db->query("SELECT v FROM t ORDER BY k");
    ASSERT_EQ(rows.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(rows[i].values.at("v"), values[i]) << "row " << i;

    // The empty blob is a zero-length BLOB, never NULL.
    EXPECT_FALSE(rows[6].isNull("v"));
    EXPECT_EQ(rows[6].data("v"), Blob{});
    EXPECT_EQ(sqliteCLI(file, "SELECT typeof(v), length(v) FROM t WHERE k = 6"), "blob|0\n");
    EXPECT_TRUE(rows[7].isNull("v"));
    EXPECT_TRUE(rows[7].isNull("missing"));
}

TEST_F(VarnelDatabaseTest, TypedReadsConvertOnlyIntegersToDoubles) {
    auto row = db->query("SELECT 3.0 AS r, 3 AS i, 'x' AS t")[0];
    EXPECT_EQ(row.int64("r"), std::nullopt);
    EXPECT_EQ(row.doubleValue("i"), 3.0);
    EXPECT_EQ(row.doubleValue("r"), 3.0);
    EXPECT_EQ(row.string("i"), std::nullopt);
    EXPECT_EQ(row.data("t"), std::nullopt);
    // The later of two columns with the same name wins.
    EXPECT_EQ(db->query("SELECT 1 AS a, 2 AS a")[0].int64("a"), 2);
}

TEST_F(VarnelDatabaseTest, ScalarInt64) {
    db->execute("CREATE TABLE e (x)");
    EXPECT_EQ(db->scalarInt64("SELECT 3.0"), std::nullopt);
    EXPECT_EQ(db->scalarInt64("SELECT 1, 2"), std::nullopt);
    // The row map holds a single entry here because both columns are named a. The result is still
    // nullopt, so the width has to come from the statement's column count, not from the size of
    // the map.
    EXPECT_EQ(db->scalarInt64("SELECT 1 AS a, 2 AS a"), std::nullopt);
    EXPECT_EQ(db->scalarInt64("SELECT x FROM e"), std::nullopt);
    // A stored zero has to stay distinct from nullopt, which the line above gets for a result
    // without rows.
    EXPECT_EQ(db->scalarInt64("SELECT COUNT(*) FROM e"), 0);
}

TEST_F(VarnelDatabaseTest, FailuresCarryTheirExactTexts) {
    db->execute("CREATE TABLE a (x); CREATE TABLE b (y)");
    EXPECT_EQ(db->scalarInt64("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 2);

    // Two placeholders receive three values, so binding fails at index 3. Bind indexes count from
    // 1, as in SQLite.
    const std::string two = "INSERT INTO a (x) VALUES (?), (?)";
    try {
        db->run(two, {SQLValue::integer(1), SQLValue::integer(2), SQLValue::integer(3)});
        FAIL();
    } catch (const VarnelDatabaseError& e) {
        EXPECT_EQ(e.errorCase(), VarnelDatabaseError::Case::bindFailed);
        EXPECT_EQ(e.index(), 3);
        EXPECT_EQ(std::string(e.what()), "SQLite bind 3 failed (column index out of range) in: " + two);
    }
    // Text holding only a comment compiles to no statement, and query reports that as a prepare
    // failure instead of returning zero rows.
    for (const char* sql : {"", "-- only a comment"}) {
        try {
            db->query(sql);
            FAIL() << sql;
        } catch (const VarnelDatabaseError& e) {
            EXPECT_EQ(e.errorCase(), VarnelDatabaseError::Case::prepareFailed) << sql;
        }
    }
    try {
        db->run("INSERT INTO nowhere VALUES (1)");
        FAIL();
    } catch (const VarnelDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "SQLite prepare failed (no such table: nowhere) in: INSERT INTO nowhere VALUES (1)");
    }
    // A SELECT through run succeeds after its first row.
    EXPECT_NO_THROW(db->run("SELECT 1 UNION ALL SELECT 2"));
}

// Uses plain TEST because the fixture would already open a database. SQLite creates a missing file
// but not a missing folder.
TEST(VarnelDatabaseOpen, MissingFolderFailsWithSQLiteMessage) {
    palomir::testing::TempDir dir;
    const std::string path = (dir / "absent" / "Varnel.sqlite").string();
    try {
        VarnelDatabase::open(path);
        FAIL();
    } catch (const VarnelDatabaseError& e) {
        EXPECT_EQ(e.errorCase(), VarnelDatabaseError::Case::openFailed);
        EXPECT_EQ(std::string(e.what()), "SQLite open failed at " + path + ": unable to open database file");
    }
}

TEST_F(VarnelDatabaseTest, ClosedConnectionRefusesStatements) {
    db->close();
    // The row id getter answers 0 on a closed connection, whereas run throws.
    EXPECT_EQ(db->lastInsertRowID(), 0);
    try {
        db->run("SELECT 1");
        FAIL();
    } catch (const VarnelDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "SQLite execute failed (database is closed) in: SELECT 1");
    }
}

struct BodyFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

TEST_F(VarnelDatabaseTest, TransactionsCommitRollBackAndDoNotNest) {
    db->execute("CREATE TABLE t (x)");
    // A body that queries and inserts runs inline on the queue.
    EXPECT_FALSE(db->isOnQueue());
    bool bodyOnQueue = false;
    auto count = db->transaction([&] {
        bodyOnQueue = db->isOnQueue();
        db->run("INSERT INTO t VALUES (1)");
        return *db->scalarInt64("SELECT COUNT(*) FROM t");
    });
    EXPECT_EQ(count, 1);
    EXPECT_TRUE(bodyOnQueue);

    // An exception that is not a database error must leave transaction with its own type, and row
    // 2 must be gone, so the count stays at 1.
    EXPECT_THROW(db->transaction([&] {
        db->run("INSERT INTO t VALUES (2)");
        throw BodyFailure("body");
    }),
                 BodyFailure);
    EXPECT_EQ(db->scalarInt64("SELECT COUNT(*) FROM t"), 1);

    try {
        // The inner BEGIN IMMEDIATE fails inside the outer body, and its error travels out through
        // the outer transaction.
        db->transaction([&] { db->transaction([] {}); });
        FAIL();
    } catch (const VarnelDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "SQLite execute failed (cannot start a transaction within a transaction) in: BEGIN IMMEDIATE");
    }
    EXPECT_NO_THROW(db->transaction([] {}));  // the outer one was rolled back
}

TEST_F(VarnelDatabaseTest, ThreadsNeverInterleaveInsideATransaction) {
    db->execute("CREATE TABLE t (x)");
    constexpr int threads = 8, rounds = 40;
    std::atomic<int> foreignStatements{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int r = 0; r < rounds; ++r) {
                // Parity alternates single inserts with transactions, giving each thread 20 of
                // either. The total is 160 * 1 + 160 * 3 = 640 rows, the same as 8 * 40 / 2 * 4.
                if ((t + r) % 2) {
                    db->run("INSERT INTO t VALUES (?)", {SQLValue::integer(t)});
                } else {
                    db->transaction([&] {
                        auto before = *db->scalarInt64("SELECT COUNT(*) FROM t");
                        for (int k = 0; k < 3; ++k) db->run("INSERT INTO t VALUES (?)", {SQLValue::integer(t)});
                        std::this_thread::yield();
                        // Any row added by another thread between the two counts would make the
                        // difference larger than 3. The yield gives the others a chance to try.
                        if (*db->scalarInt64("SELECT COUNT(*) FROM t") != before + 3) ++foreignStatements;
                    });
                }
            }
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(foreignStatements, 0);
    // Half the rounds insert one row, the other half three.
    EXPECT_EQ(db->scalarInt64("SELECT COUNT(*) FROM t"), threads * rounds / 2 * 4);
}

TEST_F(VarnelDatabaseTest, ReleasingTheLastOwnerOnItsOwnQueueCloses) {
    db->execute("CREATE TABLE t (x); INSERT INTO t VALUES (1)");
    // Shows that the log exists beforehand; otherwise its absence at the end would prove nothing.
    ASSERT_TRUE(std::filesystem::exists(file.string() + "-wal"));
    std::promise<void> released;
    // The queue pointer is copied first because db is empty once it has been moved into the task.
    auto queue = db->queue();
    queue->async([owner = std::move(db), &released]() mutable {
        owner.reset();
        released.set_value();
    });
    queue.reset();
    // The bounded wait turns a destructor that waits on its own queue into a test failure instead
    // of a hang.
    ASSERT_EQ(released.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The last connection to close checkpoints and removes the write-ahead log.
    EXPECT_FALSE(std::filesystem::exists(file.string() + "-wal"));
}

}  // namespace
}  // namespace palomir
