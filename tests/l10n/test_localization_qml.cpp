/*
 * Checks localized texts from the side of QML, where bindings read them through an L10n context
 * property, and the number formatting behind them. One test changes the locale on a living object
 * and expects its bindings to update by themselves. The others pass numbers of several types to
 * format, from C++ and from a QML expression, and expect plain digits without grouping or
 * exponents.
 */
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
        // Set before the component is created, because its bindings look up L10n as they are first
        // evaluated. The context does not own the object; l10n is declared before the engine and
        // so outlives it.
        engine.rootContext()->setContextProperty(QStringLiteral("L10n"), &l10n);
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQml
            QtObject {
                property string title: L10n.texts.signIn
                property string count: L10n.strings.format("importCreatedCount", {count: 21})
                property string pair: L10n.strings.format("languagePair", {from: "es", to: "ru"})
                property string interval: L10n.strings.interval(0.1)
                property string type: L10n.strings.typeLabel("basic_reversed")
            })",
                          QUrl());
        // create() returns null when the QML cannot be built, and the check that follows prints
        // the component's errors. The test owns the object, which is destroyed before the
        // component and the engine.
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("title").toString(), QString("Sign in"));
        QCOMPARE(object->property("count").toString(), QString("21 cards created"));
        // 0.1 days are 2.4 hours, shown as whole hours.
        QCOMPARE(object->property("interval").toString(), QString("2h"));

        // Texts made from values follow too: their bindings read nothing else that changes.
        l10n.setLocaleName(QStringLiteral("ru_RU"));
        QCOMPARE(object->property("title").toString(), QString("Вход"));
        // The same object is read again without being rebuilt. Russian uses the singular for 21,
        // in both the verb and the noun, where English has the plural.
        QCOMPARE(object->property("count").toString(), QString("Создана 21 карточка"));
        QCOMPARE(object->property("pair").toString(), QString("es → ru"));
        QCOMPARE(object->property("interval").toString(), QString("2ч"));
        QCOMPARE(object->property("type").toString(), QString("Обычная + обратная"));
    }

    // Numbers in texts are plain digits, whatever type carries them.
    void numbersArePlainDigits_data()
    {
        QTest::addColumn<QVariant>("index");
        QTest::addColumn<QString>("expected");
        QTest::newRow("qint64") << QVariant(qint64(100000)) << "Card 100000: x";
        QTest::newRow("int") << QVariant(1234567) << "Card 1234567: x";
        // The default conversion of a double keeps six significant digits and would give 2.5e+06
        // here; the next row would become 1.5e-05.
        QTest::newRow("whole double") << QVariant(2500000.0) << "Card 2500000: x";
        QTest::newRow("fractional double") << QVariant(0.000015) << "Card 0.000015: x";
        // The largest unsigned 64-bit number fits neither a signed integer nor a double exactly,
        // so a detour through either would change its digits.
        QTest::newRow("unsigned") << QVariant(quint64(18446744073709551615ULL)) << "Card 18446744073709551615: x";
    }

    void numbersArePlainDigits()
    {
        QFETCH(QVariant, index);
        QFETCH(QString, expected);
        const LocalizationState l10n(QStringLiteral("en"));
        QCOMPARE(l10n.strings().format(QStringLiteral("importCardIssue"), {{"index", index}, {"reason", "x"}}), expected);
    }

    void numbersFromQmlArePlainDigits()
    {
        LocalizationState l10n(QStringLiteral("en"));
        QQmlEngine engine;
        engine.rootContext()->setContextProperty(QStringLiteral("L10n"), &l10n);
        QQmlComponent component(&engine);
        // The index is a product worked out in JavaScript, so it reaches format as the engine's
        // own number and not as a type chosen in C++.
        component.setData(R"(
            import QtQml
            QtObject { property string text: L10n.strings.format("importCardIssue", {index: 100000 * 10, reason: "x"}) })",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        QCOMPARE(object->property("text").toString(), QString("Card 1000000: x"));
    }
};

QTEST_GUILESS_MAIN(LocalizationQmlTest)
#include "test_localization_qml.moc"
