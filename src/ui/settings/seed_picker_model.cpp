/*
 * Builds the seed picker's swatches and caption from three inputs: seed, brightness and language.
 * Each setter ignores an unchanged value, otherwise announces the input and calls rebuild(), which
 * makes the full list anew and hands it to the swatch model. Nothing is built until a localization
 * object is set.
 */
#include "ui/settings/seed_picker_model.h"

#include "l10n/localization_state.h"
#include "l10n/screen_texts.h"
#include "theme/color_scheme.h"
#include "theme/seed_presets.h"

namespace mnemara {

int SeedSwatchModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(swatches_.size());
}

QVariant SeedSwatchModel::data(const QModelIndex &index, int role) const
{
    // checkIndex also refuses rows out of range and indexes of another model, so the row can be
    // used on the vector directly.
    if (role != SwatchRole || !checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    return QVariant::fromValue(swatches_[std::size_t(index.row())]);
}

QHash<int, QByteArray> SeedSwatchModel::roleNames() const
{
    return {{SwatchRole, "swatch"}};
}

void SeedSwatchModel::setSwatches(std::vector<SeedSwatch> swatches)
{
    // The key tells which swatch a row is, and full equality tells whether it changed. When only
    // the selection moves from one preset to another, just those two swatches differ.
    applyRows(swatches_, std::move(swatches), [](const SeedSwatch &swatch) { return swatch.key; },
              std::equal_to<SeedSwatch>());
}

SeedPickerModel::SeedPickerModel(QObject *parent) : QObject(parent), swatches_(new SeedSwatchModel(this)) {}

void SeedPickerModel::setSeedHex(const QString &hex)
{
    if (hex == seedHex_)
        return;
    seedHex_ = hex;
    Q_EMIT inputChanged();
    rebuild();
}

void SeedPickerModel::setDark(bool dark)
{
    if (dark == dark_)
        return;
    dark_ = dark;
    Q_EMIT inputChanged();
    rebuild();
}

void SeedPickerModel::setL10n(LocalizationState *l10n)
{
    if (!followLanguage(l10n_, l10n, this, [this] { rebuild(); }))
        return;
    Q_EMIT inputChanged();
    rebuild();
}

void SeedPickerModel::rebuild()
{
    if (!l10n_)
        return;
    const AppLocalizations &texts = l10n_->catalogue();
    // Empty when no preset matches; then no swatch is marked and the caption uses the custom text.
    const std::optional<SeedPreset> selected = SeedPreset::fromHex(seedHex_);
    std::vector<SeedSwatch> swatches;
    for (const SeedPreset &preset : SeedPreset::all()) {
        const ColorScheme &preview = swatchScheme(QColor(preset.color), dark_);
        swatches.push_back({.key = preset.key,
                         .name = seedPresetName(texts, preset.key),
                         .hex = preset.hex(),
                         .fill = preview.color(color::Role::primary),
                         .mark = preview.color(color::Role::onPrimary),
                         .selected = selected && selected->key == preset.key});
    }
    swatches_->setSwatches(std::move(swatches));
    QString caption = texts.seedSelected(selected ? seedPresetName(texts, selected->key) : texts.seedCustom());
    // Brightness does not enter the caption, so switching it alone repaints swatches without a
    // captionChanged.
    if (caption != caption_) {
        caption_ = std::move(caption);
        Q_EMIT captionChanged();
    }
}

} // namespace mnemara
