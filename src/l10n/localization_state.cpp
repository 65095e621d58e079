#include "l10n/localization_state.h"

#include <QLocale>

#include <cmath>

namespace mnemara {

namespace {

QVariantMap allTexts(const AppLocalizations &catalogue)
{
    QVariantMap texts;
    for (const QString &key : AppLocalizations::keys())
        texts.insert(key, catalogue.text(key));
    return texts;
}

// A placeholder value as text. Numbers are written in plain digits: QVariant would write a
// large count as "1e+05", and QML hands every number over as a double.
QString placeholderText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double number = value.toDouble();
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

LocalizationState::LocalizationState(const QString &localeName, QObject *parent)
    : QObject(parent), catalogue_(localeName), texts_(allTexts(catalogue_))
{
}

void LocalizationState::setLocaleName(const QString &localeName)
{
    if (localeName == catalogue_.localeName())
        return;
    const bool sameLanguage = AppLocalizations(localeName).languageCode() == catalogue_.languageCode();
    catalogue_ = AppLocalizations(localeName);
    if (!sameLanguage)
        texts_ = allTexts(catalogue_);
    Q_EMIT changed();
}

QString LocalizationState::format(const QString &key, const QVariantMap &values) const
{
    QString text = catalogue_.text(key);
    if (values.contains(QStringLiteral("count")) && text.startsWith(QStringLiteral("{count, plural,")))
        return catalogue_.formatPlural(text, values.value(QStringLiteral("count")).toLongLong());
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        text.replace(u'{' + it.key() + u'}', placeholderText(it.value()));
    return text;
}

} // namespace mnemara
