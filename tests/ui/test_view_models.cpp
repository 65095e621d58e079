// The screens' decisions, without QML: layout thresholds, the review and list keyboards,
// notices, the seed picker, the deck dialog's checks, the language suggestions, what the
// card editor sends and where the window opens.
#include "l10n/localization_state.h"
#include "theme/color_scheme.h"
#include "ui/library/card_editor_model.h"
#include "ui/library/deck_dialog_model.h"
#include "ui/library/language_suggestions.h"
#include "ui/controls/notice_host.h"
#include "ui/shell/pane_layout.h"
#include "ui/controls/row_keys.h"
#include "ui/review/review_keys.h"
#include "ui/settings/seed_picker_model.h"
#include "ui/shell/shell_layout.h"
#include "ui/shell/window_memory.h"

#include <QSignalSpy>
#include <QTest>

using namespace mnemara;
using Navigation = ShellLayout::Navigation;
using Action = ReviewKeys::Action;

// Test data columns hold their values by meta type, so the types used in addColumn and QFETCH have
// to be known to it.
Q_DECLARE_METATYPE(ReviewKeys::Decision)
Q_DECLARE_METATYPE(RowKeys::Action)
Q_DECLARE_METATYPE(DeckDialogModel::Field)
Q_DECLARE_METATYPE(std::optional<QRect>)

class ViewModelsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows sit on both sides of the limits at 600 and 1200, each limit belonging to the wider
    // layout. 599.5 still gives the bottom bar, so the width is not rounded up first. The values
    // are written as doubles because a row's value must have exactly its column's type.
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

    // The spy is in place before the first width, so the first setWidth counts too. 300 and 500
    // both mean the bottom bar, which a new layout already has: no signal. 700 gives the rail and
    // 1300 the extended rail: two signals.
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

    // An empty Decision means that the key passes: the review does nothing with it. The keys are
    // cast to int to match the column's type.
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
        // Once the answer is shown, Space neither reveals again nor rates.
        QTest::newRow("Space when revealed passes") << int(Qt::Key_Space) << false << true << false << true << D{};
        QTest::newRow("3 before reveal passes") << int(Qt::Key_3) << false << true << false << false << D{};
        // The rating is the digit itself, from 1 to 4, and counts only once the answer is
        // revealed. The same key before that passes, as the row above shows.
        QTest::newRow("3 after reveal rates Good") << int(Qt::Key_3) << false << true << false << true << D{Action::Rate, 3};
        QTest::newRow("1 rates Again") << int(Qt::Key_1) << false << true << false << true << D{Action::Rate, 1};
        QTest::newRow("4 rates Easy") << int(Qt::Key_4) << false << true << false << true << D{Action::Rate, 4};
        QTest::newRow("5 passes") << int(Qt::Key_5) << false << true << false << true << D{};
        // Differs from the row that rates Good only in the repeat flag: a key held down must not
        // go on to rate the cards that follow.
        QTest::newRow("a repeat passes") << int(Qt::Key_3) << true << true << false << true << D{};
        // The summary is active and done, the landing neither; in both, Space has no card to
        // reveal.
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
        // The fifth argument is worked out from two columns instead of having its own: it is true
        // only while the review is active and not done, so false for the summary and the landing
        // rows.
        QCOMPARE(ReviewKeys::decide(key, repeat, active, done, !done && active, revealed), decision);
    }

    // Only the newest notice counts: the first one's action is dropped with its message and must
    // not run when the button is pressed.
    void aNoticeReplacesTheOneOnScreen()
    {
        NoticeHost host;
        QStringList repeated;
        host.showFailure("first", "Retry", [&] { repeated << "first"; });
        host.showFailure("second", "Retry", [&] { repeated << "second"; });
        QCOMPARE(host.message(), QString("second"));
        QCOMPARE(host.actionLabel(), QString("Retry"));
        host.triggerAction();
        QCOMPARE(repeated, QStringList{"second"});
        QVERIFY(!host.visible());
        // Triggering used up the action and hid the notice, so a second press, such as a double
        // click, must not repeat it.
        host.triggerAction();
        QCOMPARE(repeated, QStringList{"second"});
    }

    void noticesWithoutActionGoAway()
    {
        NoticeHost host;
        host.showFailure("kept", "Retry", [] {});
        // qWait runs the event loop, so a timer that wrongly hid a notice with an action within
        // this time would be caught.
        QTest::qWait(50);
        QVERIFY(host.visible());
        host.showInfo("short");
        QVERIFY(host.visible());
        // Polls until the notice is gone and fails only a second after its set duration, which
        // leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!host.visible(), NoticeHost::infoDurationMs + 1000);
    }

    // A width of -1 stands for the full width. The fixed 640 applies once the window is more than
    // 48 wider than that: 640 + 48 = 688 is still full width, 689 is not.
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

    // An empty "selected" means that no swatch is marked, as for a colour that is none of the
    // presets. An empty seed marks the default preset instead.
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
        // Declared before the picker, which is given a pointer to it, so that it is destroyed
        // after the picker.
        LocalizationState l10n;
        SeedPickerModel picker;
        picker.setL10n(&l10n);
        picker.setSeedHex(seed);
        QStringList selectedKeys;
        for (const SeedSwatch &swatch : picker.swatches()->swatches())
            if (swatch.selected)
                selectedKeys << swatch.key;
        // Comparing the whole list also catches a second swatch marked by mistake, not just a
        // missing one.
        QCOMPARE(selectedKeys, selected.isEmpty() ? QStringList() : QStringList{selected});
        QCOMPARE(picker.caption(), caption);
        // A custom colour adds no row: the count is the same for every seed.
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
        // A copy, not a reference: its English name is compared with the row again after the
        // language has changed.
        const SeedSwatch teal = rows->swatches()[1];
        QCOMPARE(teal.key, QString("teal"));
        const ColorScheme &light = swatchScheme(QColor(teal.hex), false);
        QCOMPARE(teal.fill, light.color(color::Role::primary));
        QCOMPARE(teal.mark, light.color(color::Role::onPrimary));

        // The spies start only now, so the changes made while the picker was set up are not
        // counted.
        QSignalSpy inserted(rows, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(rows, &QAbstractItemModel::dataChanged);
        picker.setSeedHex(teal.hex);
        QCOMPARE(changed.count(), 2);  // the default preset and teal
        picker.setDark(true);
        // The brightness changes the fill of all seven rows, with one signal for each, on top of
        // the two from the new seed.
        QCOMPARE(changed.count(), 2 + 7);
        QCOMPARE(rows->swatches()[1].fill, swatchScheme(QColor(teal.hex), true).color(color::Role::primary));
        // Rows removed and inserted again would make a view build new items, and the focused one
        // would be lost.
        QCOMPARE(inserted.count() + removed.count(), 0);

        // One language change must reach both the caption, announced exactly once, and the names
        // in the rows. The picker gets no call of its own here; it follows the localization object
        // it was given.
        QSignalSpy caption(&picker, &SeedPickerModel::captionChanged);
        l10n.setLocaleName("ru");
        QCOMPARE(caption.count(), 1);
        QVERIFY(picker.caption().startsWith(QString::fromUtf8("Выбрано: ")));
        QVERIFY(rows->swatches()[1].name != teal.name);
    }

    // From 880 on there are two panes, and the list takes 0.32 of the width, held between 300 and
    // 420. 880 gives 281.6, raised to 300; 1000 gives 320; 2000 gives 640, cut to 420. Below 880
    // the list has the whole width.
    void paneLayouts_data()
    {
        QTest::addColumn<double>("width");
        QTest::addColumn<bool>("twoPane");
        QTest::addColumn<double>("listWidth");
        QTest::newRow("879: the list alone") << 879.0 << false << 879.0;
        QTest::newRow("880: at least 300") << 880.0 << true << 300.0;
        QTest::newRow("1000: 0.32") << 1000.0 << true << 320.0;
        QTest::newRow("2000: at most 420") << 2000.0 << true << 420.0;
    }

    void paneLayouts()
    {
        QFETCH(double, width);
        QFETCH(bool, twoPane);
        QFETCH(double, listWidth);
        PaneLayout layout;
        layout.setWidth(width);
        QCOMPARE(layout.twoPane(), twoPane);
        QCOMPARE(layout.listWidth(), listWidth);
    }

    // Two screens side by side, the primary with a panel at its top.
    void whereTheWindowOpens_data()
    {
        using Saved = std::optional<QRect>;
        // The rectangles are work areas: the primary's starts at y 32, below the panel, and ends
        // at 1080. Vertical positions on it therefore count from 32, not from 0.
        const QRect primary(0, 32, 1920, 1048);
        const QRect second(1920, 0, 1280, 1024);
        QTest::addColumn<Saved>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("placed");
        const QList<QRect> both{primary, second};
        // Four fifths of 1920 is 1536, cut to 1440; four fifths of 1048 is 838. Centred, that
        // leaves 240 at the left and 105 above, and 32 + 105 = 137.
        QTest::newRow("first start: four fifths high, at most 1440 wide, centred")
            << Saved() << both << QRect(240, 137, 1440, 838);
        // Four fifths would be 640 x 480 here; a screen this small is filled instead.
        QTest::newRow("first start on a small screen: all of it")
            << Saved() << QList<QRect>{QRect(0, 0, 800, 600)} << QRect(0, 0, 800, 600);
        // Here both limits apply: 3072 x 1728 is cut to 1440 x 960, with (3840 - 1440) / 2 = 1200
        // and (2160 - 960) / 2 = 600 as the position.
        QTest::newRow("first start on a large screen: at most 1440 x 960")
            << Saved() << QList<QRect>{QRect(0, 0, 3840, 2160)} << QRect(1200, 600, 1440, 960);
        QTest::newRow("where it was") << Saved(QRect(100, 80, 1000, 700)) << both << QRect(100, 80, 1000, 700);
        QTest::newRow("on the second screen") << Saved(QRect(2000, 50, 900, 600)) << both << QRect(2000, 50, 900, 600);
        // Part of the title bar lies on the primary, so the window counts as being there: it keeps
        // its size and height on the screen and is only pushed right, from -300 to 0.
        QTest::newRow("partly off the left edge: its title bar still there")
            << Saved(QRect(-300, 100, 1000, 700)) << both << QRect(0, 100, 1000, 700);
        QTest::newRow("under the panel: moved down to the work area")
            << Saved(QRect(100, 20, 1000, 700)) << both << QRect(100, 32, 1000, 700);
        // The size is cut to the screen's 1280 x 1024 as well as the position moved; a move alone
        // could not make 1600 x 1200 fit. The window stays on the second screen.
        QTest::newRow("larger than its screen: made to fit")
            << Saved(QRect(1950, 10, 1600, 1200)) << both << QRect(1920, 0, 1280, 1024);
        // The saved position is of no use without its screen, but the size is kept: (1920 - 900) /
        // 2 = 510 and 32 + (1048 - 600) / 2 = 256.
        QTest::newRow("on a screen since unplugged: its size, centred on the primary")
            << Saved(QRect(2000, 50, 900, 600)) << QList<QRect>{primary} << QRect(510, 256, 900, 600);
        // The window spans y from -500 to 100, so its lower part does overlap the screen. The
        // title bar decides, though: out of reach, it could not be used to drag the window back,
        // so the window is centred as if its screen were gone.
        QTest::newRow("title bar above every screen") << Saved(QRect(400, -500, 800, 600)) << QList<QRect>{primary}
                                                      << QRect(560, 256, 800, 600);
    }

    void whereTheWindowOpens()
    {
        QFETCH(std::optional<QRect>, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, placed);
        // The first screen of a row is its primary, so each row has to list at least one screen
        // and put the primary first.
        QCOMPARE(placeWindow(saved, screens, screens.first()), placed);
    }

    // Modifiers travel as an int, 0 for none. Whether one matters depends on the key: F10 needs
    // Shift, S takes it or leaves it, and Ctrl turns S into something that is not the row's.
    void listKeys_data()
    {
        using A = RowKeys::Action;
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<A>("action");
        QTest::newRow("Enter") << int(Qt::Key_Return) << 0 << A::Open;
        // Qt adds KeypadModifier to keys from the keypad, so requiring no modifiers at all would
        // lose this Enter.
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << A::Open;
        QTest::newRow("menu key") << int(Qt::Key_Menu) << 0 << A::Menu;
        QTest::newRow("Shift+F10") << int(Qt::Key_F10) << int(Qt::ShiftModifier) << A::Menu;
        QTest::newRow("F10 alone") << int(Qt::Key_F10) << 0 << A::None;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0 << A::Delete;
        // None leaves the key unhandled, and the list can move its current row with it.
        QTest::newRow("Down stays the list's") << int(Qt::Key_Down) << 0 << A::None;
        QTest::newRow("S speaks") << int(Qt::Key_S) << 0 << A::Speak;
        QTest::newRow("Shift+S speaks") << int(Qt::Key_S) << int(Qt::ShiftModifier) << A::Speak;
        QTest::newRow("Ctrl+S is a shortcut") << int(Qt::Key_S) << int(Qt::ControlModifier) << A::None;
    }

    void listKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(RowKeys::Action, action);
        QCOMPARE(RowKeys::action(key, modifiers), action);
    }

    // The errors are listed as name, language, translation language; an empty string means that
    // the field is fine. The focus is the first field with an error, or None when the dialog may
    // close.
    void theDeckDialogChecksBeforeClosing_data()
    {
        using F = DeckDialogModel::Field;
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<F>("focus");
        QTest::addColumn<QStringList>("errors");
        const QString required = "Fill in all required fields";
        const QString tooLong = "The name must not exceed 200 characters";
        const QString invalid = "Use a tag like es, es-ES or pt-BR";
        QTest::newRow("all good, empty languages") << "Spanish" << "" << "" << F::None << QStringList{"", "", ""};
        // Spaces around a tag and the case of its letters do not make it invalid.
        QTest::newRow("mixed case with spaces is valid") << "Spanish" << " ES-es " << "ru" << F::None
                                                         << QStringList{"", "", ""};
        QTest::newRow("spaces only") << "   " << "" << "" << F::Name << QStringList{required, "", ""};
        // Exactly 200 is still allowed. Each of these letters takes two bytes in UTF-8, so a limit
        // counted in bytes would refuse the name.
        QTest::newRow("200 code points") << QString(200, u'я') << "" << "" << F::None << QStringList{"", "", ""};
        // 150 letters with a combining accent each: 150 characters typed, 300 code points.
        QTest::newRow("more than 200 code points") << QString("é").repeated(150) << "" << "" << F::Name
                                                   << QStringList{tooLong, "", ""};
        QTest::newRow("a word is no tag") << "Deck" << "english" << "" << F::Language << QStringList{"", invalid, ""};
        // Both errors are shown at once, while the focus can go to only one field.
        QTest::newRow("name and translation: the name first") << "" << "es" << "xx_1" << F::Name
                                                              << QStringList{required, "", invalid};
        QTest::newRow("then the translation") << "Deck" << "es" << "xx_1" << F::TranslationLanguage
                                              << QStringList{"", "", invalid};
    }

    void theDeckDialogChecksBeforeClosing()
    {
        QFETCH(QString, name);
        QFETCH(QString, language);
        QFETCH(QString, translation);
        QFETCH(DeckDialogModel::Field, focus);
        QFETCH(QStringList, errors);
        // The expected messages are in English, the language of a LocalizationState made without a
        // locale.
        LocalizationState l10n;
        DeckDialogModel checks;
        checks.setProperty("l10n", QVariant::fromValue(&l10n));
        QCOMPARE(checks.check(name, language, translation), focus);
        // The extra parentheses keep the commas inside the braces from splitting the list into
        // several macro arguments.
        QCOMPARE((QStringList{checks.nameError(), checks.languageError(), checks.translationLanguageError()}), errors);
        checks.clear();
        // Matters in the rows that had a name error: clearing must take it away without another
        // check.
        QCOMPARE(checks.nameError(), QString());
    }

    // An empty list of codes means that the suggestions are not compared in that row, not that
    // none are shown. Such rows test only the supporting line.
    void languageSuggestionsFollowTheText_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("line");
        QTest::newRow("port") << "en" << "port" << QStringList{"pt", "pt-BR"} << "";
        // The text is matched against language names in the interface's language: three letters of
        // the Russian word for Chinese find Chinese and its two scripts.
        QTest::newRow("кит") << "ru" << QString::fromUtf8("кит") << QStringList{"zh", "zh-Hans", "zh-Hant"} << "";
        // A valid tag is described even when its region has no name of its own in the line: the
        // language is named and the tag put in brackets.
        QTest::newRow("es-MX names its language") << "en" << "es-MX" << QStringList{} << "Spanish (es-MX)";
        // The spaces around the tag are ignored both in the search and in the line.
        QTest::newRow("pt-BR") << "en" << " pt-BR " << QStringList{"pt-BR"} << "Portuguese (Brazil)";
        QTest::newRow("an invalid tag says nothing") << "en" << "english!" << QStringList{} << "";
        QTest::newRow("empty: optional") << "en" << "" << QStringList{} << "Optional — leave empty if it does not matter";
    }

    void languageSuggestionsFollowTheText()
    {
        QFETCH(QString, locale);
        QFETCH(QString, text);
        QFETCH(QStringList, codes);
        QFETCH(QString, line);
        LocalizationState l10n(locale);
        LanguageSuggestions suggestions;
        suggestions.setL10n(&l10n);
        suggestions.setText(text);
        QStringList shown;
        for (int row = 0; row < suggestions.rowCount(); ++row)
            shown << suggestions.data(suggestions.index(row), LanguageSuggestions::CodeRole).toString();
        if (!codes.isEmpty())
            QCOMPARE(shown, codes);
        // Without a text nothing is filtered out, so this is the size of the full list; it changes
        // when a language is added or removed.
        if (text.isEmpty())
            QCOMPARE(suggestions.count(), 47);
        QCOMPARE(suggestions.supportingText(), line);
    }

    // Down from nothing starts at the first entry and wraps; a click announces its code;
    // a new text forgets the highlight.
    void theSuggestionHighlight()
    {
        LocalizationState l10n;
        LanguageSuggestions suggestions;
        suggestions.setL10n(&l10n);
        // Leaves two entries, pt and pt-BR, as the "port" row above checks. Three steps down
        // therefore go to pt, pt-BR and back to pt, and one step up from there wraps to pt-BR.
        suggestions.setText("port");
        QCOMPARE(suggestions.highlightedCode(), QString());
        suggestions.moveHighlight(1);
        QCOMPARE(suggestions.highlightedCode(), QString("pt"));
        suggestions.moveHighlight(1);
        suggestions.moveHighlight(1);
        QCOMPARE(suggestions.highlightedCode(), QString("pt"));
        suggestions.moveHighlight(-1);
        QCOMPARE(suggestions.highlightedCode(), QString("pt-BR"));
        QSignalSpy chosen(&suggestions, &LanguageSuggestions::chosen);
        // Chooses by row, whatever is highlighted: the highlight is on pt-BR in row 1, yet row 0
        // announces pt.
        suggestions.choose(0);
        QCOMPARE(chosen.first().first().toString(), QString("pt"));
        suggestions.setText("portu");
        // -1 is no highlight. Keeping the old row would point at a different entry once the list
        // is filtered anew.
        QCOMPARE(suggestions.highlighted(), -1);
    }

    // Only the fields of the type chosen at save time are sent, as typed; a sentence sends
    // its optional fields even when empty. Tags are split at commas, trimmed, blanks dropped.
    void theCardEditorSendsTheChosenTypesFields()
    {
        CardEditorModel editor;
        // A default-made card opens the editor for a new one, of type basic.
        editor.open("deck-1", CardItem());
        QVERIFY(editor.isNew());
        QCOMPARE(editor.type(), QString("basic"));
        editor.setProperty("front", " uno ");
        editor.setProperty("back", "one");
        // Set while the type is basic, which has no such field: it must stay out of what is saved
        // until the type is cloze.
        editor.setProperty("text", "{{c1::x}}");
        editor.setProperty("tags", "a, ,b,, a");
        // Asks the editor anew at every call, so each comparison sees the type set just before it.
        const auto entries = [&] { return editor.fieldsToSave().entries(); };
        using Entries = QList<std::pair<QString, QString>>;
        // The spaces around "uno" are kept, unlike those around tags. Comparing lists of pairs
        // checks the order of the fields too.
        QCOMPARE(entries(), (Entries{{"front", " uno "}, {"back", "one"}}));
        editor.setType("basic_reversed");
        QCOMPARE(entries(), (Entries{{"front", " uno "}, {"back", "one"}}));
        editor.setType("cloze");
        QCOMPARE(entries(), (Entries{{"text", "{{c1::x}}"}}));
        editor.setType("sentence");
        editor.setProperty("word", "uno");
        editor.setProperty("sentence", "Tengo uno.");
        // Translation and definition were never typed and still go out as empty strings, after the
        // two fields that were.
        QCOMPARE(entries(), (Entries{{"word", "uno"}, {"sentence", "Tengo uno."}, {"translation", ""}, {"definition", ""}}));
        // "a, ,b,, a" splits into five parts; two are blank after trimming and drop out. The
        // repeated "a" stays, so duplicates are not removed here.
        QCOMPARE(editor.tagsToSave(), (QStringList{"a", "b", "a"}));
        // Back to basic: the text typed before is still there.
        editor.setType("basic");
        QCOMPARE(editor.fieldText("front"), QString(" uno "));
    }
};

// Needs no GUI application and so no display; there is still an event loop, which the notice
// timers and qWait depend on.
QTEST_GUILESS_MAIN(ViewModelsTest)
#include "test_view_models.moc"
