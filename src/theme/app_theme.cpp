/*
 * Turns a seed colour, a light or dark choice and a contrast level into the maps that QML reads.
 * The scheme is generated first because the colour and component maps are both read from it, while
 * the type map comes from a fixed table. AppTheme holds one finished AppThemeData and swaps it
 * whole before signalling, so a binding that runs again sees colours, type and components from the
 * same build. A swatch is computed on the side and leaves the held theme alone.
 */
#include "theme/app_theme.h"

#include "theme/seed_presets.h"

namespace mnemara {

namespace {

using color::Role;

// The keys are the role names exactly as the role list spells them, so a role added to that list
// appears here without an edit, and renaming one breaks the QML that uses the old key.
QVariantMap colorMap(const ColorScheme &scheme)
{
    QVariantMap colors;
    // A string_view carries no promise of a terminating zero, so the length is passed along with
    // the pointer.
    for (Role role : color::allRoles)
        colors.insert(QString::fromLatin1(color::roleName(role).data(), qsizetype(color::roleName(role).size())),
                      scheme.color(role));
    return colors;
}

// Nests one map per style, so QML needs two lookups: titleLarge, then size, gives 22.
QVariantMap typeMap()
{
    QVariantMap type;
    for (const TypeStyle &style : typeScale())
        type.insert(QString::fromLatin1(style.name), QVariantMap{{QStringLiteral("size"), style.size},
                                                                 {QStringLiteral("weight"), style.weight},
                                                                 {QStringLiteral("lineHeight"), style.lineHeight},
                                                                 {QStringLiteral("letterSpacing"), style.letterSpacing}});
    return type;
}

// The adjustments to the Material 3 components; everything else keeps its defaults.
QVariantMap componentMap(const ColorScheme &s)
{
    using M = QVariantMap;
    // The colours are copied out of the scheme here, so this map has to be rebuilt for each new
    // scheme; kept across a change, it would go on showing the old colours.
    return M{
        {QStringLiteral("window"), M{{QStringLiteral("color"), s.color(Role::surface)}}},
        {QStringLiteral("appBar"), M{{QStringLiteral("color"), s.color(Role::surface)},
                                     {QStringLiteral("titleColor"), s.color(Role::onSurface)},
                                     {QStringLiteral("elevation"), 0},
                                     {QStringLiteral("scrolledElevation"), 1},
                                     {QStringLiteral("titleAlignment"), QStringLiteral("start")}}},
        {QStringLiteral("card"), M{{QStringLiteral("color"), s.color(Role::surfaceContainerLow)},
                                   {QStringLiteral("elevation"), 0},
                                   {QStringLiteral("margin"), 0},
                                   {QStringLiteral("radius"), 12}}},
        {QStringLiteral("button"), M{{QStringLiteral("filledMinHeight"), 48},
                                     {QStringLiteral("outlinedMinHeight"), 48},
                                     {QStringLiteral("textMinHeight"), 40}}},
        {QStringLiteral("textField"), M{{QStringLiteral("fillColor"), s.color(Role::surfaceContainerHighest)},
                                        {QStringLiteral("outlineColor"), s.color(Role::outlineVariant)},
                                        {QStringLiteral("focusedOutlineColor"), s.color(Role::primary)},
                                        {QStringLiteral("focusedOutlineWidth"), 2},
                                        {QStringLiteral("errorColor"), s.color(Role::error)}}},
        {QStringLiteral("navigationBar"), M{{QStringLiteral("height"), 80},
                                            {QStringLiteral("elevation"), 0},
                                            {QStringLiteral("alwaysShowLabels"), true}}},
        {QStringLiteral("navigationRail"), M{{QStringLiteral("color"), s.color(Role::surface)},
                                             {QStringLiteral("alwaysShowLabels"), true},
                                             {QStringLiteral("indicatorColor"), s.color(Role::secondaryContainer)}}},
        {QStringLiteral("divider"), M{{QStringLiteral("thickness"), 1},
                                      {QStringLiteral("color"), s.color(Role::outlineVariant)}}},
        {QStringLiteral("tooltip"), M{{QStringLiteral("delay"), 400}}},
        {QStringLiteral("snackBar"), M{{QStringLiteral("floating"), true}}},
    };
}

} // namespace

// The numbers follow the field order of TypeStyle: titleMedium is size 16, weight 500, line height
// 24, letter spacing 0.15. The table is static, so the returned reference stays valid.
const std::array<TypeStyle, 15> &typeScale()
{
    static constexpr std::array<TypeStyle, 15> scale{{
        {"displayLarge", 57, 400, 64, -0.25},
        {"displayMedium", 45, 400, 52, 0},
        {"displaySmall", 36, 400, 44, 0},
        {"headlineLarge", 32, 400, 40, 0},
        {"headlineMedium", 28, 400, 36, 0},
        {"headlineSmall", 24, 400, 32, 0},
        {"titleLarge", 22, 400, 28, 0},
        {"titleMedium", 16, 500, 24, 0.15},
        {"titleSmall", 14, 500, 20, 0.1},
        {"bodyLarge", 16, 400, 24, 0.5},
        {"bodyMedium", 14, 400, 20, 0.25},
        {"bodySmall", 12, 400, 16, 0.4},
        {"labelLarge", 14, 500, 20, 0.1},
        {"labelMedium", 12, 500, 16, 0.5},
        {"labelSmall", 11, 500, 16, 0.5},
    }};
    return scale;
}

// Compares exact, case-sensitive names in table order. A name not in the table gives a default
// TypeStyleValue instead of an error, and so does null, which qstrcmp accepts.
TypeStyleValue TypeScaleValue::find(const char *name)
{
    for (const TypeStyle &style : typeScale())
        if (qstrcmp(style.name, name) == 0)
            return {style.size, style.weight, style.lineHeight, style.letterSpacing};
    return {};
}

AppThemeData buildAppTheme(bool dark, const QColor &seed, double contrastLevel)
{
    AppThemeData data;
    data.scheme = generateScheme(seed, dark, contrastLevel);
    data.colors = colorMap(data.scheme);
    data.type = typeMap();
    data.components = componentMap(data.scheme);
    return data;
}

// Starts with a complete light theme at contrast 0, so bindings read before the first apply
// already find their keys.
AppTheme::AppTheme(QObject *parent)
    : QObject(parent), data_(buildAppTheme(false, SeedPreset::colorFromHex(QString()), 0.0))
{
}

void AppTheme::apply(AppThemeData data)
{
    // The data is stored before the signal because directly connected slots run inside the emit
    // and would otherwise read the old theme. The signal goes out even when the new data equals
    // the old.
    data_ = std::move(data);
    emit changed();
}

QVariantMap AppTheme::swatch(const QColor &seed, bool dark) const
{
    // Yields the same keys as the theme's own colour map, so a picker can read a preview and the
    // live theme in the same way.
    return colorMap(swatchScheme(seed, dark));
}

} // namespace mnemara
