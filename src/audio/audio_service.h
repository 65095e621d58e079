#pragma once

#include "platform/lifetime.h"

#include <QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace mnemara {

// The platform's audio player, as the service uses it.
class AudioPlayer : public QObject {
    Q_OBJECT

public:
    ~AudioPlayer() override = default;

    // Stops what plays, then plays the URL; true once playback has started, false when the
    // source cannot be played.
    virtual QCoro::Task<bool> play(QUrl url) = 0;
    virtual void stop() = 0;

Q_SIGNALS:
    // The sound that was playing came to its end.
    void ended();
};

// Plays card recordings. One player, made on first use; a new sound stops the previous one.
class AudioService : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application root")

public:
    using PlayerFactory = std::function<std::unique_ptr<AudioPlayer>()>;

    // The default factory makes the Qt Multimedia player.
    explicit AudioService(PlayerFactory makePlayer = {}, QObject *parent = nullptr);
    ~AudioService() override;

    // True when playback started; an empty URL or any failure gives false, nothing is reported.
    QCoro::Task<bool> playUrl(QString url);
    // Releases the player; a later playUrl makes a new one.
    void dispose();

    bool hasPlayer() const { return player_ != nullptr; }

Q_SIGNALS:
    void playbackEnded();

private:
    PlayerFactory makePlayer_;
    std::unique_ptr<AudioPlayer> player_;
    Lifetime lifetime_; // last: gone before the members a resumed task could touch
};

} // namespace mnemara
