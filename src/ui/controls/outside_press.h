#pragma once

#include "ui/controls/window_filter.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

// Tells when the pointer is pressed outside every open popup of a window: the only press
// that may ask to close a modal dialog. (The overlay's own `pressed` signal fires for
// presses inside a popup too.) `item` names the window: any item shown in it.
//
// `pressedOutside` comes after the press has been delivered, so a popup opened in answer
// does not receive that press as one outside itself.
class OutsidePress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem *item READ item WRITE setItem NOTIFY itemChanged)
    Q_PROPERTY(bool enabled MEMBER enabled_ NOTIFY enabledChanged)

public:
    explicit OutsidePress(QObject *parent = nullptr);
    ~OutsidePress() override;

    QQuickItem *item() const { return item_; }
    void setItem(QQuickItem *item);

    // Whether `scenePoint` lies inside a popup shown in `window`.
    static bool insidePopup(QQuickWindow *window, QPointF scenePoint);

Q_SIGNALS:
    void itemChanged();
    void enabledChanged();
    void pressedOutside();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickItem> item_;
    WindowFilter window_;
    bool enabled_ = true;
};

} // namespace mnemara
