#pragma once

#include "postgres/postgres.h"
#include "sqlite/sqlite.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mnemara::server {

// A value a statement takes or a row holds.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, QString>;

// The rows a query returned, read whole (pages are small), by row and column.
class SqlRows {
public:
    explicit SqlRows(std::vector<std::vector<SqlValue>> rows = {}) : rows_(std::move(rows)) {}

    int size() const { return int(rows_.size()); }
    bool empty() const { return rows_.empty(); }
    bool isNull(int row, int column) const;
    QString text(int row, int column) const;
    std::optional<QString> optionalText(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    std::optional<std::int64_t> optionalInteger(int row, int column) const;
    double real(int row, int column) const;
    std::optional<double> optionalReal(int row, int column) const;

private:
    const SqlValue &_at(int row, int column) const;
    std::vector<std::vector<SqlValue>> rows_;
};

// One unit of work's statements, on SQLite or PostgreSQL alike: SQL is written once, with
// numbered parameters ($1, $2, …, in any order, each as often as needed) and the syntax
// both understand (ON CONFLICT, RETURNING); where the two differ, the difference lives in
// the implementation below, not in the services.
class SqlSession {
public:
    virtual ~SqlSession() = default;

    virtual SqlRows query(const std::string &sql, const std::vector<SqlValue> &params) = 0;
    // Runs an INSERT, UPDATE or DELETE; the rows it changed.
    virtual std::int64_t execute(const std::string &sql, const std::vector<SqlValue> &params) = 0;

    template <typename... Args>
    SqlRows query(const std::string &sql, const Args &...args)
    {
        return query(sql, std::vector<SqlValue>{value(args)...});
    }
    template <typename... Args>
    std::int64_t execute(const std::string &sql, const Args &...args)
    {
        return execute(sql, std::vector<SqlValue>{value(args)...});
    }

    static SqlValue value(std::nullptr_t) { return nullptr; }
    static SqlValue value(std::int64_t v) { return v; }
    static SqlValue value(int v) { return std::int64_t{v}; }
    static SqlValue value(bool v) { return std::int64_t{v ? 1 : 0}; }
    static SqlValue value(double v) { return v; }
    static SqlValue value(const QString &v) { return v; }
    static SqlValue value(const char *v) { return QString::fromUtf8(v); }
    template <typename T>
    static SqlValue value(const std::optional<T> &v)
    {
        return v ? value(*v) : SqlValue(nullptr);
    }
};

// On a SQLite connection: "$N" is a named parameter there, bound by its name.
class SqliteSession final : public SqlSession {
public:
    explicit SqliteSession(SqliteConnection &db) : db_(db) {}
    using SqlSession::execute;
    using SqlSession::query;
    SqlRows query(const std::string &sql, const std::vector<SqlValue> &params) override;
    std::int64_t execute(const std::string &sql, const std::vector<SqlValue> &params) override;

private:
    Statement &_bound(const std::string &sql, const std::vector<SqlValue> &params);
    SqliteConnection &db_;
};

// On a PostgreSQL connection (inside the store's transaction).
class PostgresSession final : public SqlSession {
public:
    explicit PostgresSession(pg::Connection &db) : db_(db) {}
    using SqlSession::execute;
    using SqlSession::query;
    SqlRows query(const std::string &sql, const std::vector<SqlValue> &params) override;
    std::int64_t execute(const std::string &sql, const std::vector<SqlValue> &params) override;

private:
    pg::Params _params(const std::vector<SqlValue> &params) const;
    pg::Connection &db_;
};

} // namespace mnemara::server
