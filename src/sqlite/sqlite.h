#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace mnemara {

// A failed SQLite call: the result code and SQLite's message.
class StoreError : public std::runtime_error {
public:
    StoreError(int code, const std::string &message);
    int code() const { return code_; }

private:
    int code_;
};

// A prepared statement. Values are always bound, never spliced into the SQL text.
class Statement {
public:
    Statement(sqlite3 *db, sqlite3_stmt *stmt) : db_(db), stmt_(stmt) {}
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    // Binding (1-based positions, as SQLite counts).
    Statement &bind(int index, const QString &value);
    Statement &bind(int index, std::int64_t value);
    Statement &bind(int index, int value) { return bind(index, std::int64_t{value}); }
    Statement &bind(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }
    Statement &bind(int index, double value);
    Statement &bind(int index, const std::optional<QString> &value);
    Statement &bind(int index, const std::optional<double> &value);
    Statement &bindNull(int index);

    // Binds the arguments in order, from position 1.
    template <typename... Args>
    Statement &bindAll(const Args &...args)
    {
        int index = 0;
        (bind(++index, args), ...);
        return *this;
    }

    // Advances to the next row; false when there is none.
    bool step();
    // Runs a statement that returns no rows.
    void run();

    QString text(int column) const;
    std::optional<QString> optionalText(int column) const;
    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    std::optional<double> optionalReal(int column) const;
    bool isNull(int column) const;

    // For readers that take any row: the columns and the kind of value each holds now.
    enum class Kind { null, integer, real, text };
    int columnCount() const;
    Kind kind(int column) const;
    double real(int column) const;
    // The statement's parameters: how many, and the name of each (1-based; empty for "?").
    int parameterCount() const;
    QString parameterName(int index) const;

    // Clears bindings and rewinds, ready for reuse.
    void reset();

private:
    sqlite3 *db_;
    sqlite3_stmt *stmt_;
};

// One open database file with a cache of prepared statements.
class SqliteConnection {
public:
    explicit SqliteConnection(const QString &path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    // Runs SQL that takes no parameters (schema statements, transaction control).
    void exec(const char *sql);

    // A cached statement, reset and ready to bind. Valid until the next call with the same SQL.
    Statement &prepare(const std::string &sql);

    std::int64_t lastInsertRowid() const;
    // Rows the last INSERT, UPDATE or DELETE changed.
    std::int64_t changes() const;

    // Makes `name(text)` callable from this connection's SQL: a deterministic function of
    // one text with an integer result. A null reads as empty text, a number as its digits;
    // a function that throws fails the statement.
    using TextFunction = std::int64_t (*)(const QString &text);
    void defineFunction(const char *name, TextFunction function);

private:
    struct Cached;
    sqlite3 *db_ = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Cached>> cache_;
};

} // namespace mnemara
