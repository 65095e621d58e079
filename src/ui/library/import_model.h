#pragma once

#include "domain/json_import.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <memory>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace mnemara {

class LocalizationState;
class NoticeHost;
class ProductState;

// The import screen's state. Every edit starts a new generation: the document is analysed
// 250 ms after the last edit, and an analysis that finishes after a newer edit is dropped.
// Import acts on the last analysis, and only while no newer one is pending, so what is
// imported is always what the preview shows for the current text.
class ImportModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mnemara::ProductState *product MEMBER product_ NOTIFY servicesChanged)
    // The texts below follow its language.
    Q_PROPERTY(mnemara::LocalizationState *l10n READ l10n WRITE setL10n NOTIFY servicesChanged)
    Q_PROPERTY(mnemara::NoticeHost *notices MEMBER notices_ NOTIFY servicesChanged)
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    // What the editor shows: the source, or the start of one too long to edit there.
    Q_PROPERTY(QString shownSource READ shownSource NOTIFY sourceChanged)
    Q_PROPERTY(bool sourceEditable READ sourceEditable NOTIFY sourceChanged)
    Q_PROPERTY(bool analysing READ analysing NOTIFY stateChanged)
    // An analysis under way for more than a second since the edit.
    Q_PROPERTY(bool analysisSlow READ analysisSlow NOTIFY stateChanged)
    Q_PROPERTY(bool importing READ importing NOTIFY stateChanged)
    Q_PROPERTY(bool canImport READ canImport NOTIFY stateChanged)
    Q_PROPERTY(Preview preview READ preview NOTIFY stateChanged)
    Q_PROPERTY(QString invalidMessage READ invalidMessage NOTIFY stateChanged)
    Q_PROPERTY(QString deckName READ deckName NOTIFY stateChanged)
    Q_PROPERTY(QString deckLine READ deckLine NOTIFY stateChanged)
    Q_PROPERTY(int createCount READ createCount NOTIFY stateChanged)
    Q_PROPERTY(int duplicateCount READ duplicateCount NOTIFY stateChanged)
    Q_PROPERTY(int issueCount READ issueCount NOTIFY stateChanged)
    Q_PROPERTY(QVariantList typeCounts READ typeCounts NOTIFY stateChanged)
    Q_PROPERTY(QStringList issueTexts READ issueTexts NOTIFY stateChanged)
    Q_PROPERTY(bool finished READ finished NOTIFY stateChanged)
    Q_PROPERTY(int createdCount READ createdCount NOTIFY stateChanged)
    Q_PROPERTY(int resultDuplicates READ resultDuplicates NOTIFY stateChanged)
    Q_PROPERTY(int resultIssues READ resultIssues NOTIFY stateChanged)
    Q_PROPERTY(QString resultMessage READ resultMessage NOTIFY stateChanged)
    // An import that takes more than a second: "Importing 4,000 of 50,000 cards" and its share
    // done; empty and 0 before that and when none runs.
    Q_PROPERTY(QString progressText READ progressText NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)

public:
    // What the preview pane shows.
    enum class Preview { Intro, Analysing, Invalid, Nothing, Plan };
    Q_ENUM(Preview)

    static constexpr int analysisDelayMs = 250;
    // Longer sources are shown in part and not edited in place: a text field lays its whole
    // text out at every change, which takes seconds for a document of megabytes.
    static constexpr int editableLength = 200'000;
    // An import shows its progress once it has run this long, read this often.
    // The analysis says so after as long.
    static constexpr int progressAfterMs = 1'000;
    static constexpr int progressEveryMs = 100;

    explicit ImportModel(QObject *parent = nullptr);
    ~ImportModel() override;

    LocalizationState *l10n() const { return l10n_; }
    void setL10n(LocalizationState *l10n);
    const QString &source() const { return source_; }
    // An edit: a new generation; the analysis follows after the pause (none for a blank text).
    void setSource(const QString &text);
    QString shownSource() const;
    bool sourceEditable() const { return source_.size() <= editableLength; }
    // The editor's text changed: the new source, unless the editor shows only a part of it.
    Q_INVOKABLE void edit(const QString &text);
    // The paste key in the editor: a clipboard text too long to edit there, or any while the
    // editor shows a part, replaces the source here (true); else the editor pastes. Taken
    // and dropped while an import runs.
    Q_INVOKABLE bool pasteKey();
    bool analysing() const { return analysing_; }
    bool analysisSlow() const { return analysing_ && analysisSlow_; }
    bool importing() const { return importing_; }
    bool canImport() const;
    Preview preview() const;
    QString invalidMessage() const;
    // The target deck's name, and "Will be created · Spanish → Russian".
    QString deckName() const;
    QString deckLine() const;
    int createCount() const { return plan_ ? int(plan_->toCreate.size()) : 0; }
    int duplicateCount() const { return plan_ ? plan_->duplicateCount : 0; }
    int issueCount() const { return plan_ ? plan_->issueCount : 0; }
    // [{label: "Basic", count: 3000, countText: "3,000"}, …]
    QVariantList typeCounts() const;
    QStringList issueTexts() const;
    bool finished() const { return outcome_.has_value(); }
    const std::optional<ImportOutcome> &outcome() const { return outcome_; }
    int createdCount() const { return outcome_ ? outcome_->createdCount : 0; }
    int resultDuplicates() const { return outcome_ ? outcome_->duplicateCount : 0; }
    int resultIssues() const { return outcome_ ? outcome_->issueCount : 0; }
    QString resultMessage() const;
    QString progressText() const;
    double progress() const { return shownTotal_ > 0 ? double(shownStored_) / shownTotal_ : 0; }
    int generation() const { return generation_; }

    Q_INVOKABLE void importNow();
    // "Import more": an empty workspace again.
    Q_INVOKABLE void startOver();
    // "Done": selects the deck that received the cards, when the list has it.
    Q_INVOKABLE void finish();
    Q_INVOKABLE void copyPrompt();
    // The clipboard's text replaces the source (an empty clipboard changes nothing).
    Q_INVOKABLE void pasteFromClipboard();

Q_SIGNALS:
    void servicesChanged();
    void sourceChanged();
    void stateChanged();
    void progressChanged();

private:
    // What the database's worker has stored of the import under way; read on this thread.
    struct Progress {
        std::atomic<int> stored = 0;
        std::atomic<int> total = 0;
    };
    void _showProgress();

    // Parses on a thread of the pool (a document of megabytes takes a good part of a
    // second), then plans on the database's worker.
    QCoro::Task<> _analyze(int generation, QString text);
    QCoro::Task<> _import();
    QString _interfaceLanguage() const;
    void _setAnalysing(bool analysing);

    QPointer<ProductState> product_;
    QPointer<LocalizationState> l10n_;
    QPointer<NoticeHost> notices_;
    QString source_;
    QTimer delay_;
    int generation_ = 0;
    bool analysing_ = false;
    bool analysisSlow_ = false;
    QTimer analysisClock_;
    bool importing_ = false;
    std::optional<ImportParse> parse_;
    std::optional<ImportPlan> plan_;
    std::optional<ImportOutcome> outcome_;
    std::shared_ptr<Progress> importProgress_;
    QElapsedTimer importClock_;
    QTimer progressTimer_;
    int shownStored_ = 0;
    int shownTotal_ = 0;
};

} // namespace mnemara
