#pragma once

#include "theme/color_scheme.h"
#include "theme/theme_values.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

namespace mnemara {

// One style of the Material 3 type scale; sizes in pixels at standard density.
struct TypeStyle {
    const char *name;
    double size;
    int weight;
    double lineHeight;
    double letterSpacing;
};

// display, headline, title, body and label, each large, medium and small.
const std::array<TypeStyle, 15> &typeScale();

// Everything the screens style themselves with: the colour roles, the type scale and the
// component adjustments, as maps QML binds to (Theme.colors.primary,
// Theme.type.titleLarge.size, Theme.components.card.color).
struct AppThemeData {
    ColorScheme scheme;
    QVariantMap colors;
    QVariantMap type;
    QVariantMap components;
};

AppThemeData buildAppTheme(bool dark, const QColor &seed, double contrastLevel);

// The theme the QML layer binds to; the application root applies a new one whenever the
// appearance settings change, and every binding follows at once.
class AppTheme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("provided by the application root")
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QVariantMap colors READ colors NOTIFY changed)
    Q_PROPERTY(QVariantMap type READ type NOTIFY changed)
    Q_PROPERTY(QVariantMap components READ components NOTIFY changed)
    // The same roles and styles, typed for QML: palette.primary, fonts.titleLarge.size.
    Q_PROPERTY(mnemara::ThemePalette palette READ palette NOTIFY changed)
    Q_PROPERTY(mnemara::TypeScaleValue fonts READ fonts CONSTANT)

public:
    explicit AppTheme(QObject *parent = nullptr);

    bool dark() const { return data_.scheme.dark; }
    const QVariantMap &colors() const { return data_.colors; }
    const QVariantMap &type() const { return data_.type; }
    const QVariantMap &components() const { return data_.components; }
    ThemePalette palette() const { return ThemePalette(data_.scheme); }
    TypeScaleValue fonts() const { return {}; }

    void apply(AppThemeData data);

    // The colours a seed would give, for the seed picker: {primary, primaryContainer, …}.
    Q_INVOKABLE QVariantMap swatch(const QColor &seed, bool dark) const;

signals:
    void changed();

private:
    AppThemeData data_;
};

} // namespace mnemara
