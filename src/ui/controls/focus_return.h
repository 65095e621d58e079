#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

// Gives the keyboard focus back after a popup: Qt Quick leaves it on the window's root item
// when a popup closes, where no key reaches anything. `remember` notes the item that has
// the focus in the window of the given item (call it as the popup opens); `restore` gives
// it back, or, when that item has been hidden meanwhile (the popup's action removed it), to
// its nearest shown focus scope.
class FocusReturn : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    using QObject::QObject;

    Q_INVOKABLE void remember(QQuickItem *inWindow);
    Q_INVOKABLE void restore();

    // The item `restore` would focus now: `focused` when shown, else its nearest shown
    // focus scope; none when neither is left.
    static QQuickItem *returnTarget(QQuickItem *focused);

private:
    QPointer<QQuickItem> focused_;
};

} // namespace mnemara
