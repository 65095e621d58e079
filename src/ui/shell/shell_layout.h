/*
 * Turns a window width into one of three navigation forms and tells QML when the form changes.
 * Only the width is stored; the form is worked out at each read, so the two cannot disagree.
 */
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

// The home shell's navigation for a window width: a bottom bar below 600 logical
// pixels, a rail from 600, the extended rail from 1200.
class ShellLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY widthChanged)
    Q_PROPERTY(Navigation navigation READ navigation NOTIFY navigationChanged)

public:
    enum class Navigation { BottomBar, Rail, ExtendedRail };
    Q_ENUM(Navigation)

    static constexpr double railFrom = 600;
    static constexpr double extendedRailFrom = 1200;

    static Navigation navigationFor(double width)
    {
        // The larger bound is tested first, since 1200 would also pass the rail's test. Bounds are
        // inclusive: 599.5 gives BottomBar, 600 gives Rail.
        if (width >= extendedRailFrom)
            return Navigation::ExtendedRail;
        if (width >= railFrom)
            return Navigation::Rail;
        return Navigation::BottomBar;
    }

    using QObject::QObject;

    double width() const { return width_; }
    Navigation navigation() const { return navigationFor(width_); }
    void setWidth(double width)
    {
        if (width == width_)
            return;
        // Must be read before width_ changes. From 700 to 900 only widthChanged follows; from 590
        // to 610 both signals do.
        const Navigation before = navigation();
        width_ = width;
        Q_EMIT widthChanged();
        if (navigation() != before)
            Q_EMIT navigationChanged();
    }

Q_SIGNALS:
    void widthChanged();
    void navigationChanged();

private:
    double width_ = 0;
};

} // namespace mnemara
