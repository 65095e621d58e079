#pragma once

#include "domain/scheduler.h"

namespace mnemara {

// SM-2 with fixed first intervals of 1 and 6 days, growth by the ease factor, and an
// interval shortened to a fifth (not reset) after a failure.
class Sm2Scheduler final : public Scheduler {
public:
    static std::shared_ptr<const Sm2Scheduler> instance();
    ScheduleResult schedule(const SchedState &state, int rating, const QDateTime &now) const override;
};

} // namespace mnemara
