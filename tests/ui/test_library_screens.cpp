// The decks page through the window: its layouts by width, the language filter, the deck
// dialog with its checks and language suggestions, deleting, and a failed save's Retry.
#include "app/qml_plugins.h"
#include "state/deck_library.h"
#include "state/card_list_model.h"
#include "repository/repository.h"
#include "domain/json_import.h"
#include "l10n/import_example.h"
#include "domain/models.h"
#include "state/deck_list_model.h"
#include "ui/shell/app_context.h"
#include "ui/library/card_editor_model.h"
#include "ui/controls/notice_host.h"
#include "ui/library/import_model.h"
#include "ui/library/search_model.h"

#include "app_window.h"
#include "await.h"
#include "sync_device.h"
#include "sync_views.h"

#include <QAccessible>
#include <QClipboard>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QSemaphore>

using namespace mnemara;
using test::await;

class LibraryScreensTest : public QObject, public test::AppWindow {
    Q_OBJECT

    DeckLibrary &library() { return *app->product().library(); }

    void createDecks(const QList<std::pair<QString, QString>> &decks)
    {
        for (const auto &[name, language] : decks)
            QVERIFY(await(app->product().createDeck(name, "", language, "")));
        QTRY_COMPARE(library().decks()->rowCount(), int(decks.size()));
    }

    QString saveBasic(const QString &deckId, const QString &front, const QStringList &tags)
    {
        CardFields fields;
        fields.set("front", front);
        fields.set("back", "x");
        return await(app->product().saveCard(deckId, std::nullopt, fields, tags, "basic"));
    }

    // Waits until every change made here reached the server.
    void waitForSync()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!app->product().status()->syncing() &&
                                     await(app->product().unsyncedChangesCount()) == 0,
                                 30'000);
        QTRY_VERIFY(!app->product().status()->syncing());
    }

    // The account on this device, in the form the server's view takes.
    test::AccountView localView()
    {
        const QString account = *app->product().accountId();
        return store->run([account](Store &s) {
            test::AccountView view;
            for (const DeckRow &deck : s.allDecks(account))
                view["deck:" + deck.id] = test::deckView(deck);
            for (const CardRow &card : s.allCardsOfAllAccounts())
                if (card.accountId == account)
                    view["card:" + card.id] = test::cardView(card);
            return view;
        });
    }

    CardRow storedCard(const QString &id)
    {
        const QString account = *app->product().accountId();
        return *store->run([account, id](Store &s) { return s.cardById(account, id); });
    }

    // The import page through the title bar's menu, by keyboard; the menu is gone before
    // the next click (a closing menu takes it).
    void openImportPage()
    {
        QTRY_VERIFY(shown("moreButton"));
        click("moreButton");
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("importPage"));
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        QTRY_VERIFY(!shown("importItem"));
    }

    // The open import page's view-model, to read what it holds.
    ImportModel &importer()
    {
        auto *model = item("importPage")->findChild<ImportModel *>();
        Q_ASSERT(model);
        return *model;
    }

    // Holds the database worker until the returned function is called (which waits for the
    // worker to be free again): answers cannot arrive before a check made meanwhile.
    std::function<void()> holdDatabase()
    {
        auto gate = std::make_shared<QSemaphore>();
        auto holding = std::make_shared<QCoro::Task<>>(store->database->run([gate](Store &) { gate->acquire(); }));
        return [gate, holding] {
            gate->release();
            await(std::move(*holding));
        };
    }

    static QStringList fronts(CardListModel &cards)
    {
        QStringList out;
        for (const CardRow &card : cards.cards())
            out << decodeFields(card.fieldsJson).get("front").value_or(QString());
        return out;
    }

    // The page width is the window's less the rail and its divider.
    void resizePage(int pageWidth)
    {
        window->resize(pageWidth + 81, 800);
        QTRY_COMPARE(item("decksPage")->width(), double(pageWidth));
    }

private Q_SLOTS:
    void init()
    {
        setUp();
        signIn();
    }
    void cleanup() { tearDown(); }

    // 879 pixels: the list alone, a tapped deck opens its own page (Escape closes it, the
    // selection stays). 880: list and detail side by side, the tapped deck highlighted.
    void layoutsByWidth()
    {
        createDecks({{"Deutsch", "de"}, {"Español", "es"}});
        resizePage(879);
        QTRY_VERIFY(shown("deckRow_Español"));
        QTRY_VERIFY(!shown("deckDetailPane"));
        QCOMPARE(item("deckListPane")->width(), 879.0);
        click("deckRow_Español");
        QTRY_VERIFY(shown("deckPage"));
        QTRY_COMPARE(textOf("deckTitle"), QString("Español"));
        QTRY_VERIFY(item("deckPage")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item("deckPage"));
        QCOMPARE(library().selectedDeck()->name, QString("Español"));

        resizePage(880);
        QTRY_VERIFY(shown("deckDetailPane"));
        QCOMPARE(item("deckListPane")->width(), 300.0);
        QTRY_VERIFY(item("deckRow_Español")->property("selected").toBool());
        click("deckRow_Deutsch");
        QTRY_VERIFY(item("deckRow_Deutsch")->property("selected").toBool());
        QVERIFY(!item("deckRow_Español")->property("selected").toBool());
        QVERIFY(!item("deckPage"));
        QTRY_COMPARE(within(item("deckDetailPane"), "deckTitle")->property("text").toString(), QString("Deutsch"));

        // Widening while the deck's page is open, or while a page above it is: the page
        // closes and the deck shows beside the list.
        resizePage(700);
        click("deckRow_Deutsch");
        QTRY_VERIFY(shown("deckPage"));
        resizePage(1000);
        QTRY_VERIFY(!item("deckPage"));
        QTRY_VERIFY(shown("deckDetailPane"));
        resizePage(700);
        click("deckRow_Deutsch");
        QTRY_VERIFY(shown("deckPage"));
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        click(within(item("deckPage"), "addCardButton"));
        QTRY_VERIFY(shown("cardEditorPage"));
        resizePage(1000);
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        QVERIFY(shown("cardEditorPage"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item("cardEditorPage"));
        QTRY_VERIFY(!item("deckPage"));
        QTRY_COMPARE(within(item("deckDetailPane"), "deckTitle")->property("text").toString(), QString("Deutsch"));
    }

    // One chip per language in code order; a chip filters, a deck without a language is
    // hidden by any filter, a filter hiding every deck offers to clear it.
    void filteringByLanguage()
    {
        resizePage(1000);
        createDecks({{"Español", "es"}, {"Deutsch", "de"}});
        QTRY_VERIFY(shown("languageFilterBar"));
        QTRY_COMPARE(textOf("languageChip_de"), QString("German · 1"));
        QTRY_VERIFY(item("languageChip_es"));
        QVERIFY(item("languageChip_de")->x() < item("languageChip_es")->x());
        QVERIFY(await(app->product().createDeck("Misc", "", "", "")));
        QTRY_VERIFY(shown("deckRow_Misc"));

        click("languageChip_es");
        QTRY_VERIFY(!shown("deckRow_Deutsch"));
        // The chip looks selected, and says so to screen readers.
        QTRY_VERIFY(item("languageChip_es")->property("checked").toBool());
        QVERIFY(QAccessible::queryAccessibleInterface(item("languageChip_es"))->state().checked);
        QVERIFY(!item("languageChip_de")->property("checked").toBool());
        QVERIFY(!item("deckRow_Misc") || !shown("deckRow_Misc"));
        QVERIFY(shown("deckRow_Español"));
        QVERIFY(shown("clearLanguageFilter"));

        // Only the Spanish deck studies Spanish; when it turns to German, the filter drops
        // the vanished tag and every deck shows again, and with one language left the bar goes.
        const DeckRow spanish = library().visibleDecks()->decks().front();
        QVERIFY(await(app->product().renameDeck(spanish, spanish.name, "", "de", "")));
        QTRY_VERIFY(library().languageFilter().isEmpty());
        QTRY_VERIFY(shown("deckRow_Misc"));
        QVERIFY(shown("deckRow_Deutsch"));
        QTRY_VERIFY(!shown("languageFilterBar"));
    }

    // Checks before closing, focus to the first field in error, suggestions taken with the
    // keyboard, then the deck as the repository stores it.
    void theDeckDialogChecksThenSaves()
    {
        resizePage(1000);
        QTRY_VERIFY(shown("noDecks"));
        click("newDeckButton");
        QTRY_VERIFY(shown("deckNameField"));
        QQuickItem *name = item("deckNameField")->property("input").value<QQuickItem *>();
        QTRY_VERIFY(name->hasActiveFocus());
        type("   ");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(textOf("deckNameFieldSupporting"), QString("Fill in all required fields"));
        QVERIFY(name->hasActiveFocus());

        type("Viagem");
        QQuickItem *translation = input("deckTranslationField");
        click(translation);
        type("english");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(textOf("deckTranslationFieldSupporting"), QString("Use a tag like es, es-ES or pt-BR"));
        QVERIFY(translation->hasActiveFocus());
        QVERIFY(shown("deckNameField"));
        retype("deckTranslationField", QString());

        // "port", Down, Down: Portuguese (Brazil); Enter takes it and submits.
        QQuickItem *language = input("deckLanguageField");
        click(language);
        QTRY_VERIFY(language->hasActiveFocus());
        QTRY_VERIFY(shown("deckLanguageFieldSuggestionList"));
        type("port");
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(library().decks()->rowCount(), 1);
        const DeckRow saved = library().decks()->decks().front();
        QCOMPARE(saved.name, QString("Viagem"));
        QCOMPARE(saved.language, QString("pt-BR"));
        QTRY_VERIFY(!shown("deckNameField"));
    }

    // The deck dialog with the mouse: a click on another field or on a suggestion after
    // typing asks nothing (only presses outside every popup may), a double click on Create
    // makes one deck, and a deck without cards says so.
    void theDeckDialogWithTheMouse()
    {
        resizePage(1000);
        click("newDeckButton");
        QTRY_VERIFY(input("deckNameField") && input("deckNameField")->hasActiveFocus());
        type("Viagem");
        click(input("deckDescriptionField"));
        type("palavras");
        click(input("deckLanguageField"));
        type("port");
        QTRY_VERIFY(shown("suggestion_pt-BR"));
        click("suggestion_pt-BR");
        QTRY_COMPARE(input("deckLanguageField")->property("text").toString(), QString("pt-BR"));
        // The suggestions lie over the buttons: the person takes one, which closes them.
        click(input("deckTranslationField"));
        type("engl");
        QTRY_VERIFY(shown("suggestion_en"));
        click("suggestion_en");
        QTRY_COMPARE(input("deckTranslationField")->property("text").toString(), QString("en"));
        QTRY_VERIFY(!shown("deckTranslationFieldSuggestions") && !shown("suggestion_en"));
        QVERIFY(!shown("discardChangesConfirm"));
        QQuickItem *create = item("deckDialogSave");
        click(create);
        QTest::mouseClick(window, Qt::LeftButton, {}, create->mapToScene(QPointF(create->width() / 2, create->height() / 2)).toPoint());
        QTRY_COMPARE(library().decks()->rowCount(), 1);
        QTRY_VERIFY(!shown("deckNameField"));
        QTest::qWait(300);
        QCOMPARE(library().decks()->rowCount(), 1);
        QVERIFY(!shown("discardChangesConfirm"));
        const DeckRow saved = library().decks()->decks().front();
        QCOMPARE(saved.description, QString("palavras"));
        QCOMPARE(saved.language, QString("pt-BR"));
        QCOMPARE(saved.translationLanguage, QString("en"));
        QTRY_COMPARE(within(item("deckRow_Viagem"), "cardCount")->property("text").toString(), QString("0 cards"));
    }

    // A name counts code points, as the rule does: 120 emoji (240 UTF-16 units) open whole
    // in the dialog and save unchanged; typing stops at 200.
    void theDeckNameCountsCodePoints()
    {
        resizePage(1000);
        QString emoji;
        for (int i = 0; i < 120; ++i)
            emoji += QString::fromUcs4(U"\U0001F34E");
        createDecks({{emoji, ""}});
        QTRY_VERIFY(shown(qPrintable("deckRow_" + emoji)));
        click(within(item(qPrintable("deckRow_" + emoji)), "deckMenuButton"));
        QTRY_VERIFY(shown("editDeckItem"));
        click("editDeckItem");
        QTRY_VERIFY(shown("deckNameField"));
        QCOMPARE(input("deckNameField")->property("text").toString().toUcs4().size(), 120);
        QCOMPARE(input("deckNameField")->property("text").toString(), emoji);
        type(QString(79, u'x'));
        type("yz");
        QTRY_COMPARE(input("deckNameField")->property("text").toString().toUcs4().size(), 200);
        QVERIFY(input("deckNameField")->property("text").toString().endsWith("xy"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(!shown("deckNameField"));
        QTRY_COMPARE(library().decks()->decks().front().name, emoji + QString(79, u'x') + "y");
    }

    // A save that fails shows "Could not save the deck" with Retry; Retry saves it once
    // the account is back.
    void aFailedSaveOffersRetry()
    {
        resizePage(1000);
        click("newDeckButton");
        QTRY_VERIFY(shown("deckNameField"));
        type("Lost");
        app->product().deactivate();
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(app->context().notices()->message(), QString("Could not save the deck"));
        QCOMPARE(app->context().notices()->actionLabel(), QString("Retry"));
        // A Retry that fails again says so again.
        app->context().notices()->triggerAction();
        QTRY_COMPARE(app->context().notices()->message(), QString("Could not save the deck"));
        await(app->product().activate(app->auth().userId()));
        app->context().notices()->triggerAction();
        QTRY_COMPARE(library().decks()->rowCount(), 1);
        QCOMPARE(library().decks()->decks().front().name, QString("Lost"));
    }

    // A click outside closes the dialog while nothing was typed; after typing it asks
    // first: Keep editing returns to the field, Discard closes.
    void aClickOutsideTheDeckDialogAsksBeforeLosingText()
    {
        resizePage(1000);
        const auto clickOutside = [&] {
            nextFrame();
            QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(5, 5));
        };
        click("newDeckButton");
        QTRY_VERIFY(shown("deckNameField"));
        clickOutside();
        QTRY_VERIFY(!shown("deckNameField"));

        click("newDeckButton");
        QTRY_VERIFY(shown("deckNameField"));
        QQuickItem *name = item("deckNameField")->property("input").value<QQuickItem *>();
        QTRY_VERIFY(name->hasActiveFocus());
        type("Half");
        clickOutside();
        QTRY_VERIFY(shown("discardChangesConfirm"));
        QCOMPARE(textOf("discardChangesCancel"), QString("Keep editing"));
        click("discardChangesCancel");
        QTRY_VERIFY(!shown("discardChangesConfirm"));
        QVERIFY(shown("deckNameField"));
        QTRY_VERIFY(name->hasActiveFocus());
        QCOMPARE(name->property("text").toString(), QString("Half"));
        // A click outside the question keeps editing too.
        clickOutside();
        QTRY_VERIFY(shown("discardChangesConfirm"));
        clickOutside();
        QTRY_VERIFY(!shown("discardChangesConfirm"));
        QTest::qWait(300);
        QVERIFY(!shown("discardChangesConfirm"));
        QVERIFY(shown("deckNameField"));
        clickOutside();
        QTRY_VERIFY(shown("discardChangesConfirm"));
        click("discardChangesConfirm");
        QTRY_VERIFY(!shown("deckNameField"));
        QVERIFY(!shown("discardChangesConfirm"));
        QCOMPARE(library().decks()->rowCount(), 0);
    }

    // Deleting the deck open on its own page closes the page once it is gone; cancelling
    // deletes nothing.
    void deletingTheOpenDeckClosesItsPage()
    {
        createDecks({{"Alpha", ""}, {"Beta", ""}});
        resizePage(700);
        QTRY_VERIFY(shown("deckRow_Beta"));
        click("deckRow_Beta");
        QTRY_VERIFY(shown("deckPage"));
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        QQuickItem *menuButton = within(item("deckPage"), "deckDetailMenuButton");
        QTRY_VERIFY(menuButton && menuButton->isVisible());
        click(menuButton);
        // The menu's last entry (Edit, Export, Delete), with the keyboard.
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("deleteDeckConfirm"));
        click("deleteDeckCancel");
        QTRY_VERIFY(!shown("deleteDeckConfirm"));
        QCOMPARE(library().decks()->rowCount(), 2);

        click(menuButton);
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("deleteDeckConfirm"));
        click("deleteDeckConfirm");
        QTRY_COMPARE(library().decks()->rowCount(), 1);
        QTRY_VERIFY(!item("deckPage"));
        QVERIFY(shown("deckRow_Alpha"));
    }

    // The review page of a deck counts that deck's due cards: "Nothing due" for a deck
    // without any while another deck has some; its session holds only its own cards.
    void reviewingOneDeck()
    {
        resizePage(1000);
        createDecks({{"Empty", ""}, {"Words", ""}});
        const auto idOf = [&](const QString &name) {
            for (const DeckRow &deck : library().decks()->decks())
                if (deck.name == name)
                    return deck.id;
            return QString();
        };
        for (const char *front : {"uno", "dos"}) {
            CardFields fields;
            fields.set("front", front);
            fields.set("back", "x");
            QVERIFY(!await(app->product().saveCard(idOf("Words"), std::nullopt, fields, {}, "basic")).isEmpty());
        }
        QTRY_COMPARE(app->product().status()->dueCount(), 2);

        const auto openReview = [&](const char *deck) {
            QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
            QTRY_VERIFY(shown((QByteArray("deckRow_") + deck).constData()));
            click((QByteArray("deckRow_") + deck).constData());
            QQuickItem *button = within(item("deckDetailPane"), "reviewDeckButton");
            QTRY_VERIFY(button && button->isVisible());
            click(button);
            QTRY_VERIFY(shown("deckReviewPage"));
            QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        };
        openReview("Empty");
        if (QTest::currentTestFailed())
            return;
        QTRY_VERIFY(within(item("deckReviewPage"), "nothingDue")->isVisible());
        QTRY_COMPARE(app->product().status()->dueCount(), 2);
        QVERIFY(!within(item("deckReviewPage"), "landing")->isVisible());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item("deckReviewPage"));

        openReview("Words");
        if (QTest::currentTestFailed())
            return;
        QTRY_COMPARE(within(item("deckReviewPage"), "dueCount")->property("text").toString(), QString("2"));
        click(within(item("deckReviewPage"), "startButton"));
        QTRY_VERIFY(app->product().session()->active());
        QCOMPARE(app->product().session()->length(), 2);
    }

    // A new card opens as Basic with the front focused and no audio row; the type chosen at
    // save time is stored; a cloze without a deletion marks the text and focuses it, and a
    // new type clears the marks.
    void theCardEditor()
    {
        resizePage(1000);
        createDecks({{"Words", "es"}});
        click("deckRow_Words");
        QQuickItem *add = within(item("deckDetailPane"), "addCardButton");
        QTRY_VERIFY(add && add->isVisible());
        click(add);
        QTRY_VERIFY(shown("cardEditorPage"));
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        QTRY_VERIFY(input("frontField")->hasActiveFocus());
        QVERIFY(!shown("generateAudioButton"));
        type("uno");
        click(input("backField"));
        type("one");
        click(input("tagsField"));
        type("a, ,b,, a");
        // The type menu as a choice in it leaves it: "Basic + reversed".
        const auto chooseType = [&](const QString &label) {
            click("cardTypeBox");
            QTRY_VERIFY(buttonLabelled(label));
            click(buttonLabelled(label));
            QTRY_COMPARE(item("cardTypeBox")->property("currentText").toString(), label);
            // The list has faded out: until then it takes the next click.
            QTRY_VERIFY(!buttonLabelled(label));
        };
        chooseType("Basic + reversed");
        click(input("frontField"));
        QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
        QTRY_VERIFY(!item("cardEditorPage"));
        QTRY_COMPARE(library().selectedCards()->rowCount(), 1);
        const std::optional<CardRow> saved = library().selectedCards()->cards().front();
        QCOMPARE(saved->cardType, QString("basic_reversed"));
        QCOMPARE(decodeFields(saved->fieldsJson).get("front"), std::optional<QString>("uno"));
        // The editor sends a, b, a; the repository keeps a tag once.
        QCOMPARE(decodeTags(saved->tagsJson), (QStringList{"a", "b"}));

        // A cloze without a deletion.
        click(add);
        QTRY_VERIFY(shown("cardEditorPage"));
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        chooseType("Cloze");
        QTRY_VERIFY(shown("clozeField"));
        QVERIFY(!shown("frontField"));
        click(input("clozeField"));
        type("no deletion here");
        click("saveCardButton");
        QTRY_COMPARE(textOf("clozeFieldSupporting"), QString("Cloze text must contain {{c1::…}}"));
        QTRY_VERIFY(input("clozeField")->hasActiveFocus());
        chooseType("Basic");
        QTRY_VERIFY(shown("frontField"));
        chooseType("Cloze");
        QTRY_COMPARE(textOf("clozeFieldSupporting"), QString("Wrap the answer in {{c1::answer}}."));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item("cardEditorPage"));
        QCOMPARE(library().selectedCards()->rowCount(), 1);
    }

    // Reads that fail say so instead of showing an empty answer: a search keeps what it
    // showed and a notice tells; a deck's review page offers Retry for its count.
    void readsThatFailSaySo()
    {
        resizePage(1000);
        createDecks({{"Words", ""}});
        saveBasic(library().decks()->decks().front().id, "gato", {});
        const auto breakCards = [&](bool broken) {
            store->run([broken](Store &s) {
                s.db().exec(broken ? "ALTER TABLE cards RENAME TO cards_away" : "ALTER TABLE cards_away RENAME TO cards");
            });
        };

        click("searchButton");
        QTRY_VERIFY(shown("searchPage"));
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        QTRY_VERIFY(input("searchField")->hasActiveFocus());
        breakCards(true);
        type("gat");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(app->context().notices()->message(), QString("Something went wrong"));
        QVERIFY(!shown("noResults"));
        breakCards(false);
        // The first Escape closes the notice, the next one the page.
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!app->context().notices()->visible());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item("searchPage"));

        QTRY_VERIFY(shown("deckRow_Words"));
        click("deckRow_Words");
        QQuickItem *review = within(item("deckDetailPane"), "reviewDeckButton");
        QTRY_VERIFY(review && review->isVisible());
        breakCards(true);
        click(review);
        QTRY_VERIFY(shown("deckReviewPage"));
        const auto retry = [&] { return within(item("deckReviewPage"), "countRetry"); };
        QTRY_VERIFY(retry() && retry()->isVisible());
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        breakCards(false);
        click(retry());
        QTRY_VERIFY(within(item("deckReviewPage"), "landing")->isVisible());
    }

    // A card row speaks from its menu, and S speaks the row the keyboard is on; the rows
    // stay at most 900 wide and centred when the window grows.
    void cardRowsSpeakAndStayCentred()
    {
        resizePage(1000);
        createDecks({{"Words", "es"}});
        saveBasic(library().decks()->decks().front().id, "gato", {});
        click("deckRow_Words");
        QTRY_VERIFY(shown("cardRow_gato"));
        // The menu button's tooltip shows while the pointer rests on it, and goes when the
        // menu it opens comes up under it.
        hover(within(item("cardRow_gato"), "cardMenuButton"));
        QTRY_VERIFY(tooltipShown());
        click(within(item("cardRow_gato"), "cardMenuButton"));
        QTRY_VERIFY(shown("speakCardItem"));
        QTRY_VERIFY(!tooltipShown());
        click("speakCardItem");
        QTRY_COMPARE(speech->said, QStringList{"gato. x"});
        QCOMPARE(speech->language, QString("es-ES"));
        QQuickItem *list = item("cardList");
        for (int step = 0; step < 30 && !list->hasActiveFocus(); ++step)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(list->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_S);
        QTRY_COMPARE(speech->said.size(), 2);
        // Without a Spanish voice the card is not read with another one: a notice says why.
        speech->silent << "es";
        click(within(item("cardRow_gato"), "speakCardButton"));
        QTRY_COMPARE(app->context().notices()->message(), QString("No voice on this computer speaks Spanish"));
        QCOMPARE(speech->said.size(), 2);

        window->resize(2400, 800);
        QTRY_VERIFY(list->width() > 1200);
        QQuickItem *row = item("cardRow_gato");
        QTRY_COMPARE(row->width(), 900.0);
        QTRY_COMPARE(row->x(), (list->width() - 900) / 2);
    }

    // The search's phases, and only the latest search's answer ever shows: an answer that
    // arrives after a newer search started is dropped.
    void theSearchModel()
    {
        createDecks({{"Words", ""}});
        const QString deckId = library().decks()->decks().front().id;
        saveBasic(deckId, "uno", {"numbers"});
        saveBasic(deckId, "dos", {"numbers", "rare"});
        saveBasic(deckId, "gato", {});
        SearchModel search;
        search.setProduct(&app->product());
        QTRY_COMPARE(search.tags()->rowCount(), 2);

        // Typing: searching at once, results after the pause, one search for the letters
        // typed within it; Enter searches at once instead of after the pause.
        int answered = 0;
        connect(&search, &SearchModel::answered, this, [&] { ++answered; });
        search.setQuery("u");
        QCOMPARE(search.phase(), SearchModel::Phase::Searching);
        search.setQuery("uno");
        QTRY_COMPARE(search.phase(), SearchModel::Phase::Done);
        QCOMPARE(fronts(*search.results()), QStringList{"uno"});
        QCOMPARE(search.lastQuery(), QString("uno"));
        search.setQuery("ga");
        search.submit();
        QTRY_COMPARE(fronts(*search.results()), QStringList{"gato"});
        QTest::qWait(SearchModel::debounceMs + 100);
        QCOMPARE(answered, 2);

        // "gato" asked first, "dos" after it, both answered only once both were asked (the
        // database worker is held meanwhile): "gato" never reaches the results.
        QStringList shown;
        connect(search.results(), &QAbstractItemModel::rowsInserted, this, [&] { shown << fronts(*search.results()); });
        auto release = holdDatabase();
        search.setQuery("gato");
        search.submit();
        search.setQuery("dos");
        search.submit();
        release();
        QTRY_COMPARE(fronts(*search.results()), QStringList{"dos"});
        QTest::qWait(SearchModel::debounceMs + 100);
        QCOMPARE(fronts(*search.results()), QStringList{"dos"});
        QVERIFY2(!shown.contains("gato"), qPrintable(shown.join(',')));

        // Spaces only: idle at once, a pending search cancelled.
        search.setQuery("d");
        search.setQuery("  ");
        QCOMPARE(search.phase(), SearchModel::Phase::Idle);
        QTest::qWait(SearchModel::debounceMs + 100);
        QCOMPARE(search.phase(), SearchModel::Phase::Idle);
        QCOMPARE(search.results()->rowCount(), 0);

        // A tag searches at once; clearing the query keeps its cards; a tag no card carries
        // any more is deselected when the tags are reloaded.
        release = holdDatabase();
        search.toggleTag("rare");
        QCOMPARE(search.phase(), SearchModel::Phase::Searching);
        release();
        QTRY_COMPARE(fronts(*search.results()), QStringList{"dos"});
        search.setQuery("zzz");
        release = holdDatabase();
        search.clearQuery();
        QCOMPARE(search.phase(), SearchModel::Phase::Searching);
        release();
        QTRY_COMPARE(search.phase(), SearchModel::Phase::Done);
        QCOMPARE(search.lastQuery(), QString());
        // Back from the editor: tags are counted again only when cards changed meanwhile.
        const CardRow dos = search.results()->cards().front();
        QTRY_VERIFY(!app->product().status()->syncing());
        search.refresh();
        QTRY_COMPARE(search.tags()->rowCount(), 2);
        CardRow untagged = dos;
        untagged.tagsJson = "[]";
        store->run([&](Store &s) { s.upsertCards({untagged}); });
        search.refresh();
        QTest::qWait(100);
        QCOMPARE(search.tags()->rowCount(), 2);
        QVERIFY(!await(app->product().saveCard(deckId, dos, decodeFields(dos.fieldsJson), {"numbers"}, "basic")).isEmpty());
        search.refresh();
        QTRY_COMPARE(search.selectedTags(), QStringList());
        QTRY_COMPARE(search.tags()->rowCount(), 1);

        // Nothing found, then a tag on top: searched at once, still nothing.
        search.setQuery("nothing like this");
        QTRY_COMPARE(search.phase(), SearchModel::Phase::Done);
        QCOMPARE(search.results()->rowCount(), 0);
        QCOMPARE(search.lastQuery(), QString("nothing like this"));
        release = holdDatabase();
        search.toggleTag("numbers");
        QCOMPARE(search.phase(), SearchModel::Phase::Searching);
        release();
        QTRY_COMPARE(search.phase(), SearchModel::Phase::Done);
        QCOMPARE(search.results()->rowCount(), 0);
        search.clearAll();
        QCOMPARE(search.phase(), SearchModel::Phase::Idle);
        QCOMPARE(search.selectedTags(), QStringList());
    }

    // From the decks page: the search page, a result opens the editor, and coming back
    // searches again so the edit shows.
    void searchingThroughThePage()
    {
        resizePage(1000);
        createDecks({{"Words", ""}});
        saveBasic(library().decks()->decks().front().id, "gato", {"animals"});
        click("searchButton");
        QTRY_VERIFY(shown("searchPage"));
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        QTRY_VERIFY(item("searchField")->property("input").value<QQuickItem *>()->hasActiveFocus());
        QTRY_VERIFY(shown("searchStart"));
        QTRY_COMPARE(textOf("tagChip_animals"), QString("animals · 1"));
        type("gat");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("result_gato"));
        QCOMPARE(textOf("resultsFound"), QString("Found: 1"));
        click("tagChip_animals");
        QTRY_VERIFY(item("tagChip_animals")->property("checked").toBool());
        QVERIFY(QAccessible::queryAccessibleInterface(item("tagChip_animals"))->state().checked);
        QTRY_VERIFY(shown("result_gato"));
        click("result_gato");
        QTRY_VERIFY(shown("cardEditorPage"));
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        // The card loses its only tag: the selected chip goes, and the search runs again
        // without it instead of reporting that nothing matches the tag.
        retype("frontField", "gatito");
        retype("tagsField", QString());
        click("saveCardButton");
        QTRY_VERIFY(!item("cardEditorPage"));
        QTRY_VERIFY(!item("tagChip_animals"));
        QTRY_VERIFY(shown("result_gatito"));

        // Nothing found: Clear empties the search and the field keeps the keyboard.
        retype("searchField", "zzz");
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(shown("noResultsClear"));
        click("noResultsClear");
        QTRY_VERIFY(shown("searchStart"));
        QTRY_VERIFY(input("searchField")->hasActiveFocus());
    }

    // The desktop's answer loses to the phone's: a notice says so, its Review shows both
    // side by side, and one click makes the desktop's win on both devices. A deck renamed
    // on both is then reached from the menu and settled with the keyboard.
    void aReplacedEditIsShownAndRecoveredWithOneClick()
    {
        resizePage(1000);
        ProductState &product = app->product();
        const auto answer = [](const QString &back) {
            CardFields fields;
            fields.set("front", "la manzana");
            fields.set("back", back);
            return fields;
        };
        QVERIFY(await(product.createDeck("Español", "", "es", "en")));
        QTRY_COMPARE(library().decks()->rowCount(), 1);
        const QString deckId = library().decks()->decks().front().id;
        const QString cardId = await(product.saveCard(deckId, std::nullopt, answer("the apple"), {"food"}, "basic"));
        await(product.syncAndWait());

        test::SyncDevice phone(QUrl(server->baseUrl()), "phone", server->now());
        phone.signIn(test::email, [&] { return phone.api->requestCode(test::email); }, [&] { return server->lastCode(test::email); });
        phone.sync();
        const auto onPhone = [&] {
            return *phone.store.run([&](Store &s) { return s.cardById(phone.account, cardId); });
        };
        await(phone.repository->saveCard(phone.account, deckId, onPhone(), answer("the apple (phone edit)"), {"food"}, "basic"));
        phone.sync();

        await(product.saveCard(deckId, storedCard(cardId), answer("the apple (desktop edit)"), {"food"}, "basic"));
        await(product.syncAndWait());
        QTRY_VERIFY(shown("noticeAction"));
        QCOMPARE(textOf("noticeText"), QString("1 change was replaced by a newer one from another device"));
        QTRY_VERIFY(shown("conflictsBanner"));
        QCOMPARE(decodeFields(storedCard(cardId).fieldsJson).get("back"), QString("the apple (phone edit)"));
        click("noticeAction");
        QTRY_VERIFY(shown("conflictsPage"));
        QTRY_VERIFY(shown("takeMineButton"));
        QCOMPARE(textOf("mine"), QString("the apple (desktop edit)"));
        QCOMPARE(textOf("theirs"), QString("the apple (phone edit)"));
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        click("takeMineButton");
        QTRY_VERIFY(shown("noConflicts"));
        await(product.syncAndWait());
        phone.sync();
        QCOMPARE(decodeFields(onPhone().fieldsJson).get("back"), QString("the apple (desktop edit)"));
        QCOMPARE(decodeFields(storedCard(cardId).fieldsJson).get("back"), QString("the apple (desktop edit)"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item("conflictsPage"));
        QTRY_VERIFY(!shown("conflictsBanner"));

        await(phone.repository->updateDeck(phone.account, phone.decks().front(), "Spanish (phone)", "", "", "es", "en"));
        phone.sync();
        QVERIFY(await(product.renameDeck(library().decks()->decks().front(), "Spanish (desktop)", "", "es", "en")));
        await(product.syncAndWait());
        QTRY_VERIFY(shown("conflictsBanner"));
        QTRY_VERIFY(shown("noticeClose"));
        click("noticeClose");
        QTRY_VERIFY(!shown("noticeClose"));
        click("moreButton");
        QTRY_VERIFY(shown("conflictsItem"));
        click("conflictsItem");
        QTRY_VERIFY(shown("conflictsPage"));
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        QCOMPARE(textOf("mine"), QString("Spanish (desktop)"));
        for (int i = 0; i < 8 && !item("keepOtherButton")->hasActiveFocus(); ++i)
            QTest::keyClick(window, Qt::Key_Tab);
        QVERIFY(item("keepOtherButton")->hasActiveFocus());
        QVERIFY(item("keepOtherButton")->property("visualFocus").toBool());
        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(shown("noConflicts"));
        QCOMPARE(library().decks()->decks().front().name, QString("Spanish (phone)"));
        // The keyboard goes on after its button went: Escape closes the page.
        QTRY_VERIFY(item("conflictsPage")->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!item("conflictsPage"));
        QCOMPARE(await(product.unsyncedChangesCount()), 0);
    }

    // The example document of the chatbot prompt imported through the screen, one card
    // edited in the editor, another deleted: after a sync the server holds exactly what
    // this device holds.
    void importEditDeleteAndSync()
    {
        resizePage(1000);
        const QString example = importExampleDocument();
        QVERIFY(app->context().l10n()->catalogue().aiImportPrompt().contains(example));
        QVERIFY(parseImportJson(example).bundle);
        openImportPage();
        QGuiApplication::clipboard()->setText(example);
        click("pasteButton");
        QTRY_VERIFY(item("importButton")->isEnabled());
        // From 880 pixels the preview sits beside the source; below, under it, whole and
        // visible however tall the pasted text is.
        QQuickItem *preview = item("importPreview");
        QVERIFY(preview->x() > 500);
        for (const int width : {879, 480}) {
            window->resize(width, 800);  // the page covers the whole window
            QTRY_COMPARE(preview->x(), 0.0);
            nextFrame();
            const QRectF shownAt = preview->mapRectToScene(QRectF(0, 0, preview->width(), preview->height()));
            QVERIFY2(shownAt.top() > 300 && shownAt.bottom() <= window->height() + 0.5,
                     qPrintable(QString("%1…%2").arg(shownAt.top()).arg(shownAt.bottom())));
            QVERIFY(preview->height() > 250);
            QVERIFY(item("importSource")->height() > 150);
        }
        resizePage(1000);
        QTRY_VERIFY(preview->x() > 500);
        click("importButton");
        QTRY_COMPARE(textOf("importCreated"), QString("3 cards created"));
        click("importDoneButton");
        QTRY_VERIFY(!item("importPage"));
        QTRY_COMPARE(library().selectedCards()->rowCount(), 3);

        QTRY_VERIFY(shown("cardRow_la manzana"));
        click("cardRow_la manzana");
        QTRY_VERIFY(shown("cardEditorPage"));
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        retype("frontField", "una manzana");
        click("saveCardButton");
        QTRY_VERIFY(!item("cardEditorPage"));
        const CardRow cloze = *std::find_if(library().selectedCards()->cards().begin(),
                                            library().selectedCards()->cards().end(),
                                            [](const CardRow &card) { return card.cardType == "cloze"; });
        QVERIFY(await(app->product().removeCard(cloze)));
        waitForSync();

        const test::AccountView local = localView();
        QCOMPARE(int(local.size()), 3);
        QVERIFY(local.count("card:" + cloze.id) == 0);
        const auto session = server->signIn(test::email, "inspector");
        QCOMPARE(test::serverView(*server, session.accessToken, *app->product().accountId()), local);
        QVERIFY(std::any_of(local.begin(), local.end(),
                            [](const auto &entry) { return entry.second.find("una manzana") != std::string::npos; }));
        QCOMPARE(app->product().status()->failedCount(), 0);
    }

    // Audio made on the server changes the card there (a new version); an edit saved after
    // it still reaches the server instead of being refused as a conflict. A save that fails
    // for another reason than the fields says so, with Retry, and marks no field.
    void theEditorAfterServerAudioAndFailures()
    {
        createDecks({{"Palabras", "es"}});
        const QString deckId = library().decks()->decks().front().id;
        const QString id = saveBasic(deckId, "gato", {});
        waitForSync();
        CardEditorModel editor;
        editor.setProperty("product", QVariant::fromValue(&app->product()));
        editor.setProperty("l10n", QVariant::fromValue(app->context().l10n()));
        editor.setProperty("notices", QVariant::fromValue(app->context().notices()));
        editor.open(deckId, CardItem(storedCard(id)));
        editor.generateAudio();
        QTRY_COMPARE_WITH_TIMEOUT(editor.audioStatus(), QString("ready"), 20'000);
        editor.setProperty("front", "el gato");
        QSignalSpy saved(&editor, &CardEditorModel::saved);
        editor.save();
        QTRY_COMPARE(saved.count(), 1);
        waitForSync();
        QCOMPARE(app->product().status()->failedCount(), 0);
        const auto session = server->signIn(test::email, "inspector");
        const std::string onServer =
            test::serverView(*server, session.accessToken, *app->product().accountId())["card:" + id];
        QVERIFY2(onServer.find("el gato") != std::string::npos, onServer.c_str());
        QVERIFY2(onServer.find("\"tts_media_id\":\"\"") == std::string::npos, onServer.c_str());

        CardEditorModel gone;
        gone.setProperty("product", QVariant::fromValue(&app->product()));
        gone.setProperty("l10n", QVariant::fromValue(app->context().l10n()));
        gone.setProperty("notices", QVariant::fromValue(app->context().notices()));
        gone.open(deckId, CardItem(storedCard(id)));
        QVERIFY(await(app->product().removeCard(storedCard(id))));
        gone.setProperty("front", "el gato negro");
        // No retry could save it: the editor says the card is gone, and closes.
        QSignalSpy closing(&gone, &CardEditorModel::gone);
        gone.save();
        QTRY_COMPARE(closing.size(), 1);
        QCOMPARE(app->context().notices()->message(), QString("This card no longer exists: it was deleted elsewhere"));
        QCOMPARE(app->context().notices()->actionLabel(), QString());
        QCOMPARE(gone.invalidFields(), QStringList());
        QVERIFY(!gone.saving());
    }

    // The editor's recording, made and played by clicks: the play button shows once the
    // server has recorded the card, and plays through the review screen's path (busy while
    // it loads, its failures told) rather than a path of its own.
    void theEditorRecordsAndPlaysByClicks()
    {
        resizePage(1000);
        createDecks({{"Palabras", "es"}});
        saveBasic(library().decks()->decks().front().id, "perro", {});
        waitForSync();
        click("deckRow_Palabras");
        QTRY_VERIFY(shown("cardRow_perro"));
        click("cardRow_perro");
        QTRY_VERIFY(shown("cardEditorPage"));
        QTRY_VERIFY(!item("shellStack")->property("busy").toBool());
        QVERIFY(!shown("editorPlayButton"));
        click("generateAudioButton");
        QTRY_VERIFY_WITH_TIMEOUT(shown("editorPlayButton"), 20'000);
        QSignalSpy loading(&app->context(), &AppContext::audioLoadingChanged);
        click("editorPlayButton");
        QVERIFY(app->context().audioLoading());
        QTRY_VERIFY_WITH_TIMEOUT(!app->context().audioLoading(), 20'000);
        QCOMPARE(loading.size(), 2);
    }

    static QString document(const char *deck, const QStringList &fronts)
    {
        QStringList cards;
        for (const QString &front : fronts)
            cards << QStringLiteral(R"({"type":"basic","fields":{"front":"%1","back":"x"}})").arg(front);
        return QStringLiteral(R"({"version":1,"deck":{"name":"%1","language":"es"},"cards":[%2]})")
            .arg(QString::fromUtf8(deck), cards.join(','));
    }

    // What is imported is what the preview shows for the current text: an edit makes the
    // earlier analysis stale (Import waits for the new one), and an analysis that finishes
    // after a newer edit is dropped.
    void theImportFollowsTheLatestText()
    {
        ImportModel importer;
        importer.setProperty("product", QVariant::fromValue(&app->product()));
        importer.setProperty("l10n", QVariant::fromValue(app->context().l10n()));
        QCOMPARE(importer.preview(), ImportModel::Preview::Intro);

        importer.setSource(document("Alpha", {"uno", "dos"}));
        QVERIFY(importer.analysing());
        QTRY_COMPARE(importer.preview(), ImportModel::Preview::Plan);
        QVERIFY(importer.canImport());
        QCOMPARE(importer.createCount(), 2);
        QCOMPARE(importer.deckLine(), QString("Will be created · Spanish"));

        // B pasted over A: Import is off until B is analysed, then imports B.
        importer.setSource(document("Beta", {"tres"}));
        QVERIFY(!importer.canImport());
        importer.importNow();
        QTRY_VERIFY(importer.canImport());
        QCOMPARE(importer.deckName(), QString("Beta"));
        importer.importNow();
        QTRY_VERIFY(importer.finished());
        QCOMPARE(importer.createdCount(), 1);
        QTRY_COMPARE(library().decks()->rowCount(), 1);
        QCOMPARE(library().decks()->decks().front().name, QString("Beta"));

        // An analysis held at the database while a newer text arrives never shows.
        importer.startOver();
        QCOMPARE(importer.preview(), ImportModel::Preview::Intro);
        auto release = holdDatabase();
        importer.setSource(document("Gamma", {"cuatro"}));
        QTest::qWait(ImportModel::analysisDelayMs + 50);  // its analysis waits on the database
        importer.setSource("{ not json");
        release();
        QTRY_COMPARE(importer.preview(), ImportModel::Preview::Invalid);
        QTest::qWait(100);
        QCOMPARE(importer.preview(), ImportModel::Preview::Invalid);
        QVERIFY(!importer.invalidMessage().isEmpty());
        QVERIFY(!importer.canImport());

        // Blank again: the introduction.
        importer.setSource("  ");
        QCOMPARE(importer.preview(), ImportModel::Preview::Intro);
    }

    // Through the window: the deck list's menu opens the import, the clipboard's document is
    // pasted and imported, "Done" selects the new deck.
    void importingThroughThePage()
    {
        resizePage(1000);
        openImportPage();
        QTRY_VERIFY(item("importSource")->hasActiveFocus());
        QTRY_VERIFY(shown("importIntro"));
        // Tab leaves the text instead of typing into it; Shift+Tab comes back.
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_VERIFY(!item("importSource")->hasActiveFocus());
        QCOMPARE(item("importSource")->property("text").toString(), QString());
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(item("importSource")->hasActiveFocus());
        QGuiApplication::clipboard()->setText(document("Viaje", {"tren", "avión"}));
        click("pasteButton");
        QTRY_VERIFY(item("importButton")->isEnabled());
        QCOMPARE(textOf("importDeckName"), QString("Viaje"));
        click("importButton");
        QTRY_VERIFY(shown("importResult"));
        QCOMPARE(textOf("importResultTitle"), QString("Import finished"));
        QCOMPARE(textOf("importCreated"), QString("2 cards created"));
        QTRY_COMPARE(library().decks()->rowCount(), 1);
        click("importDoneButton");
        QTRY_VERIFY(!item("importPage"));
        QTRY_VERIFY(library().selectedDeck());
        QCOMPARE(library().selectedDeck()->name, QString("Viaje"));
    }

    // A document too long to edit in the field: the field shows its start and takes no
    // keys, the preview says what takes the time when the analysis is slow, the preview and
    // the import count every card; the paste key and Clear replace it, and a short text is
    // pasted into the field as ever.
    void aLongDocumentIsShownInPartAndImportedWhole()
    {
        resizePage(1000);
        openImportPage();
        QStringList words;
        for (int i = 0; i < 3'000; ++i)
            words << QStringLiteral("palabra número %1, con bastante texto para llenar una línea entera").arg(i);
        // One card a line, as chatbots lay them out.
        const QString whole = document("Grande", words).replace("},{", "},\n{");
        QVERIFY(whole.size() > ImportModel::editableLength);
        QGuiApplication::clipboard()->setText(whole);
        auto release = holdDatabase();  // the analysis waits on the database
        click("pasteButton");
        QTRY_VERIFY(shown("importReading"));
        release();
        QTRY_VERIFY(item("importButton")->isEnabled());
        QVERIFY(!shown("importReading"));
        QCOMPARE(textOf("importWillCreate"), QString("3,000 cards will be created"));
        const QString start = textOf("importSource");
        QVERIFY(start.size() > 1000 && start.size() <= ImportModel::editableLength);
        QVERIFY(whole.startsWith(start));
        QCOMPARE(whole.at(start.size()), QChar('\n'));
        QVERIFY(shown("sourceTooLong"));
        click("importSource");
        QTRY_VERIFY(item("importSource")->hasActiveFocus());
        type("x");
        QTest::keyClick(window, Qt::Key_Backspace);
        QCOMPARE(textOf("importSource"), start);
        QCOMPARE(importer().source(), whole);
        // While it is imported, the paste key changes nothing.
        const QString other = QString(whole).replace("Grande", "Enorme");
        QGuiApplication::clipboard()->setText(other);
        auto holdImport = holdDatabase();
        click("importButton");
        QTRY_VERIFY(importer().importing());
        click("importSource");
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(importer().source(), whole);
        holdImport();
        QTRY_COMPARE(textOf("importCreated"), QString("3,000 cards created"));
        QCOMPARE(textOf("importResultMessage").contains("Grande"), true);

        QGuiApplication::clipboard()->setText(whole);
        click("importAgainButton");
        click("importSource");
        QTRY_VERIFY(item("importSource")->hasActiveFocus());
        QVERIFY(!shown("sourceTooLong"));
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        QTRY_VERIFY(shown("sourceTooLong"));
        QCOMPARE(importer().source(), whole);
        // The field shows a part and takes no typing, but the paste key still replaces it.
        QGuiApplication::clipboard()->setText(other);
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(importer().source(), other);
        QTRY_COMPARE(textOf("importDeckName"), QString("Enorme"));
        click("clearSourceButton");
        QTRY_VERIFY(!shown("sourceTooLong"));
        QCOMPARE(textOf("importSource"), QString());
        click("importSource");
        QTRY_VERIFY(item("importSource")->hasActiveFocus());
        QGuiApplication::clipboard()->setText(QStringLiteral("{ \"ver"));
        type("[");
        QTest::keyClick(window, Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(textOf("importSource"), QString("[{ \"ver"));
        QCOMPARE(importer().source(), QString("[{ \"ver"));
    }

    // "Export deck…" writes a document the import reads back: the deck deleted and the file
    // imported again gives the same deck and the same cards.
    void anExportedDeckImportsBackTheSame()
    {
        QVERIFY(await(app->product().createDeck("Frases", "Useful \"quoted\" phrases", "es", "ru")));
        QTRY_COMPARE(library().decks()->rowCount(), 1);
        const DeckRow deck = library().decks()->decks().front();
        const auto save = [&](const QString &type, const QList<std::pair<QString, QString>> &values,
                              const QStringList &tags) {
            CardFields fields;
            for (const auto &[key, value] : values)
                fields.set(key, value);
            QVERIFY(!await(app->product().saveCard(deck.id, std::nullopt, fields, tags, type)).isEmpty());
        };
        save("basic", {{"front", "hola"}, {"back", "привет"}}, {"greetings", "a1"});
        save("basic_reversed", {{"front", "gato"}, {"back", "кот"}}, {});
        save("sentence", {{"word", "tren"}, {"sentence", "El tren llega.\nTarde."}, {"translation", "Поезд"}}, {"travel"});
        save("cloze", {{"text", "Me {{c1::llamo}} Ana"}}, {});
        const auto describe = [](const std::vector<CardRow> &cards) {
            QStringList out;
            for (const CardRow &card : cards) {
                QStringList fields;
                for (const auto &[key, value] : decodeFields(card.fieldsJson).entries())
                    fields << key + "=" + value;
                fields.sort();
                out << card.cardType + "|" + fields.join(';') + "|" + decodeTags(card.tagsJson).join(',');
            }
            out.sort();
            return out;
        };
        const QString account = *app->product().accountId();
        const QStringList before = describe(await(app->product().deckCards(deck.id)));
        QCOMPARE(before.size(), 4);

        QTemporaryDir dir;
        const QString path = dir.filePath(LibraryActions::exportFileName("Frases: 1/2"));
        QCOMPARE(QFileInfo(path).fileName(), QString("Frases_ 1_2.json"));
        app->context().actions()->exportDeck(DeckItem(deck), QUrl::fromLocalFile(path), item("decksPage"));
        QTRY_COMPARE(app->context().notices()->message(), QString("The deck was saved as a JSON file"));

        QVERIFY(await(app->product().removeDeck(deck)));
        QTRY_COMPARE(library().decks()->rowCount(), 0);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const ImportParse parse = parseImportJson(QString::fromUtf8(file.readAll()));
        QVERIFY(parse.bundle);
        QVERIFY(parse.bundle->issues.isEmpty());
        const std::optional<ImportOutcome> outcome = await(app->product().applyImport(*parse.bundle));
        QVERIFY(outcome && outcome->deckCreated);
        QCOMPARE(outcome->createdCount, 4);
        QTRY_COMPARE(library().decks()->rowCount(), 1);
        const DeckRow again = library().decks()->decks().front();
        QCOMPARE(again.name, deck.name);
        QCOMPARE(again.description, deck.description);
        QCOMPARE(again.language, deck.language);
        QCOMPARE(again.translationLanguage, deck.translationLanguage);
        QCOMPARE(describe(await(app->product().deckCards(again.id))), before);
    }
};

QTEST_MAIN(LibraryScreensTest)
#include "test_library_screens.moc"
