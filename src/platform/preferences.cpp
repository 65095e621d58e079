/*
 * Narrows the untyped result of value() to text or a boolean. A value of another type gives none
 * instead of being converted, so callers handle it just like an absent key.
 */
#include "platform/preferences.h"

namespace mnemara {

std::optional<QString> Preferences::string(const QString &key) const
{
    const auto v = value(key);
    if (!v || v->typeId() != QMetaType::QString)
        return std::nullopt;
    return v->toString();
}

std::optional<bool> Preferences::boolean(const QString &key) const
{
    const auto v = value(key);
    if (!v)
        return std::nullopt;
    if (v->typeId() == QMetaType::Bool)
        return v->toBool();
    // Settings files keep booleans as the texts "true" and "false".
    if (v->typeId() == QMetaType::QString) {
        // The match is exact: "True" or "1" gives none.
        if (v->toString() == QLatin1String("true"))
            return true;
        if (v->toString() == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

} // namespace mnemara
