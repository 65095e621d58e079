#pragma once

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mnemara {

// All JSON of the stored and wire formats: members keep their order, and 6.0 stays 6.0.
using Json = nlohmann::ordered_json;

// An empty object with room for `members` members. An object keeps its members in a
// vector of pairs with a constant key, which it copies (not moves) when it grows: built
// member by member without room, it copies each nested document added before a growth.
inline Json objectWithRoom(std::size_t members)
{
    Json json = Json::object();
    json.get_ref<Json::object_t &>().reserve(members);
    return json;
}

inline std::string toStd(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    return std::string(utf8.constData(), size_t(utf8.size()));
}

inline QString toQString(const std::string &text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// How deep arrays and objects may nest in JSON read from outside. Every format here needs
// fewer than ten levels; the limit keeps a hostile document from costing a deep recursion
// (copies, comparisons) or millions of nodes built from a run of unclosed brackets.
inline constexpr std::size_t maxJsonDepth = 64;

// What a document read from outside may hold beyond maxJsonDepth. Objects keep their
// members in order and find each new key by comparing it with every member before it, so
// an object's reading costs the square of its size: a cap on members per object keeps the
// cost of a document proportional to its length, and one on values bounds its memory.
struct JsonLimits {
    std::size_t membersPerObject = SIZE_MAX;
    std::size_t values = SIZE_MAX;
};

// JSON text read from outside: the value, or the reason it is not usable JSON.
struct JsonRead {
    std::optional<Json> value;
    std::string error; // the decoder's message when there is no value
    bool overLimit = false; // the text went past maxJsonDepth or the JsonLimits (error says which)
};

namespace detail {

// Builds the document like the library's own parser but stops at the first error (a
// number out of range, too deep a nesting, a JsonLimits passed) instead of throwing.
class DepthLimitedSax
{
public:
    DepthLimitedSax(Json &result, JsonLimits limits) : _dom(result, /*allow_exceptions=*/false), _limits(limits) {}

    bool null() { return value() && _dom.null(); }
    bool boolean(bool v) { return value() && _dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return value() && _dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value() && _dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t &text) { return value() && _dom.number_float(v, text); }
    bool string(Json::string_t &v) { return value() && _dom.string(v); }
    bool binary(Json::binary_t &v) { return value() && _dom.binary(v); }
    bool key(Json::string_t &v)
    {
        if (++_members.back() > _limits.membersPerObject)
            return stop("an object with more than " + std::to_string(_limits.membersPerObject) + " members");
        return _dom.key(v);
    }
    bool start_object(std::size_t size) { return enter() && _dom.start_object(size); }
    bool end_object() { leave(); return _dom.end_object(); }
    bool start_array(std::size_t size) { return enter() && _dom.start_array(size); }
    bool end_array() { leave(); return _dom.end_array(); }
    bool parse_error(std::size_t position, const std::string &token, const nlohmann::detail::exception &error)
    {
        _error = error.what();
        return _dom.parse_error(position, token, error);
    }

    const std::string &error() const { return _error; }
    bool overLimit() const { return _overLimit; }

private:
    bool value()
    {
        if (++_values <= _limits.values)
            return true;
        return stop("more than " + std::to_string(_limits.values) + " values");
    }

    bool enter()
    {
        if (!value())
            return false;
        if (_members.size() >= maxJsonDepth)
            return stop("nesting deeper than " + std::to_string(maxJsonDepth) + " levels");
        _members.push_back(0);
        return true;
    }

    void leave() { _members.pop_back(); }

    bool stop(std::string why)
    {
        _error = std::move(why);
        _overLimit = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> _dom;
    JsonLimits _limits;
    std::vector<std::size_t> _members; // per open object or array: members so far
    std::size_t _values = 0;
    std::string _error;
    bool _overLimit = false;
};

} // namespace detail

// Reads JSON text (UTF-8). Never throws: malformed text, numbers beyond the double range,
// nesting deeper than maxJsonDepth and text past `limits` all come back as an error.
inline JsonRead readJson(const char *first, const char *last, JsonLimits limits = {})
{
    Json document;
    detail::DepthLimitedSax sax(document, limits);
    const bool complete = Json::sax_parse(first, last, &sax, nlohmann::detail::input_format_t::json,
                                          /*strict=*/true);
    if (!complete || document.is_discarded())
        return {std::nullopt, sax.error().empty() ? std::string("malformed JSON") : sax.error(), sax.overLimit()};
    return {std::move(document), {}, false};
}

inline JsonRead readJson(const std::string &utf8, JsonLimits limits = {})
{
    return readJson(utf8.data(), utf8.data() + utf8.size(), limits);
}

// Parses JSON text; none when it is not usable JSON (see readJson).
inline std::optional<Json> parseJson(const QByteArray &utf8)
{
    return readJson(utf8.constData(), utf8.constData() + utf8.size()).value;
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

// The number member `name` of an object; none when absent or not a number.
inline std::optional<double> numberMember(const Json &object, const char *name)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(name);
    if (it == object.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// The member `name` of an object; null when absent or not an object.
inline const Json &memberOrNull(const Json &object, const char *name)
{
    static const Json null;
    if (!object.is_object())
        return null;
    const auto it = object.find(name);
    return it == object.end() ? null : *it;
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

// The JSON a stored text holds, or `fallback` when it holds none.
inline Json parsedOr(const QString &text, Json fallback)
{
    return parseJson(text).value_or(std::move(fallback));
}

// Compact UTF-8 JSON text.
inline QByteArray dumpJson(const Json &json)
{
    const std::string text = json.dump();
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace mnemara
