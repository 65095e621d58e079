#pragma once

#include "api/fsrs_fit_api.h"
#include "platform/lifetime.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>
#include <optional>

namespace mnemara {

class LocalizationState;
class SettingsState;

// The settings screen's "Personal scheduling": how many reviews the server holds, whether
// the weights are fitted to them and how much closer that brought the predictions, the fit
// itself with its progress, and the way back to the default weights. Its texts follow the
// interface language. A fit the server finishes reaches the scheduler through the settings
// (the user's record's fsrs_w).
class PersonalScheduling : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by App.createPersonalScheduling")
    Q_PROPERTY(QString heldText READ heldText NOTIFY changed)
    Q_PROPERTY(QString weightsText READ weightsText NOTIFY changed)
    // Empty while there is nothing to compare.
    Q_PROPERTY(QString qualityText READ qualityText NOTIFY changed)
    // The fit under way, or what went wrong; empty otherwise.
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(double progress READ progress NOTIFY changed)
    // The scheduler uses weights of the user's own.
    Q_PROPERTY(bool personal READ personal NOTIFY changed)

public:
    static constexpr std::chrono::milliseconds pollInterval{1000};

    PersonalScheduling(std::shared_ptr<FsrsFitApi> api, SettingsState *settings, LocalizationState *l10n,
                       QObject *parent = nullptr);
    ~PersonalScheduling() override;

    QString heldText() const { return heldText_; }
    QString weightsText() const { return weightsText_; }
    QString qualityText() const { return qualityText_; }
    QString statusText() const { return statusText_; }
    bool busy() const { return busy_; }
    double progress() const { return progress_; }
    bool personal() const;

    // Asks the server again (the screen shows the section); a fit under way is followed.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void fit();
    Q_INVOKABLE void useDefaultWeights();

Q_SIGNALS:
    void changed();

private:
    enum class Problem { none, offline, failed, limit };

    QCoro::Task<> _refresh();
    QCoro::Task<> _fit();
    // Polls the job until it ends; then the weights it stored become the settings'.
    QCoro::Task<> _follow();
    void _take(const Json &status);
    void _fail(const std::exception &error);
    void _present();

    std::shared_ptr<FsrsFitApi> api_;
    QPointer<SettingsState> settings_;
    QPointer<LocalizationState> l10n_;
    std::optional<qint64> reviews_;
    Json fit_;  // the user's record's fsrs_fit, or null
    bool busy_ = false;
    bool following_ = false;
    double progress_ = 0;
    Problem problem_ = Problem::none;
    QString heldText_, weightsText_, qualityText_, statusText_;
    Lifetime lifetime_;  // last: gone before the members a resumed task could touch
};

} // namespace mnemara
