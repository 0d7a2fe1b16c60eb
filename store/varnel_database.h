#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace palomir {

class SerialQueue;

// Bytes going into or coming out of a BLOB column.
using Blob = std::vector<std::uint8_t>;

// One value bound to a statement or read from a result column.
class SQLValue {
public:
    enum class Kind { integer, real, text, blob, null };

    SQLValue() = default;  // null
    static SQLValue null() { return {}; }
    static SQLValue integer(std::int64_t v) {
        SQLValue s(Kind::integer);
        s.integer_ = v;
        return s;
    }
    static SQLValue real(double v) {
        SQLValue s(Kind::real);
        s.real_ = v;
        return s;
    }
    static SQLValue text(std::string v) {
        SQLValue s(Kind::text);
        s.text_ = std::move(v);
        return s;
    }
    static SQLValue blob(Blob v) {
        SQLValue s(Kind::blob);
        s.blob_ = std::move(v);
        return s;
    }

    Kind kind() const { return kind_; }
    bool isNull() const { return kind_ == Kind::null; }
    const std::int64_t* asInteger() const { return kind_ == Kind::integer ? &integer_ : nullptr; }
    const double* asReal() const { return kind_ == Kind::real ? &real_ : nullptr; }
    const std::string* asText() const { return kind_ == Kind::text ? &text_ : nullptr; }
    const Blob* asBlob() const { return kind_ == Kind::blob ? &blob_ : nullptr; }

    // Only the payload of the value's kind is ever set, so comparing every member is exact.
    bool operator==(const SQLValue&) const = default;

private:
    explicit SQLValue(Kind kind) : kind_(kind) {}
    Kind kind_ = Kind::null;
    std::int64_t integer_ = 0;
    double real_ = 0;
    std::string text_;
    Blob blob_;
};

// One result row, keyed by column name.
struct SQLRow {
    std::unordered_map<std::string, SQLValue> values;

    std::optional<std::int64_t> int64(const std::string& column) const;  // integers only
    std::optional<double> doubleValue(const std::string& column) const;  // reals, and integers converted
    std::optional<std::string> string(const std::string& column) const;
    std::optional<Blob> data(const std::string& column) const;
    bool isNull(const std::string& column) const;  // missing counts as null
};

class VarnelDatabaseError : public std::runtime_error {
public:
    enum class Case { openFailed, executeFailed, prepareFailed, bindFailed, stepFailed, migrationFailed };

    static VarnelDatabaseError openFailed(std::string path, std::string message);
    static VarnelDatabaseError executeFailed(std::string sql, std::string message);
    static VarnelDatabaseError prepareFailed(std::string sql, std::string message);
    static VarnelDatabaseError bindFailed(std::string sql, int index, std::string message);
    static VarnelDatabaseError stepFailed(std::string sql, std::string message);
    // The version is 64-bit so that an archive claiming a version beyond 32 bits is shown as written.
    static VarnelDatabaseError migrationFailed(std::int64_t version, std::string message);

    Case errorCase() const { return case_; }
    const std::string& path() const { return path_; }
    const std::string& sql() const { return sql_; }
    const std::string& message() const { return message_; }
    int index() const { return index_; }
    std::int64_t version() const { return version_; }

private:
    VarnelDatabaseError(Case c, std::string description);
    Case case_;
    std::string path_;
    std::string sql_;
    std::string message_;
    int index_ = 0;
    std::int64_t version_ = 0;
};

// The one connection to the shared store file. Every use of the SQLite handle runs on the
// connection's serial queue; calls made from that queue (a transaction body) run inline.
// Always held through a shared_ptr: the store handle and every store object share it.
class VarnelDatabase {
public:
    static constexpr const char* queueLabel = "com.hollowmere.varnel.database";

    // Opens or creates the file and applies the connection's pragmas. Throws openFailed or executeFailed.
    explicit VarnelDatabase(const std::string& path);
    static std::shared_ptr<VarnelDatabase> open(const std::string& path) {
        return std::make_shared<VarnelDatabase>(path);
    }
    ~VarnelDatabase();
    VarnelDatabase(const VarnelDatabase&) = delete;
    VarnelDatabase& operator=(const VarnelDatabase&) = delete;

    const std::string& path() const { return path_; }

    void execute(const std::string& sql);
    void run(const std::string& sql, const std::vector<SQLValue>& bindings = {});
    std::vector<SQLRow> query(const std::string& sql, const std::vector<SQLValue>& bindings = {});
    std::optional<std::int64_t> scalarInt64(const std::string& sql, const std::vector<SQLValue>& bindings = {});
    std::int64_t lastInsertRowID();  // 0 when closed
    int changes();                   // rows changed by the last statement; 0 when closed

    // "BEGIN IMMEDIATE", the body, "COMMIT"; on any failure "ROLLBACK" (its own error dropped)
    // and the body's (or COMMIT's) error rethrown. The whole sequence holds the queue.
    template <class F>
    auto transaction(F&& body) -> std::invoke_result_t<F&> {
        using R = std::invoke_result_t<F&>;
        if constexpr (std::is_void_v<R>) {
            transactionImpl([&] { body(); });
        } else {
            std::optional<R> result;
            transactionImpl([&] { result.emplace(body()); });
            return std::move(*result);
        }
    }

    // Closes the connection now; later calls fail with "database is closed". Normally the
    // connection closes when the last owner lets go.
    void close();

    bool isOnQueue() const;
    // The connection's serial queue (work placed on it runs between statements of others).
    const std::shared_ptr<SerialQueue>& queue() const { return queue_; }

private:
    void transactionImpl(const std::function<void()>& body);
    template <class F>
    auto onQueue(F&& work) -> std::invoke_result_t<F&>;
    void executeOnQueue(const std::string& sql);
    std::vector<SQLRow> queryCountingColumns(const std::string& sql, const std::vector<SQLValue>& bindings,
                                             int* columnCount);
    sqlite3_stmt* prepare(const std::string& sql, const std::vector<SQLValue>& bindings);
    void closeOnQueue();
    void switchToWriteAheadLog();

    std::string path_;
    sqlite3* handle_ = nullptr;
    std::shared_ptr<SerialQueue> queue_;
};

}  // namespace palomir
