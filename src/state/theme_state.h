#pragma once

#include "json/json.h"
#include "platform/lifetime.h"
#include "state/preference_set.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

namespace mnemara {

class AccentReader;
class ApiClient;
class Preferences;

// The appearance settings: light/dark/system mode, the seed colour, following the system
// accent colour, contrast and sounds. Like the settings state, a change goes to memory,
// listeners, the preferences store and (except sounds) the user's record, in that order.
class ThemeState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application root")
    Q_PROPERTY(QString mode READ mode NOTIFY changed)
    Q_PROPERTY(QString seedHex READ seedHex NOTIFY changed)
    Q_PROPERTY(bool dynamicColor READ dynamicColor NOTIFY changed)
    Q_PROPERTY(QString contrast READ contrast NOTIFY changed)
    Q_PROPERTY(bool soundEnabled READ soundEnabled NOTIFY changed)
    Q_PROPERTY(QColor effectiveSeed READ effectiveSeed NOTIFY changed)
    // Whether the system reports an accent colour dynamic colour could follow.
    Q_PROPERTY(bool systemAccentKnown READ systemAccentKnown NOTIFY changed)

public:
    ThemeState(std::shared_ptr<ApiClient> api, std::shared_ptr<Preferences> preferences,
               std::shared_ptr<AccentReader> accentReader, QObject *parent = nullptr);

    QString mode() const;      // "system", "light" or "dark"
    QString seedHex() const;   // empty for the default preset
    bool dynamicColor() const;
    QString contrast() const;  // "standard", "medium" or "high"
    double contrastLevel() const;  // 0.0, 0.5 or 1.0
    bool soundEnabled() const;
    const std::optional<QColor> &systemAccent() const { return systemAccent_; }
    bool accentLoaded() const { return accentLoaded_; }
    bool systemAccentKnown() const { return systemAccent_.has_value(); }

    QColor seed() const;
    // The system accent when dynamic colour is on and one is known, else the seed.
    QColor effectiveSeed() const;

    QCoro::Task<> setMode(QString mode);
    QCoro::Task<> setSeedHex(QString hex);
    QCoro::Task<> setDynamicColor(bool on);
    QCoro::Task<> setContrast(QString contrast);
    QCoro::Task<> setSoundEnabled(bool on);
    // The server's values after sign-in; missing or invalid ones change nothing.
    QCoro::Task<> applyUser(Json user);
    QCoro::Task<> refreshSystemAccent();

    Q_INVOKABLE void chooseMode(const QString &mode);
    Q_INVOKABLE void chooseSeedHex(const QString &hex);
    Q_INVOKABLE void chooseDynamicColor(bool on);
    Q_INVOKABLE void chooseContrast(const QString &contrast);
    Q_INVOKABLE void chooseSoundEnabled(bool on);
    // A preset chosen in the seed picker: dynamic colour goes off first (else the chosen
    // colour would not show), then the seed follows.
    Q_INVOKABLE void choosePreset(const QString &hex);

Q_SIGNALS:
    void changed();

private:
    // Tells the listeners, then writes the value where it lives.
    QCoro::Task<> _change(QString key, Json value);

    PreferenceSet preferences_;
    std::shared_ptr<AccentReader> accentReader_;
    std::optional<QColor> systemAccent_;
    bool accentLoaded_ = false;
    Lifetime lifetime_; // last: gone before the members a resumed task could touch
};

} // namespace mnemara
