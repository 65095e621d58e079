#pragma once

#include <QCoroTask>

namespace mnemara {

// Lets a started task finish on its own. QCoro tasks start at once and keep running after
// their handle is dropped; failures end with the task, so the task handles its own.
template <typename T>
void runDetached(QCoro::Task<T> &&task)
{
    QCoro::Task<T> dropped = std::move(task);
    Q_UNUSED(dropped);
}

} // namespace mnemara
