/*
 * Turns a CSV review log into LoggedReview rows, kept in file order. readReviewLogCsv pulls
 * records from nextRecord one at a time, finds the three needed columns by header name and checks
 * each row as it comes. Both use one line counter, so fail names the line read last, which for a
 * record over several lines is its final one. The first bad value throws, and no partial result is
 * returned.
 */
#include "review_log_csv.h"

#include <QStringDecoder>
#include <QStringList>

namespace mnemara {

namespace {

[[noreturn]] void fail(qint64 line, const QString &what)
{
    throw ReviewLogCsvError(QStringLiteral("line %1: %2").arg(line).arg(what).toStdString());
}

// The fields of one record; a quoted field may hold commas, doubled quotes and line breaks,
// so a record may take more than one line. `line` counts the lines read.
std::optional<QStringList> nextRecord(QIODevice &input, qint64 &line)
{
    QStringList fields;
    QString field;
    bool quoted = false, afterQuote = false, any = false;
    while (true) {
        // Every line read holds at least its line break, the last one at least a character:
        // nothing read is the end (or a read error, which ends it too).
        QByteArray raw = input.readLine();
        if (raw.isEmpty()) {
            if (quoted)
                fail(line, QStringLiteral("a quoted field is not closed"));
            if (!any)
                return std::nullopt;
            break;
        }
        ++line;
        if (line == 1 && raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3);
        // A line can be decoded by itself, because the line feed byte never occurs inside a longer
        // UTF-8 sequence.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString text = utf8(raw);
        if (utf8.hasError())
            fail(line, QStringLiteral("the text is not UTF-8"));
        any = true;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (quoted) {
                // Two quotes in a row inside a quoted field stand for one: """" opens, adds a
                // quote and closes, giving a field of one quote character.
                if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                    field += c;
                    ++i;
                } else if (c == u'"') {
                    quoted = false;
                    // The field may still be empty after "", so this flag, not the text, records
                    // that the quoted part has ended. Only a comma or a line break may follow.
                    afterQuote = true;
                } else {
                    field += c;
                }
            } else if (c == u',') {
                fields << field;
                field.clear();
                afterQuote = false;
            } else if (c == u'\r' || c == u'\n') {
                // Dropped only outside quotes; inside them the branch above keeps line breaks as
                // text.
                continue;
            } else if (c == u'"' && field.isEmpty() && !afterQuote) {
                quoted = true;
            } else if (afterQuote) {
                fail(line, QStringLiteral("text after a closing quote"));
            } else {
                field += c;
            }
        }
        // An open quote means the record goes on in the next line.
        if (!quoted)
            break;
    }
    fields << field;
    return fields;
}

// An empty line gives one empty field and is blank; a line with just a comma gives two and is not.
bool blank(const QStringList &fields)
{
    return fields.size() == 1 && fields[0].trimmed().isEmpty();
}

} // namespace

std::vector<LoggedReview> readReviewLogCsv(QIODevice &input)
{
    qint64 line = 0;
    std::optional<QStringList> header;
    while ((header = nextRecord(input, line)) && blank(*header)) {
    }
    // Input with nothing but blank lines is an empty log, not an error.
    if (!header)
        return {};
    qsizetype cardColumn = -1, timeColumn = -1, ratingColumn = -1;
    for (qsizetype i = 0; i < header->size(); ++i) {
        const QString name = (*header)[i].trimmed();
        if (name == QLatin1String("card_id"))
            cardColumn = i;
        else if (name == QLatin1String("review_time"))
            timeColumn = i;
        else if (name == QLatin1String("review_rating"))
            ratingColumn = i;
    }
    if (cardColumn < 0 || timeColumn < 0 || ratingColumn < 0)
        fail(line, QStringLiteral("the header must name card_id, review_time and review_rating"));
    // With the columns at 0, 1 and 4 a row needs five fields; columns missing after the last
    // needed one are accepted.
    const qsizetype needed = std::max({cardColumn, timeColumn, ratingColumn}) + 1;

    std::vector<LoggedReview> reviews;
    while (const auto record = nextRecord(input, line)) {
        if (blank(*record))
            continue;
        if (record->size() < needed)
            fail(line, QStringLiteral("%1 columns, %2 expected").arg(record->size()).arg(header->size()));
        LoggedReview review;
        review.cardId = (*record)[cardColumn].trimmed();
        if (review.cardId.isEmpty())
            fail(line, QStringLiteral("card_id is empty"));
        bool ok = false;
        const QString time = (*record)[timeColumn].trimmed();
        review.reviewedAtMs = time.toLongLong(&ok);
        if (!ok || review.reviewedAtMs < 0)
            fail(line, QStringLiteral("review_time must be milliseconds since 1970, not \"%1\"").arg(time));
        const QString rating = (*record)[ratingColumn].trimmed();
        review.rating = rating.toInt(&ok);
        if (!ok || review.rating < 1 || review.rating > 4)
            fail(line, QStringLiteral("review_rating must be 1 to 4, not \"%1\"").arg(rating));
        reviews.push_back(std::move(review));
    }
    return reviews;
}

} // namespace mnemara
