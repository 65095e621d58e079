#pragma once

#include "domain/deck_rules.h"
#include "domain/models.h"
#include "records/rows.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace mnemara {

// A problem of the whole document (cardIndex 0) or of one card (its 1-based position).
struct ImportIssue {
    QString code;
    int cardIndex = 0;
    std::optional<QString> detail;
    bool operator==(const ImportIssue &) const = default;
};

struct ImportDeckSpec {
    QString name;
    QString description;
    QString color;
    QString language;             // normalised tag, empty for none
    QString translationLanguage;  // normalised tag, empty for none
    bool operator==(const ImportDeckSpec &) const = default;
};

struct ImportCardSpec {
    QString cardType;
    CardFields fields;  // trimmed, non-empty, only the keys the type uses
    QStringList tags;   // trimmed, non-empty, no case-insensitive repeats
    bool operator==(const ImportCardSpec &) const = default;
};

struct ImportBundle {
    ImportDeckSpec deck;
    QList<ImportCardSpec> cards;
    QList<ImportIssue> issues;  // skipped cards
};

// Exactly one of the two is set.
struct ImportParse {
    std::optional<ImportBundle> bundle;
    std::optional<ImportIssue> issue;
};

struct ImportPlan {
    std::optional<DeckRow> existingDeck;  // none: a new deck will be created
    ImportDeckSpec deck;
    QList<ImportCardSpec> toCreate;
    int duplicateCount = 0;
    int issueCount = 0;

    // Cards to create per type, in the fixed type order, only types that occur.
    QList<std::pair<QString, int>> countByType() const;
};

struct ImportOutcome {
    QString deckId;
    bool deckCreated = false;
    int createdCount = 0;
    int duplicateCount = 0;
    int issueCount = 0;
};

// The part of pasted text that should hold the JSON object, or none.
std::optional<QString> extractJsonObject(const QString &text);

// Never fails: every problem becomes an ImportIssue.
ImportParse parseImportJson(const QString &text);

// Lower-cased, white-space runs folded to one space, trimmed.
QString normalizeImportText(const QString &text);

// Two cards with the same key are duplicates, whatever their types.
QString importDuplicateKey(const QString &type, const CardFields &fields);

// The stored deck that receives an import: the first whose normalised name matches.
std::optional<DeckRow> matchImportDeck(const std::vector<DeckRow> &decksByName, const QString &name);

// The duplicate keys of a deck's cards.
QSet<QString> importDuplicateKeys(const std::vector<CardRow> &cards);

// Splits the bundle's cards into new ones and duplicates, given the keys of the target
// deck's cards (none for a new deck).
ImportPlan buildImportPlan(const std::optional<DeckRow> &target, QSet<QString> knownKeys, const ImportBundle &bundle);

} // namespace mnemara
