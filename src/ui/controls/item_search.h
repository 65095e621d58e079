#pragma once

#include <QQuickItem>
#include <QString>

namespace mnemara {

// The first item named `name` at or below `root`, through the visual tree (delegates and
// popup contents have no QObject parent to search). For the screenshot mode, benchmarks
// and screen tests.
inline QQuickItem *findItemByName(QQuickItem *root, const QString &name)
{
    if (root->objectName() == name)
        return root;
    for (QQuickItem *child : root->childItems())
        if (QQuickItem *found = findItemByName(child, name))
            return found;
    return nullptr;
}

} // namespace mnemara
