#include "app/mnemara_app.h"
#include "app/qml_plugins.h"
#include "screenshots/screen_tour.h"

#include <QDir>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickWindow>

#include <cstdio>

namespace mnemara {

namespace {

QCoro::Task<int> render(QString folder)
{
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "mnemara-screenshots: cannot write screenshots to %s\n", qPrintable(folder));
        co_return 1;
    }
    int shots = 0;
    auto touring = ScreenTour::run(ScreenTour::allLooks(), [&](MnemaraApp &root, TourStop stop) -> QCoro::Task<> {
        auto *window = qobject_cast<QQuickWindow *>(root.engine().rootObjects().first());
        const QString path = QDir(folder).filePath(stop.screen + u'-' + stop.look.suffix() + QStringLiteral(".png"));
        if (window->grabWindow().save(path))
            ++shots;
        else
            std::fprintf(stderr, "mnemara-screenshots: cannot write %s\n", qPrintable(path));
        co_return;
    });
    if (!co_await touring)
        co_return 1;
    std::printf("%d screenshots in %s\n", shots, qPrintable(folder));
    co_return 0;
}

int renderScreenshots(const QString &folder)
{
    int code = 1;
    bool done = false;
    QEventLoop loop;
    auto running = [&]() -> QCoro::Task<> {
        try {
            auto rendering = render(folder);
            code = co_await rendering;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "mnemara-screenshots: failed: %s\n", error.what());
        }
        done = true;
        loop.quit();
    };
    auto task = running();
    if (!done)
        loop.exec();
    return code;
}

} // namespace
} // namespace mnemara

// mnemara-screenshots DIR: the main screens of a seeded demo account as PNG files named
// <screen>-<width>x<height>-<light|dark>-<en|ru>.png, wide and narrow, light and dark,
// English and Russian. Nothing of the user's own data, keychain or preferences is touched:
// the demo lives in a temporary folder and in memory.
int main(int argc, char *argv[])
{
    if (argc != 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: mnemara-screenshots DIR\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    QGuiApplication::setOrganizationName(QStringLiteral("Mnemara"));
    QGuiApplication::setApplicationName(QStringLiteral("Mnemara"));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    return mnemara::renderScreenshots(QGuiApplication::arguments().at(1));
}
