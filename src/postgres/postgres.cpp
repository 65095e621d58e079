#include "postgres/postgres.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace mnemara::pg {

namespace {

// Type identifiers of the parameters sent (pg_type's oids, fixed for the built-in types).
constexpr Oid boolType = 16;
constexpr Oid int8Type = 20;
constexpr Oid textType = 25;
constexpr Oid float8Type = 701;

std::string errorState(const PGresult *result)
{
    const char *state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    return state ? state : "";
}

// The result of a call, or PgError with the server's message.
Result checked(PGconn *connection, PGresult *raw)
{
    Result result(raw);
    const ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return result;
    const char *message = raw ? PQresultErrorMessage(raw) : PQerrorMessage(connection);
    throw PgError(message && *message ? message : "the database call failed", errorState(raw));
}

const char *valueAt(const PGresult *result, int row, int column)
{
    if (row < 0 || row >= PQntuples(result) || column < 0 || column >= PQnfields(result))
        throw PgError("no such row or column in a result", "");
    return PQgetvalue(result, row, column);
}

} // namespace

Result::Kind Result::kind(int column) const
{
    switch (PQftype(result_.get(), column)) {
    case 16:  // bool
    case 20:  // int8
    case 21:  // int2
    case 23:  // int4
        return Kind::integer;
    case 700:   // float4
    case 701:   // float8
    case 1700:  // numeric
        return Kind::real;
    default: return Kind::text;
    }
}

std::int64_t Result::changed() const
{
    const char *count = PQcmdTuples(result_.get());
    std::int64_t value = 0;
    std::from_chars(count, count + std::char_traits<char>::length(count), value);
    return value;
}

QString Result::text(int row, int column) const
{
    return QString::fromUtf8(valueAt(result_.get(), row, column));
}

std::optional<QString> Result::optionalText(int row, int column) const
{
    return isNull(row, column) ? std::nullopt : std::optional(text(row, column));
}

std::int64_t Result::integer(int row, int column) const
{
    const char *value = valueAt(result_.get(), row, column);
    std::int64_t number = 0;
    const auto end = value + std::char_traits<char>::length(value);
    if (std::from_chars(value, end, number).ptr != end)
        throw PgError(std::string("not an integer: ") + value, "");
    return number;
}

std::optional<std::int64_t> Result::optionalInteger(int row, int column) const
{
    return isNull(row, column) ? std::nullopt : std::optional(integer(row, column));
}

double Result::real(int row, int column) const
{
    // Not strtod: it reads by the process's locale (a decimal comma in some).
    const std::string_view value = valueAt(result_.get(), row, column);
    if (value == "NaN")
        return std::nan("");
    if (value == "Infinity" || value == "-Infinity")
        return value[0] == '-' ? -HUGE_VAL : HUGE_VAL;
    double number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (error != std::errc() || end != value.data() + value.size())
        throw PgError("not a number: " + std::string(value), "");
    return number;
}

std::optional<double> Result::optionalReal(int row, int column) const
{
    return isNull(row, column) ? std::nullopt : std::optional(real(row, column));
}

bool Result::boolean(int row, int column) const
{
    return valueAt(result_.get(), row, column)[0] == 't';
}

std::int64_t Result::integerOrBoolean(int row, int column) const
{
    const char first = valueAt(result_.get(), row, column)[0];
    if (first == 't' || first == 'f')
        return first == 't' ? 1 : 0;
    return integer(row, column);
}

void Params::_push(Oid type, std::optional<std::string> value)
{
    types_.push_back(type);
    values_.push_back(std::move(value));
}

Params &Params::add(const QString &value)
{
    _push(textType, value.toStdString());
    return *this;
}

Params &Params::add(std::int64_t value)
{
    _push(int8Type, std::to_string(value));
    return *this;
}

Params &Params::add(double value)
{
    // Shortest text that reads back as the same double; PostgreSQL spells the rest itself.
    char text[32];
    if (std::isnan(value))
        _push(float8Type, std::string("NaN"));
    else if (std::isinf(value))
        _push(float8Type, std::string(value > 0 ? "Infinity" : "-Infinity"));
    else
        _push(float8Type, std::string(text, std::to_chars(text, text + sizeof text, value).ptr));
    return *this;
}

Params &Params::add(bool value)
{
    _push(boolType, std::string(value ? "t" : "f"));
    return *this;
}

Params &Params::add(std::nullptr_t)
{
    _push(0, std::nullopt);  // the statement decides the type
    return *this;
}

namespace {

// A database that does not answer holds a connection attempt for ten seconds, not for the
// system's TCP timeout (minutes); a connect_timeout in the string itself comes later and wins.
PGconn *connect(const std::string &conninfo)
{
    const char *keywords[] = {"connect_timeout", "dbname", nullptr};
    const char *values[] = {"10", conninfo.c_str(), nullptr};
    return PQconnectdbParams(keywords, values, 1);
}

} // namespace

Connection::Connection(const std::string &conninfo) : connection_(connect(conninfo), PQfinish)
{
    if (!connection_ || PQstatus(connection_.get()) != CONNECTION_OK)
        throw PgError(std::string("cannot connect to the database: ") +
                          (connection_ ? PQerrorMessage(connection_.get()) : "out of memory"),
                      "");
    // Numbers and texts are read back exactly as written.
    exec("SET client_encoding = 'UTF8'; SET extra_float_digits = 3; SET client_min_messages = warning");
}

void Connection::exec(const std::string &sql)
{
    checked(connection_.get(), PQexec(connection_.get(), sql.c_str()));
}

Result Connection::run(const std::string &sql, const Params &params)
{
    // Prepared once per text and parameter types: the types are fixed at preparation, and
    // the same SQL may take a whole number one time and a fraction or a null the next.
    std::string key = sql;
    for (const Oid type : params.types_)
        key += '\x1f' + std::to_string(type);
    auto known = prepared_.find(key);
    if (known == prepared_.end()) {
        const std::string name = "s" + std::to_string(++statementsPrepared_);
        checked(connection_.get(), PQprepare(connection_.get(), name.c_str(), sql.c_str(), int(params.types_.size()),
                                             params.types_.data()));
        known = prepared_.emplace(std::move(key), name).first;
    }
    std::vector<const char *> values;
    values.reserve(params.values_.size());
    for (const auto &value : params.values_)
        values.push_back(value ? value->c_str() : nullptr);
    try {
        return checked(connection_.get(), PQexecPrepared(connection_.get(), known->second.c_str(), int(values.size()),
                                                         values.data(), nullptr, nullptr, 0));
    } catch (const PgError &error) {
        // A newer server changed the schema under this one ("cached plan must not change
        // result type"): this transaction is lost, the next prepares its statements anew.
        if (error.sqlState() == "0A000")
            prepared_.clear();
        throw;
    }
}

Transaction::Transaction(Connection &connection) : connection_(connection)
{
    // A second BEGIN is only a warning to PostgreSQL: an inner transaction would end the outer.
    if (connection_.transactionStatus() != PQTRANS_IDLE)
        throw std::logic_error("a transaction is already open on this connection");
    connection_.exec("BEGIN");
}

Transaction::~Transaction()
{
    if (!open_)
        return;
    try {
        connection_.exec("ROLLBACK");
    } catch (...) {
        // The connection broke: the server has rolled back already.
    }
}

void Transaction::commit()
{
    // After a failed statement PostgreSQL answers COMMIT with a rollback and no error: a
    // caller that caught that failure and went on must not take it for saved.
    const bool failedEarlier = connection_.transactionStatus() == PQTRANS_INERROR;
    connection_.exec("COMMIT");
    open_ = false;
    if (failedEarlier)
        throw PgError("a statement of the transaction failed: nothing was saved", "25P02");
}

} // namespace mnemara::pg
