#pragma once

#include "db/search_index.h"
#include "state/card_list_model.h"
#include "state/keyed_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

class ProductState;

// The account's tags with their card counts, alphabetical, each marked when selected.
class TagCountModel : public mnemara::KeyedListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { TagRole = Qt::UserRole + 1, TagLowerRole, CountRole, SelectedRole };
    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setTags(std::vector<TagCount> tags, const QStringList &selected);
    const std::vector<TagCount> &tags() const { return tags_; }

private:
    struct Row {
        TagCount tag;
        bool selected = false;
        bool operator==(const Row &) const = default;
    };
    std::vector<Row> rows_;
    std::vector<TagCount> tags_;
};

// The search screen's state: the query typed (searched 200 ms after the last key, at
// once on Enter or a tag switch), the selected tags, the phase the body shows and the
// results. Only the answer to the latest search is shown: one that arrives after a newer
// search started is dropped, so an old result never replaces a newer one.
class SearchModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(mnemara::ProductState *product READ product WRITE setProduct NOTIFY productChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(QStringList selectedTags READ selectedTags NOTIFY selectedTagsChanged)
    Q_PROPERTY(mnemara::TagCountModel *tags READ tags CONSTANT)
    Q_PROPERTY(mnemara::CardListModel *results READ results CONSTANT)
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString lastQuery READ lastQuery NOTIFY answered)

public:
    enum class Phase { Idle, Searching, Done };
    Q_ENUM(Phase)

    static constexpr int debounceMs = 200;

    explicit SearchModel(QObject *parent = nullptr);
    ~SearchModel() override;

    ProductState *product() const { return product_; }
    // Loads the tags.
    void setProduct(ProductState *product);
    const QString &query() const { return query_; }
    // Typing: searching after the pause when there is something to search for, else idle.
    void setQuery(const QString &query);
    const QStringList &selectedTags() const { return selected_; }
    TagCountModel *tags() { return &tags_; }
    CardListModel *results() { return &results_; }
    Phase phase() const { return phase_; }
    const QString &lastQuery() const { return lastQuery_; }
    bool hasCriteria() const { return !query_.trimmed().isEmpty() || !selected_.isEmpty(); }

    // Enter: searches at once, instead of the search a pending pause would start.
    Q_INVOKABLE void submit();
    Q_INVOKABLE void toggleTag(const QString &tagLower);
    // The clear button in the field: with tags selected, their cards show at once.
    Q_INVOKABLE void clearQuery();
    Q_INVOKABLE void clearAll();
    Q_INVOKABLE void reloadTags();
    // After the editor opened from a result closed: when cards changed meanwhile, the
    // tags again and the search again (counting the tags walks every tag of the account).
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void productChanged();
    void queryChanged();
    void selectedTagsChanged();
    void phaseChanged();
    // A search's answer was applied: the results and `lastQuery` are its (or were cleared).
    void answered();
    // The latest search failed: the results shown before stay.
    void searchFailed();

private:
    void _search();
    QCoro::Task<> _run(int generation, QString query, QStringList tags);
    QCoro::Task<> _loadTags();
    void _becomeIdle();
    void _setPhase(Phase phase);
    void _applySelection();

    QPointer<ProductState> product_;
    QString query_;
    QStringList selected_;
    TagCountModel tags_;
    CardListModel results_;
    Phase phase_ = Phase::Idle;
    QString lastQuery_;
    QTimer debounce_;
    int generation_ = 0;
    int tagGeneration_ = 0;
    bool cardsChanged_ = false;
    QMetaObject::Connection cardsChangedConnection_;
};

} // namespace mnemara
