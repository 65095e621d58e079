#pragma once

#include "sqlite/sqlite.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace mnemara::sql {

// Reads every row with `read`, then rewinds the statement so it holds no lock.
template <typename Read>
auto collect(Statement &statement, Read read)
{
    std::vector<decltype(read(statement))> rows;
    while (statement.step())
        rows.push_back(read(statement));
    statement.reset();
    return rows;
}

// The first row, if any.
template <typename Read>
auto single(Statement &statement, Read read) -> std::optional<decltype(read(statement))>
{
    std::optional<decltype(read(statement))> row;
    if (statement.step())
        row = read(statement);
    statement.reset();
    return row;
}

// The integer in the first column of the first row; 0 when there is none or it is null.
inline std::int64_t integerOrZero(Statement &statement)
{
    std::int64_t value = 0;
    if (statement.step())
        value = statement.optionalInteger(0).value_or(0);
    statement.reset();
    return value;
}

} // namespace mnemara::sql
