/*
 * Holds the texts, type, tags and audio state of one card while it is edited, and saves them
 * through the product state. open fills everything from an existing card or with blanks, the form
 * edits the members, and save collects the fields of the current type. Saving and audio generation
 * are coroutines that may outlive the model, so they hold a QPointer to it and test that after
 * waiting. Failures become marked fields, a notice or an audio status.
 */
#include "ui/library/card_editor_model.h"

#include "audio/server_audio.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_state.h"
#include "l10n/screen_texts.h"
#include "platform/detached.h"
#include "records/record_gone.h"
#include "state/deck_library.h"
#include "state/product_state.h"
#include "ui/controls/notice_host.h"

namespace mnemara {

CardEditorModel::~CardEditorModel() = default;

void CardEditorModel::open(const QString &deckId, const CardItem &existing)
{
    // An existing card's own deck wins over the one passed in. The signals follow only after all
    // members are set, so a handler of the first one does not see a mix of two cards.
    deckId_ = existing.valid() ? existing.deckId() : deckId;
    existing_ = existing;
    const CardFields fields = existing.valid() ? decodeFields(existing.row().fieldsJson) : CardFields();
    const auto value = [&](const char *key) { return fields.get(QString::fromLatin1(key)).value_or(QString()); };
    front_ = value("front");
    back_ = value("back");
    word_ = value("word");
    sentence_ = value("sentence");
    translation_ = value("translation");
    definition_ = value("definition");
    text_ = value("text");
    tags_ = existing.valid() ? decodeTags(existing.row().tagsJson).join(QStringLiteral(", ")) : QString();
    type_ = existing.valid() ? existing.cardType() : QStringLiteral("basic");
    invalid_.clear();
    errorCode_.clear();
    mediaId_ = existing.valid() ? existing.ttsMediaId() : QString();
    audioStatus_ = mediaId_.isEmpty() ? QString() : QStringLiteral("ready");
    Q_EMIT openedChanged();
    Q_EMIT typeChanged();
    Q_EMIT fieldsChanged();
    Q_EMIT errorsChanged();
    Q_EMIT audioChanged();
}

void CardEditorModel::setType(const QString &type)
{
    if (type == type_)
        return;
    // The texts stay, so switching the type back and forth loses nothing. The error marks go, as
    // they were worked out for the previous type's fields.
    type_ = type;
    invalid_.clear();
    errorCode_.clear();
    Q_EMIT typeChanged();
    Q_EMIT errorsChanged();
}

QVariantList CardEditorModel::typeOptions() const
{
    QVariantList options;
    for (const QString &type : CardTypes::all)
        options.append(QVariantMap{{QStringLiteral("value"), type},
                                   {QStringLiteral("label"), l10n_ ? cardTypeLabel(l10n_->catalogue(), type) : type}});
    return options;
}

QStringList CardEditorModel::shownFields() const
{
    return CardTypes::fields(type_);
}

CardFieldSet CardEditorModel::shown() const
{
    const QStringList keys = shownFields();
    CardFieldSet set;
// The macro is applied to each key of the shared list, so the member name and the string looked up
// come from the same word.
#define MNEMARA_SHOWN(key) set.key = keys.contains(QStringLiteral(#key));
    MNEMARA_CARD_FIELD_KEYS(MNEMARA_SHOWN)
#undef MNEMARA_SHOWN
    return set;
}

CardFieldErrors CardEditorModel::errors() const
{
    const QString error = errorText();
    CardFieldErrors errors;
#define MNEMARA_ERROR(key) errors.key = invalid_.contains(QStringLiteral(#key)) ? error : QString();
    MNEMARA_CARD_FIELD_KEYS(MNEMARA_ERROR)
#undef MNEMARA_ERROR
    return errors;
}

// Reads the Qt property named by the key, so field keys and property names must agree. An unknown
// name gives an invalid variant and thus an empty text.
QString CardEditorModel::fieldText(const QString &key) const
{
    return property(key.toLatin1().constData()).toString();
}

QString CardEditorModel::errorText() const
{
    if (invalid_.isEmpty() || !l10n_)
        return {};
    return errorCode_ == QLatin1String("clozeMarker") ? l10n_->catalogue().clozeMarkerError()
                                                      : l10n_->catalogue().fillRequired();
}

QString CardEditorModel::audioStatusText() const
{
    if (audioStatus_.isEmpty() || audioStatus_ == QLatin1String("ready") || !l10n_)
        return {};
    const AppLocalizations &texts = l10n_->catalogue();
    if (audioStatus_ == QLatin1String("pending"))
        return texts.audioPending();
    if (audioStatus_ == QLatin1String("quota"))
        return texts.audioQuota();
    if (audioStatus_ == QLatin1String("unavailable"))
        return texts.audioUnavailable();
    // Reached by "failed" and by any code not tested above.
    return texts.audioFailed();
}

// Only the current type's fields are collected; text typed for another type stays in the editor
// but is not saved.
CardFields CardEditorModel::fieldsToSave() const
{
    CardFields fields;
    for (const QString &key : CardTypes::fields(type_))
        fields.set(key, fieldText(key));
    return fields;
}

QStringList CardEditorModel::tagsToSave() const
{
    QStringList tags;
    // Reverses the join in open and tolerates loose typing: "verb, , noun " gives "verb" and
    // "noun".
    for (const QString &piece : tags_.split(u','))
        if (const QString tag = piece.trimmed(); !tag.isEmpty())
            tags << tag;
    return tags;
}

void CardEditorModel::save()
{
    if (!saving_)
        runDetached(_save());
}

void CardEditorModel::setL10n(LocalizationState *l10n)
{
    // The texts are built from the catalogue whenever they are read, so a new language needs only
    // the signals that make the readers ask again.
    const bool changed = followLanguage(l10n_, l10n, this, [this] {
        Q_EMIT errorsChanged();
        Q_EMIT audioChanged();
        Q_EMIT typeOptionsChanged();
    });
    if (!changed)
        return;
    Q_EMIT servicesChanged();
    Q_EMIT typeOptionsChanged();
}

QCoro::Task<> CardEditorModel::_save()
{
    QPointer<CardEditorModel> self(this);
    if (!product_)
        co_return;
    invalid_.clear();
    errorCode_.clear();
    Q_EMIT errorsChanged();
    _setSaving(true);
    QString failure;
    try {
        // Set once the server has generated audio for this card: the sync brings that change in
        // before the save. The flag is cleared only after the sync succeeded, so a Retry after a
        // failed sync tries it again.
        if (serverChangedCard_) {
            auto syncing = product_->syncAndWait();
            co_await syncing;
            if (!self)
                co_return;
            serverChangedCard_ = false;
        }
        auto saving = product_->saveCard(deckId_, existing_.valid() ? std::optional(existing_.row()) : std::nullopt,
                                         fieldsToSave(), tagsToSave(), type_);
        co_await saving;
    } catch (const CardValidationException &error) {
        failure = error.code();
    } catch (const RecordGone &) {
        failure = QStringLiteral("gone");
    } catch (...) {
        failure = QStringLiteral("storage");
    }
    // The model may have been destroyed while the save was suspended. The catch blocks touch only
    // locals, so one test here covers both outcomes.
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        Q_EMIT saved();
    } else if (failure == QLatin1String("gone")) {
        // No retry can bring it back: say so, and the page closes.
        _setSaving(false);
        if (notices_ && l10n_)
            notices_->showFailure(l10n_->catalogue().cardGone());
        Q_EMIT gone();
    } else if (failure == QLatin1String("storage")) {
        // Nothing the user typed is wrong: no field is marked, the text stays for Retry.
        _setSaving(false);
        // The notice can outlive the editor, hence the guarded pointer in its action. Saving has
        // been switched off before, otherwise save would ignore the Retry.
        if (notices_ && l10n_)
            notices_->showFailure(l10n_->catalogue().actionFailed(), l10n_->catalogue().retry(), [self] {
                if (self)
                    self->save();
            });
    } else {
        _reportError(failure);
    }
}

void CardEditorModel::_reportError(const QString &code)
{
    const QStringList keys = CardTypes::all.contains(type_) ? CardTypes::requiredFields(type_) : QStringList();
    QStringList invalid;
    if (code == QLatin1String("clozeMarker")) {
        invalid << QStringLiteral("text");
    } else {
        for (const QString &key : keys)
            if (fieldText(key).trimmed().isEmpty())
                invalid << key;
    }
    // A code may arrive although no required field is blank. The first required field is then
    // marked, so that the error has a place to show and to take the focus. An unknown type has no
    // keys and marks nothing here.
    if (invalid.isEmpty() && !keys.isEmpty())
        invalid << keys.first();
    invalid_ = invalid;
    errorCode_ = code;
    Q_EMIT errorsChanged();
    _setSaving(false);
    if (!invalid_.isEmpty())
        Q_EMIT focusRequested(invalid_.first());
}

void CardEditorModel::_setSaving(bool saving)
{
    if (saving == saving_)
        return;
    saving_ = saving;
    Q_EMIT savingChanged();
}

void CardEditorModel::_setAudio(QString status)
{
    audioStatus_ = std::move(status);
    Q_EMIT audioChanged();
}

void CardEditorModel::generateAudio()
{
    // The server needs the id of a stored card, so a new one is skipped; a request still pending
    // blocks a second.
    if (existing_.valid() && audioStatus_ != QLatin1String("pending"))
        runDetached(_generateAudio());
}

QCoro::Task<> CardEditorModel::_generateAudio()
{
    QPointer<CardEditorModel> self(this);
    if (!product_)
        co_return;
    // The server speaks in the deck's language; without one, in the interface language.
    std::optional<QString> hint;
    const auto deck = product_->library()->deckById(deckId_);
    if (!deck || deck->language.isEmpty())
        hint = l10n_ ? AppLocalizations::canonicalLanguage(l10n_->localeName()) : QStringLiteral("en");
    _setAudio(QStringLiteral("pending"));
    QString status;
    try {
        auto generating = product_->recordCardAudio(existing_.id(), hint);
        const Json job = co_await generating;
        if (!self)
            co_return;
        // An answer without a textual media_id keeps the previous one.
        if (const auto it = job.find("media_id"); it != job.end() && it->is_string())
            mediaId_ = QString::fromStdString(it->get<std::string>());
        serverChangedCard_ = true;
        status = QStringLiteral("ready");
    } catch (const ServerAudioException &error) {
        // The code becomes the status as it is, and audioStatusText picks the wording for it.
        status = error.code();
    } catch (...) {
        status = QStringLiteral("failed");
    }
    if (self)
        _setAudio(status);
}

} // namespace mnemara
