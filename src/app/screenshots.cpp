#include "app/screenshots.h"

#include "api/api_client.h"
#include "app/demo_admin_api.h"
#include "app/mnemara_app.h"
#include "db/app_database.h"
#include "db/connection/connection_io.h"
#include "domain/models.h"
#include "platform/clock.h"
#include "platform/process_secure_store.h"
#include "platform/settings_preferences.h"
#include "state/auth_state.h"
#include "state/card_list_model.h"
#include "state/deck_library.h"
#include "state/deck_list_model.h"
#include "state/product_state.h"
#include "state/settings_state.h"
#include "state/theme_state.h"
#include "ui/app_context.h"
#include "ui/item_search.h"

#include <QCoroTimer>
#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <cstdio>

namespace mnemara {

namespace {

using namespace std::chrono_literals;

// No server answers here: sync fails quietly and the sign-in is restored from its cache.
const QUrl unreachableServer(QStringLiteral("http://127.0.0.1:9/v1/"));
const QString demoUser = QStringLiteral(R"({"id":"demo","email":"ann@example.org","role":"admin"})");

struct Combination {
    QSize size;
    bool dark;
    QString language;
    QString suffix() const
    {
        return QStringLiteral("%1x%2-%3-%4").arg(size.width()).arg(size.height())
            .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"), language);
    }
};

QList<Combination> combinations()
{
    QList<Combination> all;
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ru")})
        for (bool dark : {false, true})
            for (const QSize &size : {QSize(1280, 800), QSize(480, 800)})
                all.append({size, dark, language});
    return all;
}

// The example document inside the chatbot prompt.
QString exampleDocument(const QString &prompt)
{
    const qsizetype start = prompt.indexOf(QStringLiteral("{\n  \"version\""));
    return start < 0 ? QString() : prompt.mid(start, prompt.indexOf(QStringLiteral("\n}\n"), start) + 2 - start);
}

class Renderer {
public:
    explicit Renderer(QString folder) : folder_(std::move(folder)) {}

    QCoro::Task<int> run()
    {
        if (!QDir().mkpath(folder_) || !data_.isValid()) {
            std::fprintf(stderr, "mnemara: cannot write screenshots to %s\n", qPrintable(folder_));
            co_return 1;
        }
        // The sign-in screen: nobody is signed in.
        {
            auto root = makeRoot(/*signedIn=*/false);
            if (!root->start())
                co_return 1;
            for (const Combination &c : combinations()) {
                auto applying = apply(*root, c);
                co_await applying;
                auto shooting = shoot(*root, QStringLiteral("sign-in"), c);
                co_await shooting;
            }
        }
        // The home shell of a demo account.
        auto root = makeRoot(/*signedIn=*/true);
        if (!root->start())
            co_return 1;
        auto seeding = seed(*root);
        co_await seeding;
        ReviewSession &session = *root->product().session();
        for (const Combination &c : combinations()) {
            auto applying = apply(*root, c);
            co_await applying;
            show(*root, 0);
            auto decks = shoot(*root, QStringLiteral("decks"), c);
            co_await decks;
            // A deck and its cards (its own page when narrow), the deck dialog, the editor.
            const QString deckId = root->product().library()->decks()->decks().front().id;
            root->product().library()->selectDeckById(deckId);
            QQuickItem *shell = findItemByName(window(*root)->contentItem(), QStringLiteral("homeShell"));
            if (c.size.width() < 880 + 81)
                QMetaObject::invokeMethod(shell, "openDeckPage");
            auto detail = shoot(*root, QStringLiteral("deck-detail"), c);
            co_await detail;
            QMetaObject::invokeMethod(shell, "closePages");
            if (QQuickItem *newDeck = findItemByName(window(*root)->contentItem(), QStringLiteral("newDeckButton")))
                QMetaObject::invokeMethod(newDeck, "clicked");
            auto dialog = shoot(*root, QStringLiteral("deck-dialog"), c);
            co_await dialog;
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(window(*root), &escape);
            const QString cardId = root->product().library()->selectedCards()->cards().empty()
                                       ? QString()
                                       : root->product().library()->selectedCards()->cards().front().id;
            QMetaObject::invokeMethod(shell, "openCardEditor", Q_ARG(QVariant, deckId), Q_ARG(QVariant, cardId));
            auto editor = shoot(*root, QStringLiteral("card-editor"), c);
            co_await editor;
            QMetaObject::invokeMethod(shell, "closePages");
            // Search for "a" (tags and results), then the import of the prompt's example.
            QMetaObject::invokeMethod(shell, "openSearch");
            if (QQuickItem *field = findItemByName(window(*root)->contentItem(), QStringLiteral("searchField")))
                field->setProperty("text", QStringLiteral("a"));
            auto search = shoot(*root, QStringLiteral("search"), c);
            co_await search;
            QMetaObject::invokeMethod(shell, "closePages");
            QMetaObject::invokeMethod(shell, "openImport");
            if (QQuickItem *source = findItemByName(window(*root)->contentItem(), QStringLiteral("importSource")))
                source->setProperty("text", exampleDocument(root->context().l10n()->catalogue().aiImportPrompt()));
            auto importing = shoot(*root, QStringLiteral("import"), c);
            co_await importing;
            QMetaObject::invokeMethod(shell, "closePages");
            root->product().library()->clearDeckSelection();

            show(*root, 2);
            auto settings = shoot(*root, QStringLiteral("settings"), c);
            co_await settings;
            scroll(*root, QStringLiteral("settingsList"), /*toEnd=*/true);
            auto settingsEnd = shoot(*root, QStringLiteral("settings-end"), c);
            co_await settingsEnd;
            // The sign-out warning (the demo account's changes never reach a server).
            root->context().requestSignOut();
            auto warning = shoot(*root, QStringLiteral("sign-out-warning"), c);
            co_await warning;
            if (QQuickItem *cancel = findItemByName(window(*root)->contentItem(), QStringLiteral("signOutCancel")))
                QMetaObject::invokeMethod(cancel, "clicked");
            scroll(*root, QStringLiteral("settingsList"), /*toEnd=*/false);
            auto administration = shootAdministration(*root, c);
            co_await administration;
            show(*root, 1);
            session.end();
            auto landing = shoot(*root, QStringLiteral("review-landing"), c);
            co_await landing;
            auto starting = session.start(std::nullopt);
            co_await starting;
            auto question = shoot(*root, QStringLiteral("review-question"), c);
            co_await question;
            session.reveal();
            auto answer = shoot(*root, QStringLiteral("review-answer"), c);
            co_await answer;
            while (session.hasCurrentCard()) {
                session.reveal();
                auto rating = session.rate(3);
                co_await rating;
            }
            auto summary = shoot(*root, QStringLiteral("review-summary"), c);
            co_await summary;
            // The next combination starts from the same due cards.
            auto resetting = unreview(*root);
            co_await resetting;
        }
        std::printf("%d screenshots in %s\n", shots_, qPrintable(folder_));
        co_return 0;
    }

private:
    std::unique_ptr<MnemaraApp> makeRoot(bool signedIn)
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
        return std::make_unique<MnemaraApp>(MnemaraApp::Services{
            .api = api,
            .database = database_,
            .preferences = preferences,
            .secureStore = secrets,
            .admin = std::make_shared<DemoAdminApi>()});
    }

    static QQuickWindow *window(MnemaraApp &root)
    {
        return qobject_cast<QQuickWindow *>(root.engine().rootObjects().first());
    }

    static void show(MnemaraApp &root, int page)
    {
        if (QQuickItem *shell = findItemByName(window(root)->contentItem(), QStringLiteral("homeShell")))
            shell->setProperty("currentIndex", page);
    }

    // Scrolls a list to its start or its end.
    static void scroll(MnemaraApp &root, const QString &name, bool toEnd)
    {
        QQuickItem *list = findItemByName(window(root)->contentItem(), name);
        if (!list)
            return;
        const double end = list->property("contentHeight").toDouble() - list->height();
        list->setProperty("contentY", toEnd ? std::max(0.0, end) : 0.0);
    }

    QCoro::Task<> apply(MnemaraApp &root, Combination c)
    {
        auto language = root.context().settings()->setLocale(c.language);
        co_await language;
        auto mode = root.context().appearance()->setMode(c.dark ? QStringLiteral("dark") : QStringLiteral("light"));
        co_await mode;
        window(root)->resize(c.size);
        auto pause = QCoro::sleepFor(300ms);
        co_await pause;
    }

    QCoro::Task<> shoot(MnemaraApp &root, QString screen, Combination c)
    {
        // The theme animates over 200 ms; give it and the layout time to settle.
        auto pause = QCoro::sleepFor(350ms);
        co_await pause;
        const QImage image = window(root)->grabWindow();
        const QString path = QDir(folder_).filePath(screen + u'-' + c.suffix() + QStringLiteral(".png"));
        if (image.save(path))
            ++shots_;
        else
            std::fprintf(stderr, "mnemara: cannot write %s\n", qPrintable(path));
    }

    // The three tabs of the administration page, and a user chosen (on its own page when
    // narrow).
    QCoro::Task<> shootAdministration(MnemaraApp &root, Combination c)
    {
        QQuickItem *content = window(root)->contentItem();
        QMetaObject::invokeMethod(findItemByName(content, QStringLiteral("homeShell")), "openAdministration");
        auto stats = shoot(root, QStringLiteral("admin-stats"), c);
        co_await stats;
        QQuickItem *tabs = findItemByName(content, QStringLiteral("adminTabs"));
        if (!tabs)
            co_return;
        tabs->setProperty("currentIndex", 1);
        auto users = shoot(root, QStringLiteral("admin-users"), c);
        co_await users;
        if (QQuickItem *row = findItemByName(content, QStringLiteral("userRow_dmitri@example.org")))
            QMetaObject::invokeMethod(row, "clicked");
        auto user = shoot(root, QStringLiteral("admin-user"), c);
        co_await user;
        if (QQuickItem *page = findItemByName(content, QStringLiteral("adminUserDetailPage")))
            QMetaObject::invokeMethod(page, "close");
        tabs->setProperty("currentIndex", 2);
        auto audit = shoot(root, QStringLiteral("admin-audit"), c);
        co_await audit;
        QMetaObject::invokeMethod(findItemByName(content, QStringLiteral("homeShell")), "closePages");
    }

    QCoro::Task<> seed(MnemaraApp &root)
    {
        ProductState &product = root.product();
        for (int i = 0; i < 50 && !product.accountId(); ++i) {
            auto pause = QCoro::sleepFor(100ms);
            co_await pause;
        }
        if (!product.accountId())
            co_return;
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
        auto pause = QCoro::sleepFor(300ms);
        co_await pause;
    }

    // Makes every card due again and forgets the reviews, so each combination starts alike.
    QCoro::Task<> unreview(MnemaraApp &root)
    {
        root.product().session()->end();
        auto writing = database_->run([](Store &store) {
            for (const DeckRow &deck : store.allDecks(QStringLiteral("demo")))
                for (CardRow card : store.cardsByDeck(QStringLiteral("demo"), deck.id)) {
                    card.due = card.createdAt;
                    card.schedJson = QStringLiteral("{}");
                    store.upsertCard(card);
                }
        });
        co_await writing;
        auto pause = QCoro::sleepFor(200ms);
        co_await pause;
    }

    QString folder_;
    QTemporaryDir data_;
    std::shared_ptr<AppDatabase> database_;
    int roots_ = 0;
    int shots_ = 0;
};

} // namespace

int renderScreenshots(const QString &folder)
{
    Renderer renderer(folder);
    int code = 1;
    bool done = false;
    QEventLoop loop;
    auto running = [&]() -> QCoro::Task<> {
        try {
            auto rendering = renderer.run();
            code = co_await rendering;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "mnemara: screenshots failed: %s\n", error.what());
        }
        done = true;
        loop.quit();
    };
    auto task = running();
    if (!done)
        loop.exec();
    return code;
}

} // namespace mnemara
