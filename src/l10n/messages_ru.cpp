#include "l10n/catalogue_tables.h"

namespace mnemara::l10n {

// Russian texts, in catalogue order.
const std::array<Message, messageCount> russianMessages{{
    {"signIn", "Вход"},
    {"email", "Электронная почта"},
    {"code", "Одноразовый код"},
    {"sendCode", "Отправить код"},
    {"verify", "Подтвердить"},
    {"decks", "Колоды"},
    {"review", "Повторение"},
    {"settings", "Настройки"},
    {"addCard", "Добавить карточку"},
    {"again", "Снова"},
    {"hard", "Сложно"},
    {"good", "Хорошо"},
    {"easy", "Легко"},
    {"theme", "Тема"},
    {"language", "Язык"},
    {"algorithm", "Алгоритм"},
    {"front", "Лицевая сторона"},
    {"back", "Оборотная сторона"},
    {"sentence", "Предложение"},
    {"showAnswer", "Показать ответ"},
    {"tapToReveal", "Нажмите на карточку или Space"},
    {"sessionComplete", "Сеанс завершён"},
    {"sessionCompleteMessage", "Отличная работа — на сегодня все карточки повторены."},
    {"restart", "Повторить ещё раз"},
    {"today", "Сегодня"},
    {"cardsDue", "{count, plural, one{карточка к повторению} few{карточки к повторению} many{карточек к повторению} other{карточки к повторению}}"},
    {"startReview", "Начать повторение"},
    {"newDeck", "Новая колода"},
    {"editDeck", "Изменить колоду"},
    {"deleteDeck", "Удалить колоду"},
    {"deleteDeckWarning", "Колода и все её карточки будут удалены."},
    {"deckName", "Название"},
    {"deckDescription", "Описание"},
    {"create", "Создать"},
    {"save", "Сохранить"},
    {"cancel", "Отмена"},
    {"delete", "Удалить"},
    {"newCard", "Новая карточка"},
    {"editCard", "Изменить карточку"},
    {"deleteCard", "Удалить карточку"},
    {"deleteCardWarning", "Карточка будет удалена."},
    {"cardType", "Тип карточки"},
    {"typeBasic", "Обычная"},
    {"typeBasicReversed", "Обычная + обратная"},
    {"typeSentence", "Предложение"},
    {"typeCloze", "Пропуск (cloze)"},
    {"word", "Слово"},
    {"clozeText", "Текст"},
    {"clozeHint", "Оформите ответ так: {{c1::ответ}}."},
    {"tags", "Теги"},
    {"tagsHint", "Через запятую"},
    {"fillRequired", "Заполните все обязательные поля"},
    {"clozeMarkerError", "Текст с пропуском должен содержать {{c1::…}}"},
    {"noDecks", "Колод пока нет"},
    {"noDecksMessage", "Создайте первую колоду, чтобы начать учиться."},
    {"noCards", "Нет карточек"},
    {"noCardsMessage", "Добавьте в эту колоду первую карточку."},
    {"nothingDue", "Повторять нечего"},
    {"nothingDueMessage", "Всё повторено. Возвращайтесь позже."},
    {"reviewed", "Повторено"},
    {"syncNow", "Синхронизировать"},
    {"syncFailed", "Синхронизация не удалась — изменения сохранены локально"},
    {"signOut", "Выйти"},
    {"roleAdmin", "Администратор"},
    {"roleUser", "Пользователь"},
    {"guest", "Гость"},
    {"changeEmail", "Сменить адрес почты"},
    {"seedColor", "Акцентный цвет"},
    {"sounds", "Звуки"},
    {"soundsSubtitle", "Системный щелчок при показе ответа и оценке"},
    {"themeSystem", "Как в системе"},
    {"themeLight", "Светлая"},
    {"themeDark", "Тёмная"},
    {"speak", "Озвучить"},
    {"keyboardHint", "Space — показать ответ, 1–4 — оценить"},
    {"minutesShort", "мин"},
    {"hoursShort", "ч"},
    {"daysShort", "д"},
    {"exitReview", "Завершить"},
    {"search", "Поиск"},
    {"searchHint", "Поиск по карточкам и тегам"},
    {"noResultsMessage", "Попробуйте другой запрос."},
    {"adminConsole", "Администрирование"},
    {"adminStats", "Статистика"},
    {"adminUsers", "Пользователи"},
    {"adminAudit", "Журнал действий"},
    {"searchByEmail", "Поиск по адресу почты"},
    {"role", "Роль"},
    {"statusActive", "Активен"},
    {"statusBanned", "Заблокирован"},
    {"ban", "Заблокировать"},
    {"unban", "Разблокировать"},
    {"banReason", "Причина"},
    {"deleteUser", "Удалить пользователя"},
    {"deleteUserWarning", "Учётная запись и все её данные будут удалены безвозвратно."},
    {"makeAdmin", "Сделать администратором"},
    {"makeUser", "Сделать обычным пользователем"},
    {"loadMore", "Загрузить ещё"},
    {"previousPage", "Предыдущая страница"},
    {"nextPage", "Следующая страница"},
    {"total", "Всего"},
    {"notAdmin", "Нужны права администратора."},
    {"lastLogin", "Последний вход"},
    {"created", "Создан"},
    {"selectUser", "Выберите пользователя в списке."},
    {"statAdmins", "Администраторы"},
    {"statBanned", "Заблокированные"},
    {"statDecks", "Колоды"},
    {"statCards", "Карточки"},
    {"statReviews", "Повторения"},
    {"statDueCards", "Карточки к повторению"},
    {"statReviews24h", "Повторения за 24 часа"},
    {"statReviews7d", "Повторения за 7 дней"},
    {"statNewUsers7d", "Новые пользователи за 7 дней"},
    {"auditSetRole", "Роль изменена"},
    {"auditBan", "Заблокирован"},
    {"auditUnban", "Разблокирован"},
    {"auditDelete", "Удалён"},
    {"refresh", "Обновить"},
    {"generateAudio", "Создать озвучку"},
    {"audioPending", "Создаём озвучку…"},
    {"audioFailed", "Не удалось создать озвучку"},
    {"audioQuota", "Дневной лимит озвучки исчерпан"},
    {"audioUnavailable", "Создание озвучки недоступно"},
    {"playAudio", "Воспроизвести"},
    {"audioPlaybackFailed", "Не удалось воспроизвести звук"},
    {"speechNoVoice", "На этом компьютере нет голоса для языка: {language}"},
    {"adminConflict", "Действие отклонено: нельзя применить его к себе или к последнему активному администратору."},
    {"actionFailed", "Что-то пошло не так"},
    {"cardGone", "Этой карточки больше нет: её удалили в другом месте"},
    {"translation", "Перевод"},
    {"definition", "Определение"},
    {"optionalField", "Необязательно"},
    {"changesFailedToSync", "{count, plural, one{{count} изменение не синхронизировано} few{{count} изменения не синхронизированы} many{{count} изменений не синхронизировано} other{{count} изменения не синхронизировано}}"},
    {"retrySync", "Повторить"},
    {"signOutUnsyncedWarning", "{count, plural, one{У вас {count} несинхронизированное изменение. При выходе оно будет безвозвратно удалено с этого устройства.} few{У вас {count} несинхронизированных изменения. При выходе они будут безвозвратно удалены с этого устройства.} many{У вас {count} несинхронизированных изменений. При выходе они будут безвозвратно удалены с этого устройства.} other{У вас {count} несинхронизированного изменения. При выходе они будут безвозвратно удалены с этого устройства.}}"},
    {"appearance", "Оформление"},
    {"learning", "Обучение"},
    {"account", "Учётная запись"},
    {"seedBrand", "Фирменный индиго (по умолчанию)"},
    {"seedTeal", "Бирюзовый"},
    {"seedForest", "Хвойный"},
    {"seedAmber", "Янтарный"},
    {"seedCrimson", "Малиновый"},
    {"seedMagenta", "Пурпурный"},
    {"seedSlate", "Грифельный"},
    {"seedCustom", "Свой цвет"},
    {"seedSelected", "Выбрано: {name}"},
    {"contrast", "Контрастность"},
    {"contrastStandard", "Обычная"},
    {"contrastMedium", "Средняя"},
    {"contrastHigh", "Высокая"},
    {"dynamicColor", "Системные цвета, если доступны"},
    {"dynamicColorActive", "Используется акцентный цвет Windows."},
    {"dynamicColorIdle", "Используется акцентный цвет, выбранный ниже."},
    {"dynamicColorUnavailable", "Система не предоставляет акцентный цвет, поэтому используется цвет, выбранный ниже."},
    {"close", "Закрыть"},
    {"retry", "Повторить"},
    {"deckSaveFailed", "Не удалось сохранить колоду"},
    {"deckDeleteFailed", "Не удалось удалить колоду"},
    {"cardDeleteFailed", "Не удалось удалить карточку"},
    {"syncing", "Синхронизация…"},
    {"selectDeck", "Выберите колоду"},
    {"selectDeckMessage", "Выберите колоду в списке, чтобы посмотреть и изменить её карточки."},
    {"deckActions", "Действия с колодой «{name}»"},
    {"cardActions", "Действия с карточкой «{name}»"},
    {"searchStart", "Поиск по карточкам"},
    {"searchStartMessage", "Введите слово, фразу или тег, чтобы найти карточки во всех колодах."},
    {"clearSearch", "Очистить запрос"},
    {"noResultsFor", "Ничего не найдено по запросу «{query}»"},
    {"resultsFound", "Найдено: {count}"},
    {"loading", "Загрузка…"},
    {"ratingBreakdown", "По оценкам"},
    {"statsContent", "Содержимое"},
    {"statsActivity", "Активность"},
    {"totalUsers", "Зарегистрировано пользователей"},
    {"cardsCount", "{count, plural, one{{count} карточка} few{{count} карточки} many{{count} карточек} other{{count} карточки}}"},
    {"userDetails", "Сведения о пользователе"},
    {"authErrorInvalidEmail", "Введите корректный адрес почты"},
    {"authErrorInvalidCode", "Введите код из письма"},
    {"authErrorCodeRejected", "Код не подошёл — запросите новый"},
    {"authErrorTooManyRequests", "Слишком много попыток. Повторите через минуту."},
    {"authErrorServerUnavailable", "Сервис недоступен. Попробуйте позже."},
    {"authErrorNetwork", "Нет подключения к сети"},
    {"authErrorRestoreFailed", "Не удалось восстановить сеанс — войдите снова"},
    {"authErrorUnknown", "Что-то пошло не так"},
    {"filterByTag", "Фильтр по тегу"},
    {"clearFilters", "Сбросить фильтры"},
    {"tagWithCount", "{tag} · {count}"},
    {"noResultsFilters", "Измените запрос или уберите фильтр по тегу."},
    {"noResultsWithFilters", "Ничего не найдено по выбранным тегам"},
    {"deckLanguage", "Изучаемый язык"},
    {"deckTranslationLanguage", "Язык перевода"},
    {"languageHint", "es, es-ES, pt-BR"},
    {"languageOptional", "Необязательно — оставьте пустым, если неважно"},
    {"languageInvalid", "Укажите код языка, например es, es-ES или pt-BR"},
    {"clearLanguage", "Сбросить язык"},
    {"languagePair", "{from} → {to}"},
    {"filterByLanguage", "Фильтр по языку"},
    {"noDecksForLanguage", "Нет колод на выбранных языках"},
    {"moreActions", "Другие действия"},
    {"importJson", "Импорт из JSON"},
    {"importIntro", "Карточки с помощью чат-бота"},
    {"importIntroMessage", "Скопируйте запрос, отправьте его в ChatGPT, Claude, Gemini или другой ИИ-ассистент и вставьте сюда ответ в формате JSON. Перед добавлением предпросмотр покажет, что именно будет создано."},
    {"importPaste", "Вставить из буфера обмена"},
    {"importCopyPrompt", "Скопировать запрос для ИИ"},
    {"importPromptCopied", "Запрос скопирован — вставьте его в любой чат-бот"},
    {"importPromptExplainer", "Учите язык с любым чат-ботом, попросите его составить карточки и вставьте сюда блок JSON из ответа."},
    {"importSourceLabel", "JSON из ответа ассистента"},
    {"importSourceHint", "{ \"version\": 1, \"deck\": { … }, \"cards\": [ … ] }"},
    {"importPreview", "Предпросмотр"},
    {"importDeckNew", "Будет создана"},
    {"importDeckExisting", "Существующая колода"},
    {"importNoLanguages", "языки не указаны"},
    {"importAction", "Импортировать"},
    {"importDone", "Готово"},
    {"importAgain", "Импортировать ещё"},
    {"importResultTitle", "Импорт завершён"},
    {"importNothingNew", "Новых карточек нет"},
    {"importDeckCreated", "Колода «{name}» создана, карточки поставлены в очередь синхронизации."},
    {"importDeckUpdated", "Карточки добавлены в «{name}» и поставлены в очередь синхронизации."},
    {"importIssuesTitle", "Пропущенные карточки"},
    {"importIssuesMessage", "Эти карточки не соответствуют формату и не будут созданы; остальные будут импортированы."},
    {"importInvalid", "Не удаётся прочитать этот JSON"},
    {"importFailure", "Не удалось импортировать карточки"},
    {"importCardIssue", "Карточка {index}: {reason}"},
    {"importErrorEmpty", "Вставьте JSON из ответа ассистента"},
    {"importErrorMalformed", "Это некорректный JSON — скопируйте блок целиком, от { до }"},
    {"importErrorNotAnObject", "Документ должен быть объектом с полями «deck» и «cards»"},
    {"importErrorVersion", "Неподдерживаемая версия формата: {value}"},
    {"importErrorDeckMissing", "В документе нет объекта «deck»"},
    {"importErrorDeckName", "Поле «deck.name» не должно быть пустым"},
    {"importErrorDeckNameTooLong", "Поле «deck.name» не должно быть длиннее {value} символов"},
    {"deckNameTooLong", "Название не должно быть длиннее 200 символов"},
    {"importErrorDeckLanguage", "Значение «deck.language» не похоже на код языка: {value}"},
    {"importErrorDeckTranslationLanguage", "Значение «deck.translation_language» не похоже на код языка: {value}"},
    {"importErrorCardsMissing", "В документе нет массива «cards»"},
    {"importErrorCardsEmpty", "Массив «cards» пуст"},
    {"importIssueNotAnObject", "не является объектом"},
    {"importIssueUnknownType", "неизвестный тип «{type}»"},
    {"importIssueFieldsMissing", "нет объекта «fields»"},
    {"importIssueMissingField", "нет обязательного поля «{field}»"},
    {"importIssueBlankField", "поле «{field}» пустое"},
    {"importIssueInvalidValue", "поле «{field}» — не текст"},
    {"importIssueCloze", "нет пропуска {{c1::…}}"},
    {"importWillCreateCount", "{count, plural, one{Будет создана {count} карточка} few{Будет создано {count} карточки} many{Будет создано {count} карточек} other{Будет создано {count} карточек}}"},
    {"importCreatedCount", "{count, plural, one{Создана {count} карточка} few{Создано {count} карточки} many{Создано {count} карточек} other{Создано {count} карточек}}"},
    {"importDuplicatesCount", "{count, plural, one{Пропущен {count} дубликат} few{Пропущено {count} дубликата} many{Пропущено {count} дубликатов} other{Пропущено {count} дубликатов}}"},
    {"importFailedCount", "{count, plural, one{Не удалось прочитать {count} карточку} few{Не удалось прочитать {count} карточки} many{Не удалось прочитать {count} карточек} other{Не удалось прочитать {count} карточек}}"},
    {"exportDeck", "Экспортировать колоду…"},
    {"deckExported", "Колода сохранена в файл JSON"},
    {"deckExportFailed", "Не удалось сохранить файл колоды"},
    {"discardChangesTitle", "Отменить изменения?"},
    {"discardChangesMessage", "Введённый текст будет потерян."},
    {"keepEditing", "Продолжить"},
    {"discard", "Отменить"},
    {"aiImportPrompt", "Ты — мой преподаватель иностранного языка и одновременно генератор карточек\n"
        "для интервального повторения. У нас два режима: обычный разговор (ты\n"
        "объясняешь, поправляешь меня, приводишь примеры) и выдача карточек. Выдавай\n"
        "карточки, ТОЛЬКО когда я прямо прошу об этом: «сделай карточки», «преврати\n"
        "это в карточки», «добавь ещё».\n"
        "\n"
        "НАСТРОЙКИ (действуют до конца разговора):\n"
        "- Изучаю: испанский (код es)\n"
        "- Родной язык / язык перевода: русский (код ru)\n"
        "- Уровень: A2\n"
        "- Охват карточек: full\n"
        "  · \"minimal\" — только слово ↔ перевод\n"
        "  · \"normal\"  — слово ↔ перевод плюс карточка с естественным предложением\n"
        "  · \"full\"    — то же плюс карточка с пропуском (cloze) по этому предложению\n"
        "- Колода по умолчанию: \"Español · A2\"\n"
        "\n"
        "КОГДА Я ПРОШУ КАРТОЧКИ:\n"
        "Ответь ОДНИМ блоком ```json и ничем больше — без приветствия и без пояснений\n"
        "до или после блока. Структура ровно такая:\n"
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
        "ПРАВИЛА:\n"
        "1. Только эти четыре типа: basic, basic_reversed, sentence, cloze.\n"
        "   Набор полей каждого типа — ровно как в примере выше:\n"
        "   · basic и basic_reversed → front, back\n"
        "     (basic_reversed — когда полезно тренировать и обратное направление:\n"
        "      перевод → слово; не используй его для длинных фраз)\n"
        "   · sentence → word и sentence обязательны; translation и definition\n"
        "     желательны. sentence — естественное предложение с этим словом на\n"
        "     изучаемом языке, translation — его перевод, definition — короткое\n"
        "     толкование НА ИЗУЧАЕМОМ ЯЗЫКЕ.\n"
        "   · cloze → одно поле text: предложение на изучаемом языке, в котором\n"
        "     скрытое слово заключено в {{c1::ответ}} или {{c1::ответ::подсказка}}.\n"
        "     Нумеруй пропуски c1, c2, … Не больше двух в одном предложении.\n"
        "2. front — на изучаемом языке, back — на языке перевода. Не наоборот.\n"
        "3. Указывай артикли и род так, как их запоминают носители (la manzana,\n"
        "   der Tisch). Для глаголов давай инфинитив, а нюансы (спряжение,\n"
        "   управление) выноси в definition.\n"
        "4. Используй естественные короткие предложения (6–12 слов) уровня из\n"
        "   настроек. Никаких «Lorem ipsum» и корявых конструкций вроде\n"
        "   «Yo tener manzana».\n"
        "5. Теги: тема и уровень, строчными буквами, всего от 2 до 4. По ним работает\n"
        "   фильтр, поэтому тема должна писаться одинаково во всех карточках.\n"
        "6. Никаких выдуманных слов и переводов. Если не уверен в переводе, не\n"
        "   включай его.\n"
        "7. На один запрос — столько карточек, сколько я попросил; если я не указал\n"
        "   число, сделай 10 лексических единиц (при охвате \"full\" это около\n"
        "   30 карточек).\n"
        "8. Корректный JSON: двойные кавычки, без комментариев, без висячих запятых.\n"
        "   Экранируй кавычки внутри строк. Никаких markdown-ссылок и HTML в полях.\n"
        "9. Если я прошу «ещё», не повторяй то, что уже выдал в этом разговоре.\n"
        "10. Название колоды бери из настроек и добавляй тему через \" · \".\n"
        "    Если мне нужна другая колода, я скажу об этом прямо.\n"
        "\n"
        "Подтверди одной строкой, что понял, — и дальше просто занимаемся языком."},
    {"changesReplaced", "{count, plural, one{{count} изменение заменено более новой версией с другого устройства} few{{count} изменения заменены более новыми версиями с другого устройства} many{{count} изменений заменено более новыми версиями с другого устройства} other{{count} изменения заменено более новыми версиями с другого устройства}}"},
    {"reviewConflicts", "Просмотреть"},
    {"conflictsTitle", "Заменённые изменения"},
    {"thisDevice", "Это устройство"},
    {"otherDevice", "Другое устройство"},
    {"keepOther", "Оставить другую версию"},
    {"useThisDevice", "Оставить мою версию"},
    {"restoreWithMyEdit", "Восстановить с моей правкой"},
    {"discardMine", "Отбросить"},
    {"editedElsewhere", "Изменено на другом устройстве"},
    {"deletedElsewhere", "Удалено на другом устройстве"},
    {"noConflicts", "Больше нечего просматривать"},
    {"noConflictsMessage", "Все изменения с этого устройства учтены."},
    {"conflictSettleFailed", "Не удалось применить изменение"},
    {"deck", "Колода"},
    {"card", "Карточка"},
    {"deckColor", "Цвет"},
}};

} // namespace mnemara::l10n
