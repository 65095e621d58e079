/*
 * Turns catalogue entries into the finished texts that QML bindings ask for. A text with values is
 * looked up by key first; then either its plural form is chosen by count or its placeholders are
 * filled one after another. Progress, intervals and card type names go to shared helpers together
 * with the held catalogue, so they follow the same language.
 */
#include "l10n/catalogue_texts.h"

#include "l10n/screen_texts.h"

#include <QHash>
#include <QLocale>

#include <cmath>

namespace mnemara {

namespace {

// A placeholder value as text. Numbers are written in plain digits: QVariant would write a
// large count as "1e+05", and QML hands every number over as a double.
QString placeholderText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
        // Whole doubles are written without a fraction: 3.0 becomes "3" and 100000.0 becomes
        // "100000". The bound stays under 2^53 (about 9.007e15), up to which a double holds every
        // integer exactly, so the cast to qint64 cannot overflow; infinities and NaN fail the
        // first test and are not cast.
        if (std::isfinite(number) && number == std::trunc(number) && std::abs(number) < 9.0e15)
            return QString::number(qint64(number));
        return QString::number(number, 'f', QLocale::FloatingPointShortest);
    }
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
        return QString::number(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
        return QString::number(value.toULongLong());
    default:
        return value.toString();
    }
}

} // namespace

QString CatalogueTexts::format(const QString &key, const QVariantMap &values) const
{
    QString text = catalogue_.text(key);
    // "30,000 cards": the digits written the language's way.
    if (values.contains(QStringLiteral("count")) && text.startsWith(QStringLiteral("{count, plural,")))
        return countedText(catalogue_, key, values.value(QStringLiteral("count")).toLongLong());
    // QVariantMap iterates in key order, not in the order the caller wrote. In "{tag} · {count}"
    // the count is filled before the tag, so a tag that itself reads "{count}" stays as typed.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        text.replace(u'{' + it.key() + u'}', placeholderText(it.value()));
    return text;
}

QString CatalogueTexts::syncProgress(qint64 pulled, qint64 total) const
{
    return doneOfTotalText(catalogue_, QStringLiteral("syncingCardsOf"), pulled, total);
}

QString CatalogueTexts::interval(double days) const
{
    return formatInterval(catalogue_, days);
}

QString CatalogueTexts::typeLabel(const QString &type) const
{
    return cardTypeLabel(catalogue_, type);
}

QString CatalogueTexts::fieldLabel(const QString &name) const
{
    using Text = QString (AppLocalizations::*)() const;
    // Built once, on the first call, and shared by all objects. It holds accessors rather than
    // texts, so each lookup answers in the language of the object asked.
    static const QHash<QString, Text> labels{
        {QStringLiteral("front"), &AppLocalizations::front},
        {QStringLiteral("back"), &AppLocalizations::back},
        {QStringLiteral("word"), &AppLocalizations::word},
        {QStringLiteral("sentence"), &AppLocalizations::sentence},
        {QStringLiteral("translation"), &AppLocalizations::translation},
        {QStringLiteral("definition"), &AppLocalizations::definition},
        {QStringLiteral("text"), &AppLocalizations::clozeText},
        {QStringLiteral("tags"), &AppLocalizations::tags},
        {QStringLiteral("card_type"), &AppLocalizations::cardType},
        {QStringLiteral("deck"), &AppLocalizations::deck},
        {QStringLiteral("card"), &AppLocalizations::card},
        {QStringLiteral("name"), &AppLocalizations::deckName},
        {QStringLiteral("description"), &AppLocalizations::deckDescription},
        {QStringLiteral("color"), &AppLocalizations::deckColor},
        {QStringLiteral("language"), &AppLocalizations::deckLanguage},
        {QStringLiteral("translation_language"), &AppLocalizations::deckTranslationLanguage},
    };
    const auto label = labels.find(name);
    return label == labels.end() ? name : (catalogue_.*label.value())();
}

} // namespace mnemara
