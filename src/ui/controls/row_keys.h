#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

// The keys of a focused list whose rows act: Enter opens the current row, the menu key or
// Shift+F10 opens its menu, Delete asks to delete it, S speaks it (lists whose rows can).
// Up, Down and the rest are the list's.
class RowKeys : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    enum class Action { None, Open, Menu, Delete, Speak };
    Q_ENUM(Action)

    static Action decide(int key, Qt::KeyboardModifiers modifiers)
    {
        switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return Action::Open;
        case Qt::Key_Menu: return Action::Menu;
        case Qt::Key_F10: return modifiers & Qt::ShiftModifier ? Action::Menu : Action::None;
        case Qt::Key_Delete: return Action::Delete;
        case Qt::Key_S:
            return modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier) ? Action::None
                                                                                           : Action::Speak;
        default: return Action::None;
        }
    }
    Q_INVOKABLE static mnemara::RowKeys::Action action(int key, int modifiers)
    {
        return decide(key, Qt::KeyboardModifiers(modifiers));
    }

    using QObject::QObject;
};

} // namespace mnemara
