/*
 * Runs VarnelStore against real database files in temporary folders. The cases go from a new file
 * through older, newer and damaged ones to two processes opening the same file. A test usually
 * prepares a file, calls configure() on its own store from makeForTesting(), then reads the result
 * back with the sqlite3 tool, so the checks see what was committed to disk rather than what one
 * connection holds. Failure cases also check that the store hands out no database.
 */
#include "store/varnel_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/foundation/atomic_file.h"
#include "platform/foundation/system_log.h"
#include "platform/testing/temp_home.h"
#include "store/test_support/store_test_support.h"

namespace palomir {
namespace {

using testing::sqliteCLI;

// The schema as the sqlite3 tool reports it: columns, foreign keys and indexes of every table.
std::string schemaReport(const std::filesystem::path& file) {
    // Sorting by name makes the report independent of the order in which tables were created.
    // Columns stay sorted by cid, so a column that a migration appends in another position than
    // the reference has still shows up as a difference.
    return sqliteCLI(file,
                     "SELECT m.name, p.* FROM sqlite_master m, pragma_table_info(m.name) p "
                     "WHERE m.type = 'table' ORDER BY m.name, p.cid;"
                     "SELECT m.name, f.* FROM sqlite_master m, pragma_foreign_key_list(m.name) f "
                     "WHERE m.type = 'table' ORDER BY 1, 2, 3;"
                     "SELECT m.name, l.name, l.\"unique\", l.origin, l.partial, i.* "
                     "FROM sqlite_master m, pragma_index_list(m.name) l, pragma_index_info(l.name) i "
                     "WHERE m.type = 'table' ORDER BY 1, 2, i.seqno;");
}

// A store file at the given version, built by running the first migrations.
void makeStoreAtVersion(const std::filesystem::path& file, int version) {
    auto db = VarnelDatabase::open(file.string());
    // Uses the same applyMigration as the store, one transaction per migration. Nothing here sets
    // user_version, so applyMigration has to leave it at m.version; the v7 test reads 7 back.
    for (const auto& m : VarnelStore::migrations())
        if (m.version <= version) db->transaction([&] { VarnelStore::applyMigration(m, *db); });
}

// Gives the message of a VarnelDatabaseError, or an empty string when configure() succeeds. Other
// exceptions pass through and fail the test. An unexpected success cannot slip by in the prefix
// check, because rfind on an empty string gives npos, not 0.
std::string migrationError(VarnelStore& store, const std::filesystem::path& file) {
    try {
        store.configure("Palomir-Pro", file);
    } catch (const VarnelDatabaseError& e) {
        return e.what();
    }
    return "";
}

TEST(VarnelStoreSchema, NewFileMatchesTheReferenceSchema) {
    palomir::testing::TempDir dir;
    auto store = VarnelStore::makeForTesting();
    store->configure("Palomir-Pro", dir / "Varnel.sqlite");
    EXPECT_EQ(store->database()->scalarInt64("PRAGMA user_version"), 9);

    // The reference file is built by the sqlite3 tool from schema_v9.sql, without any migration
    // code. A new migration therefore needs a matching schema file and new numbers in this test.
    ProcessRunner reference;
    reference.executable = "sqlite3";
    reference.arguments = {(dir / "reference.sqlite").string(),
                           ".read " + std::string(PALOMIR_TESTDATA_DIR) + "/schema_v9.sql"};
    ASSERT_EQ(reference.run().exitStatus, 0);

    const std::string migrated = schemaReport(dir / "Varnel.sqlite");
    EXPECT_EQ(migrated, schemaReport(dir / "reference.sqlite"));
    // Two empty reports would also be equal, so fixed counts back up the comparison. Tables are
    // not filtered by name, so SQLite's own internal ones count too.
    EXPECT_EQ(sqliteCLI(dir / "Varnel.sqlite", "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), "13\n");
    // Indexes that SQLite makes itself for UNIQUE and PRIMARY KEY constraints have a NULL sql
    // column, so this counts just the ones created by a CREATE INDEX statement.
    EXPECT_EQ(
        sqliteCLI(dir / "Varnel.sqlite", "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"),
        "15\n");
    // Defaults of a bare insert.
    auto db = store->database();
    db->run("INSERT INTO jobs (created_at, source_app) VALUES (1, 'x')");
    auto row = db->query("SELECT status, is_favorite, color_label FROM jobs")[0];
    EXPECT_EQ(row.string("status"), "draft");
    EXPECT_EQ(row.int64("is_favorite"), 0);
    EXPECT_EQ(row.int64("color_label"), 0);
}

TEST(VarnelStoreMigration, OlderStoreRunsOnlyLaterMigrationsEachCommittedAlone) {
    palomir::testing::TempDir dir;
    const auto file = dir / "v5.sqlite";
    makeStoreAtVersion(file, 5);
    // Migrations 1 to 5 would fail on the existing tables; migration 8 fails on this column.
    sqliteCLI(file, "ALTER TABLE jobs ADD COLUMN is_favorite INTEGER NOT NULL DEFAULT 0");
    auto store = VarnelStore::makeForTesting();
    // rfind with start position 0 can match only at the beginning, so this is a prefix test.
    EXPECT_EQ(migrationError(*store, file).rfind("Migration to schema v8 failed: ", 0), 0u);
    // Starting from 5, migrations 6 and 7 were committed before 8 failed. A single transaction
    // around them all would have rolled back to 5.
    EXPECT_EQ(sqliteCLI(file, "PRAGMA user_version"), "7\n");
    EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(*) FROM sqlite_master WHERE name = 'validations'"), "1\n");
    EXPECT_EQ(store->database(), nullptr);
}

// The file already stands at v7, so migration 8 is the first to run and nothing is committed
// before it fails.
TEST(VarnelStoreMigration, FailedMigrationNamesItsStatementAndLeavesNoDatabase) {
    palomir::testing::TempDir dir;
    const auto file = dir / "v7.sqlite";
    makeStoreAtVersion(file, 7);
    sqliteCLI(file, "ALTER TABLE jobs ADD COLUMN is_favorite INTEGER NOT NULL DEFAULT 0");
    auto store = VarnelStore::makeForTesting();
    EXPECT_EQ(migrationError(*store, file),
              "Migration to schema v8 failed: SQLite execute failed (duplicate column name: is_favorite) in: ALTER "
              "TABLE jobs ADD COLUMN is_favorite INTEGER NOT NULL DEFAULT 0");
    EXPECT_EQ(sqliteCLI(file, "PRAGMA user_version"), "7\n");
    EXPECT_EQ(store->database(), nullptr);
    // The name is set even when opening fails, as configure() stores it on every call.
    EXPECT_EQ(store->sourceApp(), "Palomir-Pro");
}

TEST(VarnelStoreMigration, NewerStoreIsUsedAsItIsWithOneLogLine) {
    palomir::testing::TempDir dir;
    const auto file = dir / "v12.sqlite";
    // The file carries a version number but no tables, so the count of 0 further down proves that
    // no migration created anything.
    sqliteCLI(file, "PRAGMA user_version = 12");
    std::vector<std::string> lines;
    SystemLog::setSink([&](LogLevel, std::string_view, std::string_view message) { lines.emplace_back(message); });
    auto store = VarnelStore::makeForTesting();
    store->configure("Palomir-Pro", file);
    // The sink holds a reference to lines, so it is taken out before the ASSERT below, which
    // returns from the test when it fails.
    SystemLog::setSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0],
              "[VarnelStore] store schema v12 is newer than this app's v9 \u2014 running no migrations and using the "
              "tables this build knows. Update this app to use whatever the newer one added.");
    EXPECT_NE(store->database(), nullptr);
    EXPECT_EQ(sqliteCLI(file, "SELECT COUNT(*) FROM sqlite_master"), "0\n");
    // The number must not be lowered to 9, or the newer app would run its later migrations again
    // on tables that already have them.
    EXPECT_EQ(sqliteCLI(file, "PRAGMA user_version"), "12\n");
}

TEST(VarnelStoreConfigure, OpensOnceAndRequiresConfiguration) {
    palomir::testing::TempDir dir;
    auto store = VarnelStore::makeForTesting();
    EXPECT_EQ(store->sourceApp(), "Unknown");
    try {
        store->requireDatabase();
        // FAIL() records a failure and returns; it does not throw, so the catch below cannot
        // swallow it.
        FAIL();
    } catch (const VarnelDatabaseError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "SQLite execute failed (VarnelStore.configure was not called (or failed)) in: -");
    }
    store->configure("First", dir / "a.sqlite");
    auto db = store->requireDatabase();
    store->configure("Second", dir / "b.sqlite");
    EXPECT_EQ(store->sourceApp(), "Second");
    // The second call changes only the name. The same connection stays in use, and the missing
    // b.sqlite shows that the new path was not even opened.
    EXPECT_EQ(store->database(), db);
    EXPECT_FALSE(std::filesystem::exists(dir / "b.sqlite"));
}

// A damaged store is never repaired or replaced at launch: the store stays closed, and the
// file and its folder are exactly as they were, for the user (or support) to recover.
TEST(VarnelStoreConfigure, ADamagedFileIsLeftUntouchedAndTheStoreStaysClosed) {
    palomir::testing::TempDir dir;
    std::string damaged(8192, '\0');
    // A fixed pattern keeps failures repeatable: the bytes start 7, 138, 18, the last from (2 *
    // 131 + 7) % 251 = 269 % 251.
    for (std::size_t i = 0; i < damaged.size(); ++i) damaged[i] = static_cast<char>((i * 131 + 7) % 251);
    // The second case puts the 15 readable characters of SQLite's file header in front, so the
    // damage starts after a familiar beginning. The trace tells the cases apart by size, 8192 or
    // 8207.
    for (const std::string& bytes : {damaged, std::string("SQLite format 3") + damaged}) {
        SCOPED_TRACE(bytes.size());
        writeFileAtomically(dir / "Varnel.sqlite", bytes);
        auto store = VarnelStore::makeForTesting();
        EXPECT_ANY_THROW(store->configure("Palomir-Pro", dir / "Varnel.sqlite"));
        EXPECT_FALSE(store->database());
        EXPECT_EQ(readFile(dir / "Varnel.sqlite"), bytes);
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            names.push_back(entry.path().filename().string());
        // Any journal, lock or backup file left beside the store would add a name here.
        EXPECT_EQ(names, std::vector<std::string>{"Varnel.sqlite"});
    }
}

TEST(VarnelStoreConfigure, DefaultFileLivesInThePrivateDataFolder) {
    palomir::testing::TempHome home;
    auto store = VarnelStore::makeForTesting();
    store->configure("Palomir-Pro");
    const auto expected = home.dataHome() / "Varnel" / "Varnel.sqlite";
    EXPECT_EQ(VarnelStore::defaultStoreURL(), expected);
    // defaultStoreURL() creates folders but not the file, so it is the file that shows configure()
    // opened the store there.
    EXPECT_TRUE(std::filesystem::exists(expected));
    struct stat st {};
    ASSERT_EQ(::stat((home.dataHome() / "Varnel").c_str(), &st), 0);
    // The mask drops the file type bits; 0700 leaves access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The mutexes in VarnelStore work within one process, so they cannot order these two runs.
// Whichever helper comes second must cope with tables the first has just created.
TEST(VarnelStoreConfigure, TwoProcessesMigratingOneNewFileBothSucceed) {
    palomir::testing::TempDir dir;
    const auto file = dir / "shared.sqlite";
    for (int round = 0; round < 3; ++round) {
        // Each round needs a new file, since a store already at v9 has nothing left to migrate. In
        // the first round there is nothing to remove, which is not an error.
        std::filesystem::remove(file);
        const std::vector<std::string> configure = {"configure", file.string()};
        const auto results = testing::runHelpersTogether({configure, configure});
        for (const auto& r : results) {
            EXPECT_EQ(r.exitStatus, 0) << r.standardError;
            EXPECT_EQ(r.standardOutput, "ok\n");
        }
        EXPECT_EQ(sqliteCLI(file, "PRAGMA user_version"), "9\n");
    }
}

}  // namespace
}  // namespace palomir
