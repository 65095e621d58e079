/*
 * Supplies the due count, read directly from the account status when no deck is set and counted
 * asynchronously for a single deck otherwise. Each _refresh() takes a new generation number, and
 * an answer that carries an older one is dropped. dueCountChanged also serves counted and failed,
 * so it is emitted when only one of those changes.
 */
#include "ui/review/review_scope.h"

#include "platform/detached.h"
#include "state/account_status.h"
#include "state/product_state.h"

#include <utility>

namespace mnemara {

namespace {

// `apply` receives the count, or none when counting failed.
QCoro::Task<> countDeck(QPointer<ReviewScope> scope, QPointer<ProductState> product, QString deckId,
                        std::function<void(std::optional<int>)> apply)
{
    std::optional<int> count;
    try {
        auto counting = product->dueCount(deckId);
        count = co_await counting;
    } catch (...) {
        count.reset();
    }
    // Either object may have been destroyed during the wait. The callback uses the scope through a
    // plain pointer, so it must not run without this test.
    if (scope && product)
        apply(count);
}

} // namespace

ReviewScope::~ReviewScope() = default;

void ReviewScope::setProduct(ProductState *product)
{
    if (product == product_)
        return;
    if (product_)
        disconnect(product_->status(), nullptr, this, nullptr);
    product_ = product;
    if (product_)
        connect(product_->status(), &AccountStatus::dueCountChanged, this, [this] {
            if (deckId_.isEmpty())
                Q_EMIT dueCountChanged();
            else
                _refresh();
        });
    Q_EMIT productChanged();
    _refresh();
}

void ReviewScope::setDeckId(const QString &deckId)
{
    if (deckId == deckId_)
        return;
    deckId_ = deckId;
    // Nothing counted for the previous deck may show under the new one; counted() is false from
    // here until an answer arrives.
    deckDue_ = 0;
    deckCounted_ = false;
    failed_ = false;
    Q_EMIT deckIdChanged();
    Q_EMIT dueCountChanged();
    _refresh();
}

int ReviewScope::dueCount() const
{
    if (deckId_.isEmpty())
        return product_ ? product_->status()->dueCount() : 0;
    return deckDue_;
}

void ReviewScope::_refresh()
{
    // Raised even when no count is started below, so an answer still on its way for a former deck
    // or account no longer matches.
    const int generation = ++generation_;
    if (!product_ || deckId_.isEmpty() || !product_->accountId()) {
        Q_EMIT dueCountChanged();
        return;
    }
    runDetached(countDeck(this, product_, deckId_, [this, generation](std::optional<int> count) {
        if (generation != generation_)
            return;
        if (!count) {
            // A count shown before stays; only a page with none says that it failed.
            if (!deckCounted_ && !std::exchange(failed_, true))
                Q_EMIT dueCountChanged();
            return;
        }
        // The flag matters for a first answer of 0: it equals the reset deckDue_, yet must be
        // announced because counted() turns true.
        if (deckCounted_ && *count == deckDue_)
            return;
        deckDue_ = *count;
        deckCounted_ = true;
        failed_ = false;
        Q_EMIT dueCountChanged();
    }));
}

void ReviewScope::retry()
{
    // Clearing the failure first takes the page back to waiting while the new count runs.
    if (std::exchange(failed_, false))
        Q_EMIT dueCountChanged();
    _refresh();
}

} // namespace mnemara
