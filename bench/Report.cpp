#include "Report.h"

#include <QStringList>

#include <cstdio>

namespace {

QString amount(double value, const QString& unit) {
    return QString::number(value, 'f', value < 10 ? 3 : 1) + ' ' + unit;
}

} // namespace

void Report::header() {
    line(QStringLiteral("figure"), QStringLiteral("ours"), QStringLiteral("floor"),
         QStringLiteral("ratio"), QStringLiteral("target"), QStringLiteral("result"));
}

bool Report::ratio(const QString& name, double ours, double floor, const QString& unit,
                   double target) {
    const double value = floor > 0 ? ours / floor : 0;
    const bool pass = floor > 0 && value <= target;
    line(name, amount(ours, unit), amount(floor, unit), QString::number(value, 'f', 3),
         QStringLiteral("<= %1x").arg(target, 0, 'f', 2), pass ? "PASS" : "MISS");
    return pass;
}

bool Report::limit(const QString& name, double ours, const QString& floor, const QString& unit,
                   double maximum) {
    const bool pass = ours < maximum;
    line(name, amount(ours, unit), floor, QStringLiteral("-"),
         QStringLiteral("< %1 %2").arg(maximum).arg(unit), pass ? "PASS" : "MISS");
    return pass;
}

void Report::info(const QString& name, double ours, double floor, const QString& unit) {
    line(name, amount(ours, unit), amount(floor, unit),
         floor > 0 ? QString::number(ours / floor, 'f', 3) : QStringLiteral("-"),
         QStringLiteral("report"), QStringLiteral("-"));
}

void Report::detail(const QString& text) {
    std::printf("    %s\n", qPrintable(text));
    std::fflush(stdout);
}

void Report::scaling(const QString& name, const QList<QSize>& sizes, const QList<double>& ours,
                     const QList<double>& floors, const QString& unit) {
    const auto megapixels = [](QSize size) { return size.width() * size.height() / 1e6; };
    const auto perMegapixel = [&](const QList<double>& values) {
        QStringList texts;
        for (qsizetype i = 0; i < sizes.size(); ++i) {
            texts << QString::number(values.value(i) / megapixels(sizes[i]), 'f', 2);
        }
        return texts.join(QStringLiteral(" / "));
    };
    QStringList sizeTexts;
    for (QSize size : sizes) {
        sizeTexts << QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    }
    const auto growth = [](const QList<double>& values) {
        return values.first() > 0 ? values.last() / values.first() : 0;
    };
    const double pixels = megapixels(sizes.last()) / megapixels(sizes.first());
    std::printf("%s scaling, %s per megapixel at %s: ours %s, floor %s; from the smallest to the "
                "largest ours grows x%.2f and the floor x%.2f for x%.2f the pixels\n",
                qPrintable(name), qPrintable(unit),
                qPrintable(sizeTexts.join(QStringLiteral(" / "))), qPrintable(perMegapixel(ours)),
                qPrintable(perMegapixel(floors)), growth(ours), growth(floors), pixels);
    std::fflush(stdout);
}

void Report::line(const QString& name, const QString& ours, const QString& floor,
                  const QString& ratio, const QString& target, const QString& verdict) {
    std::printf("%-34s %14s %14s %7s %9s  %s\n", qPrintable(name), qPrintable(ours),
                qPrintable(floor), qPrintable(ratio), qPrintable(target), qPrintable(verdict));
    std::fflush(stdout);
}
