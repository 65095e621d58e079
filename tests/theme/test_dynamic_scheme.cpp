// The tonal-spot scheme against reference schemes of eight seeds, light and dark, at
// three contrast levels: every palette tone and every role colour must match exactly.
#include "theme/color/contrast.h"
#include "theme/color/dynamic_scheme.h"

#include "color_golden.h"

#include <QTest>

using namespace mnemara;
using namespace mnemara::color;
using test::argbOf;
using test::close;
using test::hexOf;

namespace {

PaletteKind paletteKind(const std::string &name)
{
    // An unknown name makes at() throw, so a palette added to the reference cannot be skipped
    // unnoticed.
    static const std::map<std::string, PaletteKind> kinds{
        {"primary", PaletteKind::primary}, {"secondary", PaletteKind::secondary},
        {"tertiary", PaletteKind::tertiary}, {"neutral", PaletteKind::neutral},
        {"neutralVariant", PaletteKind::neutralVariant}, {"error", PaletteKind::error}};
    return kinds.at(name);
}

// Returns nullopt for an unknown name instead of throwing, so the caller can fail with that name
// as the message.
std::optional<Role> roleNamed(const std::string &name)
{
    for (Role role : allRoles)
        if (roleName(role) == name)
            return role;
    return std::nullopt;
}

} // namespace

// The reference is read once, when the test object is built, and shared by the tests; an
// unreadable file ends the run before the first of them.
class DynamicSchemeTest : public QObject {
    Q_OBJECT

    Json data = test::goldenJson("m3_tonal_spot.json");

private Q_SLOTS:
    void palettesMatchTheReference()
    {
        for (const Json &seed : data["seeds"]) {
            const Hct source = Hct::fromArgb(argbOf(seed["seed"]));
            QVERIFY(close(source.hue(), seed["seedHct"]["hue"].get<double>()));
            // The reference lists palettes per seed, not per scheme, so one light scheme at
            // contrast 0 stands for them all.
            const DynamicScheme scheme = DynamicScheme::tonalSpot(source, false, 0.0);
            for (const auto &[name, expected] : seed["palettes"].items()) {
                const TonalPalette &palette = scheme.palette(paletteKind(name));
                const QString where = QString::fromStdString(seed["seed"].get<std::string>() + " " + name);
                QVERIFY2(close(palette.hue(), expected["hue"].get<double>()), qPrintable(where));
                QVERIFY2(close(palette.chroma(), expected["chroma"].get<double>()), qPrintable(where));
                // Hue and chroma are compared within a tolerance, but colours as hex text, where
                // one step in an 8-bit channel already fails.
                QCOMPARE(hexOf(palette.keyColor().toArgb()), QString::fromStdString(expected["keyColor"].get<std::string>()));
                for (const char *group : {"tones", "extraTones"}) {
                    // Tones are JSON object keys and therefore text, so they are parsed before
                    // use.
                    for (const auto &[tone, hex] : expected[group].items())
                        QCOMPARE(hexOf(palette.tone(std::stod(tone))), QString::fromStdString(hex.get<std::string>()));
                }
            }
        }
    }

    void everyRoleMatchesTheReference()
    {
        // A reference without seeds or schemes would run the loops zero times and pass; the count
        // makes that fail.
        int compared = 0;
        for (const Json &seed : data["seeds"]) {
            const Hct source = Hct::fromArgb(argbOf(seed["seed"]));
            for (const Json &expected : seed["schemes"]) {
                const bool dark = expected["isDark"].get<bool>();
                const double level = expected["contrastLevel"].get<double>();
                const DynamicScheme scheme = DynamicScheme::tonalSpot(source, dark, level);
                for (const char *group : {"colors", "extraColors"}) {
                    for (const auto &[name, hex] : expected[group].items()) {
                        const auto role = roleNamed(name);
                        QVERIFY2(role, name.c_str());
                        // Names the case in a failure message, with the computed and the expected
                        // tone: a wrong tone points to the role's tone rule, a right one to the
                        // palette. Not each name need have a reference tone; contains() is asked
                        // first because expected is const and its operator[] must not be given a
                        // missing key, and -1 in the message means none was listed.
                        const QString where = QStringLiteral("%1 %2 contrast %3 %4 (tone %5, expected %6)")
                                                  .arg(QString::fromStdString(seed["seed"].get<std::string>()),
                                                       dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                                  .arg(level)
                                                  .arg(QString::fromStdString(name))
                                                  .arg(scheme.tone(*role))
                                                  .arg(expected["tones"].contains(name)
                                                           ? expected["tones"][name].get<double>()
                                                           : -1.0);
                        QVERIFY2(hexOf(scheme.argb(*role)) == QString::fromStdString(hex.get<std::string>()),
                                 qPrintable(where));
                        ++compared;
                    }
                }
            }
        }
        QVERIFY(compared > 0);
    }

    void contrastHelpers()
    {
        // The ratio is (lighter + 5) / (darker + 5) on luminances from 0 to 100, so white on black
        // gives 105 / 5 = 21.
        QVERIFY(close(contrast::ratioOfTones(0, 100), 21.0));
        QVERIFY(close(contrast::ratioOfTones(50, 50), 1.0));
        // The lighter tone that reaches 4.5 against tone 40 reaches it.
        const double lighter = contrast::lighter(40, 4.5);
        // Tone 40 has a luminance of about 11.3, so 4.5 needs about 68, which is near tone 86. No
        // tolerance is given here: a result rounded to just below the ratio fails.
        QVERIFY(lighter > 40 && contrast::ratioOfTones(40, lighter) >= 4.5);
        // Tone 90 has a luminance of about 76, and even white reaches only 105 / 81, about 1.3.
        // The plain helper reports that with -1, which is not a tone, so callers must check for
        // it; the unsafe ones return the end of the scale, 100 or 0, without reaching the ratio.
        QCOMPARE(contrast::lighter(90, 4.5), -1.0);
        QCOMPARE(contrast::lighterUnsafe(90, 4.5), 100.0);
        QCOMPARE(contrast::darkerUnsafe(10, 4.5), 0.0);
    }
};

QTEST_GUILESS_MAIN(DynamicSchemeTest)
#include "test_dynamic_scheme.moc"
