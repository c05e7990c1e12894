#pragma once

#include <QList>
#include <QSize>
#include <QString>

// Prints the benchmark table: one line per figure with our figure, the floor's, their ratio,
// the target and PASS or MISS; detail lines are indented under their figure.
class Report {
public:
    static void header();
    // A figure whose target is a ratio: PASS when ours <= target * floor.
    static bool ratio(const QString& name, double ours, double floor, const QString& unit,
                      double target);
    // A figure with an absolute limit on ours (the floor shown for reference, or empty).
    static bool limit(const QString& name, double ours, const QString& floor, const QString& unit,
                      double maximum);
    // A figure that is reported without a target.
    static void info(const QString& name, double ours, double floor, const QString& unit);
    static void detail(const QString& text);
    // How a figure measured at several frame sizes grows with the pixels: ours and the floor per
    // megapixel at each size, and the growth from the smallest to the largest size against the
    // growth of the pixel count. Sizes ascending; a failed measurement is 0.
    static void scaling(const QString& name, const QList<QSize>& sizes, const QList<double>& ours,
                        const QList<double>& floors, const QString& unit);

private:
    static void line(const QString& name, const QString& ours, const QString& floor,
                     const QString& ratio, const QString& target, const QString& verdict);
};
