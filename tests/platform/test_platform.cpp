/*
 * Checks that preferences written through one SettingsPreferences are read back by another from
 * the same file, and that FixedAppDataDir makes its folder when the path is asked for. Each test
 * works in its own temporary directory, which is removed when the test ends.
 */
#include "platform/app_data_dir.h"
#include "platform/settings_preferences.h"

#include "await.h"

#include <QCoroTask>
#include <QTemporaryDir>
#include <QTest>

using namespace mnemara;

class PlatformTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void preferencesSurviveARestart()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("prefs.ini"));
        {
            // The inner scope destroys this object before the file is opened again, so the values
            // checked below come from the disk.
            SettingsPreferences prefs(file);
            QCOMPARE(prefs.string(QStringLiteral("locale")), std::nullopt);
            auto a = prefs.setValue(QStringLiteral("locale"), QStringLiteral("ru"));
            auto b = prefs.setValue(QStringLiteral("sound_enabled"), false);
            auto c = prefs.setValue(QStringLiteral("theme_mode"), QStringLiteral("dark"));
            // Reads see a write at once, before it reaches the disk.
            QCOMPARE(prefs.string(QStringLiteral("locale")), QString("ru"));
            test::await(std::move(a));
            test::await(std::move(b));
            test::await(std::move(c));
            test::await(prefs.remove(QStringLiteral("theme_mode")));
        }
        SettingsPreferences reloaded(file);
        QVERIFY(reloaded.loadedCleanly());
        QCOMPARE(reloaded.string(QStringLiteral("locale")), QString("ru"));
        QCOMPARE(reloaded.boolean(QStringLiteral("sound_enabled")), false);
        QCOMPARE(reloaded.value(QStringLiteral("theme_mode")), std::nullopt);
        // A text is not a boolean, and a boolean is not a text.
        QCOMPARE(reloaded.boolean(QStringLiteral("locale")), std::nullopt);
    }

    void appDataDirIsCreatedOnDemand()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("a/b"));
        // Asking for the path creates the folder, both missing levels of it.
        QCOMPARE(FixedAppDataDir(folder).path(), folder);
        QVERIFY(QFileInfo(folder).isDir());
        // An empty path is refused with an exception when path() is called.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, FixedAppDataDir(QString()).path());
    }
};

QTEST_GUILESS_MAIN(PlatformTest)
#include "test_platform.moc"
