/*
 * Shortens counts and server time stamps for display, working on the stamp as text without parsing
 * it.
 */
#include "l10n/admin_format.h"

#include <cmath>

namespace mnemara {

QString formatCompact(std::int64_t n)
{
    // INT64_MIN has no positive counterpart, so INT64_MAX stands in; the two look the same in
    // millions.
    if (n < 0)
        return u'-' + formatCompact(n == INT64_MIN ? INT64_MAX : -n);
    if (n < 1'000)
        return QString::number(n);
    // Rounded to one decimal first, so that 999,950 is not written "1000.0k".
    const double thousands = std::round(double(n) / 100.0) / 10.0;
    // 1,550 becomes 15.5, rounds to 16 and shows as 1.6k.
    if (thousands < 1'000.0)
        return QString::number(thousands, 'f', 1) + u'k';
    return QString::number(std::round(double(n) / 100'000.0) / 10.0, 'f', 1) + u'M';
}

QString formatAdminTimestamp(const std::optional<QString> &stamp)
{
    if (!stamp || stamp->size() < 16)
        return QStringLiteral("—");
    QString shown = stamp->left(16);
    if (const qsizetype t = shown.indexOf(u'T'); t >= 0)
        shown[t] = u' ';
    return shown + QStringLiteral(" UTC");
}

} // namespace mnemara
