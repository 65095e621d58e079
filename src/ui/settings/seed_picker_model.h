#pragma once

#include "state/keyed_list_model.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

class LocalizationState;

// One preset as the seed picker paints it: the accent the user would get (the primary of
// the preset's scheme in the current brightness) and the check mark's colour on it.
class SeedSwatch {
    Q_GADGET
    QML_VALUE_TYPE(seedSwatch)
    Q_PROPERTY(QString key MEMBER key CONSTANT)
    Q_PROPERTY(QString name MEMBER name CONSTANT)
    Q_PROPERTY(QString hex MEMBER hex CONSTANT)
    Q_PROPERTY(QColor fill MEMBER fill CONSTANT)
    Q_PROPERTY(QColor mark MEMBER mark CONSTANT)
    Q_PROPERTY(bool selected MEMBER selected CONSTANT)

public:
    QString key;
    QString name;
    QString hex;
    QColor fill;
    QColor mark;
    bool selected = false;
    bool operator==(const SeedSwatch &) const = default;
};

// The swatches in catalogue order; a new seed or brightness changes rows in place, so a
// swatch keeps its keyboard focus when Enter selects it.
class SeedSwatchModel : public mnemara::KeyedListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { SwatchRole = Qt::UserRole + 1 };
    using KeyedListModel::KeyedListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setSwatches(std::vector<SeedSwatch> swatches);
    const std::vector<SeedSwatch> &swatches() const { return swatches_; }

private:
    std::vector<SeedSwatch> swatches_;
};

// The seed picker's view-model: the presets in catalogue order with their preview colours,
// which one the seed selects (the empty seed selects the default, a custom colour none),
// and the caption below them.
class SeedPickerModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString seedHex READ seedHex WRITE setSeedHex NOTIFY inputChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY inputChanged)
    Q_PROPERTY(mnemara::LocalizationState *l10n READ l10n WRITE setL10n NOTIFY inputChanged)
    Q_PROPERTY(mnemara::SeedSwatchModel *swatches READ swatches CONSTANT)
    Q_PROPERTY(QString caption READ caption NOTIFY captionChanged)

public:
    explicit SeedPickerModel(QObject *parent = nullptr);

    const QString &seedHex() const { return seedHex_; }
    void setSeedHex(const QString &hex);
    bool dark() const { return dark_; }
    void setDark(bool dark);
    LocalizationState *l10n() const { return l10n_; }
    void setL10n(LocalizationState *l10n);

    SeedSwatchModel *swatches() const { return swatches_; }
    // "Selected: Teal", or "Selected: Custom colour" when no preset matches.
    const QString &caption() const { return caption_; }

Q_SIGNALS:
    void inputChanged();
    void captionChanged();

private:
    void rebuild();

    QString seedHex_;
    bool dark_ = false;
    QPointer<LocalizationState> l10n_;
    SeedSwatchModel *swatches_;
    QString caption_;
};

} // namespace mnemara
