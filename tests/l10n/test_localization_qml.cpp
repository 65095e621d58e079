#include "l10n/localization_state.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

using namespace mnemara;

class LocalizationQmlTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void bindingsFollowTheLanguage()
    {
        LocalizationState l10n(QStringLiteral("en_GB"));
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("L10n"), &l10n);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            QtObject {
                property string title: L10n.texts.signIn
                property string count: L10n.texts && L10n.format("importCreatedCount", {count: 21})
                property string pair: L10n.texts && L10n.format("languagePair", {from: "es", to: "ru"})
            })",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("title").toString(), QString("Sign in"));
        QCOMPARE(object->property("count").toString(), QString("21 cards created"));

        l10n.setLocaleName(QStringLiteral("ru_RU"));
        QCOMPARE(object->property("title").toString(), QString("Вход"));
        QCOMPARE(object->property("count").toString(), QString("Создана 21 карточка"));
        QCOMPARE(object->property("pair").toString(), QString("es → ru"));
    }
};

QTEST_GUILESS_MAIN(LocalizationQmlTest)
#include "test_localization_qml.moc"
