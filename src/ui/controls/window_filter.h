#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

namespace mnemara {

// Keeps an object installed as the event filter of the window an item is shown in: the
// filter moves when the item moves to another window and is removed when this goes.
class WindowFilter {
public:
    explicit WindowFilter(QObject *filter) : filter_(filter) {}
    ~WindowFilter()
    {
        _watch(nullptr);
        QObject::disconnect(following_);
    }
    WindowFilter(const WindowFilter &) = delete;
    WindowFilter &operator=(const WindowFilter &) = delete;

    void follow(QQuickItem *item)
    {
        QObject::disconnect(following_);
        _watch(item ? item->window() : nullptr);
        if (item)
            following_ = QObject::connect(item, &QQuickItem::windowChanged, filter_,
                                          [this](QQuickWindow *window) { _watch(window); });
    }
    QQuickWindow *window() const { return window_; }

private:
    void _watch(QQuickWindow *window)
    {
        if (window == window_)
            return;
        if (window_)
            window_->removeEventFilter(filter_);
        window_ = window;
        if (window)
            window->installEventFilter(filter_);
    }

    QObject *filter_;
    QPointer<QQuickWindow> window_;
    QMetaObject::Connection following_;
};

} // namespace mnemara
