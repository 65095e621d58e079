#pragma once

#include <QCoroTask>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>

namespace mnemara {

class MnemaraApp;

// How the window looks on a tour: its size, light or dark, and the interface language.
struct TourLook {
    QSize size;
    bool dark = false;
    QString language;
    // "1280x800-light-en".
    QString suffix() const;
};

// One screen of the tour, shown and settled.
struct TourStop {
    QString screen;
    TourLook look;
};

// Walks the main screens of a seeded demo account: sign-in, decks, deck detail, deck
// dialog, card editor, search, import, settings (top and end), the sign-out warning, the
// administration console (answered by a made-up console), the review landing, a card
// before and after reveal, and the summary; for each look in turn. `visit` runs at every
// stop, once the screen has settled; it may change the window (the language, say) as long
// as it puts it back. Nothing of the user's own data, keychain or preferences is touched:
// the demo lives in a temporary folder, its server is unreachable. Needs a running event
// loop; false when the demo could not be set up.
class ScreenTour {
public:
    // `stop` by value: a coroutine keeps it across its suspensions.
    using Visit = std::function<QCoro::Task<>(MnemaraApp &root, TourStop stop)>;

    // The window sizes, from the shell's navigation breakpoints: 1280×800 (the extended
    // rail, the decks beside a deck) and 480×800 (the bottom bar, one pane).
    static QList<QSize> sizes();
    // Both sizes, light and dark, English and Russian.
    static QList<TourLook> allLooks();

    static QCoro::Task<bool> run(QList<TourLook> looks, Visit visit);
};

} // namespace mnemara
