/*
 * Runs the search screen: typed text and selected tags go in, matching cards and a phase come out.
 * Typing waits for a pause, whereas submitting or switching a tag searches at once; both ways end
 * in _search, which starts a numbered coroutine. An answer is applied only if its number is still
 * the latest, and going idle raises the number too. Tag loading has its own counter, so it does
 * not cancel a search by itself. It can start one, though, when a selected tag has disappeared.
 */
#include "ui/library/search_model.h"

#include "platform/detached.h"
#include "state/product_state.h"

namespace mnemara {

int TagCountModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant TagCountModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &row = rows_[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case TagRole: return row.tag.tag;
    case TagLowerRole: return row.tag.tagLower;
    case CountRole: return qint64(row.tag.count);
    case SelectedRole: return row.selected;
    default: return {};
    }
}

QHash<int, QByteArray> TagCountModel::roleNames() const
{
    return {{TagRole, "tag"}, {TagLowerRole, "tagLower"}, {CountRole, "cardCount"}, {SelectedRole, "selected"}};
}

// The list is taken by value because _applySelection passes the model its own tags_; the copy
// keeps the source intact while tags_ is replaced.
void TagCountModel::setTags(std::vector<TagCount> tags, const QStringList &selected)
{
    std::vector<Row> next;
    next.reserve(tags.size());
    for (const TagCount &tag : tags)
        next.push_back({tag, selected.contains(tag.tagLower)});
    tags_ = std::move(tags);
    // Rows are matched by tagLower and compared whole, so a changed count or selection mark makes
    // a row differ under the same key.
    applyRows(rows_, std::move(next), [](const Row &row) { return row.tag.tagLower; }, std::equal_to<Row>());
}

SearchModel::SearchModel(QObject *parent) : QObject(parent)
{
    debounce_.setSingleShot(true);
    debounce_.setInterval(debounceMs);
    connect(&debounce_, &QTimer::timeout, this, &SearchModel::_search);
}

SearchModel::~SearchModel() = default;

void SearchModel::setProduct(ProductState *product)
{
    if (product == product_)
        return;
    // Otherwise changes in the previous product state would go on marking this model as outdated.
    disconnect(cardsChangedConnection_);
    product_ = product;
    if (product_)
        cardsChangedConnection_ =
            connect(product_, &ProductState::cardsChanged, this, [this] { cardsChanged_ = true; });
    Q_EMIT productChanged();
    reloadTags();
}

void SearchModel::setQuery(const QString &query)
{
    if (query == query_)
        return;
    query_ = query;
    Q_EMIT queryChanged();
    debounce_.stop();
    if (hasCriteria()) {
        // The phase changes before the pause is over. Each key restarts the timer: with keys at 0,
        // 100 and 150 ms, the search starts at 350 ms.
        _setPhase(Phase::Searching);
        debounce_.start();
    } else {
        _becomeIdle();
    }
}

void SearchModel::submit()
{
    debounce_.stop();
    if (hasCriteria()) {
        _setPhase(Phase::Searching);
        _search();
    }
}

void SearchModel::toggleTag(const QString &tagLower)
{
    // The search below already uses the current query, so a pending pause must not start a second
    // one.
    debounce_.stop();
    if (selected_.contains(tagLower))
        selected_.removeAll(tagLower);
    else
        selected_.append(tagLower);
    Q_EMIT selectedTagsChanged();
    _applySelection();
    if (hasCriteria()) {
        _setPhase(Phase::Searching);
        _search();
    } else {
        _becomeIdle();
    }
}

void SearchModel::clearQuery()
{
    debounce_.stop();
    if (!query_.isEmpty()) {
        query_.clear();
        Q_EMIT queryChanged();
    }
    if (selected_.isEmpty()) {
        _becomeIdle();
        return;
    }
    lastQuery_.clear();
    _setPhase(Phase::Searching);
    _search();
}

void SearchModel::clearAll()
{
    debounce_.stop();
    if (!query_.isEmpty()) {
        query_.clear();
        Q_EMIT queryChanged();
    }
    if (!selected_.isEmpty()) {
        selected_.clear();
        Q_EMIT selectedTagsChanged();
        _applySelection();
    }
    _becomeIdle();
}

void SearchModel::refresh()
{
    if (!cardsChanged_)
        return;
    // Reset before the reload starts, so a card change that arrives during it sets the flag again
    // for the next refresh.
    cardsChanged_ = false;
    reloadTags();
    // The phase is left alone here, so the screen does not switch to searching while the results
    // are renewed.
    if (hasCriteria())
        _search();
}

void SearchModel::_becomeIdle()
{
    // A search still on its way is dropped.
    ++generation_;
    results_.setCards({});
    lastQuery_.clear();
    _setPhase(Phase::Idle);
    // Sent even if nothing was shown, since it is also the change signal of lastQuery.
    Q_EMIT answered();
}

void SearchModel::_setPhase(Phase phase)
{
    if (phase == phase_)
        return;
    phase_ = phase;
    Q_EMIT phaseChanged();
}

void SearchModel::_applySelection()
{
    tags_.setTags(tags_.tags(), selected_);
}

void SearchModel::_search()
{
    // Query and tags are copied at the start, so later typing does not alter a running search.
    runDetached(_run(++generation_, query_, selected_));
}

QCoro::Task<> SearchModel::_run(int generation, QString query, QStringList tags)
{
    QPointer<SearchModel> self(this);
    const QPointer<ProductState> product = product_;
    if (!product)
        co_return;
    // Empty optional means the search failed; an empty list inside it means that nothing matched.
    std::optional<std::vector<CardRow>> found;
    try {
        auto searching = product->searchCards(query, tags);
        found = co_await searching;
    } catch (...) {
        found.reset();
    }
    // If search 5 starts while 4 is running, the answer to 4 finds generation_ at 5 and is
    // dropped, and so is its failure.
    if (!self || generation != generation_)
        co_return;
    if (!found) {
        // What was shown before stays; "nothing found" would be untrue.
        _setPhase(results_.rowCount() > 0 ? Phase::Done : Phase::Idle);
        Q_EMIT searchFailed();
        co_return;
    }
    // Results and lastQuery_ are set before the signals go out, so whoever reacts to the phase or
    // to answered reads matching values.
    results_.setCards(std::move(*found));
    lastQuery_ = query.trimmed();
    _setPhase(hasCriteria() ? Phase::Done : Phase::Idle);
    Q_EMIT answered();
}

void SearchModel::reloadTags()
{
    if (product_)
        runDetached(_loadTags());
}

QCoro::Task<> SearchModel::_loadTags()
{
    QPointer<SearchModel> self(this);
    const QPointer<ProductState> product = product_;
    const int generation = ++tagGeneration_;
    std::vector<TagCount> tags;
    try {
        auto loading = product->availableTags();
        tags = co_await loading;
    } catch (...) {
        // A failed load keeps the tags and the selection as they were.
        co_return;
    }
    if (!self || generation != tagGeneration_)
        co_return;
    // A selected tag that no card carries any more is deselected, and the search runs
    // again without it (the results shown were for the old selection).
    QStringList kept;
    for (const QString &selected : selected_)
        if (std::any_of(tags.begin(), tags.end(), [&](const TagCount &tag) { return tag.tagLower == selected; }))
            kept << selected;
    // kept has the order of selected_, so the two differ only if a tag was dropped: "verbs, food"
    // with no card left for "food" becomes "verbs".
    const bool dropped = kept != selected_;
    if (dropped) {
        selected_ = kept;
        Q_EMIT selectedTagsChanged();
    }
    tags_.setTags(std::move(tags), selected_);
    if (!dropped)
        co_return;
    debounce_.stop();
    if (hasCriteria()) {
        _setPhase(Phase::Searching);
        _search();
    } else {
        _becomeIdle();
    }
}

} // namespace mnemara
