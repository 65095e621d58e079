#pragma once

#include <memory>

class QSoundEffect;

namespace mnemara {

// The short click of revealing and rating a card.
class ClickSound {
public:
    virtual ~ClickSound() = default;
    // Plays the click; a device that cannot play leaves it silent.
    virtual void play() = 0;
};

// The bundled click through Qt Multimedia, loaded on the first play and kept, so that the
// later ones start without delay. (The platforms offer no click sound of their own to Qt.)
class QtClickSound final : public ClickSound {
public:
    QtClickSound();
    ~QtClickSound() override;
    void play() override;

private:
    std::unique_ptr<QSoundEffect> effect_;
};

} // namespace mnemara
