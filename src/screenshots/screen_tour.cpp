#include "screenshots/screen_tour.h"

#include "api/api_client.h"
#include "screenshots/demo_admin_api.h"
#include "screenshots/demo_fsrs_fit_api.h"
#include "app/mnemara_app.h"
#include "db/app_database.h"
#include "db/connection/connection_io.h"
#include "records/operation_words.h"
#include "db/schema.h"
#include "db/store.h"
#include "domain/models.h"
#include "domain/timestamps.h"
#include "l10n/import_example.h"
#include "platform/clock.h"
#include "platform/process_secure_store.h"
#include "platform/settings_preferences.h"
#include "protocol/snapshots.h"
#include "state/account_status.h"
#include "state/auth_state.h"
#include "state/card_list_model.h"
#include "state/deck_library.h"
#include "state/deck_list_model.h"
#include "state/product_state.h"
#include "state/settings_state.h"
#include "state/theme_state.h"
#include "ui/shell/app_context.h"
#include "ui/controls/item_search.h"
#include "ui/shell/shell_layout.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

namespace mnemara {

namespace {

using namespace std::chrono_literals;

// No server answers here: sync fails quietly and the sign-in is restored from its cache.
const QUrl unreachableServer(QStringLiteral("http://127.0.0.1:9/v1/"));
const QString demoUser = QStringLiteral(R"({"id":"demo","email":"ann@example.org","role":"admin"})");

// The example document inside the chatbot prompt.
// Two edits another device's changes replaced: an answer edited on both devices, and a
// card edited here but deleted there.
void keepDemoConflicts(Store &store)
{
    const QString account = QStringLiteral("demo");
    std::optional<DeckRow> deck;
    std::optional<CardRow> apple;
    for (const DeckRow &row : store.allDecks(account))
        if (row.name == QStringLiteral("Español"))
            deck = row;
    if (!deck)
        return;
    for (const CardRow &row : store.cardsByDeck(account, deck->id))
        if (row.fieldsJson.contains(QStringLiteral("la manzana")))
            apple = row;
    if (!apple)
        return;
    const QString when = apple->updatedAt;
    CardRow theirs = *apple;
    theirs.fieldsJson = QStringLiteral(R"json({"front":"la manzana","back":"the apple (phone edit)"})json");
    theirs.tagsJson = QStringLiteral(R"(["food","a1","fruit"])");
    // The other device's version is the one stored here now.
    store.upsertCard(theirs);
    CardRow mine = *apple;
    mine.fieldsJson = QStringLiteral(R"json({"front":"la manzana","back":"the apple (desktop edit)"})json");
    store.upsertConflict(ConflictRow{account, entity_kinds::card, apple->id, conflict_kinds::edited,
                                     toQString(protocol::encodeCard(mine).dump()),
                                     toQString(protocol::encodeCard(theirs).dump()), when});
    CardRow gone = *apple;
    gone.id = QStringLiteral("demo-deleted-card");
    gone.fieldsJson = QStringLiteral(R"({"front":"el gato","back":"the cat"})");
    gone.tagsJson = QStringLiteral(R"(["animals"])");
    Json local = protocol::encodeCard(gone);
    local["deck"] = protocol::encodeDeck(*deck);
    const Json tombstone = protocol::encodeTombstone({account, entity_kinds::card, gone.id, 3, QStringLiteral("demo"), when});
    store.upsertConflict(ConflictRow{account, entity_kinds::card, gone.id, conflict_kinds::deleted,
                                     toQString(local.dump()), toQString(tombstone.dump()), when});
}

// A year of study for the statistics: most days some reviews, a week off in the summer,
// every day of the last three weeks; and a deck whose cards come due over the next month.
void seedStudyYear(Store &store, const QDateTime &now)
{
    const QString account = QStringLiteral("demo");
    const char *const words[][2] = {
        {"la casa", "the house"},     {"il libro", "the book"},       {"la strada", "the street"},
        {"il giorno", "the day"},     {"la notte", "the night"},      {"l'acqua", "the water"},
        {"il pane", "the bread"},     {"il vino", "the wine"},        {"la mela", "the apple"},
        {"il cane", "the dog"},       {"il gatto", "the cat"},        {"la scuola", "the school"},
        {"l'amico", "the friend"},    {"la città", "the city"},       {"il mare", "the sea"},
        {"la montagna", "the mountain"}, {"il sole", "the sun"},      {"la luna", "the moon"},
        {"la finestra", "the window"}, {"la porta", "the door"},      {"il tavolo", "the table"},
        {"la sedia", "the chair"},    {"il letto", "the bed"},        {"la cucina", "the kitchen"},
        {"il treno", "the train"},    {"l'aereo", "the plane"},       {"la macchina", "the car"},
        {"il lavoro", "the work"},    {"la famiglia", "the family"},  {"il fratello", "the brother"},
        {"la sorella", "the sister"}, {"il padre", "the father"},     {"la madre", "the mother"},
        {"il tempo", "the weather"},  {"la pioggia", "the rain"},     {"la neve", "the snow"},
        {"il vento", "the wind"},     {"il fiore", "the flower"},     {"l'albero", "the tree"},
        {"il giardino", "the garden"}, {"la chiave", "the key"},      {"il caffè", "the coffee"}};
    const QString created = formatTimestamp(now.addDays(-365));
    const DeckRow italian{.accountId = account, .id = QStringLiteral("demo-italiano"), .name = QStringLiteral("Italiano"),
                          .language = QStringLiteral("it"), .translationLanguage = QStringLiteral("en"),
                          .version = 1, .createdAt = created, .updatedAt = created};
    store.upsertDeck(italian);
    // A fixed sequence, so that every run draws the same year.
    std::uint32_t state = 20261217;
    const auto draw = [&state](std::uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    QStringList cardIds;
    for (std::size_t i = 0; i < std::size(words); ++i) {
        const int stage = i < 6 ? 0 : i < 9 ? 1 : i < 11 ? 3 : 2;
        const int dueIn = stage == 0 ? 0 : stage == 2 ? 1 + int(draw(29)) : int(draw(2));
        const QString sched =
            QStringLiteral(R"({"algorithm":"fsrs","interval":%1.0,"ease":2.5,"reps":%2,"lapses":0,"fsrs_state":%3})")
                .arg(dueIn)
                .arg(stage == 0 ? 0 : 3)
                .arg(stage);
        const CardRow card{.accountId = account, .id = QStringLiteral("demo-it-%1").arg(i), .deckId = italian.id,
                           .cardType = QStringLiteral("basic"),
                           .fieldsJson = toQString(Json{{"front", words[i][0]}, {"back", words[i][1]}}.dump()),
                           .version = 1, .schedJson = sched,
                           // An hour ahead: none is due in the tour's review session.
                           .due = formatTimestamp(now.addDays(dueIn).addSecs(3600)),
                           .createdAt = created, .updatedAt = created};
        store.upsertCard(card);
        cardIds << card.id;
    }
    QStringList deckIds;
    for (const DeckRow &deck : store.allDecks(account))
        deckIds << deck.id;
    std::vector<protocol::ReviewLogEntry> reviews;
    // Each review within the local day it counts for, whatever the time of day now (spread
    // back from now's time, they crossed into the day before after midnight, and a tour a
    // minute later counted other days): today's over the hours before now, the others' over
    // their day.
    const QDate today = now.toLocalTime().date();
    const qint64 sinceMidnight = today.startOfDay().secsTo(now);
    for (int daysAgo = 364; daysAgo >= 0; --daysAgo) {
        const bool summerBreak = daysAgo >= 150 && daysAgo < 157;
        if (summerBreak || (daysAgo > 21 && draw(100) < 18))
            continue;
        const QDate date = today.addDays(-daysAgo);
        const int count = daysAgo == 0 ? 12 : 6 + int(draw(date.dayOfWeek() >= 6 ? 20 : 45));
        const QDateTime morning(date, QTime(8, 0), Qt::LocalTime);
        for (int n = 0; n < count; ++n) {
            const std::uint32_t roll = draw(100);
            const int rating = roll < 9 ? 1 : roll < 18 ? 2 : roll < 90 ? 3 : 4;
            const bool first = draw(100) < 10;
            // Drawn in the order they always were: the year reads the same as before.
            const QString cardId = cardIds[qsizetype(draw(std::uint32_t(cardIds.size())))];
            const QString deckId = deckIds[qsizetype(draw(std::uint32_t(deckIds.size())))];
            const QDateTime at =
                daysAgo == 0 ? now.addSecs(-qint64(draw(std::uint32_t(std::clamp<qint64>(sinceMidnight, 1, 10 * 3600)))))
                             : morning.addSecs(qint64(draw(10 * 3600)));
            reviews.push_back({.operationId = QStringLiteral("demo-review-%1-%2").arg(daysAgo).arg(n),
                               .cardId = cardId,
                               .deckId = deckId,
                               .rating = rating,
                               .reviewedAt = formatTimestamp(at.toUTC()),
                               .elapsedDays = first ? std::nullopt : std::optional(1.0 + draw(40)),
                               .algorithm = QStringLiteral("fsrs")});
        }
    }
    store.storeServerReviews(account, reviews);
}

class Tour {
public:
    Tour(QList<TourLook> looks, ScreenTour::Visit visit) : looks_(std::move(looks)), visit_(std::move(visit)) {}

    QCoro::Task<bool> run()
    {
        if (!data_.isValid())
            co_return false;
        // The apps start in the first look's language, as a person's app starts in the one
        // chosen last time: nothing of it is ever shown in another language first.
        const QString language = looks_.isEmpty() ? QStringLiteral("en") : looks_.front().language;
        // The sign-in screen: nobody is signed in.
        {
            auto root = makeRoot(/*signedIn=*/false, language);
            if (!root->start())
                co_return false;
            for (const TourLook &look : looks_) {
                auto applying = apply(*root, look);
                co_await applying;
                auto visiting = stop(*root, QStringLiteral("sign-in"), look);
                co_await visiting;
            }
        }
        // The home shell of a demo account.
        auto root = makeRoot(/*signedIn=*/true, language);
        if (!root->start())
            co_return false;
        auto seeding = seed(*root);
        if (!co_await seeding)
            co_return false;
        for (const TourLook &look : looks_) {
            auto applying = apply(*root, look);
            co_await applying;
            auto libraryStops = library(*root, look);
            co_await libraryStops;
            auto settingsStops = settings(*root, look);
            co_await settingsStops;
            auto administrationStops = administration(*root, look);
            co_await administrationStops;
            auto reviewStops = review(*root, look);
            co_await reviewStops;
        }
        co_return true;
    }

private:
    std::unique_ptr<MnemaraApp> makeRoot(bool signedIn, const QString &language)
    {
        roots_ += 1;
        auto secrets = std::make_shared<ProcessSecureStore>();
        if (signedIn) {
            auto storing = secrets->write(QStringLiteral("user_profile"), demoUser);
            auto token = secrets->write(QStringLiteral("refresh_token"), QStringLiteral("demo"));
            Q_UNUSED(storing);
            Q_UNUSED(token);
        }
        database_ = std::make_shared<AppDatabase>(openDatabaseFile(data_.filePath(QStringLiteral("demo.sqlite"))));
        auto api = std::make_shared<ApiClient>(unreachableServer, secrets, std::make_shared<SystemClock>());
        auto preferences =
            std::make_shared<SettingsPreferences>(data_.filePath(QStringLiteral("preferences-%1.ini").arg(roots_)));
        // Kept in memory at once; the file follows.
        auto choosing = preferences->setValue(QStringLiteral("locale"), language);
        Q_UNUSED(choosing);
        return std::make_unique<MnemaraApp>(MnemaraApp::Services{
            .api = api,
            .database = database_,
            .preferences = preferences,
            .secureStore = secrets,
            .admin = std::make_shared<DemoAdminApi>(),
            .fitting = std::make_shared<DemoFsrsFitApi>()});
    }

    static QQuickWindow *window(MnemaraApp &root)
    {
        return qobject_cast<QQuickWindow *>(root.engine().rootObjects().first());
    }
    static QQuickItem *find(MnemaraApp &root, const QString &name)
    {
        return findItemByName(window(root)->contentItem(), name);
    }

    static void show(MnemaraApp &root, int page)
    {
        if (QQuickItem *shell = find(root, QStringLiteral("homeShell")))
            shell->setProperty("currentIndex", page);
    }

    // Scrolls a list to its start or its end.
    static void scroll(MnemaraApp &root, const QString &name, bool toEnd)
    {
        QQuickItem *list = find(root, name);
        if (!list)
            return;
        const double end = list->property("contentHeight").toDouble() - list->height();
        list->setProperty("contentY", toEnd ? std::max(0.0, end) : 0.0);
    }

    static QCoro::Task<> apply(MnemaraApp &root, TourLook look)
    {
        auto language = root.context().settings()->setLocale(look.language);
        co_await language;
        auto mode = root.context().appearance()->setMode(look.dark ? QStringLiteral("dark") : QStringLiteral("light"));
        co_await mode;
        window(root)->resize(look.size);
        auto pause = QCoro::sleepFor(300ms);
        co_await pause;
    }

    QCoro::Task<> stop(MnemaraApp &root, QString screen, TourLook look)
    {
        // The theme animates over 200 ms; give it and the layout time to settle, and a
        // sync attempt (which fails here) time to end, so that every visit sees the same.
        auto pause = QCoro::sleepFor(350ms);
        co_await pause;
        for (int i = 0; i < 40 && root.product().status()->syncing(); ++i) {
            auto waiting = QCoro::sleepFor(50ms);
            co_await waiting;
        }
        auto visiting = visit_(root, TourStop{screen, look});
        co_await visiting;
    }

    // The decks, a deck and its cards (its own page when narrow), the deck dialog, the
    // card editor, a search for "a" (tags and results) and the import of the prompt's
    // example.
    QCoro::Task<> library(MnemaraApp &root, TourLook look)
    {
        show(root, 0);
        auto decks = stop(root, QStringLiteral("decks"), look);
        co_await decks;
        const QString deckId = root.product().library()->decks()->decks().front().id;
        root.product().library()->selectDeckById(deckId);
        QQuickItem *shell = find(root, QStringLiteral("homeShell"));
        const bool twoPane = find(root, QStringLiteral("decksPage"))->property("twoPane").toBool();
        if (!twoPane)
            QMetaObject::invokeMethod(shell, "openDeckPage");
        auto detail = stop(root, QStringLiteral("deck-detail"), look);
        co_await detail;
        // The deck's own page when narrow, else the pane beside the list.
        QQuickItem *deckView = find(root, twoPane ? QStringLiteral("decksPage") : QStringLiteral("deckPage"));
        if (QQuickItem *tabs = deckView ? findItemByName(deckView, QStringLiteral("deckTabs")) : nullptr) {
            tabs->setProperty("currentIndex", 1);
            auto deckStatistics = stop(root, QStringLiteral("deck-statistics"), look);
            co_await deckStatistics;
            tabs->setProperty("currentIndex", 0);
        }
        QMetaObject::invokeMethod(shell, "closePages");
        if (QQuickItem *newDeck = find(root, QStringLiteral("newDeckButton")))
            QMetaObject::invokeMethod(newDeck, "clicked");
        auto dialog = stop(root, QStringLiteral("deck-dialog"), look);
        co_await dialog;
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(window(root), &escape);
        const QString cardId = root.product().library()->selectedCards()->cards().empty()
                                   ? QString()
                                   : root.product().library()->selectedCards()->cards().front().id;
        QMetaObject::invokeMethod(shell, "openCardEditor", Q_ARG(QVariant, deckId), Q_ARG(QVariant, cardId));
        auto editor = stop(root, QStringLiteral("card-editor"), look);
        co_await editor;
        QMetaObject::invokeMethod(shell, "closePages");
        QMetaObject::invokeMethod(shell, "openSearch");
        if (QQuickItem *field = find(root, QStringLiteral("searchField")))
            field->setProperty("text", QStringLiteral("a"));
        auto search = stop(root, QStringLiteral("search"), look);
        co_await search;
        QMetaObject::invokeMethod(shell, "closePages");
        QMetaObject::invokeMethod(shell, "openImport");
        if (QQuickItem *source = find(root, QStringLiteral("importSource")))
            source->setProperty("text", importExampleDocument());
        auto importing = stop(root, QStringLiteral("import"), look);
        co_await importing;
        QMetaObject::invokeMethod(shell, "closePages");
        // The replaced changes, as a sync that kept them announces them.
        QMetaObject::invokeMethod(shell, "openConflicts");
        Q_EMIT root.product().conflictsKept(int(root.product().conflicts()->count()));
        auto conflicts = stop(root, QStringLiteral("conflicts"), look);
        co_await conflicts;
        root.context().notices()->dismiss();
        QMetaObject::invokeMethod(shell, "closePages");
        root.product().library()->clearDeckSelection();
    }

    // The settings, at the top and at the end (FSRS chosen, with weights fitted to the
    // demo account's reviews), the sign-out warning (the demo account's changes never
    // reach a server) and the keyboard shortcuts.
    QCoro::Task<> settings(MnemaraApp &root, TourLook look)
    {
        show(root, 2);
        auto top = stop(root, QStringLiteral("settings"), look);
        co_await top;
        SettingsState &preferences = *root.context().settings();
        auto fitted = preferences.applyUser(Json{{"fsrs_w", DemoFsrsFitApi::fittedWeights()}});
        co_await fitted;
        auto fsrs = preferences.setAlgorithm(QStringLiteral("fsrs"));
        co_await fsrs;
        scroll(root, QStringLiteral("settingsList"), /*toEnd=*/true);
        auto end = stop(root, QStringLiteral("settings-end"), look);
        co_await end;
        auto sm2 = preferences.setAlgorithm(QStringLiteral("sm2"));
        co_await sm2;
        root.context().requestSignOut();
        auto warning = stop(root, QStringLiteral("sign-out-warning"), look);
        co_await warning;
        if (QQuickItem *cancel = find(root, QStringLiteral("signOutCancel")))
            QMetaObject::invokeMethod(cancel, "clicked");
        QQuickItem *shell = find(root, QStringLiteral("homeShell"));
        QMetaObject::invokeMethod(shell, "showShortcuts");
        auto keys = stop(root, QStringLiteral("shortcuts"), look);
        co_await keys;
        // Closed by name: an Escape could reach the sign-out dialog while it still closes,
        // and the list would stay open over the next look's screens.
        if (QObject *dialog = shell->findChild<QObject *>(QStringLiteral("shortcutsDialog")))
            QMetaObject::invokeMethod(dialog, "close");
        scroll(root, QStringLiteral("settingsList"), /*toEnd=*/false);
    }

    // The three tabs of the administration page, and a user chosen (on its own page when
    // narrow).
    QCoro::Task<> administration(MnemaraApp &root, TourLook look)
    {
        QMetaObject::invokeMethod(find(root, QStringLiteral("homeShell")), "openAdministration");
        auto stats = stop(root, QStringLiteral("admin-stats"), look);
        co_await stats;
        QQuickItem *tabs = find(root, QStringLiteral("adminTabs"));
        if (!tabs)
            co_return;
        tabs->setProperty("currentIndex", 1);
        auto users = stop(root, QStringLiteral("admin-users"), look);
        co_await users;
        if (QQuickItem *row = find(root, QStringLiteral("userRow_dmitri@example.org")))
            QMetaObject::invokeMethod(row, "clicked");
        auto user = stop(root, QStringLiteral("admin-user"), look);
        co_await user;
        if (QQuickItem *page = find(root, QStringLiteral("adminUserDetailPage")))
            QMetaObject::invokeMethod(page, "close");
        tabs->setProperty("currentIndex", 2);
        auto audit = stop(root, QStringLiteral("admin-audit"), look);
        co_await audit;
        QMetaObject::invokeMethod(find(root, QStringLiteral("homeShell")), "closePages");
    }

    // The landing, a card before and after reveal, the next under the undo offer, the
    // summary; then every card is due again for the next look.
    QCoro::Task<> review(MnemaraApp &root, TourLook look)
    {
        ReviewSession &session = *root.product().session();
        show(root, 1);
        session.end();
        auto landing = stop(root, QStringLiteral("review-landing"), look);
        co_await landing;
        scroll(root, QStringLiteral("landingView"), /*toEnd=*/true);
        auto statistics = stop(root, QStringLiteral("review-statistics"), look);
        co_await statistics;
        scroll(root, QStringLiteral("landingView"), /*toEnd=*/false);
        auto starting = session.start(std::nullopt);
        co_await starting;
        auto question = stop(root, QStringLiteral("review-question"), look);
        co_await question;
        session.reveal();
        auto answer = stop(root, QStringLiteral("review-answer"), look);
        co_await answer;
        // The next card under the notice that offers to undo the rating.
        auto first = session.rate(3);
        co_await first;
        auto offer = stop(root, QStringLiteral("review-undo-offer"), look);
        co_await offer;
        while (session.hasCurrentCard()) {
            session.reveal();
            auto rating = session.rate(3);
            co_await rating;
        }
        root.context().notices()->dismiss();
        auto summary = stop(root, QStringLiteral("review-summary"), look);
        co_await summary;
        auto resetting = unreview(root);
        co_await resetting;
    }

    QCoro::Task<bool> seed(MnemaraApp &root)
    {
        ProductState &product = root.product();
        for (int i = 0; i < 50 && !product.accountId(); ++i) {
            auto pause = QCoro::sleepFor(100ms);
            co_await pause;
        }
        if (!product.accountId())
            co_return false;
        struct Card {
            const char *front, *back;
            QStringList tags;
        };
        const struct {
            const char *name, *language;
            std::vector<Card> cards;
        } decks[] = {
            {"Español", "es", {{"la manzana", "the apple", {"food", "a1"}}, {"el perro", "the dog", {"animals", "a1"}},
                               {"gracias", "thank you", {"phrases"}}}},
            {"Deutsch", "de", {{"die Katze", "the cat", {"animals"}}, {"das Haus", "the house", {"a1"}}}},
            {"Français", "fr", {{"le fromage", "the cheese", {"food"}}}},
        };
        for (const auto &deck : decks) {
            auto creating = product.createDeck(QString::fromUtf8(deck.name), QString(), deck.language, "en");
            co_await creating;
        }
        for (int i = 0; i < 30 && product.library()->decks()->rowCount() < 3; ++i) {
            auto pause = QCoro::sleepFor(100ms);
            co_await pause;
        }
        for (const auto &deck : decks) {
            QString deckId;
            for (const DeckRow &row : product.library()->decks()->decks())
                if (row.name == QString::fromUtf8(deck.name))
                    deckId = row.id;
            for (const Card &card : deck.cards) {
                CardFields fields;
                fields.set(QStringLiteral("front"), QString::fromUtf8(card.front));
                fields.set(QStringLiteral("back"), QString::fromUtf8(card.back));
                auto saving = product.saveCard(deckId, std::nullopt, fields, card.tags, QStringLiteral("basic"));
                co_await saving;
            }
        }
        const QDateTime now = QDateTime::currentDateTimeUtc();
        auto keeping = database_->run([now](Store &store) {
            keepDemoConflicts(store);
            seedStudyYear(store, now);
        });
        co_await keeping;
        auto pause = QCoro::sleepFor(300ms);
        co_await pause;
        // A sync attempt that ran meanwhile took them for its own: its notice waits for the
        // stop that shows it.
        for (int i = 0; i < 40 && product.status()->syncing(); ++i) {
            auto waiting = QCoro::sleepFor(50ms);
            co_await waiting;
        }
        root.context().notices()->dismiss();
        co_return product.library()->decks()->rowCount() == 4 && product.conflicts()->count() == 2;
    }

    // Makes the tour's cards due again and forgets their reviews, so each look starts alike.
    QCoro::Task<> unreview(MnemaraApp &root)
    {
        root.product().session()->end();
        auto writing = database_->run([](Store &store) {
            // The tour's own reviews go, and the buckets are counted again from what stays.
            store.db().exec("DELETE FROM review_log WHERE operation_id IN (SELECT operation_id FROM review_ops)");
            store.db().exec("DELETE FROM review_ops");
            store.db().exec("DELETE FROM review_buckets");
            store.db().exec(std::string(schema::fillReviewBuckets).c_str());
            for (const DeckRow &deck : store.allDecks(QStringLiteral("demo")))
                for (CardRow card : store.cardsByDeck(QStringLiteral("demo"), deck.id)) {
                    if (deck.id == QLatin1String("demo-italiano"))
                        continue;
                    card.due = card.createdAt;
                    card.schedJson = QStringLiteral("{}");
                    store.upsertCard(card);
                }
        });
        co_await writing;
        auto pause = QCoro::sleepFor(200ms);
        co_await pause;
    }

    QList<TourLook> looks_;
    ScreenTour::Visit visit_;
    QTemporaryDir data_;
    std::shared_ptr<AppDatabase> database_;
    int roots_ = 0;
};

} // namespace

QString TourLook::suffix() const
{
    return QStringLiteral("%1x%2-%3-%4").arg(size.width()).arg(size.height())
        .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), language);
}

QList<QSize> ScreenTour::sizes()
{
    // A desktop window past the extended rail, and a phone-sized one with the bottom bar.
    const int height = 800;
    return {QSize(int(ShellLayout::extendedRailFrom) + 80, height), QSize(int(ShellLayout::railFrom) - 120, height)};
}

QList<TourLook> ScreenTour::allLooks()
{
    QList<TourLook> all;
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ru")})
        for (bool dark : {false, true})
            for (const QSize &size : sizes())
                all.append({size, dark, language});
    return all;
}

QCoro::Task<bool> ScreenTour::run(QList<TourLook> looks, Visit visit)
{
    auto tour = std::make_unique<Tour>(std::move(looks), std::move(visit));
    auto running = tour->run();
    co_return co_await running;
}

} // namespace mnemara
