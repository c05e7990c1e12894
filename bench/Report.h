#pragma once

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

private:
    static void line(const QString& name, const QString& ours, const QString& floor,
                     const QString& ratio, const QString& target, const QString& verdict);
};
