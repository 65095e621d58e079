#pragma once

#include "theme/color/dynamic_scheme.h"
#include "theme/color_scheme.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace mnemara {

// The colour roles of the current scheme as QML reads them (App.theme.palette.primary).
// Typed, so that the QML tools check every role a screen names.
class ThemePalette {
    Q_GADGET
    QML_VALUE_TYPE(themePalette)
#define MNEMARA_PALETTE_PROPERTY(role) Q_PROPERTY(QColor role READ role CONSTANT)
    MNEMARA_COLOR_ROLES(MNEMARA_PALETTE_PROPERTY)
#undef MNEMARA_PALETTE_PROPERTY
    // The container and outline of a disabled control: on-surface at 12 %.
    Q_PROPERTY(QColor disabledContainer READ disabledContainer CONSTANT)
    // Behind a modal dialog: the scrim role at 32 %, which darkens in both modes.
    Q_PROPERTY(QColor modalScrim READ modalScrim CONSTANT)

public:
    ThemePalette() = default;
    explicit ThemePalette(ColorScheme scheme) : scheme_(std::move(scheme)) {}

#define MNEMARA_PALETTE_GETTER(role) \
    QColor role() const { return scheme_.color(color::Role::role); }
    MNEMARA_COLOR_ROLES(MNEMARA_PALETTE_GETTER)
#undef MNEMARA_PALETTE_GETTER

    QColor disabledContainer() const
    {
        QColor color = onSurface();
        color.setAlphaF(0.12f);
        return color;
    }

    QColor modalScrim() const
    {
        QColor color = scrim();
        color.setAlphaF(0.32f);
        return color;
    }

private:
    ColorScheme scheme_;
};

// One style of the type scale (App.theme.fonts.titleLarge.size).
class TypeStyleValue {
    Q_GADGET
    QML_VALUE_TYPE(typeStyle)
    Q_PROPERTY(double size MEMBER size CONSTANT)
    Q_PROPERTY(int weight MEMBER weight CONSTANT)
    Q_PROPERTY(double lineHeight MEMBER lineHeight CONSTANT)
    Q_PROPERTY(double letterSpacing MEMBER letterSpacing CONSTANT)

public:
    double size = 14;
    int weight = 400;
    double lineHeight = 20;
    double letterSpacing = 0;
};

#define MNEMARA_TYPE_STYLES(X)                                                                                 \
    X(displayLarge) X(displayMedium) X(displaySmall) X(headlineLarge) X(headlineMedium) X(headlineSmall)     \
    X(titleLarge) X(titleMedium) X(titleSmall) X(bodyLarge) X(bodyMedium) X(bodySmall) X(labelLarge)          \
    X(labelMedium) X(labelSmall)

// The Material 3 type scale, style by style.
class TypeScaleValue {
    Q_GADGET
    QML_VALUE_TYPE(typeScale)
#define MNEMARA_TYPE_PROPERTY(style) Q_PROPERTY(mnemara::TypeStyleValue style READ style CONSTANT)
    MNEMARA_TYPE_STYLES(MNEMARA_TYPE_PROPERTY)
#undef MNEMARA_TYPE_PROPERTY

public:
#define MNEMARA_TYPE_GETTER(style) \
    TypeStyleValue style() const { return find(#style); }
    MNEMARA_TYPE_STYLES(MNEMARA_TYPE_GETTER)
#undef MNEMARA_TYPE_GETTER

private:
    static TypeStyleValue find(const char *name);
};

} // namespace mnemara
