#pragma once

#include <QThread>

#include <functional>

namespace mnemara {

// One background thread that runs jobs one at a time in the order they were posted.
class DbWorker {
public:
    DbWorker();
    // Runs the jobs already posted, then stops the thread.
    ~DbWorker();
    DbWorker(const DbWorker &) = delete;
    DbWorker &operator=(const DbWorker &) = delete;

    void post(std::function<void()> job);

private:
    QThread thread_;
    QObject *context_;
};

} // namespace mnemara
