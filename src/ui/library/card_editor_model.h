#pragma once

#include "domain/models.h"
#include "state/row_items.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

#define MNEMARA_CARD_FIELD_KEYS(X) X(front) X(back) X(word) X(sentence) X(translation) X(definition) X(text)

// One value per field key, for QML: `editor.errors.front`, `editor.shown.sentence`.
class CardFieldErrors {
    Q_GADGET
    QML_VALUE_TYPE(cardFieldErrors)
#define MNEMARA_ERROR_PROPERTY(key) Q_PROPERTY(QString key MEMBER key CONSTANT)
    MNEMARA_CARD_FIELD_KEYS(MNEMARA_ERROR_PROPERTY)
#undef MNEMARA_ERROR_PROPERTY
public:
#define MNEMARA_ERROR_MEMBER(key) QString key;
    MNEMARA_CARD_FIELD_KEYS(MNEMARA_ERROR_MEMBER)
#undef MNEMARA_ERROR_MEMBER
};

class CardFieldSet {
    Q_GADGET
    QML_VALUE_TYPE(cardFieldSet)
#define MNEMARA_SET_PROPERTY(key) Q_PROPERTY(bool key MEMBER key CONSTANT)
    MNEMARA_CARD_FIELD_KEYS(MNEMARA_SET_PROPERTY)
#undef MNEMARA_SET_PROPERTY
public:
#define MNEMARA_SET_MEMBER(key) bool key = false;
    MNEMARA_CARD_FIELD_KEYS(MNEMARA_SET_MEMBER)
#undef MNEMARA_SET_MEMBER
};

class LocalizationState;
class NoticeHost;
class ProductState;

// The card editor's state: the type, the seven field texts (kept across type changes, so
// text typed for one type is still there after switching back), the tags, the fields a
// failed save marks, and the audio row of an existing card. The product state validates
// and stores; a refusal comes back as marked fields and a focus request, any other failure
// as a notice with Retry. Generating audio changes the card on the server: the next save
// waits for a sync to bring that version, so the edit is not refused as a conflict.
class CardEditorModel : public QObject {
    Q_MOC_INCLUDE("l10n/localization_state.h")
    Q_MOC_INCLUDE("state/product_state.h")
    Q_MOC_INCLUDE("ui/controls/notice_host.h")
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mnemara::ProductState *product MEMBER product_ NOTIFY servicesChanged)
    // The error and audio texts follow its language.
    Q_PROPERTY(mnemara::LocalizationState *l10n READ l10n WRITE setL10n NOTIFY servicesChanged)
    Q_PROPERTY(mnemara::NoticeHost *notices MEMBER notices_ NOTIFY servicesChanged)
    Q_PROPERTY(bool isNew READ isNew NOTIFY openedChanged)
    // The type box's choices: {value: type, label: its name in the interface language}.
    Q_PROPERTY(QVariantList typeOptions READ typeOptions NOTIFY typeOptionsChanged)
    Q_PROPERTY(QString type READ type WRITE setType NOTIFY typeChanged)
    Q_PROPERTY(QStringList shownFields READ shownFields NOTIFY typeChanged)
    Q_PROPERTY(mnemara::CardFieldSet shown READ shown NOTIFY typeChanged)
    Q_PROPERTY(QString front MEMBER front_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString back MEMBER back_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString word MEMBER word_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString sentence MEMBER sentence_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString translation MEMBER translation_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString definition MEMBER definition_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString text MEMBER text_ NOTIFY fieldsChanged)
    Q_PROPERTY(QString tags MEMBER tags_ NOTIFY fieldsChanged)
    Q_PROPERTY(QStringList invalidFields READ invalidFields NOTIFY errorsChanged)
    Q_PROPERTY(mnemara::CardFieldErrors errors READ errors NOTIFY errorsChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString audioStatus READ audioStatus NOTIFY audioChanged)
    // The edited card and its recording, for the shared playback (App.playCardAudio).
    Q_PROPERTY(QString cardId READ cardId NOTIFY openedChanged)
    Q_PROPERTY(QString mediaId READ mediaId NOTIFY audioChanged)
    Q_PROPERTY(QString audioStatusText READ audioStatusText NOTIFY audioChanged)

public:
    using QObject::QObject;
    ~CardEditorModel() override;

    // Starts editing: a new card in `deckId` when `existing` is not valid.
    Q_INVOKABLE void open(const QString &deckId, const mnemara::CardItem &existing);

    bool isNew() const { return !existing_.valid(); }
    QVariantList typeOptions() const;
    const QString &type() const { return type_; }
    // A new type clears the marked fields.
    void setType(const QString &type);
    QStringList shownFields() const;
    CardFieldSet shown() const;
    QString fieldText(const QString &key) const;
    const QStringList &invalidFields() const { return invalid_; }
    // The text a marked field shows: the cloze error or "Fill in all required fields".
    QString errorText() const;
    CardFieldErrors errors() const;
    bool saving() const { return saving_; }
    // "", "pending", "ready", "quota", "unavailable" or "failed".
    const QString &audioStatus() const { return audioStatus_; }
    // The line under the audio row: empty when there is nothing to say.
    QString audioStatusText() const;
    QString cardId() const { return existing_.valid() ? existing_.id() : QString(); }
    const QString &mediaId() const { return mediaId_; }

    // The fields of the type as typed, "translation" and "definition" too for a sentence;
    // the tags split at commas, trimmed, empty pieces dropped.
    CardFields fieldsToSave() const;
    QStringList tagsToSave() const;

    LocalizationState *l10n() const { return l10n_; }
    void setL10n(LocalizationState *l10n);
    Q_INVOKABLE void save();
    Q_INVOKABLE void generateAudio();

Q_SIGNALS:
    void servicesChanged();
    void openedChanged();
    void typeChanged();
    void typeOptionsChanged();
    void fieldsChanged();
    void errorsChanged();
    void savingChanged();
    void audioChanged();
    // The first marked field should take the focus.
    void focusRequested(const QString &key);
    // Stored: the page closes.
    void saved();
    // The edited card was deleted elsewhere (another page, or a sync): nothing to save to.
    void gone();

private:
    QCoro::Task<> _save();
    QCoro::Task<> _generateAudio();
    void _reportError(const QString &code);
    void _setSaving(bool saving);
    void _setAudio(QString status);

    QPointer<ProductState> product_;
    QPointer<LocalizationState> l10n_;
    QPointer<NoticeHost> notices_;
    QString deckId_;
    CardItem existing_;
    QString type_ = QStringLiteral("basic");
    QString front_, back_, word_, sentence_, translation_, definition_, text_, tags_;
    QStringList invalid_;
    QString errorCode_;
    bool saving_ = false;
    QString audioStatus_;
    bool serverChangedCard_ = false;
    QString mediaId_;
};

} // namespace mnemara
