/*
 * Starts deck and card changes for the screens and tells the user when one fails. Saving,
 * deleting, settling and exporting each pass their arguments to a private coroutine through
 * runDetached, and the coroutine awaits the product state. By the time the answer comes, this
 * object, the screen's item or the notices may be gone, so they are checked again before anything
 * is shown. A notice's Retry works on its own copies of the arguments. The remaining functions
 * build export file names and language labels and change no deck.
 */
#include "ui/library/library_actions.h"

#include "domain/json_export.h"
#include "domain/languages.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_state.h"
#include "platform/detached.h"
#include "state/deck_library.h"
#include "state/product_state.h"
#include "ui/controls/notice_host.h"

#include <QQuickItem>
#include <QDir>
#include <QSaveFile>
#include <QStandardPaths>

namespace mnemara {

namespace {

// The pointer turns null when the item is destroyed, so a closed screen, a hidden one and a null
// origin all count as not shown.
bool shown(const QPointer<QQuickItem> &origin)
{
    return origin && origin->isVisible();
}

// One save of a deck; Retry runs it again unchanged. (Parameters by value: the frame keeps
// them while the save runs.)
QCoro::Task<bool> saveDeckOnce(QPointer<ProductState> product, DeckItem existing, QString name, QString description,
                               QString language, QString translationLanguage)
{
    // A product state that is gone counts as a failed save, so the caller still reaches its
    // failure notice.
    if (!product)
        co_return false;
    if (existing.valid()) {
        auto renaming = product->renameDeck(existing.row(), name, description, language, translationLanguage);
        co_return co_await renaming;
    }
    auto creating = product->createDeck(name, description, language, translationLanguage);
    co_return co_await creating;
}

} // namespace

LibraryActions::LibraryActions(ProductState *product, NoticeHost *notices, LocalizationState *l10n, QObject *parent)
    : QObject(parent), product_(product), notices_(notices), l10n_(l10n)
{
}

LibraryActions::~LibraryActions() = default;

void LibraryActions::saveDeck(const DeckItem &existing, const QString &name, const QString &description,
                              const QString &language, const QString &translationLanguage, QQuickItem *origin)
{
    runDetached(_saveDeck(existing, name, description, language, translationLanguage, origin));
}

// The arguments are taken by value because the coroutine outlives the call that started it;
// references to the caller's strings could dangle after the first suspension. The origin becomes a
// QPointer for the same reason.
QCoro::Task<> LibraryActions::_saveDeck(DeckItem existing, QString name, QString description, QString language,
                                        QString translationLanguage, QPointer<QQuickItem> origin)
{
    QPointer<LibraryActions> self(this);
    const QPointer<ProductState> product = product_;
    // Names and tags lose their outer spaces here, while the description is passed on as typed.
    // Retry captures the trimmed values.
    name = name.trimmed();
    language = language.trimmed();
    translationLanguage = translationLanguage.trimmed();
    auto saving = saveDeckOnce(product, existing, name, description, language, translationLanguage);
    const bool saved = co_await saving;
    // The test of self has to come first: the members after it belong to this object, which may
    // have been destroyed during the await.
    if (!self || saved || !shown(origin) || !notices_ || !l10n_)
        co_return;
    // Retry reports a second failure the same way.
    notices_->showFailure(l10n_->catalogue().deckSaveFailed(), l10n_->catalogue().retry(), [=] {
        // Going through saveDeck again repeats the whole path, including the check that the origin
        // is still shown when the second answer arrives.
        if (self)
            self->saveDeck(existing, name, description, language, translationLanguage, origin);
    });
}

void LibraryActions::deleteDeck(const DeckItem &deck, QQuickItem *origin)
{
    runDetached(_deleteDeck(deck, origin));
}

QCoro::Task<> LibraryActions::_deleteDeck(DeckItem deck, QPointer<QQuickItem> origin)
{
    QPointer<LibraryActions> self(this);
    QPointer<ProductState> product = product_;
    if (!product || !deck.valid())
        co_return;
    // Whether this is the selected deck must be settled before the removal, since the library's
    // selection may be different once the await returns.
    const auto &selected = product->library()->selectedDeck();
    const bool wasSelected = selected && selected->id == deck.id();
    auto removing = product->removeDeck(deck.row());
    const bool removed = co_await removing;
    // A hidden origin silences success as well: selectedDeckDeleted is sent only while the screen
    // that asked is shown.
    if (!self || !shown(origin))
        co_return;
    if (removed) {
        if (wasSelected)
            Q_EMIT selectedDeckDeleted();
        co_return;
    }
    if (notices_ && l10n_)
        notices_->showFailure(l10n_->catalogue().deckDeleteFailed(), l10n_->catalogue().retry(), [product, deck] {
            // This retry calls the product state directly instead of deleteDeck, so its result is
            // not looked at and no second notice appears.
            if (product)
                runDetached(product->removeDeck(deck.row()));
        });
}

void LibraryActions::deleteCard(const CardItem &card, QQuickItem *origin)
{
    runDetached(_deleteCard(card, origin));
}

QCoro::Task<> LibraryActions::_deleteCard(CardItem card, QPointer<QQuickItem> origin)
{
    QPointer<LibraryActions> self(this);
    QPointer<ProductState> product = product_;
    if (!product || !card.valid())
        co_return;
    auto removing = product->removeCard(card.row());
    const bool removed = co_await removing;
    if (!self || removed || !shown(origin) || !notices_ || !l10n_)
        co_return;
    notices_->showFailure(l10n_->catalogue().cardDeleteFailed(), l10n_->catalogue().retry(), [product, card] {
        // As with a deck, the retry bypasses this class and its outcome is not reported.
        if (product)
            runDetached(product->removeCard(card.row()));
    });
}

void LibraryActions::settleConflict(const QString &key, bool takeLocal, QQuickItem *origin)
{
    runDetached(_settleConflict(key, takeLocal, origin));
}

QCoro::Task<> LibraryActions::_settleConflict(QString key, bool takeLocal, QPointer<QQuickItem> origin)
{
    QPointer<LibraryActions> self(this);
    QPointer<ProductState> product = product_;
    if (!product)
        co_return;
    auto settling = product->settleConflict(key, takeLocal);
    const bool settled = co_await settling;
    if (!self || settled || !shown(origin) || !notices_ || !l10n_)
        co_return;
    notices_->showFailure(l10n_->catalogue().conflictSettleFailed(), l10n_->catalogue().retry(), [self, key, takeLocal, origin] {
        // Unlike the delete retries, this one goes back through the public method, so another
        // failure shows the notice again.
        if (self)
            self->settleConflict(key, takeLocal, origin);
    });
}

void LibraryActions::exportDeck(const DeckItem &deck, const QUrl &file, QQuickItem *origin)
{
    runDetached(_exportDeck(deck, file, origin));
}

QCoro::Task<> LibraryActions::_exportDeck(DeckItem deck, QUrl file, QPointer<QQuickItem> origin)
{
    QPointer<LibraryActions> self(this);
    const QPointer<ProductState> product = product_;
    // Without a product state, a valid deck or an account the export ends here, with no file and
    // no notice.
    if (!product || !deck.valid() || !product->accountId())
        co_return;
    bool written = false;
    // The try covers both reading the cards and writing them, so an exception from either ends in
    // the same failure notice as a refused write.
    try {
        auto reading = product->deckCards(deck.id());
        const std::vector<CardRow> cards = co_await reading;
        // Written whole or not at all: an interrupted export leaves no half document.
        QSaveFile out(file.toLocalFile());
        // Each step runs only if the one before succeeded. write gives -1 on an error, and the
        // target file is replaced only by commit; if that is not reached, the temporary data is
        // discarded.
        written = out.open(QIODevice::WriteOnly) && out.write(exportDeckJson(deck.row(), cards).toUtf8()) >= 0 &&
                  out.commit();
    } catch (...) {
        written = false;
    }
    // The file may already be written at this point; only the notice depends on the screen still
    // being shown.
    if (!self || !shown(origin) || !notices_ || !l10n_)
        co_return;
    if (written)
        notices_->showInfo(l10n_->catalogue().deckExported());
    else
        notices_->showFailure(l10n_->catalogue().deckExportFailed(), l10n_->catalogue().retry(),
                              [self, deck, file, origin] {
                                  if (self)
                                      self->exportDeck(deck, file, origin);
                              });
}

QString LibraryActions::exportFileName(const QString &deckName)
{
    QString name;
    // Each refused character becomes one underscore, control characters included: "Verbs: A/B?"
    // gives "Verbs_ A_B_.json". A blank name is empty after trimming and gives "deck.json".
    for (const QChar c : deckName.trimmed())
        name += QStringLiteral("/\\:*?\"<>|").contains(c) || c.isNonCharacter() || c.unicode() < 0x20 ? u'_' : c;
    return (name.isEmpty() ? QStringLiteral("deck") : name) + QStringLiteral(".json");
}

// Only composes a path: it neither creates the folder nor checks whether a file of that name
// exists.
QUrl LibraryActions::exportFileUrl(const QString &deckName)
{
    return QUrl::fromLocalFile(QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                                   .filePath(exportFileName(deckName)));
}

void LibraryActions::retryFailedChanges()
{
    if (product_)
        runDetached(product_->retryFailedChanges());
}

QString LibraryActions::languageLabel(const QString &tag, const QString &interfaceLanguage)
{
    // The namespace is needed: without it the name would resolve to this member, which would call
    // itself.
    return mnemara::languageLabel(tag, interfaceLanguage);
}

QString LibraryActions::deckLanguageSummary(const QString &language, const QString &translationLanguage,
                                            const QString &interfaceLanguage) const
{
    // An empty tag stays empty and gets no label, which lets the tests below tell a missing
    // language from a named one. If both are missing, the first return gives the empty text.
    const QString from = language.isEmpty() ? QString() : languageLabel(language, interfaceLanguage);
    const QString to = translationLanguage.isEmpty() ? QString() : languageLabel(translationLanguage, interfaceLanguage);
    if (from.isEmpty())
        return to;
    if (to.isEmpty())
        return from;
    // The catalogue words the pair; the plain arrow stands in when there is no localization state.
    return l10n_ ? l10n_->catalogue().languagePair(from, to) : from + QStringLiteral(" → ") + to;
}

} // namespace mnemara
