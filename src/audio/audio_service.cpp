#include "audio/audio_service.h"

#include "audio/qt_audio_player.h"

namespace mnemara {

AudioService::AudioService(PlayerFactory makePlayer, QObject *parent)
    : QObject(parent), makePlayer_(makePlayer ? std::move(makePlayer) : PlayerFactory([] {
          return std::unique_ptr<AudioPlayer>(std::make_unique<QtAudioPlayer>());
      }))
{
}

AudioService::~AudioService() = default;

QCoro::Task<bool> AudioService::playUrl(QString url)
{
    if (url.isEmpty())
        co_return false;
    try {
        if (!player_) {
            player_ = makePlayer_();
            connect(player_.get(), &AudioPlayer::ended, this, &AudioService::playbackEnded);
        }
        player_->stop();
        // Nothing of this service is touched once the player starts: a dispose() meanwhile
        // releases the player, whose task then reports false.
        auto starting = player_->play(QUrl(url));
        co_return co_await starting;
    } catch (...) {
        co_return false;
    }
}

void AudioService::dispose()
{
    if (!player_)
        return;
    try {
        player_->stop();
    } catch (...) {
    }
    player_.reset();
}

} // namespace mnemara
