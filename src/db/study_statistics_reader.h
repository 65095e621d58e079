#pragma once

#include "domain/study_statistics.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace mnemara {

class Store;

struct StudyQuery {
    QString account;
    std::optional<QString> deckId;  // none: the whole account
    QDateTime now;
    QTimeZone zone;
};

// Reads the statistics on the database worker. The review figures go on from `history`
// when it holds the same account, deck and zone: only the days of the reviews stored since
// (and of the copies they replaced, and today) are summed again from the buckets. Otherwise, or when those are many days,
// every bucket is read. `history` is left as read, for the next call.
StudyStatistics readStudyStatistics(Store &store, const StudyQuery &query, ReviewHistory &history);

} // namespace mnemara
