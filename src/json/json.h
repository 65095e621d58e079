#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <optional>

namespace mnemara {

// All JSON of the stored and wire formats: members keep their order, and 6.0 stays 6.0.
using Json = nlohmann::ordered_json;

inline std::string toStd(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

inline QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Parses JSON text; none when it is not JSON.
inline std::optional<Json> parseJson(const QByteArray &utf8)
{
    Json json = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded())
        return std::nullopt;
    return json;
}

inline std::optional<Json> parseJson(const QString &text)
{
    return parseJson(text.toUtf8());
}

// A JSON value as plain text: a string as it is, anything else in its JSON form (42, 4.5,
// true, null).
inline QString jsonPlainText(const Json &value)
{
    return value.is_string() ? toQString(value.get<std::string>()) : toQString(value.dump());
}

// The text member `name` of an object; none when absent or not text.
inline std::optional<QString> textMember(const Json &object, const char *name)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return toQString(it->get<std::string>());
}

// A JSON number as a whole number, truncated toward zero; 0 for NaN, and clamped to the
// 64-bit range (converting a larger double would be undefined).
inline std::int64_t truncatedInteger(const Json &number)
{
    if (number.is_number_integer())
        return number.is_number_unsigned() && number.get<std::uint64_t>() > std::uint64_t(INT64_MAX)
                   ? INT64_MAX
                   : number.get<std::int64_t>();
    const double value = std::trunc(number.get<double>());
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return std::int64_t(value);
}

// A text, or null for none.
inline Json textOrNull(const std::optional<QString> &text)
{
    return text ? Json(toStd(*text)) : Json(nullptr);
}

// Compact UTF-8 JSON text.
inline QByteArray dumpJson(const Json &json)
{
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace mnemara
