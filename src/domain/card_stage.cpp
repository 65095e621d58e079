#include "domain/card_stage.h"

#include <algorithm>

namespace mnemara {

CardStage cardStage(const SchedState &state)
{
    // A card scheduled by SM-2 since keeps the FSRS stage it had then: it no longer counts.
    if (state.fsrsState && state.algorithm == QLatin1String("fsrs"))
        return CardStage(std::clamp<std::int64_t>(*state.fsrsState, 0, cardStageCount - 1));
    if (state.reps > 0)
        return CardStage::review;
    return state.lapses > 0 ? CardStage::relearning : CardStage::fresh;
}

CardStage cardStageOf(const QString &schedJson)
{
    try {
        return cardStage(SchedState::decode(schedJson));
    } catch (const SchedStateError &) {
        return CardStage::fresh;
    }
}

} // namespace mnemara
