// The screens' decisions, without QML: layout thresholds, the review keyboard, notices,
// the seed picker.
#include "l10n/localization_state.h"
#include "theme/color_scheme.h"
#include "ui/notice_host.h"
#include "ui/review_keys.h"
#include "ui/seed_picker_model.h"
#include "ui/shell_layout.h"

#include <QSignalSpy>
#include <QTest>

using namespace mnemara;
using Navigation = ShellLayout::Navigation;
using Action = ReviewKeys::Action;

Q_DECLARE_METATYPE(ReviewKeys::Decision)

class ViewModelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void navigationFollowsTheWidth_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<Navigation>("navigation");
        QTest::newRow("599") << 599.0 << Navigation::BottomBar;
        QTest::newRow("599.5") << 599.5 << Navigation::BottomBar;
        QTest::newRow("600") << 600.0 << Navigation::Rail;
        QTest::newRow("1199") << 1199.0 << Navigation::Rail;
        QTest::newRow("1200") << 1200.0 << Navigation::ExtendedRail;
    }

    void navigationFollowsTheWidth()
    {
        QFETCH(double, width);
        QFETCH(Navigation, navigation);
        ShellLayout layout;
        layout.setWidth(width);
        QCOMPARE(layout.navigation(), navigation);
    }

    void aNewNavigationIsAnnouncedOnlyWhenItChanges()
    {
        ShellLayout layout;
        QSignalSpy changed(&layout, &ShellLayout::navigationChanged);
        layout.setWidth(300);
        layout.setWidth(500);
        QCOMPARE(changed.count(), 0);
        layout.setWidth(700);
        layout.setWidth(1300);
        QCOMPARE(changed.count(), 2);
    }

    void theReviewKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<bool>("active");
        QTest::addColumn<bool>("done");
        QTest::addColumn<bool>("revealed");
        QTest::addColumn<ReviewKeys::Decision>("decision");
        using D = ReviewKeys::Decision;
        QTest::newRow("Space reveals") << int(Qt::Key_Space) << false << true << false << false << D{Action::Reveal, 0};
        QTest::newRow("Enter reveals") << int(Qt::Key_Return) << false << true << false << false << D{Action::Reveal, 0};
        QTest::newRow("keypad Enter reveals") << int(Qt::Key_Enter) << false << true << false << false << D{Action::Reveal, 0};
        QTest::newRow("Space when revealed passes") << int(Qt::Key_Space) << false << true << false << true << D{};
        QTest::newRow("3 before reveal passes") << int(Qt::Key_3) << false << true << false << false << D{};
        QTest::newRow("3 after reveal rates Good") << int(Qt::Key_3) << false << true << false << true << D{Action::Rate, 3};
        QTest::newRow("1 rates Again") << int(Qt::Key_1) << false << true << false << true << D{Action::Rate, 1};
        QTest::newRow("4 rates Easy") << int(Qt::Key_4) << false << true << false << true << D{Action::Rate, 4};
        QTest::newRow("5 passes") << int(Qt::Key_5) << false << true << false << true << D{};
        QTest::newRow("a repeat passes") << int(Qt::Key_3) << true << true << false << true << D{};
        QTest::newRow("Space on the summary passes") << int(Qt::Key_Space) << false << true << true << false << D{};
        QTest::newRow("Space on the landing passes") << int(Qt::Key_Space) << false << false << false << false << D{};
        QTest::newRow("another key passes") << int(Qt::Key_A) << false << true << false << false << D{};
    }

    void theReviewKeyboard()
    {
        QFETCH(int, key);
        QFETCH(bool, repeat);
        QFETCH(bool, active);
        QFETCH(bool, done);
        QFETCH(bool, revealed);
        QFETCH(ReviewKeys::Decision, decision);
        QCOMPARE(ReviewKeys::decide(key, repeat, active, done, !done && active, revealed), decision);
    }

    void aNoticeReplacesTheOneOnScreen()
    {
        NoticeHost host;
        QStringList repeated;
        host.showFailure("first", "Retry", [&] { repeated << "first"; });
        host.showFailure("second", "Retry", [&] { repeated << "second"; });
        QCOMPARE(host.message(), QString("second"));
        host.triggerAction();
        QCOMPARE(repeated, QStringList{"second"});
        QVERIFY(!host.visible());
        host.triggerAction();
        QCOMPARE(repeated, QStringList{"second"});
    }

    void noticesWithoutActionGoAway()
    {
        NoticeHost host;
        host.showFailure("kept", "Retry", [] {});
        QTest::qWait(50);
        QVERIFY(host.visible());
        host.showInfo("short");
        QVERIFY(host.visible());
        QTRY_VERIFY_WITH_TIMEOUT(!host.visible(), NoticeHost::infoDurationMs + 1000);
    }

    void noticeWidths_data()
    {
        QTest::addColumn<double>("window");
        QTest::addColumn<double>("width");
        QTest::newRow("688: full width") << 688.0 << -1.0;
        QTest::newRow("689: 640") << 689.0 << 640.0;
        QTest::newRow("1280: 640") << 1280.0 << 640.0;
    }

    void noticeWidths()
    {
        QFETCH(double, window);
        QFETCH(double, width);
        QCOMPARE(NoticeHost::widthFor(window), width);
    }

    void theSeedPickerSelectsByTheSeed_data()
    {
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("caption");
        QTest::newRow("empty: the default") << "" << "brand" << "Selected: Brand indigo (default)";
        QTest::newRow("a preset in lower case") << "#00696e" << "teal" << "Selected: Teal";
        QTest::newRow("a colour from another device") << "#123456" << "" << "Selected: Custom colour";
    }

    void theSeedPickerSelectsByTheSeed()
    {
        QFETCH(QString, seed);
        QFETCH(QString, selected);
        QFETCH(QString, caption);
        LocalizationState l10n;
        SeedPickerModel picker;
        picker.setL10n(&l10n);
        picker.setSeedHex(seed);
        QStringList selectedKeys;
        for (const SeedSwatch &swatch : picker.swatches()->swatches())
            if (swatch.selected)
                selectedKeys << swatch.key;
        QCOMPARE(selectedKeys, selected.isEmpty() ? QStringList() : QStringList{selected});
        QCOMPARE(picker.caption(), caption);
        QCOMPARE(picker.swatches()->rowCount(), 7);
    }

    // Each swatch shows the accent its preset gives in the current brightness, and a new
    // seed or brightness changes rows in place (a focused swatch keeps its focus).
    void swatchesPaintThePreviewSchemeAndChangeInPlace()
    {
        LocalizationState l10n;
        SeedPickerModel picker;
        picker.setL10n(&l10n);
        SeedSwatchModel *rows = picker.swatches();
        const SeedSwatch teal = rows->swatches()[1];
        QCOMPARE(teal.key, QString("teal"));
        const ColorScheme &light = swatchScheme(QColor(teal.hex), false);
        QCOMPARE(teal.fill, light.color(color::Role::primary));
        QCOMPARE(teal.mark, light.color(color::Role::onPrimary));

        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
        picker.setSeedHex(teal.hex);
        QCOMPARE(changed.count(), 2);  // the default preset and teal
        picker.setDark(true);
        QCOMPARE(changed.count(), 2 + 7);
        QCOMPARE(rows->swatches()[1].fill, swatchScheme(QColor(teal.hex), true).color(color::Role::primary));
        QCOMPARE(inserted.count() + removed.count(), 0);

        QSignalSpy caption(&picker, &SeedPickerModel::captionChanged);
        l10n.setLocaleName("ru");
        QCOMPARE(caption.count(), 1);
        QVERIFY(picker.caption().startsWith(QString::fromUtf8("Выбрано: ")));
        QVERIFY(rows->swatches()[1].name != teal.name);
    }
};

QTEST_GUILESS_MAIN(ViewModelsTest)
#include "test_view_models.moc"
