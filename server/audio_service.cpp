/*
 * Turns cards into spoken recordings and hands these out through signed links that expire.
 * enqueue() checks a request and stores it as a row in tts_jobs; worker threads claim rows, run
 * the speech program and record the result, while job() and cardMedia() report on it. The table is
 * the real queue and may be shared by several processes, so a claim carries a deadline and a turn
 * number that show whose run counts. In memory there is only a counter and a stop flag, both under
 * queueMutex_, to wake the workers. The destructor sets the flag and joins them.
 */
#include "audio_service.h"

#include "crypto.h"
#include "daily_limit.h"
#include "domain/languages.h"
#include "domain/models.h"
#include "entities.h"
#include "http_error.h"
#include "job_status.h"
#include "private_files.h"
#include "speech_command.h"

#include <QDir>
#include <QFile>

#include <iostream>

namespace mnemara::server {

namespace {

// Does not check whose job it is, so a caller acting for a user must do that first, as job() does.
// A missing row gives JSON null; media_id and error appear only when they are set.
Json jobJson(SqlSession &db, const QString &jobId)
{
    return db.query("SELECT id, card_id, status, media_id, error FROM tts_jobs WHERE id = $1", jobId)
        .single([](const SqlRow &row) {
               Json json = Json::object();
               json["id"] = toStd(row.text(0));
               json["card_id"] = toStd(row.text(1));
               json["status"] = toStd(row.text(2));
               if (const auto media = row.optionalText(3))
                   json["media_id"] = toStd(*media);
               if (const auto error = row.optionalText(4))
                   json["error"] = toStd(*error);
               return json;
           })
        .value_or(Json(nullptr));
}

// What is spoken: the side the learner reads first; cloze text with its answers filled in.
QString spokenText(const CardRow &card)
{
    // A cloze card without a "text" field gives an empty string here. enqueue() lets that through,
    // and the worker then fails the job with "nothing to speak".
    if (card.cardType == CardTypes::cloze)
        return clozeRevealed(decodeFields(card.fieldsJson).get(QStringLiteral("text")).value_or(QString()));
    return cardFace(card).question;
}

} // namespace

// Threads are started in the body, when all members have been initialised, because _work uses them
// at once. With no speech program there are no workers, and enqueue() answers 503.
AudioService::AudioService(ServerContext &context, AudioSettings settings)
    : context_(context), settings_(std::move(settings))
{
    makePrivateFolder(settings_.mediaDir);
    // Without a speech program this process takes no jobs: it would fail those that other
    // processes on the database queued and can speak.
    if (settings_.ttsCommand.isEmpty())
        return;
    for (int i = 0; i < std::max(settings_.limits.workers, 1); ++i)
        workers_.emplace_back([this] { _work(); });
}

AudioService::~AudioService()
{
    {
        // The flag is set under the lock so that a worker that has just tested it and is about to
        // sleep cannot miss the wake-up. A worker in the middle of a job finishes it first, so
        // joining can take as long as that job.
        std::lock_guard lock(queueMutex_);
        stopping_ = true;
    }
    queueChanged_.notify_all();
    for (std::thread &worker : workers_)
        worker.join();
}

Json AudioService::enqueue(const User &user, const QString &cardId, const Json &body)
{
    std::optional<QString> locale;
    // A missing or null locale is left for the deck to decide; a value that is not text or not a
    // usable language tag gives 400 before the store is touched.
    if (const auto it = body.find("locale"); it != body.end() && !it->is_null()) {
        const auto tag = it->is_string() ? normalizeLanguageTag(toQString(it->get<std::string>())) : std::nullopt;
        if (!tag)
            throw badRequest("invalid locale");
        locale = *tag;
    }
    const QDateTime now = context_.now();
    const QString jobId = randomUuid();
    // Under the user's lock: requests at once count against the day's quota one by one.
    Json job = context_.store.userTransaction(user.id, [&](SqlSession &db) {
        Entities entities(db, user.id);
        const auto card = entities.card(cardId);
        if (!card)
            throw notFound("card not found");
        if (settings_.ttsCommand.isEmpty())
            throw HttpError(503, "speech is not available");
        refusePastDailyLimit(db, "tts_jobs", user.id, settings_.dailyQuota, now, "daily audio quota used");
        // toUcs4 counts code points, so an emoji that takes two QString units counts once. The
        // worker measures again, since the card can be edited while the job waits.
        if (spokenText(*card).trimmed().toUcs4().size() > settings_.limits.maxTextLength)
            throw HttpError(413, "the card's text is too long to speak");
        // The first that is set wins: the request's locale, the deck's language, the user's
        // language, then "en". The choice is stored in the job, so a later change of the deck does
        // not alter it.
        if (!locale || locale->isEmpty()) {
            const auto deck = entities.deck(card->deckId);
            locale = deck && !deck->language.isEmpty() ? deck->language : user.lang.value_or(QStringLiteral("en"));
        }
        const QString timestamp = formatTimestamp(now);
        db.execute("INSERT INTO tts_jobs (id, user_id, card_id, locale, status, created_at, updated_at) "
                   "VALUES ($1, $2, $3, $4, $5, $6, $7)",
                   jobId, user.id, cardId, *locale, queuedStatus, timestamp, timestamp);
        return jobJson(db, jobId);
    });
    {
        // Counted after the transaction has returned, so a worker woken by it finds the row.
        // Counting earlier could wake a worker that sees nothing and goes back to sleep.
        std::lock_guard lock(queueMutex_);
        ++queuedHere_;
    }
    queueChanged_.notify_one();
    return job;
}

// Ownership is tested first because jobJson does not look at it. Someone else's job answers 404
// just like one that does not exist, so the answer does not reveal that it exists.
Json AudioService::job(const User &user, const QString &jobId)
{
    Json job = context_.store.transaction([&](SqlSession &db) {
        return db.query("SELECT COUNT(*) FROM tts_jobs WHERE id = $1 AND user_id = $2", jobId, user.id).integerOrZero()
                   ? jobJson(db, jobId)
                   : Json(nullptr);
    });
    if (job.is_null())
        throw notFound("job not found");
    return job;
}

Json AudioService::cardMedia(const User &user, const QString &cardId, const QString &baseUrl)
{
    // One expiry is shared by all links of this answer. It is part of each signature, so a client
    // cannot extend a link by editing the number.
    const qint64 expires = context_.now().toSecsSinceEpoch() + linkLifetimeSeconds;
    return context_.store.transaction([&](SqlSession &db) {
        if (!Entities(db, user.id).card(cardId))
            throw notFound("card not found");
        const auto media = db.query("SELECT id, kind, status, created_at FROM media WHERE user_id = $1 AND card_id = $2 "
                                    "ORDER BY created_at DESC, id",
                                    user.id, cardId)
                               .collect([](const SqlRow &row) {
                                   return std::tuple(row.text(0), row.text(1), row.text(2), row.text(3));
                               });
        Json entries = Json::array();
        for (const auto &[id, kind, status, createdAt] : media) {
            Json entry = Json::object();
            entry["id"] = toStd(id);
            entry["kind"] = toStd(kind);
            entry["status"] = toStd(status);
            entry["url"] = toStd(baseUrl + QStringLiteral("media/%1?expires=%2&signature=%3")
                                               .arg(id)
                                               .arg(expires)
                                               .arg(_signature(id, expires)));
            entry["created_at"] = toStd(createdAt);
            entries.push_back(std::move(entry));
        }
        return entries;
    });
}

// Takes no user: the signature alone grants access, which lets a plain media player open the link.
// Bad number, wrong signature and expired link give the same 403.
AudioService::MediaFile AudioService::signedMedia(const QString &mediaId, const std::string &expiresText,
                                                  const std::string &signature)
{
    bool ok = false;
    const qint64 expires = QString::fromStdString(expiresText).toLongLong(&ok);
    // The signature is compared in constant time, so the time taken does not tell how much of it
    // matched. A link still works in its last second: with expires 1000 it passes at 1000 and is
    // refused at 1001.
    if (!ok || !constantTimeEquals(_signature(mediaId, expires), QString::fromStdString(signature))
        || expires < context_.now().toSecsSinceEpoch())
        throw forbidden("invalid or expired media link");
    const auto found = context_.store.transaction([&](SqlSession &db) {
        return db.query("SELECT file_name, mime_type FROM media WHERE id = $1", mediaId)
            .single([](const SqlRow &row) { return std::pair(row.text(0), row.text(1)); });
    });
    // A link can outlive its recording, since speaking the card again deletes the old row; a valid
    // signature then ends in 404.
    if (!found)
        throw notFound("media not found");
    QFile file(QDir(settings_.mediaDir).filePath(found->first));
    if (!file.open(QIODevice::ReadOnly))
        throw notFound("media not found");
    return {file.readAll(), found->second};
}

// Failures are ignored, so a file that is already gone does not stop the rest. Call it after the
// rows naming the files have been deleted, or links would lead to missing files.
void AudioService::discardFiles(const QStringList &fileNames)
{
    for (const QString &name : fileNames)
        QFile::remove(QDir(settings_.mediaDir).filePath(name));
}

// Signs the id and the expiry on lines of their own, after a fixed first line that sets media
// links apart from other uses of the secret. cardMedia() and signedMedia() must build the same
// text; changing it ends the links already handed out.
QString AudioService::_signature(const QString &mediaId, qint64 expires) const
{
    return hmacHex(context_.secret, QStringLiteral("media\n%1\n%2").arg(mediaId).arg(expires));
}

void AudioService::_work()
{
    for (;;) {
        // Every job there is, then a wait: for a job queued here, or a while, for those
        // queued by other processes (and those whose process died).
        for (;;) {
            // Declared outside the try so that the handler can tell a failed claim, where there is
            // nothing to mark, from a job that failed while it was held.
            std::optional<Claim> claim;
            try {
                claim = _claim();
                if (!claim)
                    break;
                _runJob(*claim);
            } catch (const std::exception &error) {
                // The database may be out of reach: the job is taken again once its claim
                // has run out, here or elsewhere; this worker waits before it looks again.
                std::cerr << "mnemara-server: speech job: " << error.what() << std::endl;
                // Tries to mark the job as failed. If this throws too, the row stays running with
                // its deadline and can be claimed again after that, so the second error is dropped
                // and the thread lives on.
                try {
                    if (claim)
                        context_.store.transaction([&](SqlSession &db) {
                            _finish(db, *claim, failedStatus, std::nullopt, QString::fromUtf8(error.what()));
                        });
                } catch (const std::exception &) {
                }
                break;
            }
            // Looked at after each job, so stopping does not wait for the whole queue to empty.
            // The lock is released at the end of each round, before the next claim.
            std::lock_guard lock(queueMutex_);
            if (stopping_)
                return;
        }
        std::unique_lock lock(queueMutex_);
        // The predicate is tested before sleeping, so a job queued while this worker was busy is
        // taken up at once and its notification is not lost.
        queueChanged_.wait_for(lock, pollInterval, [this] { return stopping_ || queuedHere_ > 0; });
        if (stopping_)
            return;
        // Set to zero and not counted down, because the inner loop goes on until the table has no
        // job to claim. The counter only tells that something is new.
        queuedHere_ = 0;
    }
}

std::optional<AudioService::Claim> AudioService::_claim()
{
    const QDateTime now = context_.now();
    const QString moment = formatTimestamp(now);
    // The claim lasts twice the job's own deadline, which leaves room for storing the result
    // before another worker may take over. A deadline of 30 s gives 60 s; one of 500 ms is cut to
    // 0, raised to 1 and gives 2 s.
    const qint64 claimed = 2 * std::max<qint64>(
        1, std::chrono::duration_cast<std::chrono::seconds>(settings_.limits.jobDeadline).count());
    return context_.store.transaction([&](SqlSession &db) -> std::optional<Claim> {
        // The user whose last turn is longest ago goes first (one never served before all);
        // a job left running without a deadline was cut short by an older server's stop.
        const auto found =
            db.query("SELECT id FROM tts_jobs AS job WHERE job.status = 'queued' "
                     "OR (job.status = 'running' AND (job.deadline IS NULL OR job.deadline <= $1)) "
                     "ORDER BY COALESCE((SELECT MAX(mine.claim_turn) FROM tts_jobs AS mine "
                     "WHERE mine.user_id = job.user_id), 0), job.created_at, job.id LIMIT 1"
                         + db.skipLocked(),
                     moment)
                .single([](const SqlRow &row) { return row.text(0); });
        if (!found)
            return std::nullopt;
        // Higher than any turn yet, this job's earlier claims among them.
        const std::int64_t turn =
            db.query("SELECT COALESCE(MAX(claim_turn), 0) + 1 FROM tts_jobs").integerOrZero();
        // A new turn also makes an earlier claim on this job void: _finish matches the turn, so
        // the former holder can no longer write its result.
        db.execute("UPDATE tts_jobs SET status = $1, deadline = $2, updated_at = $3, claim_turn = $4 WHERE id = $5",
                   runningStatus, formatTimestamp(now.addSecs(claimed)), moment, turn, *found);
        return Claim{*found, turn};
    });
}

// Ends the job only if it is still running under this claim. False means that it was claimed
// again, already ended or deleted, and the caller must then leave its result unused.
bool AudioService::_finish(SqlSession &db, const Claim &claim, const QString &status,
                           const std::optional<QString> &mediaId, const std::optional<QString> &error)
{
    return db.execute("UPDATE tts_jobs SET status = $1, media_id = $2, error = $3, updated_at = $4 "
                      "WHERE id = $5 AND claim_turn = $6 AND status = $7",
                      status, mediaId, error, context_.timestamp(), claim.jobId, claim.turn, runningStatus)
           > 0;
}

// Works in three steps: a short transaction reads the job, the speech program runs outside any
// transaction, and a second one stores the result. The slow middle step thus holds no lock on the
// user.
void AudioService::_runJob(const Claim &claim)
{
    const QString &jobId = claim.jobId;
    struct Work {
        QString userId, cardId, locale, text;
    };
    const auto work = context_.store.transaction([&](SqlSession &db) -> std::optional<Work> {
        auto found = db.query("SELECT user_id, card_id, locale FROM tts_jobs WHERE id = $1", jobId)
                         .single([](const SqlRow &row) { return Work{row.text(0), row.text(1), row.text(2), {}}; });
        if (!found)
            return std::nullopt;
        const auto card = Entities(db, found->userId).card(found->cardId);
        if (!card) {
            _finish(db, claim, failedStatus, std::nullopt, QStringLiteral("card deleted"));
            return std::nullopt;
        }
        // The text is read now and not when the job was queued, so an edit made in the meantime is
        // what gets spoken.
        found->text = spokenText(*card).trimmed();
        if (found->text.toUcs4().size() > settings_.limits.maxTextLength) {
            _finish(db, claim, failedStatus, std::nullopt, QStringLiteral("text too long to speak"));
            return std::nullopt;
        }
        return found;
    });
    if (!work)
        return;

    // The id is new for each run, so two processes that end up with the same job write to
    // different files.
    const QString mediaId = randomUuid();
    const QString fileName = mediaId + QStringLiteral(".wav");
    const QString path = QDir(settings_.mediaDir).filePath(fileName);
    // An empty failure means success. The initial text stays when the card has nothing to say or
    // no voice is offered for the locale.
    std::optional<QString> failure = QStringLiteral("nothing to speak");
    if (!work->text.isEmpty()) {
        // One deadline for the job, whichever voices it tries.
        const auto deadline = std::chrono::steady_clock::now() + settings_.limits.jobDeadline;
        for (const QString &voice : speechVoicesFor(work->locale)) {
            // Each voice gets what the earlier ones left: with 30 s in all and a first voice that
            // fails after 12 s, the second has 18,000 ms.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                failure = QStringLiteral("speech timed out");
                break;
            }
            failure = runSpeechCommand(settings_.ttsCommand, voice, work->text, path, int(left.count()));
            if (!failure)
                break;
        }
    }
    QStringList replaced;
    const bool stored = context_.store.userTransaction(work->userId, [&](SqlSession &db) {
        const QString now = context_.timestamp();
        Entities entities(db, work->userId);
        // Loaded again because the card may have changed or been deleted during the speech; saving
        // the earlier copy would undo such edits.
        auto card = entities.card(work->cardId);
        if (failure || !card) {
            _finish(db, claim, failedStatus, std::nullopt, failure.value_or(QStringLiteral("card deleted")));
            return false;
        }
        // Taken by another process meanwhile (this one outlived its claim): its run counts.
        if (!_finish(db, claim, completedStatus, mediaId, std::nullopt))
            return false;
        // The new recording replaces the card's earlier ones, so speaking a card again does
        // not add a file each time.
        for (const QString &name :
             db.query("SELECT file_name FROM media WHERE user_id = $1 AND card_id = $2 AND kind = 'tts'", work->userId,
                      work->cardId)
                 .collect([](const SqlRow &row) { return row.text(0); }))
            replaced << name;
        // Deletes only the recordings made by speech; media of other kinds on the card stays. The
        // file names were gathered just before, as they are lost with the rows.
        db.execute("DELETE FROM media WHERE user_id = $1 AND card_id = $2 AND kind = 'tts'", work->userId, work->cardId);
        db.execute("INSERT INTO media (id, user_id, card_id, kind, status, mime_type, file_name, created_at) "
                   "VALUES ($1, $2, $3, 'tts', 'ready', 'audio/wav', $4, $5)",
                   mediaId, work->userId, work->cardId, fileName, now);
        // The card is saved in the same transaction as the new media row, so it does not point to
        // a recording that was not stored. The version goes up by one because the card itself has
        // changed.
        card->ttsMediaId = mediaId;
        card->ttsMediaSlug = fileName;
        card->version += 1;
        card->updatedAt = now;
        entities.saveCard(*card);
        return true;
    });
    // Files are touched after the transaction, since a rollback cannot bring them back. An unused
    // recording is removed, which does nothing if the program wrote no file; otherwise the
    // replaced ones go.
    if (!stored)
        QFile::remove(path);
    else
        discardFiles(replaced);
}

} // namespace mnemara::server
