#pragma once

#include <QString>

#include <libpq-fe.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace mnemara::pg {

// A failure the database reported, with its SQLSTATE ("23505" for a unique violation; empty
// when the connection itself failed).
class PgError : public std::runtime_error {
public:
    PgError(const std::string &message, std::string sqlState)
        : std::runtime_error(message), sqlState_(std::move(sqlState))
    {
    }
    const std::string &sqlState() const { return sqlState_; }
    bool uniqueViolation() const { return sqlState_ == "23505"; }

private:
    std::string sqlState_;
};

// The rows a statement returned, read by row and column; values arrive as text and are
// converted on reading.
class Result {
public:
    explicit Result(PGresult *result) : result_(result, PQclear) {}

    int rows() const { return PQntuples(result_.get()); }
    int columns() const { return PQnfields(result_.get()); }
    // What a column holds, from its type: whole numbers (and booleans), other numbers, or text.
    enum class Kind { integer, real, text };
    Kind kind(int column) const;
    // Rows changed by an INSERT, UPDATE or DELETE.
    std::int64_t changed() const;
    bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column); }
    QString text(int row, int column) const;
    std::optional<QString> optionalText(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    std::optional<std::int64_t> optionalInteger(int row, int column) const;
    double real(int row, int column) const;
    std::optional<double> optionalReal(int row, int column) const;
    bool boolean(int row, int column) const;
    // A boolean as 1 or 0, any other whole number as itself.
    std::int64_t integerOrBoolean(int row, int column) const;

private:
    std::unique_ptr<PGresult, decltype(&PQclear)> result_;
};

// The values of a statement's numbered parameters ($1, $2, …), each with its type.
class Params {
public:
    Params &add(const QString &value);
    Params &add(const char *value) { return add(QString::fromUtf8(value)); }
    Params &add(std::int64_t value);
    Params &add(int value) { return add(std::int64_t{value}); }
    Params &add(double value);
    Params &add(bool value);
    Params &add(std::nullptr_t);
    template <typename T>
    Params &add(const std::optional<T> &value)
    {
        return value ? add(*value) : add(nullptr);
    }

    template <typename... Args>
    static Params of(const Args &...args)
    {
        Params params;
        (params.add(args), ...);
        return params;
    }

private:
    friend class Connection;
    void _push(Oid type, std::optional<std::string> value);

    std::vector<Oid> types_;
    std::vector<std::optional<std::string>> values_;
};

// One connection (libpq's PGconn). Statements run through `run` are prepared once per
// connection and text, then executed with their parameters; nothing is ever spliced into
// the SQL.
class Connection {
public:
    // A libpq connection string or URL ("postgresql://user@host:port/db",
    // "host=/run/dir port=5432 dbname=x"). Throws PgError when it cannot connect.
    explicit Connection(const std::string &conninfo);
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Runs SQL without parameters (several statements may be given).
    void exec(const std::string &sql);
    Result run(const std::string &sql, const Params &params = {});
    template <typename... Args>
    Result run(const std::string &sql, const Args &...args)
    {
        return run(sql, Params::of(args...));
    }

    // Whether the connection still works (a server restart breaks it).
    bool healthy() const { return PQstatus(connection_.get()) == CONNECTION_OK; }
    // Idle, in a transaction, or in one a failed statement has spoiled.
    PGTransactionStatusType transactionStatus() const { return PQtransactionStatus(connection_.get()); }

private:
    std::unique_ptr<PGconn, decltype(&PQfinish)> connection_;
    std::unordered_map<std::string, std::string> prepared_;  // SQL and types → statement name
    int statementsPrepared_ = 0;  // names are never reused: forgotten statements stay on the server
};

// A transaction on a connection: committed by commit(), rolled back when it ends otherwise.
class Transaction {
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    Connection &connection() { return connection_; }
    void commit();

private:
    Connection &connection_;
    bool open_ = true;
};

} // namespace mnemara::pg
