/*
 * Checks the HCT colour conversions against stored reference values, from the viewing conditions
 * up to a grid of solver requests. The reference is one JSON document, loaded when the test object
 * is built and shared by the tests. Intermediate numbers are compared within a tolerance,
 * resulting colours as exact hex text.
 */
#include "theme/color/hct.h"

#include "color_golden.h"

#include "json/json.h"

#include <QFile>
#include <QTest>

#include <cmath>

using namespace mnemara;
using namespace mnemara::color;
using test::argbOf;
using test::close;
using test::hexOf;

namespace {

Json golden()
{
    return test::goldenJson("hct_vectors.json");
}

} // namespace

class HctTest : public QObject {
    Q_OBJECT

    Json data = golden();

private Q_SLOTS:
    void viewingConditions()
    {
        const Json &g = data["viewingConditions"];
        const ViewingConditions &vc = ViewingConditions::standard();
        QVERIFY(close(vc.n, g["n"].get<double>()));
        QVERIFY(close(vc.aw, g["aw"].get<double>()));
        QVERIFY(close(vc.nbb, g["nbb"].get<double>()));
        QVERIFY(close(vc.c, g["c"].get<double>()));
        QVERIFY(close(vc.fl, g["fl"].get<double>()));
        QVERIFY(close(vc.fLRoot, g["fLRoot"].get<double>()));
        QVERIFY(close(vc.z, g["z"].get<double>()));
        for (int i = 0; i < 3; ++i)
            QVERIFY(close(vc.rgbD[size_t(i)], g["rgbD"][size_t(i)].get<double>()));
    }

    void coloursToHctAndBack()
    {
        int checked = 0;
        for (const Json *list : {&data["vectors"], &data["edgeCases"]}) {
            for (const Json &v : *list) {
                const Argb argb = argbOf(v["argb"]);
                const Hct hct = Hct::fromArgb(argb);
                const QString where = hexOf(argb);
                QVERIFY2(close(hct.tone(), v["tone"].get<double>()), qPrintable(where));
                // The wider tolerance is relative for values above 1: a chroma of 80 may be off by
                // 8e-6.
                QVERIFY2(close(hct.chroma(), v["chroma"].get<double>(), 1e-7), qPrintable(where));
                // For greys the hue is the angle of two components that are nearly zero, so
                // rounding alone decides it; it is compared only where there is chroma to give it
                // meaning.
                if (v["chroma"].get<double>() > 1e-6)
                    QVERIFY2(close(hct.hue(), v["hue"].get<double>(), 1e-7), qPrintable(where));
                const Cam16 cam = Cam16::fromArgb(argb);
                QVERIFY2(close(cam.j, v["cam16"]["j"].get<double>(), 1e-7), qPrintable(where));
                QVERIFY2(close(cam.astar, v["cam16"]["astar"].get<double>(), 1e-6), qPrintable(where));
                // The expected colour comes from the reference instead of being taken as equal to
                // the input. The unrounded hue, chroma and tone go back in.
                QCOMPARE(hexOf(Hct::from(hct.hue(), hct.chroma(), hct.tone()).toArgb()),
                         QString::fromStdString(v["roundTrip"].get<std::string>()));
                // Keeps hue and chroma and moves the tone. Where sRGB cannot show that chroma at
                // the new tone, the solver has to settle for less, so the final colour is compared
                // and not the chroma asked for.
                for (const auto &[tone, expected] : v["altered"].items()) {
                    const Hct altered = Hct::from(hct.hue(), hct.chroma(), std::stod(tone));
                    QCOMPARE(hexOf(altered.toArgb()), QString::fromStdString(expected["argb"].get<std::string>()));
                }
                ++checked;
            }
        }
        // Fails when the reference holds 200 colours or fewer, even if they all match.
        QVERIFY(checked > 200);
    }

    void solverGrid()
    {
        // Mismatches are counted instead of stopping at the first, so a failure tells whether one
        // point or the whole grid is off.
        int mismatches = 0;
        QString first;
        for (const Json &point : data["solverGrid"]) {
            const Argb argb = Hct::from(point["h"].get<double>(), point["c"].get<double>(), point["t"].get<double>()).toArgb();
            if (hexOf(argb) != QString::fromStdString(point["argb"].get<std::string>())) {
                // The old count is tested and then raised, so the text is built for the first
                // mismatch while later ones still count.
                if (!mismatches++)
                    first = QStringLiteral("h %1 c %2 t %3: %4 instead of %5")
                                .arg(point["h"].get<double>())
                                .arg(point["c"].get<double>())
                                .arg(point["t"].get<double>())
                                .arg(hexOf(argb), QString::fromStdString(point["argb"].get<std::string>()));
            }
        }
        QVERIFY2(mismatches == 0, qPrintable(QStringLiteral("%1 mismatches, first %2").arg(mismatches).arg(first)));
    }
};

QTEST_GUILESS_MAIN(HctTest)
#include "test_hct.moc"
