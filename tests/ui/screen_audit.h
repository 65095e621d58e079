#pragma once

// Checks over everything a window shows, for the screen audits: whether a press at each
// control's centre reaches that control, and which texts are on screen.
#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace mnemara::test {

// A short description of an item for failure messages.
inline QString describe(QQuickItem *item)
{
    if (!item)
        return QStringLiteral("nothing");
    QString name = item->objectName();
    if (name.isEmpty())
        name = item->property("text").toString().left(30);
    return QString::fromLatin1(item->metaObject()->className()) + u'"' + name + u'"';
}

// Children from the top of the stack down, as a press meets them.
inline QList<QQuickItem *> topFirst(QQuickItem *item)
{
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(), [](QQuickItem *a, QQuickItem *b) { return a->z() < b->z(); });
    std::reverse(children.begin(), children.end());
    return children;
}

// A plain text passes a press on to what lies under it.
inline bool takesPress(QQuickItem *item)
{
    return (item->acceptedMouseButtons() & Qt::LeftButton) && !item->inherits("QQuickText");
}

inline bool isToolTip(QQuickItem *item)
{
    return item->parent() && item->parent()->inherits("QQuickToolTip");
}

// The item a press at `scenePoint` reaches first, as the window delivers it: shown and
// enabled items only, children before their parent, the top of the stack first, nothing
// outside a clipping item. The popups' overlay blocks presses only while a modal popup
// shows (`modal`); tooltips never take one.
inline QQuickItem *pressTarget(QQuickItem *item, QPointF scenePoint, bool modal)
{
    if (!item->isVisible() || !item->isEnabled() || isToolTip(item))
        return nullptr;
    const QPointF local = item->mapFromScene(scenePoint);
    if (item->clip() && !item->contains(local))
        return nullptr;
    for (QQuickItem *child : topFirst(item))
        if (QQuickItem *target = pressTarget(child, scenePoint, modal))
            return target;
    if (item->inherits("QQuickOverlay") && !modal)
        return nullptr;
    return takesPress(item) && item->contains(local) ? item : nullptr;
}

// What a person clicks: buttons (chips, rows, tabs, switches, swatches), fields, lists of
// choices, plain mouse areas.
inline bool isClickable(QQuickItem *item)
{
    for (const char *kind : {"QQuickAbstractButton", "QQuickTextInput", "QQuickComboBox", "QQuickMouseArea",
                             "QQuickSlider"})
        if (item->inherits(kind))
            return takesPress(item);
    if (item->inherits("QQuickTextEdit"))
        return takesPress(item) && item->property("selectByMouse").toBool();
    return false;
}

// The modal popup on top, when one is shown: only what is inside it can be clicked then.
// A modal popup shows its scrim in the overlay, under it.
inline QQuickItem *topModalPopup(QQuickWindow *window)
{
    for (QQuickItem *layer : topFirst(window->contentItem())) {
        if (!layer->inherits("QQuickOverlay"))
            continue;
        const QList<QQuickItem *> shown = topFirst(layer);
        const bool scrim = std::any_of(shown.begin(), shown.end(), [](QQuickItem *child) {
            return child->isVisible() && !child->inherits("QQuickPopupItem");
        });
        if (!scrim)
            return nullptr;
        for (QQuickItem *popup : shown)
            if (popup->isVisible() && popup->inherits("QQuickPopupItem") && !isToolTip(popup))
                return popup;
    }
    return nullptr;
}

// Whether the centre of `item` is in view: inside the window and inside every scrolling
// or clipping item around it.
inline bool centreInView(QQuickItem *item, QQuickWindow *window)
{
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    if (!QRectF(QPointF(0, 0), window->size()).contains(centre))
        return false;
    for (QQuickItem *up = item->parentItem(); up; up = up->parentItem())
        if ((up->clip() || up->inherits("QQuickFlickable")) && !up->contains(up->mapFromScene(centre)))
            return false;
    return true;
}

// Every clickable control shown whose centre is in view (and not under a modal popup)
// must be what a press at its centre reaches, or hold it: a nested control may take the
// press, a scrolling area over it may not. A control disabled only because its container
// is disabled is a fault too (a disabled card takes its buttons down with it). `checked`
// receives the number of controls looked at.
inline QStringList hitFaults(QQuickWindow *window, int *checked)
{
    QStringList faults;
    *checked = 0;
    QQuickItem *popup = topModalPopup(window);
    const auto visit = [&](auto &self, QQuickItem *item) -> void {
        if (!item->isVisible())
            return;
        if (isClickable(item) && (!popup || popup->isAncestorOf(item)) && item->width() > 0 && item->height() > 0) {
            QQuickItem *parent = item->parentItem();
            const bool inView = centreInView(item, window);
            if (inView)
                ++*checked;
            if (!item->isEnabled()) {
                if (parent && !parent->isEnabled() && inView)
                    faults << describe(item) + QStringLiteral(" is disabled by its container ") + describe(parent);
            } else if (inView) {
                const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
                QQuickItem *target = pressTarget(window->contentItem(), centre, popup != nullptr);
                const bool reached = target == item
                                     || (target && item->isAncestorOf(target) && !target->inherits("QQuickFlickable"));
                if (!reached)
                    faults << describe(item) + QStringLiteral(" at (%1, %2) is under ").arg(centre.x()).arg(centre.y())
                                  + describe(target);
            }
        }
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    visit(visit, window->contentItem());
    return faults;
}

// Every text shown, and every accessible name and description of what is shown. Tooltips
// are left out: whether one shows depends on where the pointer happens to rest.
inline QSet<QString> visibleTexts(QQuickWindow *window)
{
    QSet<QString> texts;
    const auto add = [&](const QString &text) {
        if (!text.trimmed().isEmpty())
            texts.insert(text);
    };
    const auto visit = [&](auto &self, QQuickItem *item) -> void {
        if (!item->isVisible() || (item->parent() && item->parent()->inherits("QQuickToolTip")))
            return;
        for (const char *kind : {"QQuickText", "QQuickTextInput", "QQuickTextEdit"})
            if (item->inherits(kind))
                add(item->property("text").toString());
        add(item->property("placeholderText").toString());
        if (QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(item)) {
            add(accessible->text(QAccessible::Name));
            add(accessible->text(QAccessible::Description));
        }
        for (QQuickItem *child : item->childItems())
            self(self, child);
    };
    visit(visit, window->contentItem());
    return texts;
}

} // namespace mnemara::test
