#include "Report.h"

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

void Report::line(const QString& name, const QString& ours, const QString& floor,
                  const QString& ratio, const QString& target, const QString& verdict) {
    std::printf("%-34s %14s %14s %7s %9s  %s\n", qPrintable(name), qPrintable(ours),
                qPrintable(floor), qPrintable(ratio), qPrintable(target), qPrintable(verdict));
    std::fflush(stdout);
}
