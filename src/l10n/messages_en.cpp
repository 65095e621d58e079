#include "l10n/catalogue_tables.h"

namespace mnemara::l10n {

// English texts, in catalogue order.
const std::array<Message, messageCount> englishMessages{{
    {"signIn", "Sign in"},
    {"email", "Email"},
    {"code", "One-time code"},
    {"sendCode", "Send code"},
    {"verify", "Verify"},
    {"decks", "Decks"},
    {"review", "Review"},
    {"settings", "Settings"},
    {"addCard", "Add card"},
    {"again", "Again"},
    {"hard", "Hard"},
    {"good", "Good"},
    {"easy", "Easy"},
    {"theme", "Theme"},
    {"language", "Language"},
    {"algorithm", "Algorithm"},
    {"front", "Front"},
    {"back", "Back"},
    {"sentence", "Sentence"},
    {"showAnswer", "Show answer"},
    {"tapToReveal", "Tap the card or press Space"},
    {"sessionComplete", "Session complete"},
    {"sessionCompleteMessage", "Nice work — all cards for now are reviewed."},
    {"restart", "Review again"},
    {"today", "Today"},
    {"cardsDue", "{count, plural, one{card due} other{cards due}}"},
    {"startReview", "Start review"},
    {"newDeck", "New deck"},
    {"editDeck", "Edit deck"},
    {"deleteDeck", "Delete deck"},
    {"deleteDeckWarning", "The deck and all of its cards will be deleted."},
    {"deckName", "Name"},
    {"deckDescription", "Description"},
    {"create", "Create"},
    {"save", "Save"},
    {"cancel", "Cancel"},
    {"delete", "Delete"},
    {"newCard", "New card"},
    {"editCard", "Edit card"},
    {"deleteCard", "Delete card"},
    {"deleteCardWarning", "The card will be deleted."},
    {"cardType", "Card type"},
    {"typeBasic", "Basic"},
    {"typeBasicReversed", "Basic + reversed"},
    {"typeSentence", "Sentence"},
    {"typeCloze", "Cloze"},
    {"word", "Word"},
    {"clozeText", "Text"},
    {"clozeHint", "Wrap the answer in {{c1::answer}}."},
    {"tags", "Tags"},
    {"tagsHint", "Comma-separated"},
    {"fillRequired", "Fill in all required fields"},
    {"clozeMarkerError", "Cloze text must contain {{c1::…}}"},
    {"noDecks", "No decks yet"},
    {"noDecksMessage", "Create your first deck to start learning."},
    {"noCards", "No cards"},
    {"noCardsMessage", "Add the first card to this deck."},
    {"nothingDue", "Nothing due"},
    {"nothingDueMessage", "All caught up. Come back later."},
    {"reviewed", "Reviewed"},
    {"syncNow", "Sync now"},
    {"syncFailed", "Sync failed — changes are kept locally"},
    {"signOut", "Sign out"},
    {"roleAdmin", "Admin"},
    {"roleUser", "User"},
    {"guest", "Guest"},
    {"changeEmail", "Change email"},
    {"seedColor", "Accent colour"},
    {"sounds", "Sounds"},
    {"soundsSubtitle", "System click on reveal and rating"},
    {"themeSystem", "System"},
    {"themeLight", "Light"},
    {"themeDark", "Dark"},
    {"speak", "Speak"},
    {"keyboardHint", "Space — show answer, 1–4 — rate"},
    {"minutesShort", "m"},
    {"hoursShort", "h"},
    {"daysShort", "d"},
    {"exitReview", "Finish"},
    {"search", "Search"},
    {"searchHint", "Search cards and tags"},
    {"noResultsMessage", "Try a different query."},
    {"adminConsole", "Admin console"},
    {"adminStats", "Statistics"},
    {"adminUsers", "Users"},
    {"adminAudit", "Audit log"},
    {"searchByEmail", "Search by email"},
    {"role", "Role"},
    {"statusActive", "Active"},
    {"statusBanned", "Banned"},
    {"ban", "Ban"},
    {"unban", "Unban"},
    {"banReason", "Reason"},
    {"deleteUser", "Delete user"},
    {"deleteUserWarning", "The account and all of its data will be permanently deleted."},
    {"makeAdmin", "Make admin"},
    {"makeUser", "Make regular user"},
    {"loadMore", "Load more"},
    {"previousPage", "Previous page"},
    {"nextPage", "Next page"},
    {"total", "Total"},
    {"notAdmin", "Administrator access is required."},
    {"lastLogin", "Last login"},
    {"created", "Created"},
    {"selectUser", "Select a user from the list."},
    {"statAdmins", "Admins"},
    {"statBanned", "Banned"},
    {"statDecks", "Decks"},
    {"statCards", "Cards"},
    {"statReviews", "Reviews"},
    {"statDueCards", "Due cards"},
    {"statReviews24h", "Reviews, 24 h"},
    {"statReviews7d", "Reviews, 7 d"},
    {"statNewUsers7d", "New users, 7 d"},
    {"auditSetRole", "Role changed"},
    {"auditBan", "Banned"},
    {"auditUnban", "Unbanned"},
    {"auditDelete", "Deleted"},
    {"refresh", "Refresh"},
    {"generateAudio", "Generate audio"},
    {"audioPending", "Generating audio…"},
    {"audioFailed", "Audio generation failed"},
    {"audioQuota", "Daily audio quota reached"},
    {"audioUnavailable", "Audio generation is unavailable"},
    {"playAudio", "Play audio"},
    {"audioPlaybackFailed", "Could not play the audio"},
    {"speechNoVoice", "No voice on this computer speaks {language}"},
    {"adminConflict", "Action rejected: you cannot target yourself or the last active administrator."},
    {"actionFailed", "Something went wrong"},
    {"cardGone", "This card no longer exists: it was deleted elsewhere"},
    {"translation", "Translation"},
    {"definition", "Definition"},
    {"optionalField", "Optional"},
    {"changesFailedToSync", "{count, plural, one{{count} change failed to sync} other{{count} changes failed to sync}}"},
    {"retrySync", "Retry"},
    {"signOutUnsyncedWarning", "{count, plural, one{You have {count} unsynced change. Signing out will permanently delete it from this device.} other{You have {count} unsynced changes. Signing out will permanently delete them from this device.}}"},
    {"appearance", "Appearance"},
    {"learning", "Learning"},
    {"account", "Account"},
    {"seedBrand", "Brand indigo (default)"},
    {"seedTeal", "Teal"},
    {"seedForest", "Forest"},
    {"seedAmber", "Amber"},
    {"seedCrimson", "Crimson"},
    {"seedMagenta", "Magenta"},
    {"seedSlate", "Slate"},
    {"seedCustom", "Custom colour"},
    {"seedSelected", "Selected: {name}"},
    {"contrast", "Contrast"},
    {"contrastStandard", "Standard"},
    {"contrastMedium", "Medium"},
    {"contrastHigh", "High"},
    {"dynamicColor", "System colours, when available"},
    {"dynamicColorActive", "Following the Windows accent colour."},
    {"dynamicColorIdle", "Using the accent colour chosen below."},
    {"dynamicColorUnavailable", "This system reports no accent colour, so the colour chosen below is used."},
    {"close", "Close"},
    {"retry", "Retry"},
    {"deckSaveFailed", "Could not save the deck"},
    {"deckDeleteFailed", "Could not delete the deck"},
    {"cardDeleteFailed", "Could not delete the card"},
    {"syncing", "Syncing…"},
    {"selectDeck", "Select a deck"},
    {"selectDeckMessage", "Pick a deck in the list to see and edit its cards."},
    {"deckActions", "Actions for deck {name}"},
    {"cardActions", "Actions for card {name}"},
    {"searchStart", "Search your cards"},
    {"searchStartMessage", "Type a word, a phrase or a tag to find cards across every deck."},
    {"clearSearch", "Clear the query"},
    {"noResultsFor", "Nothing found for “{query}”"},
    {"resultsFound", "Found: {count}"},
    {"loading", "Loading…"},
    {"ratingBreakdown", "By rating"},
    {"statsContent", "Content"},
    {"statsActivity", "Activity"},
    {"totalUsers", "Registered users"},
    {"cardsCount", "{count, plural, one{{count} card} other{{count} cards}}"},
    {"userDetails", "User details"},
    {"authErrorInvalidEmail", "Enter a valid email address"},
    {"authErrorInvalidCode", "Enter the code from the email"},
    {"authErrorCodeRejected", "That code did not work — request a new one"},
    {"authErrorTooManyRequests", "Too many attempts. Try again in a minute."},
    {"authErrorServerUnavailable", "The service is unavailable. Try again later."},
    {"authErrorNetwork", "No network connection"},
    {"authErrorRestoreFailed", "Could not restore the session — sign in again"},
    {"authErrorUnknown", "Something went wrong"},
    {"filterByTag", "Filter by tag"},
    {"clearFilters", "Clear filters"},
    {"tagWithCount", "{tag} · {count}"},
    {"noResultsFilters", "Try another query or remove a tag filter."},
    {"noResultsWithFilters", "Nothing matches the selected tags"},
    {"deckLanguage", "Language studied"},
    {"deckTranslationLanguage", "Translation language"},
    {"languageHint", "es, es-ES, pt-BR"},
    {"languageOptional", "Optional — leave empty if it does not matter"},
    {"languageInvalid", "Use a tag like es, es-ES or pt-BR"},
    {"clearLanguage", "Clear the language"},
    {"languagePair", "{from} → {to}"},
    {"filterByLanguage", "Filter by language"},
    {"noDecksForLanguage", "No decks in the selected languages"},
    {"moreActions", "More actions"},
    {"importJson", "Import from JSON"},
    {"importIntro", "Cards from a chatbot"},
    {"importIntroMessage", "Copy the prompt, paste it into ChatGPT, Claude, Gemini or any other assistant, then paste its JSON answer here. The preview shows exactly what will be created before anything is added."},
    {"importPaste", "Paste from clipboard"},
    {"importCopyPrompt", "Copy the AI prompt"},
    {"importPromptCopied", "Prompt copied — paste it into any chatbot"},
    {"importPromptExplainer", "Study with any web AI, ask it for cards, and paste the JSON block from its answer."},
    {"importSourceLabel", "JSON from the assistant"},
    {"importSourceHint", "{ \"version\": 1, \"deck\": { … }, \"cards\": [ … ] }"},
    {"importPreview", "Preview"},
    {"importDeckNew", "Will be created"},
    {"importDeckExisting", "Existing deck"},
    {"importNoLanguages", "no languages set"},
    {"importAction", "Import"},
    {"importDone", "Done"},
    {"importAgain", "Import more"},
    {"importResultTitle", "Import finished"},
    {"importNothingNew", "Nothing new to add"},
    {"importDeckCreated", "The deck “{name}” was created; the cards are queued for sync."},
    {"importDeckUpdated", "The cards were added to “{name}” and queued for sync."},
    {"importIssuesTitle", "Cards that were skipped"},
    {"importIssuesMessage", "These do not match the format and will not be created; everything else still imports."},
    {"importInvalid", "This JSON cannot be read"},
    {"importFailure", "Could not import the cards"},
    {"importCardIssue", "Card {index}: {reason}"},
    {"importErrorEmpty", "Paste the JSON the assistant answered with"},
    {"importErrorMalformed", "This is not valid JSON — copy the whole block, from { to }"},
    {"importErrorNotAnObject", "The document must be an object with “deck” and “cards”"},
    {"importErrorVersion", "Unsupported format version: {value}"},
    {"importErrorDeckMissing", "The document has no “deck” object"},
    {"importErrorDeckName", "“deck.name” must not be empty"},
    {"importErrorDeckNameTooLong", "“deck.name” must not exceed {value} characters"},
    {"deckNameTooLong", "The name must not exceed 200 characters"},
    {"importErrorDeckLanguage", "“deck.language” is not a language tag: {value}"},
    {"importErrorDeckTranslationLanguage", "“deck.translation_language” is not a language tag: {value}"},
    {"importErrorCardsMissing", "The document has no “cards” array"},
    {"importErrorCardsEmpty", "The “cards” array is empty"},
    {"importIssueNotAnObject", "not an object"},
    {"importIssueUnknownType", "unknown type “{type}”"},
    {"importIssueFieldsMissing", "no “fields” object"},
    {"importIssueMissingField", "the field “{field}” is missing"},
    {"importIssueBlankField", "the field “{field}” is empty"},
    {"importIssueInvalidValue", "the field “{field}” is not text"},
    {"importIssueCloze", "no {{c1::…}} deletion"},
    {"importWillCreateCount", "{count, plural, one{{count} card will be created} other{{count} cards will be created}}"},
    {"importCreatedCount", "{count, plural, one{{count} card created} other{{count} cards created}}"},
    {"importDuplicatesCount", "{count, plural, one{{count} duplicate skipped} other{{count} duplicates skipped}}"},
    {"importFailedCount", "{count, plural, one{{count} card could not be read} other{{count} cards could not be read}}"},
    {"exportDeck", "Export deck…"},
    {"deckExported", "The deck was saved as a JSON file"},
    {"deckExportFailed", "Could not save the deck file"},
    {"discardChangesTitle", "Discard changes?"},
    {"discardChangesMessage", "What you typed will be lost."},
    {"keepEditing", "Keep editing"},
    {"discard", "Discard"},
    {"aiImportPrompt", "You are my foreign-language teacher and, at the same time, a generator of\n"
        "cards for spaced repetition. We have two modes: ordinary conversation (you\n"
        "explain, correct me, give examples) and card output. Produce cards ONLY when I\n"
        "ask for them directly — \"make cards\", \"turn this into cards\", \"add more\".\n"
        "\n"
        "SETTINGS (valid for the whole conversation):\n"
        "- Studying: Spanish (code es)\n"
        "- Native / translation language: Russian (code ru)\n"
        "- Level: A2\n"
        "- Card coverage: full\n"
        "  · \"minimal\" — word ↔ translation only\n"
        "  · \"normal\"  — word ↔ translation plus a card with a real sentence\n"
        "  · \"full\"    — the same plus a cloze card over that sentence\n"
        "- Default deck: \"Español · A2\"\n"
        "\n"
        "WHEN I ASK FOR CARDS:\n"
        "Answer with ONE ```json block and nothing else — no greeting, no explanation\n"
        "before or after the block. The structure is exactly this:\n"
        "\n"
        "{\n"
        "  \"version\": 1,\n"
        "  \"deck\": {\n"
        "    \"name\": \"Español · A2 · Food\",\n"
        "    \"description\": \"Food vocabulary\",\n"
        "    \"language\": \"es\",\n"
        "    \"translation_language\": \"ru\"\n"
        "  },\n"
        "  \"cards\": [\n"
        "    {\n"
        "      \"type\": \"basic\",\n"
        "      \"fields\": { \"front\": \"la manzana\", \"back\": \"яблоко\" },\n"
        "      \"tags\": [\"еда\", \"a2\"]\n"
        "    },\n"
        "    {\n"
        "      \"type\": \"sentence\",\n"
        "      \"fields\": {\n"
        "        \"word\": \"manzana\",\n"
        "        \"sentence\": \"Como una manzana cada mañana.\",\n"
        "        \"translation\": \"Я ем яблоко каждое утро.\",\n"
        "        \"definition\": \"fruta redonda y dulce\"\n"
        "      },\n"
        "      \"tags\": [\"еда\", \"a2\"]\n"
        "    },\n"
        "    {\n"
        "      \"type\": \"cloze\",\n"
        "      \"fields\": { \"text\": \"Como una {{c1::manzana::fruta}} cada mañana.\" },\n"
        "      \"tags\": [\"еда\", \"a2\"]\n"
        "    }\n"
        "  ]\n"
        "}\n"
        "\n"
        "RULES:\n"
        "1. Only these four types: basic, basic_reversed, sentence, cloze.\n"
        "   The field set of each type is exactly as in the example above:\n"
        "   · basic and basic_reversed → front, back\n"
        "     (basic_reversed = when drilling the other direction is useful too:\n"
        "      translation → word; do not use it for long phrases)\n"
        "   · sentence → word and sentence are required; translation and definition are\n"
        "     desirable. sentence is a real sentence using that word in the studied\n"
        "     language, translation is its translation, definition is a short gloss IN\n"
        "     THE STUDIED LANGUAGE.\n"
        "   · cloze → one field, text: a sentence in the studied language where the\n"
        "     hidden word is wrapped in {{c1::answer}} or {{c1::answer::hint}}.\n"
        "     Number the deletions c1, c2, … Never put more than two in one sentence.\n"
        "2. front is in the studied language, back in the translation language. Not the\n"
        "   other way round.\n"
        "3. Give articles and gender the way native speakers learn them (la manzana,\n"
        "   der Tisch). For verbs give the infinitive and put the nuance (conjugation,\n"
        "   government) into definition.\n"
        "4. Use natural, short sentences (6–12 words) at the level from the settings.\n"
        "   No \"Lorem ipsum\" and no textbook monsters like \"Yo tener manzana\".\n"
        "5. Tags: topic plus level, lowercase, 2–4 of them. They drive the filter, so\n"
        "   the topic must be spelled identically from card to card.\n"
        "6. No invented words or translations. If you are unsure of a translation, leave\n"
        "   it out.\n"
        "7. Per request: as many cards as I asked for; if I did not say, make 10\n"
        "   vocabulary items (with \"full\" coverage that is about 30 cards).\n"
        "8. Valid JSON: double quotes, no comments, no trailing commas. Escape quotes\n"
        "   inside strings. No markdown links and no HTML inside fields.\n"
        "9. If I ask for \"more\", do not repeat what you already produced in this\n"
        "   conversation.\n"
        "10. Take the deck name from the settings and add the topic with \" · \".\n"
        "    If I want a different deck, I will say so explicitly.\n"
        "\n"
        "Confirm in one line that you understood — and then we simply study the language."},
    {"changesReplaced", "{count, plural, one{{count} change was replaced by a newer one from another device} other{{count} changes were replaced by newer ones from another device}}"},
    {"reviewConflicts", "Review"},
    {"conflictsTitle", "Replaced changes"},
    {"thisDevice", "This device"},
    {"otherDevice", "Other device"},
    {"keepOther", "Keep other"},
    {"useThisDevice", "Use this device's"},
    {"restoreWithMyEdit", "Restore with my edit"},
    {"discardMine", "Discard"},
    {"editedElsewhere", "Edited on another device"},
    {"deletedElsewhere", "Deleted on another device"},
    {"noConflicts", "Nothing left to review"},
    {"noConflictsMessage", "Every change made on this device is settled."},
    {"conflictSettleFailed", "The change could not be applied"},
    {"deck", "Deck"},
    {"card", "Card"},
    {"deckColor", "Colour"},
}};

} // namespace mnemara::l10n
