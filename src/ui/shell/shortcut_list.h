#pragma once

#include <QAbstractListModel>
#include <QKeySequence>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

class LocalizationState;

// The shell's keyboard shortcuts in one table: the Shortcut items take their keys from it
// (`sequences`), tooltips name them (`keys`), and as a list it shows them all (a row's
// action in the interface language, its keys as this platform writes them: ⌘ on macOS).
// Keys of the platform's conventions come from QKeySequence::StandardKey.
class ShortcutList : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by App")

public:
    enum Role { LabelRole = Qt::UserRole + 1, KeysRole };

    struct Shortcut {
        const char *action;
        const char *labelKey; // catalogue key
        QKeySequence::StandardKey standard = QKeySequence::UnknownKey;
        const char *more = nullptr; // portable texts of further sequences, "; " between them
    };
    static const std::vector<Shortcut> &table();

    explicit ShortcutList(LocalizationState *l10n, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Every sequence of `action`, for Shortcut.sequences; none for an unknown action.
    Q_INVOKABLE QVariantList sequences(const QString &action) const;
    // The keys of `action` as shown ("Ctrl+F", "F5, Ctrl+R").
    Q_INVOKABLE QString keys(const QString &action) const;

private:
    QPointer<LocalizationState> l10n_;
};

} // namespace mnemara
