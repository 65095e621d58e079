#include "sql_session.h"

#include <algorithm>
#include <stdexcept>

namespace mnemara::server {

namespace {

[[noreturn]] void wrongKind(int column)
{
    throw std::logic_error("column " + std::to_string(column) + " holds another kind of value");
}

// Member, table and column names come from the code, never from a request; anything else
// is a mistake.
const std::string &memberName(const std::string &member)
{
    if (member.empty() || !std::all_of(member.begin(), member.end(), [](char c) {
            return (c >= 'a' && c <= 'z') || c == '_';
        }))
        throw std::logic_error("not a member name: " + member);
    return member;
}

} // namespace

const SqlValue &SqlRow::_at(int column) const
{
    if (column < 0 || column >= int(values_->size()))
        throw std::out_of_range("no such column");
    return (*values_)[std::size_t(column)];
}

SqlRow SqlRows::operator[](int row) const
{
    if (row < 0 || row >= size())
        throw std::out_of_range("no such row");
    return SqlRow(rows_[std::size_t(row)]);
}

bool SqlRow::isNull(int column) const
{
    return std::holds_alternative<std::nullptr_t>(_at(column));
}

QString SqlRow::text(int column) const
{
    const SqlValue &value = _at(column);
    if (const auto *text = std::get_if<QString>(&value))
        return *text;
    if (const auto *integer = std::get_if<std::int64_t>(&value))
        return QString::number(*integer);
    if (const auto *real = std::get_if<double>(&value))
        return QString::number(*real, 'g', 17);
    return QString();
}

std::optional<QString> SqlRow::optionalText(int column) const
{
    return isNull(column) ? std::nullopt : std::optional(text(column));
}

std::int64_t SqlRow::integer(int column) const
{
    const SqlValue &value = _at(column);
    if (const auto *integer = std::get_if<std::int64_t>(&value))
        return *integer;
    if (const auto *real = std::get_if<double>(&value))
        return std::int64_t(*real);
    if (std::holds_alternative<std::nullptr_t>(value))
        return 0;
    wrongKind(column);
}

std::optional<std::int64_t> SqlRow::optionalInteger(int column) const
{
    return isNull(column) ? std::nullopt : std::optional(integer(column));
}

double SqlRow::real(int column) const
{
    const SqlValue &value = _at(column);
    if (const auto *real = std::get_if<double>(&value))
        return *real;
    if (const auto *integer = std::get_if<std::int64_t>(&value))
        return double(*integer);
    if (std::holds_alternative<std::nullptr_t>(value))
        return 0;
    wrongKind(column);
}

std::optional<double> SqlRow::optionalReal(int column) const
{
    return isNull(column) ? std::nullopt : std::optional(real(column));
}

void SqlSession::refuseUnstorable(const std::vector<SqlValue> &params)
{
    for (const SqlValue &value : params)
        if (const auto *text = std::get_if<QString>(&value); text && !storable(*text))
            throw UnstorableText();
}

Statement &SqliteSession::_bound(const std::string &sql, const std::vector<SqlValue> &params)
{
    refuseUnstorable(params);
    // Every parameter must be "$k" with a value: SQLite would take "$1::bigint" (a cast to
    // PostgreSQL) as a name of its own, or a "$3" without a value, and bind null in silence.
    Statement &statement = db_.prepare(sql);
    for (int index = 1; index <= statement.parameterCount(); ++index) {
        const QString name = statement.parameterName(index);
        bool numbered = false;
        const qsizetype k = name.startsWith(u'$') ? name.mid(1).toLongLong(&numbered) : 0;
        if (!numbered || k < 1 || k > qsizetype(params.size()))
            throw std::logic_error("statement parameter " + name.toStdString() + " has no value: " + sql);
        std::visit(
            [&](const auto &value) {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::nullptr_t>)
                    statement.bindNull(index);
                else
                    statement.bind(index, value);
            },
            params[std::size_t(k - 1)]);
    }
    return statement;
}

SqlRows SqliteSession::query(const std::string &sql, const std::vector<SqlValue> &params)
{
    Statement &statement = _bound(sql, params);
    std::vector<std::vector<SqlValue>> rows;
    while (statement.step()) {
        std::vector<SqlValue> &row = rows.emplace_back();
        for (int column = 0; column < statement.columnCount(); ++column) {
            switch (statement.kind(column)) {
            case Statement::Kind::null: row.emplace_back(nullptr); break;
            case Statement::Kind::integer: row.emplace_back(statement.integer(column)); break;
            case Statement::Kind::real: row.emplace_back(statement.real(column)); break;
            case Statement::Kind::text: row.emplace_back(statement.text(column)); break;
            }
        }
    }
    return SqlRows(std::move(rows));
}

std::int64_t SqliteSession::execute(const std::string &sql, const std::vector<SqlValue> &params)
{
    _bound(sql, params).run();
    return db_.changes();
}

std::string SqliteSession::jsonText(const std::string &column, const std::string &member) const
{
    return "json_extract(" + column + ", '$." + memberName(member) + "')";
}

void PostgresSession::lockUser(const QString &userId)
{
    refuseUnstorable({userId});
    // The row is made for a user who has none yet (the first push of a new account).
    db_.run("INSERT INTO user_versions (user_id) VALUES ($1) ON CONFLICT (user_id) DO NOTHING", userId);
    db_.run("SELECT last_version FROM user_versions WHERE user_id = $1 FOR UPDATE", userId);
}

void PostgresSession::identityFollowsRows(const std::string &table, const std::string &column)
{
    const std::string name = memberName(table), key = memberName(column);
    db_.run("SELECT setval(pg_get_serial_sequence('" + name + "', '" + key + "'), COALESCE(MAX(" + key
            + "), 0) + 1, false) FROM " + name);
}

std::string PostgresSession::jsonText(const std::string &column, const std::string &member) const
{
    return "(" + column + "::jsonb ->> '" + memberName(member) + "')";
}

pg::Params PostgresSession::_params(const std::vector<SqlValue> &params) const
{
    refuseUnstorable(params);
    pg::Params bound;
    for (const SqlValue &value : params)
        std::visit([&](const auto &v) { bound.add(v); }, value);
    return bound;
}

SqlRows PostgresSession::query(const std::string &sql, const std::vector<SqlValue> &params)
{
    const pg::Result result = db_.run(sql, _params(params));
    std::vector<std::vector<SqlValue>> rows(std::size_t(result.rows()));
    for (int r = 0; r < result.rows(); ++r) {
        for (int column = 0; column < result.columns(); ++column) {
            std::vector<SqlValue> &row = rows[std::size_t(r)];
            if (result.isNull(r, column)) {
                row.emplace_back(nullptr);
                continue;
            }
            switch (result.kind(column)) {
            case pg::Result::Kind::integer: row.emplace_back(result.integerOrBoolean(r, column)); break;
            case pg::Result::Kind::real: row.emplace_back(result.real(r, column)); break;
            case pg::Result::Kind::text: row.emplace_back(result.text(r, column)); break;
            }
        }
    }
    return SqlRows(std::move(rows));
}

std::int64_t PostgresSession::execute(const std::string &sql, const std::vector<SqlValue> &params)
{
    return db_.run(sql, _params(params)).changed();
}

} // namespace mnemara::server
