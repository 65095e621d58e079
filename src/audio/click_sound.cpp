/*
 * Builds one QSoundEffect on the first play() and replays it at half volume on each later call.
 */
#include "audio/click_sound.h"

#include <QSoundEffect>
#include <QUrl>

namespace mnemara {

// Defined here, where QSoundEffect is a complete type, as the unique_ptr's deleter needs.
QtClickSound::QtClickSound() = default;
QtClickSound::~QtClickSound() = default;

void QtClickSound::play()
{
    if (!effect_) {
        effect_ = std::make_unique<QSoundEffect>();
        effect_->setSource(QUrl(QStringLiteral("qrc:/Mnemara/Audio/sounds/click.wav")));
        effect_->setVolume(0.5);
    }
    effect_->play();
}

} // namespace mnemara
