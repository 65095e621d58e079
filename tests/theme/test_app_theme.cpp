// The theme the QML layer binds to: roles, type scale, component adjustments, swatches.
#include "theme/app_theme.h"
#include "theme/color/contrast.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTest>

using namespace mnemara;
using color::Role;

class AppThemeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void themeCarriesRolesTypeAndComponents()
    {
        const AppThemeData light = buildAppTheme(false, QColor(0x5B, 0x6C, 0xFF), 0.0);
        // The seed #5B6CFF is not used as it stands: the generated primary for it is #545A92.
        QCOMPARE(light.colors.value("primary").value<QColor>(), QColor(0x54, 0x5A, 0x92));
        // Roles are keyed by name, so two roles sharing a name would leave the map smaller than
        // the role list.
        QCOMPARE(light.colors.size(), qsizetype(color::allRoles.size()));
        // A misspelt component or member does not crash: the lookup gives an invalid QVariant,
        // which converts to an invalid colour or 0 and fails the comparison.
        const auto component = [&](const char *name, const char *member) {
            return light.components.value(name).toMap().value(member);
        };
        QCOMPARE(component("window", "color").value<QColor>(), light.scheme.color(Role::surface));
        QCOMPARE(component("card", "color").value<QColor>(), light.scheme.color(Role::surfaceContainerLow));
        QCOMPARE(component("textField", "fillColor").value<QColor>(), light.scheme.color(Role::surfaceContainerHighest));
        QCOMPARE(component("textField", "focusedOutlineColor").value<QColor>(), light.scheme.color(Role::primary));
        QCOMPARE(component("navigationRail", "indicatorColor").value<QColor>(), light.scheme.color(Role::secondaryContainer));
        QCOMPARE(component("divider", "color").value<QColor>(), light.scheme.color(Role::outlineVariant));
        QCOMPARE(component("navigationBar", "height").toInt(), 80);
        QCOMPARE(light.type.value("titleLarge").toMap().value("size").toDouble(), 22.0);
        QCOMPARE(light.type.size(), qsizetype(15));

        // Higher contrast sets text further apart from its container.
        const AppThemeData high = buildAppTheme(false, QColor(0x5B, 0x6C, 0xFF), 1.0);
        const auto ratio = [](const ColorScheme &scheme) {
            return color::contrast::ratioOfTones(color::utils::lstarFromArgb(scheme.color(Role::onPrimaryContainer).rgb()),
                                                 color::utils::lstarFromArgb(scheme.color(Role::primaryContainer).rgb()));
        };
        QVERIFY(ratio(light.scheme) >= 4.5);
        // The comparison is strict, so it fails if the contrast argument does not reach the
        // generated colours.
        QVERIFY(ratio(high.scheme) > ratio(light.scheme));
    }

    void swatchesAreGeneratedOncePerColourAndBrightness()
    {
        const QColor teal(0x00, 0x69, 0x6E);
        // Held by reference on purpose: the next checks compare addresses, since a scheme
        // generated again with equal colours would pass a comparison by value. The reference is
        // read once more after the dark scheme was requested, so adding an entry must not move the
        // earlier ones.
        const ColorScheme &first = swatchScheme(teal, false);
        QCOMPARE(&swatchScheme(teal, false), &first);
        QVERIFY(&swatchScheme(teal, true) != &first);
        QCOMPARE(first.color(Role::primary), generateScheme(teal, false, 0.0).color(Role::primary));
    }

    void qmlBindingsFollowANewTheme()
    {
        QQmlEngine engine;
        AppTheme theme;
        // The property has to exist before create(), which evaluates the bindings. The context
        // does not own the theme; locals are destroyed in reverse order, so the bound object goes
        // first, then the theme, then the engine.
        engine.rootContext()->setContextProperty(QStringLiteral("Theme"), &theme);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\n"
                          "QtObject {\n"
                          "  property color surface: Theme.colors.surface\n"
                          "  property bool dark: Theme.dark\n"
                          "  property int barHeight: Theme.components.navigationBar.height\n"
                          "}\n",
                          QUrl());
        std::unique_ptr<QObject> object(component.create());
        QVERIFY2(object, qPrintable(component.errorString()));
        // These values come from the theme AppTheme holds before apply() is called.
        QCOMPARE(object->property("dark").toBool(), false);
        QCOMPARE(object->property("barHeight").toInt(), 80);

        const AppThemeData dark = buildAppTheme(true, QColor(0x38, 0x6A, 0x20), 0.0);
        // The QML object is not created again, so the new values reach it only if the theme
        // notifies its bindings.
        theme.apply(dark);
        QCOMPARE(object->property("dark").toBool(), true);
        QCOMPARE(object->property("surface").value<QColor>(), dark.scheme.color(Role::surface));
    }
};

// The QML above imports QtQuick, so this test runs with a GUI application, not with the guiless
// main.
QTEST_MAIN(AppThemeTest)
#include "test_app_theme.moc"
