#pragma once

#include "audio/audio_service.h"

#include <QAudioOutput>
#include <QMediaPlayer>

namespace mnemara {

// AudioPlayer over Qt Multimedia (GStreamer on Linux, the platform's own elsewhere).
class QtAudioPlayer final : public AudioPlayer {
    Q_OBJECT

public:
    // How long a source may take to start before it counts as unplayable.
    static constexpr int startLimitMs = 15'000;

    QtAudioPlayer();
    ~QtAudioPlayer() override;

    QCoro::Task<bool> play(QUrl url) override;
    void stop() override;

private:
    QAudioOutput output_;
    QMediaPlayer player_;
    Lifetime lifetime_; // last: gone before the members a resumed task could touch
};

} // namespace mnemara
