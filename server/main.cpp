// mnemara-server: the account server the app synchronises with.
#include "account_server.h"
#include "private_files.h"

#include <QCoreApplication>

#include <csignal>
#include <iostream>

using namespace mnemara::server;

int main(int argc, char **argv)
{
    restrictProcessUmask();
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const auto parsed = parseServerOptions(arguments);
    if (const auto *error = std::get_if<QString>(&parsed)) {
        std::cerr << "mnemara-server: " << error->toStdString() << '\n' << serverUsage;
        return 2;
    }

    // Stop signals are taken by sigwait below; every thread started later inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    try {
        AccountServer server(std::get<ServerOptions>(parsed));
        server.start();
        std::cout << "mnemara-server: serving " << server.baseUrl().toStdString() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        std::cout << "mnemara-server: stopping" << std::endl;
        server.stop();
    } catch (const std::exception &error) {
        std::cerr << "mnemara-server: " << error.what() << std::endl;
        return 1;
    }
    return 0;
}
