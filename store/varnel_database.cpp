/*
 * Wraps one SQLite connection and runs its work on a serial queue, so calls from several threads
 * take turns. Public calls enter through onQueue; prepare and the functions ending in OnQueue
 * expect to be on the queue already. Values go in as SQLValue bindings and come back as rows keyed
 * by column name, and SQLite errors become VarnelDatabaseError. An empty handle marks a closed
 * database: statements then throw, while the two counters return 0.
 */
#include "store/varnel_database.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "platform/dispatch/serial_queue.h"

namespace palomir {

// ---- SQLValue / SQLRow ----

namespace {
// The pointer refers into the row, so it is good only while the row lives unchanged. Null means
// there is no such column.
const SQLValue* find(const SQLRow& row, const std::string& column) {
    auto it = row.values.find(column);
    return it == row.values.end() ? nullptr : &it->second;
}
}  // namespace

// A column that is absent, NULL or of another type gives nullopt alike. Nothing is converted, so a
// REAL 3.0 is not read as 3.
std::optional<std::int64_t> SQLRow::int64(const std::string& column) const {
    const SQLValue* v = find(*this, column);
    if (v && v->asInteger()) return *v->asInteger();
    return std::nullopt;
}

// Unlike the other readers this one accepts a second type: an INTEGER 36 reads as 36.0, because
// SQLite may hand back a whole number as an integer.
std::optional<double> SQLRow::doubleValue(const std::string& column) const {
    const SQLValue* v = find(*this, column);
    if (!v) return std::nullopt;
    if (v->asReal()) return *v->asReal();
    if (v->asInteger()) return static_cast<double>(*v->asInteger());
    return std::nullopt;
}

std::optional<std::string> SQLRow::string(const std::string& column) const {
    const SQLValue* v = find(*this, column);
    if (v && v->asText()) return *v->asText();
    return std::nullopt;
}

// A zero-length BLOB gives an empty Blob, which differs from the nullopt for NULL.
std::optional<Blob> SQLRow::data(const std::string& column) const {
    const SQLValue* v = find(*this, column);
    if (v && v->asBlob()) return *v->asBlob();
    return std::nullopt;
}

// An absent column also counts as null, so a misspelt name looks like a NULL value and raises no
// error.
bool SQLRow::isNull(const std::string& column) const {
    const SQLValue* v = find(*this, column);
    return !v || v->isNull();
}

// ---- VarnelDatabaseError ----

VarnelDatabaseError::VarnelDatabaseError(Case c, std::string description)
    : std::runtime_error(std::move(description)), case_(c) {}

// In this and the following factories the description is put together first, and only then are the
// strings moved into their fields. The other way round it would be built from moved-from strings.
VarnelDatabaseError VarnelDatabaseError::openFailed(std::string path, std::string message) {
    VarnelDatabaseError e(Case::openFailed, "SQLite open failed at " + path + ": " + message);
    e.path_ = std::move(path);
    e.message_ = std::move(message);
    return e;
}

VarnelDatabaseError VarnelDatabaseError::executeFailed(std::string sql, std::string message) {
    VarnelDatabaseError e(Case::executeFailed, "SQLite execute failed (" + message + ") in: " + sql);
    e.sql_ = std::move(sql);
    e.message_ = std::move(message);
    return e;
}

VarnelDatabaseError VarnelDatabaseError::prepareFailed(std::string sql, std::string message) {
    VarnelDatabaseError e(Case::prepareFailed, "SQLite prepare failed (" + message + ") in: " + sql);
    e.sql_ = std::move(sql);
    e.message_ = std::move(message);
    return e;
}

// The index counts from 1, as SQLite numbers its parameters.
VarnelDatabaseError VarnelDatabaseError::bindFailed(std::string sql, int index, std::string message) {
    VarnelDatabaseError e(Case::bindFailed,
                          "SQLite bind " + std::to_string(index) + " failed (" + message + ") in: " + sql);
    e.sql_ = std::move(sql);
    e.index_ = index;
    e.message_ = std::move(message);
    return e;
}

VarnelDatabaseError VarnelDatabaseError::stepFailed(std::string sql, std::string message) {
    VarnelDatabaseError e(Case::stepFailed, "SQLite step failed (" + message + ") in: " + sql);
    e.sql_ = std::move(sql);
    e.message_ = std::move(message);
    return e;
}

VarnelDatabaseError VarnelDatabaseError::migrationFailed(std::int64_t version, std::string message) {
    VarnelDatabaseError e(Case::migrationFailed,
                          "Migration to schema v" + std::to_string(version) + " failed: " + message);
    e.version_ = version;
    e.message_ = std::move(message);
    return e;
}

// ---- VarnelDatabase ----

namespace {
const char* const closedMessage = "database is closed";

std::string codeMessage(int rc) { return "code " + std::to_string(rc); }

// Finalizes on every path out of a run or query.
struct Statement {
    sqlite3_stmt* stmt;
    ~Statement() { sqlite3_finalize(stmt); }
};
}  // namespace

// Blocks until the work is done, which is why callers can capture their locals by reference. They
// rely on getting back both the result and an exception thrown inside.
template <class F>
auto VarnelDatabase::onQueue(F&& work) -> std::invoke_result_t<F&> {
    return queue_->sync(std::forward<F>(work));
}

VarnelDatabase::VarnelDatabase(const std::string& path) : path_(path), queue_(SerialQueue::make(queueLabel)) {
    onQueue([this] {
        sqlite3* db = nullptr;
        // Creates the file if it does not exist.
        int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK || db == nullptr) {
            // SQLite usually returns a handle even when opening fails, and the detailed message is
            // kept there. It must be read before the close below; without a handle only the
            // numeric code is left.
            std::string message = (rc != SQLITE_OK && db != nullptr) ? sqlite3_errmsg(db) : codeMessage(rc);
            sqlite3_close_v2(db);
            throw VarnelDatabaseError::openFailed(path_, message);
        }
        handle_ = db;
        // A throwing constructor runs no destructor, so the handle is closed here on failure.
        try {
            // Comes first so that the following statements wait up to 5 s for a lock held by
            // another connection before they fail.
            executeOnQueue("PRAGMA busy_timeout = 5000");
            switchToWriteAheadLog();
            // SQLite applies this per connection and ignores it inside a transaction, so it is set
            // here, right after opening.
            executeOnQueue("PRAGMA foreign_keys = ON");
            // In WAL mode this skips the sync at each commit. A power cut may lose the latest
            // commits but does not corrupt the file, and a killed process loses no committed work.
            executeOnQueue("PRAGMA synchronous = NORMAL");
        } catch (...) {
            closeOnQueue();
            throw;
        }
    });
}

void VarnelDatabase::switchToWriteAheadLog() {
    // Switching a new file to WAL needs a moment of exclusive access, and SQLite answers
    // "database is locked" at once, without its busy handler, while another process opens the
    // same file. That is a wait, not a failure: retry within the same 5 s as the busy timeout.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(5000);
    for (;;) {
        try {
            executeOnQueue("PRAGMA journal_mode = WAL");
            return;
        } catch (const VarnelDatabaseError&) {
            // The low byte holds the primary result code, so extended forms match too: 261 is
            // 0x105, and 0x105 & 0xFF is 5, SQLITE_BUSY. The code is read from the connection, so
            // no other call on it may come between the failure and this line. Other errors are
            // passed on at once.
            if ((sqlite3_errcode(handle_) & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

VarnelDatabase::~VarnelDatabase() {
    // Released inside a task on our own queue: close inline; SerialQueue then detaches
    // instead of joining its own thread.
    if (queue_->isCurrent()) {
        closeOnQueue();
    } else {
        queue_->sync([this] { closeOnQueue(); });
    }
}

bool VarnelDatabase::isOnQueue() const { return queue_->isCurrent(); }

// Calling it again does nothing. Afterwards execute, run and query throw "database is closed".
void VarnelDatabase::close() {
    onQueue([this] { closeOnQueue(); });
}

// Must run on the queue. Clearing the handle is what marks the database closed and keeps the
// destructor from closing it twice.
void VarnelDatabase::closeOnQueue() {
    if (handle_) {
        sqlite3_close_v2(handle_);
        handle_ = nullptr;
    }
}

// Must run on the queue. The text may hold several statements separated by semicolons. They run in
// order up to the first failure, and outside a transaction the earlier ones keep their effect.
void VarnelDatabase::executeOnQueue(const std::string& sql) {
    if (!handle_) throw VarnelDatabaseError::executeFailed(sql, closedMessage);
    char* error = nullptr;
    int rc = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &error);
    if (rc != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before sqlite3_free releases it.
        std::string message = error ? std::string(error) : codeMessage(rc);
        sqlite3_free(error);
        throw VarnelDatabaseError::executeFailed(sql, message);
    }
    sqlite3_free(error);
}

void VarnelDatabase::execute(const std::string& sql) {
    onQueue([&] { executeOnQueue(sql); });
}

// Needs the queue and an open handle, which run and queryCountingColumns check beforehand. Only
// the first statement in the text is compiled. The caller owns the result and must finalize it.
sqlite3_stmt* VarnelDatabase::prepare(const std::string& sql, const std::vector<SQLValue>& bindings) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(handle_, sql.c_str(), -1, &stmt, nullptr);
    // Empty or comment-only SQL gives SQLITE_OK with no statement, which is treated as a failure
    // too.
    if (rc != SQLITE_OK || stmt == nullptr) {
        std::string message = sqlite3_errmsg(handle_);
        sqlite3_finalize(stmt);
        throw VarnelDatabaseError::prepareFailed(sql, message);
    }
    int index = 0;
    for (const SQLValue& value : bindings) {
        // Parameters start at 1, so the index is raised before use. Too many values end in
        // bindFailed, while parameters left without a value count as NULL.
        ++index;
        int brc = SQLITE_OK;
        switch (value.kind()) {
        case SQLValue::Kind::integer: brc = sqlite3_bind_int64(stmt, index, *value.asInteger()); break;
        case SQLValue::Kind::real: brc = sqlite3_bind_double(stmt, index, *value.asReal()); break;
        case SQLValue::Kind::text:
            // SQLITE_TRANSIENT makes SQLite take its own copy, so the statement does not depend on
            // the bindings staying alive.
            brc = sqlite3_bind_text(stmt, index, value.asText()->c_str(), -1, SQLITE_TRANSIENT);
            break;
        case SQLValue::Kind::blob: {
            const Blob& b = *value.asBlob();
            // An empty buffer is a zero-length BLOB, never NULL.
            brc = b.empty() ? sqlite3_bind_zeroblob(stmt, index, 0)
                            : sqlite3_bind_blob(stmt, index, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT);
            break;
        }
        case SQLValue::Kind::null: brc = sqlite3_bind_null(stmt, index); break;
        }
        if (brc != SQLITE_OK) {
            std::string message = sqlite3_errmsg(handle_);
            // The caller's Statement guard does not exist yet at this point, so the statement has
            // to be released here.
            sqlite3_finalize(stmt);
            throw VarnelDatabaseError::bindFailed(sql, index, message);
        }
    }
    return stmt;
}

void VarnelDatabase::run(const std::string& sql, const std::vector<SQLValue>& bindings) {
    onQueue([&] {
        if (!handle_) throw VarnelDatabaseError::executeFailed(sql, closedMessage);
        Statement s{prepare(sql, bindings)};
        int rc = sqlite3_step(s.stmt);
        // A single step completes a plain INSERT, UPDATE or DELETE. A returned row also counts as
        // success and is dropped.
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw VarnelDatabaseError::stepFailed(sql, sqlite3_errmsg(handle_));
    });
}

std::vector<SQLRow> VarnelDatabase::query(const std::string& sql, const std::vector<SQLValue>& bindings) {
    return queryCountingColumns(sql, bindings, nullptr);
}

std::vector<SQLRow> VarnelDatabase::queryCountingColumns(const std::string& sql, const std::vector<SQLValue>& bindings,
                                                         int* columnCount) {
    return onQueue([&] {
        if (!handle_) throw VarnelDatabaseError::executeFailed(sql, closedMessage);
        Statement s{prepare(sql, bindings)};
        const int count = sqlite3_column_count(s.stmt);
        // Taken from the statement before the first step, so the caller gets the count even when
        // there are no rows.
        if (columnCount) *columnCount = count;
        std::vector<std::string> names;
        names.reserve(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i) {
            const char* name = sqlite3_column_name(s.stmt, i);
            names.push_back(name ? std::string(name) : "column" + std::to_string(i));
        }
        std::vector<SQLRow> rows;
        int rc;
        while ((rc = sqlite3_step(s.stmt)) == SQLITE_ROW) {
            SQLRow row;
            row.values.reserve(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                SQLValue value;
                // The type is asked for before the value is read, because a reading call may
                // convert the value and leave the type undefined.
                switch (sqlite3_column_type(s.stmt, i)) {
                case SQLITE_INTEGER: value = SQLValue::integer(sqlite3_column_int64(s.stmt, i)); break;
                case SQLITE_FLOAT: value = SQLValue::real(sqlite3_column_double(s.stmt, i)); break;
                case SQLITE_TEXT: {
                    const unsigned char* text = sqlite3_column_text(s.stmt, i);
                    if (text) value = SQLValue::text(reinterpret_cast<const char*>(text));
                    break;
                }
                case SQLITE_BLOB: {
                    const void* bytes = sqlite3_column_blob(s.stmt, i);
                    int length = sqlite3_column_bytes(s.stmt, i);
                    Blob blob;
                    // SQLite returns a null pointer for a zero-length BLOB. The value still
                    // becomes an empty blob, so it stays distinct from NULL.
                    if (bytes && length > 0) {
                        const auto* p = static_cast<const std::uint8_t*>(bytes);
                        blob.assign(p, p + length);
                    }
                    value = SQLValue::blob(std::move(blob));
                    break;
                }
                default: break;
                }
                // A later column of the same name replaces the earlier one.
                row.values.insert_or_assign(names[static_cast<size_t>(i)], std::move(value));
            }
            rows.push_back(std::move(row));
        }
        // The loop also ends on an error. The rows gathered so far are then discarded, so a caller
        // never gets a partial result.
        if (rc != SQLITE_DONE) throw VarnelDatabaseError::stepFailed(sql, sqlite3_errmsg(handle_));
        return rows;
    });
}

// Reads the first row, and only if the query has exactly one column. No rows, several columns,
// NULL or another type give nullopt. "SELECT 1 AS n, 2 AS n" fills one entry in the row, but its
// column count of 2 still leads to nullopt.
std::optional<std::int64_t> VarnelDatabase::scalarInt64(const std::string& sql, const std::vector<SQLValue>& bindings) {
    int columns = 0;  // counted by the statement: two columns of one name make one row entry
    auto rows = queryCountingColumns(sql, bindings, &columns);
    if (rows.empty() || columns != 1) return std::nullopt;
    const SQLValue& v = rows.front().values.begin()->second;
    if (v.asInteger()) return *v.asInteger();
    return std::nullopt;
}

// The value belongs to the connection, not to a caller. The insert and this call are separate
// tasks on the queue, so another thread's insert can come between them unless both run in one
// transaction.
std::int64_t VarnelDatabase::lastInsertRowID() {
    return onQueue([this]() -> std::int64_t { return handle_ ? sqlite3_last_insert_rowid(handle_) : 0; });
}

// Concerns the latest INSERT, UPDATE or DELETE on this connection, so it needs the same care as
// lastInsertRowID.
int VarnelDatabase::changes() {
    return onQueue([this]() -> int { return handle_ ? sqlite3_changes(handle_) : 0; });
}

// The whole transaction is one task on the queue, which keeps other threads' statements out of it.
// The body must not start another transaction, because SQLite refuses a nested BEGIN; the
// resulting error would roll back the outer one.
void VarnelDatabase::transactionImpl(const std::function<void()>& body) {
    onQueue([&] {
        // IMMEDIATE takes the write lock at the start. Waiting for another writer thus happens
        // here, under the busy timeout, and not halfway through when a read would have to turn
        // into a write.
        executeOnQueue("BEGIN IMMEDIATE");  // a failure here leaves nothing to roll back
        try {
            body();
            // Inside the try block, so that a failing COMMIT is rolled back as well.
            executeOnQueue("COMMIT");
        } catch (...) {
            try {
                // May fail itself, since SQLite ends the transaction on its own after some errors,
                // such as a full disk. That second error is dropped so the caller sees the
                // original one.
                executeOnQueue("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    });
}

}  // namespace palomir
