// The state objects as QML sees them: registered types, typed bindings that follow changes.
#include "api/api_client.h"
#include "state/product_state.h"

#include "await.h"
#include "memory_platform.h"
#include "store_fixture.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlExtensionPlugin>
#include <QTest>

// A statically linked QML plugin is registered only when something refers to it; without this
// macro the `import Mnemara.State` below would not resolve.
Q_IMPORT_QML_PLUGIN(Mnemara_StatePlugin)

using namespace mnemara;
using test::await;

class StateQmlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bindingsFollowTheProductState()
    {
        test::StoreFixture store;
        store.run([](Store &s) {
            s.upsertDeck(DeckRow{.accountId = "me", .id = "d1", .name = "Food", .language = "es", .version = 1,
                                 .createdAt = "t", .updatedAt = "t"});
        });
        // The test starts no server at this address: the deck it expects comes from the row
        // written above, through the same database.
        ProductState product({.api = std::make_shared<ApiClient>(QUrl("http://127.0.0.1:9/v1/"),
                                                                 std::make_shared<test::MemorySecureStore>(),
                                                                 std::make_shared<test::ManualClock>()),
                              .database = store.database,
                              .deviceId = []() -> QCoro::Task<QString> { co_return QStringLiteral("device-1"); },
                              .profile = [] { return SchedulerProfile{}; }});

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/"));
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            import Mnemara.State
            QtObject {
                required property ProductState product
                property int decks: product.library.decks.count
                property string selected: product.library.selectedDeck.valid ? product.library.selectedDeck.name : "-"
                property int languages: product.library.deckLanguages.count
                property bool reviewing: product.session.active
                property int previews: product.session.previews.length
                property int due: product.status.dueCount
            })",
                          QUrl());
        // `product` is a required property, so creation fails unless it is passed in here. The
        // object is declared after the engine and the product, so it is destroyed before both and
        // its bindings never outlive them.
        std::unique_ptr<QObject> object(
            component.createWithInitialProperties({{"product", QVariant::fromValue(&product)}}));
        QVERIFY2(object, qPrintable(component.errorString()));
        // The row is already stored but no account is active yet, so the count starts at 0; the
        // later 1 therefore proves that the binding was evaluated again.
        QCOMPARE(object->property("decks").toInt(), 0);
        QCOMPARE(object->property("selected").toString(), QString("-"));

        await(product.activate("me"));
        // Retries while running the event loop, since the count may change only after activate()
        // has finished.
        QTRY_COMPARE(object->property("decks").toInt(), 1);
        QCOMPARE(object->property("languages").toInt(), 1);
        product.library()->selectDeckById("d1");
        // Compared without waiting: the selection has to reach the binding before selectDeckById()
        // returns.
        QCOMPARE(object->property("selected").toString(), QString("Food"));
        QCOMPARE(object->property("reviewing").toBool(), false);
        QCOMPARE(object->property("previews").toInt(), 0);
    }
};

QTEST_GUILESS_MAIN(StateQmlTest)
#include "test_state_qml.moc"
