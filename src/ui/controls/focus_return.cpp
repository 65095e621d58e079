#include "ui/controls/focus_return.h"

#include <QQuickWindow>

namespace mnemara {

void FocusReturn::remember(QQuickItem *inWindow)
{
    QQuickWindow *window = inWindow ? inWindow->window() : nullptr;
    focused_ = window ? window->activeFocusItem() : nullptr;
}

void FocusReturn::restore()
{
    QQuickItem *target = returnTarget(focused_);
    // A hidden item keeps its place in its scope's focus chain, and focusing the scope would
    // hand the focus straight back to it.
    if (target && target != focused_)
        focused_->setFocus(false);
    if (target)
        target->forceActiveFocus(Qt::OtherFocusReason);
    focused_ = nullptr;
}

QQuickItem *FocusReturn::returnTarget(QQuickItem *focused)
{
    if (!focused || !focused->window())
        return nullptr;
    if (focused->isVisible() && focused->isEnabled())
        return focused;
    for (QQuickItem *ancestor = focused->parentItem(); ancestor; ancestor = ancestor->parentItem())
        if (ancestor->isVisible() && (ancestor->flags() & QQuickItem::ItemIsFocusScope))
            return ancestor;
    return nullptr;
}

} // namespace mnemara
