/*
 * Watches the window of a given item and reports mouse presses that land on no visible popup. It
 * sits on that window as an event filter and moves along when the item changes windows. Presses
 * are only observed, so they still reach whatever they were aimed at.
 */
#include "ui/outside_press.h"

#include <QMouseEvent>
#include <QQuickWindow>

namespace mnemara {

OutsidePress::~OutsidePress()
{
    _watch(nullptr);
}

void OutsidePress::setItem(QQuickItem *item)
{
    if (item == item_)
        return;
    if (item_)
        disconnect(item_, nullptr, this, nullptr);
    item_ = item;
    _watch(item ? item->window() : nullptr);
    if (item)
        connect(item, &QQuickItem::windowChanged, this, &OutsidePress::_watch);
    Q_EMIT itemChanged();
}

void OutsidePress::_watch(QQuickWindow *window)
{
    if (window == window_)
        return;
    if (window_)
        window_->removeEventFilter(this);
    window_ = window;
    if (window)
        window->installEventFilter(this);
}

bool OutsidePress::insidePopup(QQuickWindow *window, QPointF scenePoint)
{
    // Popups show their items in the window's overlay, a child of the content item.
    for (QQuickItem *layer : window->contentItem()->childItems()) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        // The scene point is mapped into each popup's own coordinates, because contains() expects
        // a local point.
        for (QQuickItem *popup : layer->childItems())
            if (popup->isVisible() && popup->inherits("QQuickPopupItem")
                && popup->contains(popup->mapFromScene(scenePoint)))
                return true;
    }
    return false;
}

bool OutsidePress::eventFilter(QObject *watched, QEvent *event)
{
    if (enabled_ && watched == window_ && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        // Queued, so handlers of pressedOutside run from the event loop and not in the middle of
        // delivering this press.
        if (!insidePopup(window_, press->scenePosition()))
            QMetaObject::invokeMethod(this, &OutsidePress::pressedOutside, Qt::QueuedConnection);
    }
    return false;
}

} // namespace mnemara
