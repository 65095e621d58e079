#include "ui/shell/window_memory.h"

#include "platform/detached.h"
#include "platform/preferences.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

namespace mnemara {

namespace {

const QString geometryKey = QStringLiteral("window/geometry");
const QString maximizedKey = QStringLiteral("window/maximized");
const QString destinationKey = QStringLiteral("window/destination");

// Kept as "x,y,width,height": a plain text reads back alike from any settings format.
QString encodeRect(const QRect &rect)
{
    return QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

std::optional<QRect> decodeRect(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QStringList parts = text->split(u',');
    if (parts.size() != 4)
        return std::nullopt;
    int numbers[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    // Far beyond any desktop: a damaged file, whose numbers could overflow a rectangle's edges.
    constexpr int farthest = 1'000'000;
    if (numbers[2] <= 0 || numbers[3] <= 0 || numbers[2] > farthest || numbers[3] > farthest
        || std::abs(numbers[0]) > farthest || std::abs(numbers[1]) > farthest)
        return std::nullopt;
    return QRect(numbers[0], numbers[1], numbers[2], numbers[3]);
}

// Inside `area` as far as it goes: smaller when larger than it, moved in when over its edge.
QRect fitInside(QRect rect, const QRect &area)
{
    rect.setSize(rect.size().boundedTo(area.size()));
    rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() - rect.width() + 1));
    rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() - rect.height() + 1));
    return rect;
}

} // namespace

QRect placeWindow(const std::optional<QRect> &saved, const QList<QRect> &screens, const QRect &primary)
{
    if (saved) {
        // The title strip: what a person takes hold of to move the window.
        const QPoint grip(saved->center().x(), saved->top() + 16);
        for (const QRect &screen : screens)
            if (screen.contains(grip))
                return fitInside(*saved, screen);
        QRect moved(QPoint(), saved->size().boundedTo(primary.size()));
        moved.moveCenter(primary.center());
        return moved;
    }
    // Four fifths of the screen, between a pane and a half's width and what reads well.
    const QSize wanted(std::clamp(primary.width() * 4 / 5, 960, 1440), std::clamp(primary.height() * 4 / 5, 640, 960));
    QRect first(QPoint(), wanted.boundedTo(primary.size()));
    first.moveCenter(primary.center());
    return first;
}

WindowMemory::WindowMemory(std::shared_ptr<Preferences> preferences, QObject *parent)
    : QObject(parent), preferences_(std::move(preferences))
{
    const int stored = preferences_->value(destinationKey).value_or(QVariant(0)).toInt();
    destination_ = std::clamp(stored, 0, destinations - 1);
}

WindowMemory::~WindowMemory() = default;

void WindowMemory::setDestination(int destination)
{
    if (destination < 0 || destination >= destinations || destination == destination_)
        return;
    destination_ = destination;
    runDetached(preferences_->setValue(destinationKey, destination));
    Q_EMIT destinationChanged();
}

void WindowMemory::show(QQuickWindow *window)
{
    window_ = window;
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect placed = placeWindow(decodeRect(preferences_->string(geometryKey)), screens,
                                     primary ? primary->availableGeometry() : QRect(0, 0, 1280, 800));
    window->setGeometry(placed);
    normal_ = placed;
    // A move or resize counts once it has settled: a window manager maximising a window
    // sends the new geometry before the new state (X11, Windows), and that geometry is not
    // the one to come back to.
    settle_.setSingleShot(true);
    settle_.setInterval(settleMs);
    connect(&settle_, &QTimer::timeout, this, &WindowMemory::_follow);
    for (auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(window, changed, &settle_, qOverload<>(&QTimer::start));
    connect(window, &QWindow::windowStateChanged, &settle_, &QTimer::stop);
    if (preferences_->boolean(maximizedKey).value_or(false))
        window->showMaximized();
    else
        window->show();
}

void WindowMemory::_follow()
{
    // A maximised or minimised window's geometry is not the one to come back to.
    constexpr Qt::WindowStates away = Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
    if (window_ && !(window_->windowStates() & away))
        normal_ = window_->geometry();
}

void WindowMemory::remember()
{
    if (!window_)
        return;
    // A move still settling, or one the window manager made without a signal seen yet.
    settle_.stop();
    _follow();
    if (normal_)
        runDetached(preferences_->setValue(geometryKey, encodeRect(*normal_)));
    runDetached(preferences_->setValue(maximizedKey, window_->windowStates().testFlag(Qt::WindowMaximized)));
}

} // namespace mnemara
