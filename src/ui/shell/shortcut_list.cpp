/*
 * Keeps one fixed table of actions and answers from it in three ways: portable key texts to bind,
 * native key texts to show, and the rows of a list model. Two helpers find an action and merge its
 * platform keys with its extra ones, so bound and shown keys cannot differ. Only the labels depend
 * on the interface language, so a language change refreshes that role alone.
 */
#include "ui/shell/shortcut_list.h"

#include "l10n/localization_state.h"

namespace mnemara {

namespace {

// The platform's own keys come first, then the extra ones not already among them. Where the
// platform binds nothing to Preferences, "settings" still gets Ctrl+3 and Ctrl+, from its extra
// text.
QList<QKeySequence> bindings(const ShortcutList::Shortcut &shortcut)
{
    QList<QKeySequence> all;
    if (shortcut.standard != QKeySequence::UnknownKey)
        all = QKeySequence::keyBindings(shortcut.standard);
    if (shortcut.more)
        for (const QKeySequence &more :
             QKeySequence::listFromString(QString::fromLatin1(shortcut.more), QKeySequence::PortableText))
            if (!all.contains(more))
                all << more;
    return all;
}

// Null for an unknown action. The pointer stays valid because the table is static and never
// changes.
const ShortcutList::Shortcut *find(const QString &action)
{
    for (const ShortcutList::Shortcut &shortcut : ShortcutList::table())
        if (action == QLatin1String(shortcut.action))
            return &shortcut;
    return nullptr;
}

} // namespace

const std::vector<ShortcutList::Shortcut> &ShortcutList::table()
{
    // Row order in the list is the order here. The action and its label key may differ, as
    // "import" and "importJson" do.
    static const std::vector<Shortcut> shortcuts{
        {"search", "search", QKeySequence::Find},
        {"newCard", "newCard", QKeySequence::New},
        {"newDeck", "newDeck", QKeySequence::UnknownKey, "Ctrl+Shift+N"},
        {"import", "importJson", QKeySequence::UnknownKey, "Ctrl+I"},
        {"sync", "syncNow", QKeySequence::Refresh, "Ctrl+R"},
        {"decks", "decks", QKeySequence::UnknownKey, "Ctrl+1"},
        {"review", "review", QKeySequence::UnknownKey, "Ctrl+2"},
        {"settings", "settings", QKeySequence::Preferences, "Ctrl+3; Ctrl+,"},
        // On the review screen; a text field keeps it for its own typing. Not StandardKey
        // Undo: on X11 that adds F14 and Alt+Backspace, which would be listed and surprise;
        // "Ctrl" is ⌘ on macOS all the same.
        {"undoRating", "undoRating", QKeySequence::UnknownKey, "Ctrl+Z"},
        {"shortcuts", "keyboardShortcuts", QKeySequence::UnknownKey, "Ctrl+/"},
        // Each page and dialog closes on it itself; listed to be known. (Not StandardKey
        // Cancel: on macOS that adds ⌘., which no page handles.)
        {"close", "closePageOrDialog", QKeySequence::UnknownKey, "Esc"},
        {"quit", "quit", QKeySequence::Quit, "Ctrl+Q"},
    };
    return shortcuts;
}

ShortcutList::ShortcutList(LocalizationState *l10n, QObject *parent) : QAbstractListModel(parent), l10n_(l10n)
{
    if (l10n_)
        connect(l10n_, &LocalizationState::changed, this, [this] {
            if (rowCount() > 0)
                Q_EMIT dataChanged(index(0), index(rowCount() - 1), {LabelRole});
        });
}

int ShortcutList::rowCount(const QModelIndex &parent) const
{
    // Rows of a flat list have no children, so a valid parent gets 0.
    return parent.isValid() ? 0 : int(table().size());
}

QVariant ShortcutList::data(const QModelIndex &index, int role) const
{
    // Keeps the row inside the table, whose indexing below is unchecked.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Shortcut &shortcut = table()[std::size_t(index.row())];
    if (role == LabelRole)
        return l10n_ ? l10n_->catalogue().text(QString::fromLatin1(shortcut.labelKey)) : QString();
    if (role == KeysRole)
        return keys(QString::fromLatin1(shortcut.action));
    return {};
}

QHash<int, QByteArray> ShortcutList::roleNames() const
{
    // The names delegates use; other roles, the display role included, get an empty value from
    // data().
    return {{LabelRole, "label"}, {KeysRole, "keys"}};
}

// Portable text, because a Shortcut parses it back; native symbols would not read as the same
// keys.
QVariantList ShortcutList::sequences(const QString &action) const
{
    QVariantList list;
    if (const Shortcut *shortcut = find(action))
        for (const QKeySequence &sequence : bindings(*shortcut))
            list << sequence.toString(QKeySequence::PortableText);
    return list;
}

// An unknown action gives an empty string.
QString ShortcutList::keys(const QString &action) const
{
    QStringList shown;
    if (const Shortcut *shortcut = find(action))
        for (const QKeySequence &sequence : bindings(*shortcut))
            shown << sequence.toString(QKeySequence::NativeText);
    return shown.join(QStringLiteral(", "));
}

} // namespace mnemara
