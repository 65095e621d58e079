#pragma once

#include "json/json.h"
#include "platform/lifetime.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace mnemara {

class ApiClient;
class Preferences;

// Preferences that live in memory, in the preferences store and (most of them) in the
// user's record on the server, each declared once as a row. Values are held as JSON (text,
// true/false, or an array) in the form the user's record has them.
class PreferenceSet {
public:
    // How a value is kept in the preferences store.
    enum class Stored { text, boolean, jsonText };

    struct Row {
        // The preferences store's key.
        QString key;
        // The member of the user's record; none for a preference of this device alone.
        std::optional<std::string> serverField;
        Stored stored = Stored::text;
        // The value while none is stored (null: none chosen).
        Json fallback;
        // A value in its valid form (normalised); none when it is not one.
        std::function<std::optional<Json>(const Json &)> valid;
    };

    using Validator = std::function<std::optional<Json>(const Json &)>;
    // Common validators: a text out of `allowed`; true or false.
    static Validator oneOf(QStringList allowed);
    static std::optional<Json> trueOrFalse(const Json &value);

    // Reads every row's stored value; an invalid one reads as the fallback.
    PreferenceSet(std::shared_ptr<ApiClient> api, std::shared_ptr<Preferences> preferences, std::vector<Row> rows);

    const Json &value(const QString &key) const;
    QString text(const QString &key) const;  // empty for null
    bool boolean(const QString &key) const;

    // Holds a valid value that differs from the held one; true when it did (the caller tells
    // its listeners, then saves). Nothing is written yet.
    bool change(const QString &key, const Json &value);
    // Writes the held value to the preferences store, then to the user's record when the row
    // has a field there. A failed server update is dropped: the local value stays and
    // nothing is retried.
    QCoro::Task<> save(QString key);
    // The two steps of save, for a caller that does something in between.
    QCoro::Task<> store(QString key);
    QCoro::Task<> send(QString key);

    // The values of the user's record win: each valid one that differs is held and stored
    // (not sent back); a missing or invalid one never clears a local one. True when any
    // value changed.
    QCoro::Task<bool> applyUser(Json user);

private:
    struct Entry {
        Row row;
        Json value;
    };
    Entry &_entry(const QString &key);
    const Entry &_entry(const QString &key) const;

    std::shared_ptr<ApiClient> api_;
    std::shared_ptr<Preferences> preferences_;
    std::vector<Entry> entries_;
    Lifetime lifetime_; // last: gone before the members a resumed task could touch
};

} // namespace mnemara
