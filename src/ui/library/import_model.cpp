/*
 * Turns pasted or typed JSON into a previewed plan, then into stored cards. An edit raises
 * generation_ and starts a delay; the timer then runs _analyze(), which parses, plans and stores
 * both results, and the preview getters are computed from those. importNow() hands the parsed
 * bundle to the product state and polls shared counters for progress. Both coroutines can resume
 * after this object is gone, so they test a guarded pointer after awaiting, before touching
 * members.
 */
#include "ui/library/import_model.h"

#include "domain/languages.h"
#include "l10n/app_localizations.h"
#include "l10n/localization_state.h"
#include "l10n/screen_texts.h"
#include "platform/detached.h"
#include "state/deck_library.h"
#include "state/product_state.h"
#include "ui/controls/notice_host.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace mnemara {

namespace {

// Whether the text is empty or only white space. Read by every binding on the preview: a
// document of megabytes is not copied (as trimming would) to find its first character.
bool isBlank(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
}

} // namespace

ImportModel::ImportModel(QObject *parent) : QObject(parent)
{
    delay_.setSingleShot(true);
    delay_.setInterval(analysisDelayMs);
    // Generation and text are read when the timer fires, not when it starts, so they are those of
    // the last edit.
    connect(&delay_, &QTimer::timeout, this, [this] { runDetached(_analyze(generation_, source_)); });
    analysisClock_.setSingleShot(true);
    analysisClock_.setInterval(progressAfterMs);
    // The clock starts at the edit, so the 250 ms pause counts: the analysis itself has about 750
    // ms before it is called slow.
    connect(&analysisClock_, &QTimer::timeout, this, [this] {
        analysisSlow_ = true;
        Q_EMIT stateChanged();
    });
    progressTimer_.setInterval(progressEveryMs);
    connect(&progressTimer_, &QTimer::timeout, this, &ImportModel::_showProgress);
}

ImportModel::~ImportModel() = default;

void ImportModel::setL10n(LocalizationState *l10n)
{
    // The deck line, the type names and the issue texts are made from the catalogue.
    if (!followLanguage(l10n_, l10n, this, [this] {
            // The progress text has its own notify signal, so a language change needs both.
            Q_EMIT stateChanged();
            Q_EMIT progressChanged();
        }))
        return;
    Q_EMIT servicesChanged();
    Q_EMIT stateChanged();
}

void ImportModel::setSource(const QString &text)
{
    if (text == source_)
        return;
    source_ = text;
    Q_EMIT sourceChanged();
    delay_.stop();
    // Every edit makes what was analysed before stale, also one still being analysed.
    ++generation_;
    if (isBlank(text)) {
        _setAnalysing(false);
        parse_.reset();
        plan_.reset();
    } else {
        // The previous parse_ and plan_ stay until the new analysis replaces them, so the preview
        // does not flicker while typing; analysing_ keeps canImport() false meanwhile. Starting
        // the running timer again restarts the pause.
        _setAnalysing(true);
        delay_.start();
    }
    Q_EMIT stateChanged();
}

QString ImportModel::shownSource() const
{
    if (sourceEditable())
        return source_;
    // Up to a line's end, where there is one.
    const qsizetype lineEnd = source_.lastIndexOf(u'\n', editableLength);
    return source_.left(lineEnd > 0 ? lineEnd : editableLength);
}

void ImportModel::edit(const QString &text)
{
    // For a longer source the editor holds only its beginning; taking that text as an edit would
    // cut the document down to it.
    if (sourceEditable())
        setSource(text);
}

bool ImportModel::pasteKey()
{
    // The document being imported stays what the field shows.
    if (importing_)
        return true;
    if (sourceEditable() && QGuiApplication::clipboard()->text().size() <= editableLength)
        return false;
    pasteFromClipboard();
    return true;
}

QCoro::Task<> ImportModel::_analyze(int generation, QString text)
{
    // Tested before generation_ in the checks below, since reading a member of a destroyed model
    // would be invalid.
    QPointer<ImportModel> self(this);
    auto parsing = QtConcurrent::run([text] { return parseImportJson(text); });
    ImportParse parse = co_await parsing;
    if (!self || generation != generation_)
        co_return;
    // Stays empty for an invalid document, without a product state and when planning throws.
    // preview() reports the first as Invalid and the other two as Nothing.
    std::optional<ImportPlan> plan;
    if (parse.bundle && product_) {
        try {
            auto planning = product_->planImport(*parse.bundle);
            plan = co_await planning;
        } catch (...) {
            plan.reset();
        }
    }
    // Planning was a second wait in which an edit or startOver() could have come, so the
    // generation is compared again. Past this point both results are replaced together, and a new
    // parse is not paired with an old plan.
    if (!self || generation != generation_)
        co_return;
    parse_ = std::move(parse);
    plan_ = std::move(plan);
    _setAnalysing(false);
    Q_EMIT stateChanged();
}

// Emits nothing itself: callers finish changing their state and then emit stateChanged. Each new
// edit restarts the clock, so steady typing does not count as a slow analysis.
void ImportModel::_setAnalysing(bool analysing)
{
    analysing_ = analysing;
    analysisSlow_ = false;
    if (analysing)
        analysisClock_.start();
    else
        analysisClock_.stop();
}

bool ImportModel::canImport() const
{
    // While an analysis is pending, plan_ may still describe the older text, hence the test of
    // analysing_. A plan with nothing to create cannot be imported.
    return !importing_ && !analysing_ && plan_ && !plan_->toCreate.isEmpty() && parse_ && parse_->bundle;
}

ImportModel::Preview ImportModel::preview() const
{
    // The order matters: Analysing appears only while there is no earlier result, so later edits
    // keep showing the last one until it is replaced.
    if (isBlank(source_) && !parse_)
        return Preview::Intro;
    if (analysing_ && !parse_)
        return Preview::Analysing;
    if (parse_ && !parse_->bundle)
        return Preview::Invalid;
    if (!plan_)
        return Preview::Nothing;
    return Preview::Plan;
}

QString ImportModel::invalidMessage() const
{
    if (!parse_ || !parse_->issue || !l10n_)
        return {};
    const ImportIssue &issue = *parse_->issue;
    return importIssueText(l10n_->catalogue(), issue.code, issue.cardIndex, issue.detail);
}

QString ImportModel::deckName() const
{
    if (!plan_)
        return {};
    return plan_->existingDeck ? plan_->existingDeck->name : plan_->deck.name;
}

QString ImportModel::_interfaceLanguage() const
{
    return l10n_ ? AppLocalizations::canonicalLanguage(l10n_->localeName()) : QStringLiteral("en");
}

QString ImportModel::deckLine() const
{
    if (!plan_ || !l10n_)
        return {};
    const AppLocalizations &texts = l10n_->catalogue();
    const QString status = plan_->existingDeck ? texts.importDeckExisting() : texts.importDeckNew();
    // An existing deck keeps its own languages, so they are shown instead of the document's. An
    // empty tag gives an empty label, and the cases below then name just the other language or say
    // there are none.
    const QString language = plan_->existingDeck ? plan_->existingDeck->language : plan_->deck.language;
    const QString translation =
        plan_->existingDeck ? plan_->existingDeck->translationLanguage : plan_->deck.translationLanguage;
    const QString from = language.isEmpty() ? QString() : languageLabel(language, _interfaceLanguage());
    const QString to = translation.isEmpty() ? QString() : languageLabel(translation, _interfaceLanguage());
    QString languages;
    if (from.isEmpty() && to.isEmpty())
        languages = texts.importNoLanguages();
    else if (to.isEmpty())
        languages = from;
    else if (from.isEmpty())
        languages = to;
    else
        languages = texts.languagePair(from, to);
    return status + QStringLiteral(" · ") + languages;
}

QVariantList ImportModel::typeCounts() const
{
    QVariantList counts;
    if (!plan_ || !l10n_)
        return counts;
    for (const auto &[type, count] : plan_->countByType())
        counts.append(QVariantMap{{QStringLiteral("label"), cardTypeLabel(l10n_->catalogue(), type)},
                                  {QStringLiteral("count"), count},
                                  {QStringLiteral("countText"), numberText(l10n_->catalogue(), count)}});
    return counts;
}

QStringList ImportModel::issueTexts() const
{
    QStringList texts;
    // A document without a bundle reports its one issue through invalidMessage(); this list is for
    // issues that still left a bundle to import.
    if (!parse_ || !parse_->bundle || !l10n_)
        return texts;
    for (const ImportIssue &issue : parse_->bundle->issues)
        texts << importIssueText(l10n_->catalogue(), issue.code, issue.cardIndex, issue.detail);
    return texts;
}

QString ImportModel::resultMessage() const
{
    if (!outcome_ || !l10n_)
        return {};
    QString name;
    // The plan knows the existing deck's own name; the document's name stands in when there is no
    // plan.
    if (plan_)
        name = deckName();
    else if (parse_ && parse_->bundle)
        name = parse_->bundle->deck.name;
    return outcome_->deckCreated ? l10n_->catalogue().importDeckCreated(name)
                                 : l10n_->catalogue().importDeckUpdated(name);
}

void ImportModel::importNow()
{
    // Retry comes through here too, so the conditions are tested again and the import uses the
    // analysis current at that moment.
    if (canImport())
        runDetached(_import());
}

QCoro::Task<> ImportModel::_import()
{
    QPointer<ImportModel> self(this);
    if (!product_ || !parse_ || !parse_->bundle)
        co_return;
    // Set before the first wait, so canImport() refuses a second import while this one runs.
    importing_ = true;
    Q_EMIT stateChanged();
    // The worker tells what it stored; this thread reads it now and then, past a second.
    importProgress_ = std::make_shared<Progress>();
    importClock_.start();
    progressTimer_.start();
    std::optional<ImportOutcome> outcome;
    // The exception is only noted here, so that the timer is stopped and importing_ cleared after
    // a failure as well.
    bool failed = false;
    try {
        // The callback shares ownership of the counters, so it can go on writing to them after the
        // model has dropped its pointer or been destroyed.
        auto applying = product_->applyImport(*parse_->bundle, [progress = importProgress_](int stored, int total) {
            progress->stored = stored;
            progress->total = total;
        });
        outcome = co_await applying;
    } catch (...) {
        failed = true;
    }
    if (!self)
        co_return;
    progressTimer_.stop();
    // Dropped before the call below, which then finds no counters, sets both shown numbers to 0
    // and so clears the progress text.
    importProgress_.reset();
    _showProgress();
    importing_ = false;
    if (outcome)
        outcome_ = outcome;
    Q_EMIT stateChanged();
    // The notice may outlast this model, so its Retry action holds the guarded pointer rather than
    // a plain one.
    if (failed && notices_ && l10n_)
        notices_->showFailure(l10n_->catalogue().importFailure(), l10n_->catalogue().retry(),
                              [self] {
                                  if (self)
                                      self->importNow();
                              });
}

void ImportModel::_showProgress()
{
    // Until 1,000 ms have passed the numbers read as 0 of 0, so a quick import shows no progress
    // at all. Later, 4,000 of 50,000 gives a share of 0.08.
    const bool shown = importProgress_ && importClock_.elapsed() >= progressAfterMs;
    const int stored = shown ? importProgress_->stored.load() : 0;
    const int total = shown ? importProgress_->total.load() : 0;
    if (stored == shownStored_ && total == shownTotal_)
        return;
    shownStored_ = stored;
    shownTotal_ = total;
    Q_EMIT progressChanged();
}

QString ImportModel::progressText() const
{
    // The total is also 0 until the worker's first report, and the text stays empty until then.
    if (shownTotal_ <= 0 || !l10n_)
        return {};
    return doneOfTotalText(l10n_->catalogue(), QStringLiteral("importingCardsOf"), shownStored_, shownTotal_);
}

void ImportModel::startOver()
{
    // Raising the generation drops an analysis under way, but a waiting timer would read the new
    // number and analyse the emptied source, so it is stopped too.
    delay_.stop();
    ++generation_;
    source_.clear();
    outcome_.reset();
    parse_.reset();
    plan_.reset();
    _setAnalysing(false);
    Q_EMIT sourceChanged();
    Q_EMIT stateChanged();
}

void ImportModel::finish()
{
    if (!outcome_ || !product_)
        return;
    // The deck may have left the list since the import; the selection then stays as it is.
    if (product_->library()->deckById(outcome_->deckId))
        product_->library()->selectDeckById(outcome_->deckId);
}

void ImportModel::copyPrompt()
{
    if (!l10n_)
        return;
    QGuiApplication::clipboard()->setText(l10n_->catalogue().aiImportPrompt());
    if (notices_)
        notices_->showInfo(l10n_->catalogue().importPromptCopied());
}

void ImportModel::pasteFromClipboard()
{
    const QString text = QGuiApplication::clipboard()->text();
    // Goes to setSource() and not edit(), so a text of any length can replace a source too long to
    // edit.
    if (!text.isEmpty())
        setSource(text);
}

} // namespace mnemara
