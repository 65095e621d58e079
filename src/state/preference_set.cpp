/*
 * Holds a fixed set of preferences in memory as JSON, backed by local storage and, for rows with a
 * server field, by the user's account. The constructor loads stored values, and values from
 * storage, callers or the server must pass the row's validator before they are held. change()
 * touches memory only, so a caller follows it with save(), which stores locally and then sends.
 * applyUser() goes the other way and takes the server's values into memory and local storage.
 */
#include "state/preference_set.h"

#include "api/api_client.h"
#include "platform/preferences.h"

#include <stdexcept>

namespace mnemara {

namespace {

// The stored form of a row's value, as JSON; null when nothing (or another kind) is stored.
Json storedValue(const Preferences &preferences, const PreferenceSet::Row &row)
{
    switch (row.stored) {
    case PreferenceSet::Stored::boolean:
        // A stored false is returned as false; only a missing value gives null and so leads to the
        // fallback.
        if (const auto on = preferences.boolean(row.key))
            return *on;
        return nullptr;
    case PreferenceSet::Stored::jsonText:
        // Text that does not parse counts as nothing stored.
        if (const auto text = preferences.string(row.key))
            return parseJson(*text).value_or(Json());
        return nullptr;
    case PreferenceSet::Stored::text:
        if (const auto text = preferences.string(row.key))
            return toStd(*text);
        return nullptr;
    }
    return nullptr;
}

QVariant toStored(const PreferenceSet::Row &row, const Json &value)
{
    switch (row.stored) {
    case PreferenceSet::Stored::boolean:
        return value.is_boolean() && value.get<bool>();
    case PreferenceSet::Stored::jsonText:
        // Kept as JSON, so a string is stored with its quotes, unlike in the text form below.
        return toQString(value.dump());
    case PreferenceSet::Stored::text:
        return value.is_string() ? toQString(value.get<std::string>()) : QString();
    }
    return {};
}

} // namespace

PreferenceSet::Validator PreferenceSet::oneOf(QStringList allowed)
{
    // The match is exact, including case, and the value is passed on unchanged.
    return [allowed = std::move(allowed)](const Json &value) -> std::optional<Json> {
        if (value.is_string() && allowed.contains(toQString(value.get<std::string>())))
            return value;
        return std::nullopt;
    };
}

std::optional<Json> PreferenceSet::trueOrFalse(const Json &value)
{
    // Only a JSON boolean passes; 1 or "true" is refused.
    return value.is_boolean() ? std::optional(value) : std::nullopt;
}

PreferenceSet::PreferenceSet(std::shared_ptr<ApiClient> api, std::shared_ptr<Preferences> preferences,
                             std::vector<Row> rows)
    : api_(std::move(api)), preferences_(std::move(preferences))
{
    for (Row &row : rows) {
        const Json stored = storedValue(*preferences_, row);
        // Null skips the validator, so a missing value and a refused one both end in the fallback,
        // which is not validated itself.
        std::optional<Json> valid = stored.is_null() ? std::nullopt : row.valid(stored);
        Json value = valid ? std::move(*valid) : row.fallback;
        entries_.push_back({std::move(row), std::move(value)});
    }
}

PreferenceSet::Entry &PreferenceSet::_entry(const QString &key)
{
    for (Entry &entry : entries_)
        if (entry.row.key == key)
            return entry;
    // An unknown key is a programming error, not a missing value, hence the exception.
    throw std::logic_error("no preference " + key.toStdString());
}

const PreferenceSet::Entry &PreferenceSet::_entry(const QString &key) const
{
    return const_cast<PreferenceSet *>(this)->_entry(key);
}

const Json &PreferenceSet::value(const QString &key) const
{
    return _entry(key).value;
}

QString PreferenceSet::text(const QString &key) const
{
    const Json &held = value(key);
    return held.is_string() ? toQString(held.get<std::string>()) : QString();
}

bool PreferenceSet::boolean(const QString &key) const
{
    const Json &held = value(key);
    return held.is_boolean() && held.get<bool>();
}

bool PreferenceSet::change(const QString &key, const Json &value)
{
    Entry &entry = _entry(key);
    // The validator's result is compared and kept, not the raw input. False means refused or
    // unchanged, so there is nothing to save.
    std::optional<Json> valid = entry.row.valid(value);
    if (!valid || *valid == entry.value)
        return false;
    entry.value = std::move(*valid);
    return true;
}

// The key is taken by value because the coroutine still needs it after its first wait.
QCoro::Task<> PreferenceSet::save(QString key)
{
    const auto alive = lifetime_.watch();
    auto stored = store(key);
    // Local storage comes first, so the choice is kept even if sending fails; if storing throws,
    // nothing is sent.
    co_await stored;
    // Checked before send() uses this object again after the wait.
    alive.check();
    auto sent = send(key);
    co_await sent;
}

QCoro::Task<> PreferenceSet::store(QString key)
{
    const Entry &entry = _entry(key);
    auto stored = preferences_->setValue(key, toStored(entry.row, entry.value));
    co_await stored;
}

QCoro::Task<> PreferenceSet::send(QString key)
{
    const Entry &entry = _entry(key);
    // Rows without a server field exist only locally.
    if (!entry.row.serverField)
        co_return;
    Json update = Json::object();
    // The update carries this one field, so other preferences are not sent along.
    update[*entry.row.serverField] = entry.value;
    try {
        auto sent = api_->patchMe(std::move(update));
        co_await sent;
    } catch (const std::exception &) {
        // Offline, signed out or refused: the local value stays.
    }
}

QCoro::Task<bool> PreferenceSet::applyUser(Json user)
{
    const auto alive = lifetime_.watch();
    bool any = false;
    for (Entry &entry : entries_) {
        if (!entry.row.serverField || !user.is_object())
            continue;
        const auto member = user.find(*entry.row.serverField);
        // A missing or null field means the server has no value, and the local one stays.
        if (member == user.end() || member->is_null())
            continue;
        std::optional<Json> valid = entry.row.valid(*member);
        // Refused and equal values are skipped, so they cause no write and do not count as a
        // change.
        if (!valid || *valid == entry.value)
            continue;
        entry.value = std::move(*valid);
        // Written locally only; the value came from the server and is not sent back.
        auto stored = preferences_->setValue(entry.row.key, toStored(entry.row, entry.value));
        co_await stored;
        // The loop goes on to read entries_, so this is checked after each wait.
        alive.check();
        any = true;
    }
    co_return any;
}

} // namespace mnemara
