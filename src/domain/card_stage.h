#pragma once

#include "domain/scheduler.h"

#include <QString>

namespace mnemara {

// Where a card is in its learning, as the statistics count cards. Values are stored.
enum class CardStage : int { fresh = 0, learning = 1, review = 2, relearning = 3 };
inline constexpr int cardStageCount = 4;

// FSRS keeps the stage in its state. SM-2 (also for a card FSRS scheduled before) has no
// learning steps: a card never answered is
// new, one whose last answer was a lapse (no successful repetition since) is relearning,
// any other is in review.
CardStage cardStage(const SchedState &state);
// A state that cannot be read is scheduled as a fresh card, so it counts as new.
CardStage cardStageOf(const QString &schedJson);

} // namespace mnemara
