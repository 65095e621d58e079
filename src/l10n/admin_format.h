#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace mnemara {

// A count for the statistics: plain digits below 1,000, then thousands and millions with
// one decimal ("1.5k", "2.0M"). A count that would round to 1000.0k is shown as "1.0M".
QString formatCompact(std::int64_t n);

// A server time stamp (ISO 8601, UTC) as "2026-12-15 09:30 UTC"; "—" when there is none or
// it is shorter than date, hours and minutes.
QString formatAdminTimestamp(const std::optional<QString> &stamp);

} // namespace mnemara
