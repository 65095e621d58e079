// mnemara-tool: the app's domain rules for people who script their study material.
// Reads JSON, writes one JSON object to standard output.

#include "domain/fsrs_fitting.h"
#include "domain/json_import.h"
#include "domain/scheduler.h"
#include "domain/timestamps.h"
#include "json/json.h"
#include "l10n/screen_texts.h"
#include "review_log_csv.h"
#include "theme/color_scheme.h"
#include "theme/seed_presets.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <optional>

using namespace mnemara;

namespace {

// Exit status for a command line or an input that cannot be used. Status 1 is for an import file
// that is rejected or has no cards, and for other exceptions.
constexpr int usageError = 2;

const char *usage =
    "usage:\n"
    "  mnemara-tool --version\n"
    "  mnemara-tool import-check FILE|-\n"
    "  mnemara-tool schedule --state JSON --rating 1-4 --now ISO-8601 [--algorithm sm2|fsrs] [--weights JSON]\n"
    "  mnemara-tool preview --state JSON --now ISO-8601 [--algorithm sm2|fsrs] [--weights JSON]\n"
    "  mnemara-tool optimize --reviews FILE|-   (CSV: card_id,review_time,review_rating)\n"
    "  mnemara-tool scheme --seed '#RRGGBB' [--dark] [--contrast 0.0|0.5|1.0]\n";

// Thrown by the commands and caught in main, which prints the message and returns usageError. It
// does not derive from std::exception, so it needs its own handler there. showUsage adds the usage
// text, which is asked for when the command is missing or unknown.
struct UsageError {
    QString message;
    bool showUsage = false;
};

void print(const Json &json)
{
    const std::string text = json.dump(2);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // dump ends without a line break, so one is added to finish the last line.
    std::fputc('\n', stdout);
}

// The same four keys are written for each issue: a missing detail becomes null, so a script can
// read it without testing for the key first.
Json issueJson(const AppLocalizations &l10n, const ImportIssue &issue)
{
    Json json = Json::object();
    json["code"] = toStd(issue.code);
    json["card_index"] = issue.cardIndex;
    json["detail"] = issue.detail ? Json(toStd(*issue.detail)) : Json(nullptr);
    json["text"] = toStd(importIssueText(l10n, issue.code, issue.cardIndex, issue.detail));
    return json;
}

// Returns 1 when the file as a whole is rejected or holds no cards, else 0. Issues listed in an
// accepted bundle are printed but do not change the exit status by themselves.
int importCheck(const QStringList &args)
{
    if (args.size() != 1)
        throw UsageError{QStringLiteral("import-check takes one file name, or - for standard input")};
    QFile file;
    // A lone "-" reads the already open stdin and needs no file name; otherwise the comma
    // expression sets the name first and yields the result of open.
    const bool opened = args[0] == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                      : (file.setFileName(args[0]), file.open(QIODevice::ReadOnly));
    if (!opened)
        throw UsageError{QStringLiteral("cannot read %1: %2").arg(args[0], file.errorString())};
    const ImportParse parse = parseImportJson(QString::fromUtf8(file.readAll()));

    const AppLocalizations english(QStringLiteral("en"));
    if (parse.issue) {
        print(Json{{"issue", issueJson(english, *parse.issue)}});
        return 1;
    }
    // Read only after an issue has been ruled out: this relies on parseImportJson giving a bundle
    // whenever it gives no issue.
    const ImportBundle &bundle = *parse.bundle;
    // Built with no value and an empty set as its first two arguments; only its counts by type are
    // used here.
    const ImportPlan plan = buildImportPlan(std::nullopt, QSet<QString>{}, bundle);
    Json deck = Json::object();
    deck["name"] = toStd(bundle.deck.name);
    deck["description"] = toStd(bundle.deck.description);
    deck["color"] = toStd(bundle.deck.color);
    deck["language"] = toStd(bundle.deck.language);
    deck["translation_language"] = toStd(bundle.deck.translationLanguage);
    Json byType = Json::object();
    for (const auto &[type, count] : plan.countByType())
        byType[toStd(type)] = count;
    Json issues = Json::array();
    for (const ImportIssue &issue : bundle.issues)
        issues.push_back(issueJson(english, issue));
    Json result = Json::object();
    result["deck"] = deck;
    result["cards"] = bundle.cards.size();
    result["by_type"] = byType;
    result["issues"] = issues;
    print(result);
    return bundle.cards.isEmpty() ? 1 : 0;
}

// --name value pairs, and --flag switches (given the value "true").
QHash<QString, QString> options(const QStringList &args, const QStringList &known, const QStringList &flags = {})
{
    QHash<QString, QString> values;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString name = args[i];
        // Flags are tested first because they take no value: in "--dark --contrast 0.5" the word
        // after --dark stays an option of its own.
        if (name.startsWith(QLatin1String("--")) && flags.contains(name.mid(2))) {
            values.insert(name.mid(2), QStringLiteral("true"));
            continue;
        }
        if (!name.startsWith(QLatin1String("--")) || !known.contains(name.mid(2)))
            throw UsageError{QStringLiteral("unknown option %1").arg(name)};
        if (i + 1 >= args.size())
            throw UsageError{QStringLiteral("%1 needs a value").arg(name)};
        // Takes the next argument whatever it looks like, so "--contrast -0.5" works, and steps
        // over it. A repeated option replaces the earlier value.
        values.insert(name.mid(2), args[++i]);
    }
    return values;
}

// Only an absent option is an error here; an empty value is passed on, and the caller has to judge
// it.
QString required(const QHash<QString, QString> &values, const char *name)
{
    const auto it = values.constFind(QString::fromLatin1(name));
    if (it == values.constEnd())
        throw UsageError{QStringLiteral("--%1 is required").arg(QLatin1String(name))};
    return *it;
}

struct Inputs {
    SchedState state;
    QDateTime now;
    SchedulerProfile profile;
};

// Shared by schedule and preview. State, time, algorithm and weights are checked in that order,
// and the first bad one throws UsageError, so a caller never gets half-filled inputs.
Inputs schedulingInputs(const QHash<QString, QString> &values)
{
    Inputs inputs;
    try {
        // The handler below takes only SchedStateError, so the UsageError for a missing --state
        // passes through with its own message.
        inputs.state = SchedState::decode(required(values, "state"));
    } catch (const SchedStateError &error) {
        throw UsageError{QStringLiteral("--state: %1").arg(QString::fromUtf8(error.what()))};
    }
    const auto now = parseTimestamp(required(values, "now"));
    if (!now)
        throw UsageError{QStringLiteral("--now must be an ISO 8601 time with a zone, e.g. 2024-05-01T09:30:00Z")};
    inputs.now = *now;
    // Empty when the option is absent; the check below lets that through and leaves the choice to
    // the code that receives the profile.
    inputs.profile.algorithm = values.value(QStringLiteral("algorithm"));
    if (!inputs.profile.algorithm.isEmpty() && inputs.profile.algorithm != QLatin1String("sm2") &&
        inputs.profile.algorithm != QLatin1String("fsrs"))
        throw UsageError{QStringLiteral("--algorithm must be sm2 or fsrs")};
    if (values.contains(QStringLiteral("weights"))) {
        const auto weights = parseJson(values.value(QStringLiteral("weights")));
        // Text that is not JSON and JSON that parseFsrsWeights turns down both end as no weights,
        // so one check reports either.
        inputs.profile.weights = weights ? parseFsrsWeights(*weights) : std::nullopt;
        // The app silently uses the default weights for unusable ones; asked for on the
        // command line, they are a mistake worth reporting.
        if (!inputs.profile.weights)
            throw UsageError{QStringLiteral("--weights must be a JSON array of 19 finite numbers")};
    }
    return inputs;
}

int schedule(const QStringList &args)
{
    const auto values = options(args, {"state", "rating", "now", "algorithm", "weights"});
    const Inputs inputs = schedulingInputs(values);
    bool ok = false;
    // toInt clears ok for text such as "good" and for an empty value. Both tests matter, as the
    // rating then goes to the scheduler unchanged.
    const int rating = required(values, "rating").toInt(&ok);
    if (!ok || rating < 1 || rating > 4)
        throw UsageError{QStringLiteral("--rating must be 1 (again), 2 (hard), 3 (good) or 4 (easy)")};
    // The state is used twice: together with the profile to choose the scheduler, and then as the
    // starting point of the scheduling.
    const ScheduleResult result = resolveScheduler(inputs.profile, inputs.state)->schedule(inputs.state, rating, inputs.now);
    Json out = Json::object();
    out["state"] = result.state.toJson();
    out["due"] = toStd(formatTimestamp(result.due));
    print(out);
    return 0;
}

int preview(const QStringList &args)
{
    const auto values = options(args, {"state", "now", "algorithm", "weights"});
    const Inputs inputs = schedulingInputs(values);
    const auto intervals = previewIntervals(inputs.profile, inputs.state, inputs.now);
    Json previews = Json::array();
    // Ratings start at 1 but the intervals are indexed from 0, so rating 3 reads intervals[2].
    for (int rating = 1; rating <= 4; ++rating)
        previews.push_back(Json{{"rating", rating}, {"interval_days", intervals[size_t(rating - 1)]}});
    print(Json{{"previews", previews}});
    return 0;
}

// FSRS weights fitted to a review log.
int optimize(const QStringList &args)
{
    const auto values = options(args, {"reviews"});
    const QString path = required(values, "reviews");
    QFile file;
    const bool opened = path == QLatin1String("-") ? file.open(stdin, QIODevice::ReadOnly)
                                                   : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened)
        throw UsageError{QStringLiteral("cannot read %1: %2").arg(path, file.errorString())};
    std::vector<LoggedReview> reviews;
    try {
        reviews = readReviewLogCsv(file);
    } catch (const ReviewLogCsvError &error) {
        // Turned into a UsageError so that main prints it with the path and returns 2 rather than
        // 1.
        throw UsageError{QStringLiteral("%1: %2").arg(path, QString::fromStdString(error.what()))};
    }
    const FsrsFit fit = fitFsrsWeights(FsrsHistory(std::move(reviews)));
    Json out = Json::object();
    out["weights"] = Json(std::vector<double>(fit.weights.begin(), fit.weights.end()));
    // Adds the fit's figures beside the weights in one object; update overwrites on equal keys, so
    // a figure named "weights" would replace the array.
    out.update(fitFiguresJson(fit));
    print(out);
    return 0;
}

// The colour scheme the app would generate from a seed: role → "#RRGGBB".
int scheme(const QStringList &args)
{
    const auto values = options(args, {"seed", "contrast"}, {"dark"});
    const auto seed = SeedPreset::validateHex(required(values, "seed"));
    // validateHex accepts an empty text, which elsewhere means the default preset. Here the seed
    // must be spelled out, so empty is refused as well.
    if (!seed || seed->isEmpty())
        throw UsageError{QStringLiteral("--seed takes a colour written #RRGGBB")};
    bool ok = true;
    const double contrast = values.value(QStringLiteral("contrast"), QStringLiteral("0.0")).toDouble(&ok);
    if (!ok || contrast < -1.0 || contrast > 1.0)
        throw UsageError{QStringLiteral("--contrast takes a level from -1.0 to 1.0 (0.0 standard, 0.5 medium, 1.0 high)")};
    // What counts is whether "dark" is present: options stores it only when the flag was given.
    const ColorScheme generated = generateScheme(SeedPreset::colorFromHex(*seed), values.contains(QStringLiteral("dark")), contrast);
    Json out = Json::object();
    for (color::Role role : color::allRoles)
        out[std::string(color::roleName(role))] = toStd(generated.color(role).name(QColor::HexRgb).toUpper());
    print(out);
    return 0;
}

} // namespace

// Drops the program name, takes the next argument as the command and gives the rest to one
// handler, whose return value becomes the exit status. Results go to standard output and errors to
// standard error, so a script can pipe the JSON without messages mixed in.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments().mid(1);
    try {
        if (args.isEmpty())
            throw UsageError{QStringLiteral("no command given"), true};
        const QString command = args.takeFirst();
        // Answered at once with plain text instead of JSON; further arguments are ignored.
        if (command == QLatin1String("--version")) {
            std::printf("mnemara-tool %s\n", MNEMARA_VERSION);
            return 0;
        }
        if (command == QLatin1String("import-check"))
            return importCheck(args);
        if (command == QLatin1String("schedule"))
            return schedule(args);
        if (command == QLatin1String("preview"))
            return preview(args);
        if (command == QLatin1String("optimize"))
            return optimize(args);
        if (command == QLatin1String("scheme"))
            return scheme(args);
        throw UsageError{QStringLiteral("unknown command %1").arg(command), true};
    } catch (const UsageError &error) {
        std::fprintf(stderr, "mnemara-tool: %s\n%s", qPrintable(error.message), error.showUsage ? usage : "");
        return usageError;
    } catch (const std::exception &error) {
        // Out of memory on an enormous input, for one.
        std::fprintf(stderr, "mnemara-tool: %s\n", error.what());
        return 1;
    }
}
