// A stored scheduling state, decoded and scheduled with every rating by both algorithms.
#include "domain/scheduler.h"
#include "domain/timestamps.h"
#include "fuzz_input.h"

using namespace mnemara;

// Input that decodes goes through an encode and decode round trip, then an interval preview and
// ratings 1 to 4 under three algorithm names, one of them null; input the decoder refuses ends
// early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    SchedState state;
    try {
        state = SchedState::decode(fuzz::text(data, size));
    } catch (const SchedStateError &) {
        return 0;
    }
    // What decodes must encode into text that decodes again.
    try {
        SchedState::decode(state.encode());
    } catch (const SchedStateError &) {
        fuzz::require(false, "an encoded state does not decode");
    }
    // A fixed time, so replaying a recorded input does not depend on the clock.
    static const QDateTime now = *parseTimestamp(QStringLiteral("2026-06-01T12:00:00.000Z"));
    for (const QString &algorithm : {QStringLiteral("sm2"), QStringLiteral("fsrs"), QString()}) {
        const SchedulerProfile profile{algorithm, std::nullopt};
        previewIntervals(profile, state, now);
        const auto scheduler = resolveScheduler(profile, state);
        for (int rating = 1; rating <= 4; ++rating) {
            const ScheduleResult result = scheduler->schedule(state, rating, now);
            // Nothing catches here: a scheduled state whose text does not decode throws out of the
            // target and ends the run.
            SchedState::decode(result.state.encode());
        }
    }
    return 0;
}
