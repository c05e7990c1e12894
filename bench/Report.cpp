/*
 * Turns measured figures into fixed-width table lines on standard output and keeps the score
 * behind the exit status. ratio, limit and info first settle whether a figure was measured, then
 * format it; verdict alone raises the failed and missed counts that exitStatus reads. detail and
 * scaling only print, so they leave the status alone.
 */
#include "Report.h"

#include <QStringList>

#include <cmath>
#include <cstdio>

namespace {

// An absent, NaN or infinite figure is unknown and ends up shown as failed.
bool known(Report::Figure value) {
    return value.has_value() && std::isfinite(*value);
}

// A time or a CPU time: a measurement never gives zero or less.
Report::Figure positive(Report::Figure value) {
    return known(value) && *value > 0 ? value : std::nullopt;
}

QString amount(Report::Figure value, const QString& unit) {
    if (!known(value)) {
        return QStringLiteral("failed");
    }
    // 9.5 prints as 9.500 and 12.34 as 12.3; the absolute value gives a small negative growth
    // three decimals too.
    return QString::number(*value, 'f', std::abs(*value) < 10 ? 3 : 1) + ' ' + unit;
}

} // namespace

void Report::header() {
    line(QStringLiteral("figure"), QStringLiteral("ours"), QStringLiteral("floor"),
         QStringLiteral("ratio"), QStringLiteral("target"), QStringLiteral("result"));
}

bool Report::ratio(const QString& name, Figure ours, Figure floor, const QString& unit,
                   double target) {
    // Dropping zero and negative figures here also keeps the division below from meeting a zero
    // floor. Ours 2.2 against a floor of 2.0 gives 1.100, which passes a target of 1.15; a ratio
    // equal to the target passes too.
    ours = positive(ours);
    floor = positive(floor);
    const bool measured = ours && floor;
    const double value = measured ? *ours / *floor : 0;
    const bool pass = measured && value <= target;
    line(name, amount(ours, unit), amount(floor, unit),
         measured ? QString::number(value, 'f', 3) : QStringLiteral("-"),
         QStringLiteral("<= %1x").arg(target, 0, 'f', 2), verdict(measured, pass));
    return pass;
}

bool Report::limit(const QString& name, Figure ours, const QString& floor, const QString& unit,
                   double maximum) {
    // Uses known rather than positive, since a growth may be zero or negative: -0.5 passes a
    // maximum of 2, while exactly 2 misses.
    const bool measured = known(ours);
    const bool pass = measured && *ours < maximum;
    line(name, amount(ours, unit), floor, QStringLiteral("-"),
         QStringLiteral("< %1 %2").arg(maximum).arg(unit), verdict(measured, pass));
    return pass;
}

void Report::info(const QString& name, Figure ours, Figure floor, const QString& unit) {
    ours = positive(ours);
    floor = positive(floor);
    const bool measured = ours && floor;
    // With no target to miss, a measured figure bypasses verdict; an unmeasured one still goes
    // through it and counts as failed.
    line(name, amount(ours, unit), amount(floor, unit),
         measured ? QString::number(*ours / *floor, 'f', 3) : QStringLiteral("-"),
         QStringLiteral("report"), measured ? QStringLiteral("-") : verdict(false, false));
}

void Report::detail(const QString& text) {
    std::printf("    %s\n", qPrintable(text));
    std::fflush(stdout);
}

// Figures pair with sizes by index, and a missing one reads as failed. The sizes must not be empty
// and must run from smallest to largest. At 1280x720, 0.9216 megapixels, 1.8432 ms prints as 2.00.
void Report::scaling(const QString& name, const QList<QSize>& sizes, const QList<Figure>& ours,
                     const QList<Figure>& floors, const QString& unit) {
    const auto megapixels = [](QSize size) { return size.width() * size.height() / 1e6; };
    const auto perMegapixel = [&](const QList<Figure>& values) {
        QStringList texts;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            const Figure value = positive(values.value(i));
            texts << (value ? QString::number(*value / megapixels(sizes[i]), 'f', 2)
                            : QStringLiteral("failed"));
        }
        return texts.join(QStringLiteral(" / "));
    };
    QStringList sizeTexts;
    for (QSize size : sizes) {
        sizeTexts << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    }
    const auto growth = [](const QList<Figure>& values) {
        const Figure first = positive(values.value(0));
        const Figure last = positive(values.value(values.size() - 1));
        return first && last ? QStringLiteral("x%1").arg(*last / *first, 0, 'f', 2)
                             : QStringLiteral("(not measured)");
    };
    // From 640x480 to 1920x1080 this is 6.75; a cost growing by the same factor is steady per
    // megapixel.
    const double pixels = megapixels(sizes.last()) / megapixels(sizes.first());
    std::printf("%s scaling, %s per megapixel at %s: ours %s, floor %s; from the smallest to the "
                "largest ours grows %s and the floor %s for x%.2f the pixels\n",
                qPrintable(name), qPrintable(unit),
                qPrintable(sizeTexts.join(QStringLiteral(" / "))), qPrintable(perMegapixel(ours)),
                qPrintable(perMegapixel(floors)), qPrintable(growth(ours)),
                qPrintable(growth(floors)), pixels);
    std::fflush(stdout);
}

int Report::exitStatus() const {
    // A failed measurement outranks a missed target.
    if (m_failed > 0) {
        return SomeFailed;
    }
    return m_missed > 0 ? SomeMissed : AllPassed;
}

// Counts as well as names the result, so call it once per printed figure.
QString Report::verdict(bool measured, bool pass) {
    if (!measured) {
        ++m_failed;
        return QStringLiteral("FAILED");
    }
    if (!pass) {
        ++m_missed;
        return QStringLiteral("MISS");
    }
    return QStringLiteral("PASS");
}

void Report::line(const QString& name, const QString& ours, const QString& floor,
                  const QString& ratio, const QString& target, const QString& result) {
    std::printf("%-34s %14s %14s %7s %9s  %s\n", qPrintable(name), qPrintable(ours),
                qPrintable(floor), qPrintable(ratio), qPrintable(target), qPrintable(result));
    std::fflush(stdout);
}
