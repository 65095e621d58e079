#pragma once

#include "postgres/postgres.h"
#include "sqlite/sqlite.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace mnemara::server {

// Text that neither database can keep alike: PostgreSQL's text cannot hold the NUL
// character, so neither store takes it (they would otherwise answer differently). Thrown
// before the statement reaches the database.
class UnstorableText : public std::runtime_error {
public:
    UnstorableText() : std::runtime_error("text holds a NUL character") {}
};

// A value a statement takes or a row holds.
using SqlValue = std::variant<std::nullptr_t, std::int64_t, double, QString>;

// One row of a query's answer, read by column.
class SqlRow {
public:
    explicit SqlRow(const std::vector<SqlValue> &values) : values_(&values) {}

    bool isNull(int column) const;
    const SqlValue &value(int column) const { return _at(column); }
    QString text(int column) const;
    std::optional<QString> optionalText(int column) const;
    std::int64_t integer(int column) const;
    std::optional<std::int64_t> optionalInteger(int column) const;
    double real(int column) const;
    std::optional<double> optionalReal(int column) const;

private:
    const SqlValue &_at(int column) const;
    const std::vector<SqlValue> *values_;
};

// The rows a query returned, read whole (pages are small), by row and column.
class SqlRows {
public:
    explicit SqlRows(std::vector<std::vector<SqlValue>> rows = {}) : rows_(std::move(rows)) {}

    int size() const { return int(rows_.size()); }
    bool empty() const { return rows_.empty(); }
    SqlRow operator[](int row) const;

    bool isNull(int row, int column) const { return (*this)[row].isNull(column); }
    QString text(int row, int column) const { return (*this)[row].text(column); }
    std::optional<QString> optionalText(int row, int column) const { return (*this)[row].optionalText(column); }
    std::int64_t integer(int row, int column) const { return (*this)[row].integer(column); }
    std::optional<std::int64_t> optionalInteger(int row, int column) const
    {
        return (*this)[row].optionalInteger(column);
    }
    double real(int row, int column) const { return (*this)[row].real(column); }
    std::optional<double> optionalReal(int row, int column) const { return (*this)[row].optionalReal(column); }

    // Every row read with `read(SqlRow)`.
    template <typename Read>
    auto collect(Read read) const
    {
        std::vector<decltype(read(std::declval<SqlRow>()))> values;
        values.reserve(rows_.size());
        for (const auto &row : rows_)
            values.push_back(read(SqlRow(row)));
        return values;
    }
    // The first row read with `read`, if there is one.
    template <typename Read>
    auto single(Read read) const -> std::optional<decltype(read(std::declval<SqlRow>()))>
    {
        if (rows_.empty())
            return std::nullopt;
        return read(SqlRow(rows_.front()));
    }
    // The first column of the first row as an integer; 0 when there is none or it is null.
    std::int64_t integerOrZero() const { return rows_.empty() ? 0 : SqlRow(rows_.front()).integer(0); }

private:
    std::vector<std::vector<SqlValue>> rows_;
};

// One unit of work's statements, on SQLite or PostgreSQL alike: SQL is written once, with
// numbered parameters ($1, $2, …, in any order, each as often as needed) and the syntax
// both understand (ON CONFLICT, RETURNING); where the two differ, the difference lives in
// the implementation below, not in the services.
class SqlSession {
public:
    virtual ~SqlSession() = default;

    // Both throw UnstorableText for a text parameter holding NUL.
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

    // Where the two databases differ, each says it here.
    //
    // Holds `userId`'s counter row until the transaction ends, so that units of work of one
    // user that read and then write (a push's base versions, a review's card) run one after
    // the other. SQLite runs every transaction alone and needs nothing.
    virtual void lockUser(const QString &userId) = 0;
    // An expression for the text member `member` of the JSON object text in `column`.
    virtual std::string jsonText(const std::string &column, const std::string &member) const = 0;
    // What a SELECT ends with to hold the rows it read until the transaction ends (a read
    // that decides a write); SQLite's single writer needs nothing.
    virtual std::string forUpdate() const = 0;
    // The same, passing over rows another transaction holds (workers claiming jobs).
    virtual std::string skipLocked() const = 0;
    // Makes the rest of this transaction read one moment's data (a copy reading many pages);
    // the first statement of the transaction. SQLite's transactions always do.
    virtual void readOneMoment() = 0;
    // After rows were written with their own numbers in `column` (a copy): numbers made
    // later come after them. SQLite's AUTOINCREMENT follows by itself.
    virtual void identityFollowsRows(const std::string &table, const std::string &column) = 0;

    // Whether the text can be stored: it holds no NUL.
    static bool storable(const QString &text) { return !text.contains(QChar(u'\0')); }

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

protected:
    static void refuseUnstorable(const std::vector<SqlValue> &params);
};

// On a SQLite connection: "$N" is a named parameter there, bound by its name.
class SqliteSession final : public SqlSession {
public:
    explicit SqliteSession(SqliteConnection &db) : db_(db) {}
    using SqlSession::execute;
    using SqlSession::query;
    SqlRows query(const std::string &sql, const std::vector<SqlValue> &params) override;
    std::int64_t execute(const std::string &sql, const std::vector<SqlValue> &params) override;
    void lockUser(const QString &) override {}
    std::string jsonText(const std::string &column, const std::string &member) const override;
    std::string forUpdate() const override { return {}; }
    std::string skipLocked() const override { return {}; }
    void identityFollowsRows(const std::string &, const std::string &) override {}
    void readOneMoment() override {}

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
    void lockUser(const QString &userId) override;
    std::string jsonText(const std::string &column, const std::string &member) const override;
    std::string forUpdate() const override { return " FOR UPDATE"; }
    std::string skipLocked() const override { return " FOR UPDATE SKIP LOCKED"; }
    void identityFollowsRows(const std::string &table, const std::string &column) override;
    void readOneMoment() override { db_.exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"); }

private:
    pg::Params _params(const std::vector<SqlValue> &params) const;
    pg::Connection &db_;
};

} // namespace mnemara::server
