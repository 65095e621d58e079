#pragma once

#include "domain/fsrs_fitting.h"

#include <QIODevice>

#include <stdexcept>
#include <vector>

namespace mnemara {

// A review log exported as CSV: a header naming at least card_id, review_time (milliseconds
// since the epoch, UTC) and review_rating (1–4), then one review per row in any order. Other
// columns are skipped; fields may be quoted ("a ""b"", c"); blank lines are skipped.
class ReviewLogCsvError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;  // "line N: what is wrong"
};

std::vector<LoggedReview> readReviewLogCsv(QIODevice &input);

} // namespace mnemara
