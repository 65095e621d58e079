/*
 * Watches a window's mouse presses through an event filter and announces those that hit no visible
 * popup. Setting the item moves the filter to that item's window.
 */
#include "ui/controls/outside_press.h"

#include <QMouseEvent>
#include <QQuickWindow>

namespace mnemara {

OutsidePress::OutsidePress(QObject *parent) : QObject(parent), window_(this) {}

OutsidePress::~OutsidePress() = default;

void OutsidePress::setItem(QQuickItem *item)
{
    if (item == item_)
        return;
    item_ = item;
    window_.follow(item);
    Q_EMIT itemChanged();
}

bool OutsidePress::insidePopup(QQuickWindow *window, QPointF scenePoint)
{
    // Popups show their items in the window's overlay, a child of the content item.
    for (QQuickItem *layer : window->contentItem()->childItems()) {
        // The overlay and popup items are recognised by class name along the visual tree; a
        // popup's own contains decides the hit, in its local coordinates.
        if (!layer->inherits("QQuickOverlay"))
            continue;
        for (QQuickItem *popup : layer->childItems())
            if (popup->isVisible() && popup->inherits("QQuickPopupItem")
                && popup->contains(popup->mapFromScene(scenePoint)))
                return true;
    }
    return false;
}

bool OutsidePress::eventFilter(QObject *watched, QEvent *event)
{
    if (enabled_ && watched == window_.window() && event->type() == QEvent::MouseButtonPress) {
        const auto *press = static_cast<QMouseEvent *>(event);
        if (!insidePopup(window_.window(), press->scenePosition()))
            QMetaObject::invokeMethod(this, &OutsidePress::pressedOutside, Qt::QueuedConnection);
    }
    // The press is only observed: returning false lets it travel on to its target.
    return false;
}

} // namespace mnemara
