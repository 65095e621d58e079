#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <algorithm>

namespace mnemara {

// A page that shows a list and the selected item's detail side by side from a width on,
// and the list alone below it. The list takes a share of the page width, clamped.
// Defaults are the decks page's: side by side from 880, the list 0.32 of the width,
// 300 to 420 wide.
class PaneLayout : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double width READ width WRITE setWidth NOTIFY changed)
    Q_PROPERTY(double twoPaneFrom MEMBER twoPaneFrom_ NOTIFY changed)
    Q_PROPERTY(double listShare MEMBER listShare_ NOTIFY changed)
    Q_PROPERTY(double minListWidth MEMBER minListWidth_ NOTIFY changed)
    Q_PROPERTY(double maxListWidth MEMBER maxListWidth_ NOTIFY changed)
    Q_PROPERTY(bool twoPane READ twoPane NOTIFY changed)
    Q_PROPERTY(double listWidth READ listWidth NOTIFY changed)

public:
    using QObject::QObject;

    double width() const { return width_; }
    void setWidth(double width)
    {
        if (width == width_)
            return;
        width_ = width;
        Q_EMIT changed();
    }
    bool twoPane() const { return width_ >= twoPaneFrom_; }
    // The list pane's width beside the detail; the whole width in one pane.
    double listWidth() const
    {
        return twoPane() ? std::clamp(width_ * listShare_, minListWidth_, maxListWidth_) : width_;
    }

Q_SIGNALS:
    void changed();

private:
    double width_ = 0;
    double twoPaneFrom_ = 880;
    double listShare_ = 0.32;
    double minListWidth_ = 300;
    double maxListWidth_ = 420;
};

} // namespace mnemara
