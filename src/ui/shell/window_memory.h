#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQuickWindow;

namespace mnemara {

class Preferences;

// What the window keeps between starts, as preferences of the installation (it opens
// before anyone signs in): its size and place when neither maximised nor minimised, whether
// it was maximised, and the destination shown (Decks, Review, Settings).
class WindowMemory : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by App")
    Q_PROPERTY(int destination READ destination WRITE setDestination NOTIFY destinationChanged)

public:
    static constexpr int destinations = 3;
    // How long a window's geometry stays unchanged before it counts as where it is.
    static constexpr int settleMs = 400;

    explicit WindowMemory(std::shared_ptr<Preferences> preferences, QObject *parent = nullptr);
    ~WindowMemory() override;

    int destination() const { return destination_; }
    void setDestination(int destination);

    // Places `window` where it was (where a first start puts it, when it was on a screen that
    // is gone) and shows it; from then on follows its moves.
    void show(QQuickWindow *window);
    // Keeps where the window is now; the root calls it before the window goes.
    void remember();

Q_SIGNALS:
    void destinationChanged();

private:
    void _follow();

    std::shared_ptr<Preferences> preferences_;
    QPointer<QQuickWindow> window_;
    std::optional<QRect> normal_;
    QTimer settle_;
    int destination_ = 0;
};

// Where a window opens. `saved` is kept when its title strip is on one of `screens` (their
// available areas), made to fit inside that screen; one on no screen keeps its size on
// `primary`. Without one: a size for reading and writing cards, centred on `primary`.
QRect placeWindow(const std::optional<QRect> &saved, const QList<QRect> &screens, const QRect &primary);

} // namespace mnemara
