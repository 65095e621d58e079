/*
 * Plays a URL through a single QMediaPlayer and turns its signals into one awaited answer: true
 * once playback starts, false on an error, at the time limit or when the player is destroyed. The
 * end of a track is reported separately, through ended().
 */
#include "audio/qt_audio_player.h"

#include "platform/log.h"

#include <QCoroFuture>
#include <QPromise>
#include <QTimer>

namespace mnemara {

QtAudioPlayer::QtAudioPlayer()
{
    player_.setAudioOutput(&output_);
    connect(&player_, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
        if (status == QMediaPlayer::EndOfMedia)
            Q_EMIT ended();
    });
}

QtAudioPlayer::~QtAudioPlayer() = default;

QCoro::Task<bool> QtAudioPlayer::play(QUrl url)
{
    // Taken before the wait, because this object can be destroyed while the coroutine is
    // suspended; after the wait only this watch is read, no member.
    const auto alive = lifetime_.watch();
    player_.stop();
    // Settles once: playing, an error, or the time limit.
    auto started = std::make_shared<QPromise<bool>>();
    started->start();
    QFuture<bool> result = started->future();
    const auto settle = [started](bool playing) {
        // The future itself is the "already settled" flag, shared by the copies of this lambda: an
        // error that follows the start finds it finished and changes nothing.
        if (started->future().isFinished())
            return;
        started->addResult(playing);
        started->finish();
    };
    QObject context; // the connections below end with this task
    connect(&player_, &QMediaPlayer::playbackStateChanged, &context, [settle](QMediaPlayer::PlaybackState state) {
        if (state == QMediaPlayer::PlayingState)
            settle(true);
    });
    connect(&player_, &QMediaPlayer::errorOccurred, &context,
            [settle](QMediaPlayer::Error, const QString &message) {
                // The source is a signed link: only the player's own message is written.
                qCWarning(lcAudio) << "playback failed:" << message;
                settle(false);
            });
    // Without this, a call waiting while the player is destroyed would stay suspended until the
    // time limit.
    connect(&player_, &QObject::destroyed, &context, [settle] { settle(false); });
    QTimer::singleShot(startLimitMs, &context, [settle] { settle(false); });
    // The source is set only after the signals are connected, so an error reported at once is not
    // missed.
    player_.setSource(url);
    player_.play();
    const bool playing = co_await result;
    // A start seen just before this object was destroyed still counts as false.
    co_return playing && alive.alive();
}

void QtAudioPlayer::stop()
{
    player_.stop();
}

} // namespace mnemara
