#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

class ProductState;

// What the review screen's landing counts: the account's due cards, or those of the one
// deck the screen was opened for (a deck with nothing due shows "Nothing due" instead of
// starting an empty session while other decks have cards due). The deck's count follows
// every change of the account's due count; an answer to an earlier question is dropped.
class ReviewScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mnemara::ProductState *product READ product WRITE setProduct NOTIFY productChanged)
    Q_PROPERTY(QString deckId READ deckId WRITE setDeckId NOTIFY deckIdChanged)
    Q_PROPERTY(int dueCount READ dueCount NOTIFY dueCountChanged)
    // False while a deck's first count is on its way (the landing shows neither state).
    Q_PROPERTY(bool counted READ counted NOTIFY dueCountChanged)
    // The deck's first count failed; retry() asks again.
    Q_PROPERTY(bool failed READ failed NOTIFY dueCountChanged)

public:
    using QObject::QObject;
    ~ReviewScope() override;

    ProductState *product() const { return product_; }
    void setProduct(ProductState *product);
    const QString &deckId() const { return deckId_; }
    void setDeckId(const QString &deckId);
    // 0 … 100.
    int dueCount() const;
    bool counted() const { return deckId_.isEmpty() || deckCounted_; }
    bool failed() const { return failed_; }
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void productChanged();
    void deckIdChanged();
    void dueCountChanged();

private:
    void _refresh();

    QPointer<ProductState> product_;
    QString deckId_;
    int deckDue_ = 0;
    bool deckCounted_ = false;
    bool failed_ = false;
    int generation_ = 0;
};

} // namespace mnemara
