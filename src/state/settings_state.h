#pragma once

#include "domain/scheduler.h"
#include "json/json.h"
#include "state/preference_set.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace mnemara {

class ApiClient;
class Preferences;

// The interface language, the scheduling algorithm and the FSRS weights. Values live in
// memory, in the preferences store and in the user's record on the server; a change goes
// to them in that order (listeners are told before anything is written), and a failed
// server update is dropped: the local value stays.
class SettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application root")
    // The chosen interface language, or empty to follow the system.
    Q_PROPERTY(QString localeCode READ localeCode NOTIFY changed)
    Q_PROPERTY(QString algorithm READ algorithm NOTIFY changed)

public:
    SettingsState(std::shared_ptr<ApiClient> api, std::shared_ptr<Preferences> preferences,
                  QObject *parent = nullptr);

    QString localeCode() const;
    std::optional<QString> locale() const;
    QString algorithm() const;
    std::optional<std::vector<double>> fsrsWeights() const;

    SchedulerProfile schedulerProfile() const { return {algorithm(), fsrsWeights()}; }
    // The chosen code, else "ru" when the interface resolved to Russian, else "en".
    QString effectiveLocaleCode(const QString &resolvedLocaleName) const;

    QCoro::Task<> setLocale(QString code);
    QCoro::Task<> setAlgorithm(QString name);
    // Back to the default weights, here and on the server.
    QCoro::Task<> clearFsrsWeights();
    // The server's values win after sign-in; a missing or invalid one never clears a local one.
    QCoro::Task<> applyUser(Json user);

    // For QML: the same changes, started and left to finish on their own.
    Q_INVOKABLE void chooseLocale(const QString &code);
    Q_INVOKABLE void chooseAlgorithm(const QString &name);

Q_SIGNALS:
    void changed();

private:
    // Tells the listeners, then writes the value where it lives.
    QCoro::Task<> _change(QString key, Json value);

    PreferenceSet preferences_;
};

} // namespace mnemara
