#pragma once

#include <QList>
#include <QSize>
#include <QString>

#include <optional>

// Prints the benchmark table: one line per figure with our figure, the floor's, their ratio,
// the target and PASS, MISS or FAILED; detail lines are indented under their figure. A figure
// that could not be measured (a run that failed, a preview that painted too few frames) is
// FAILED, never a pass, and the report's exit status says so.
class Report {
public:
    // A measured figure, or none when it could not be measured.
    using Figure = std::optional<double>;

    // The exit statuses of a run: every figure passed; one could not be measured; all were
    // measured and one missed its target.
    static constexpr int AllPassed = 0;
    static constexpr int SomeFailed = 1;
    static constexpr int SomeMissed = 3;

    static void header();
    // A figure whose target is a ratio: PASS when ours <= target * floor. Ours and the floor
    // are times, which a measurement never gives as zero: a value that is not above zero
    // counts as not measured.
    bool ratio(const QString& name, Figure ours, Figure floor, const QString& unit, double target);
    // A figure with an absolute limit on ours (the floor shown for reference, or empty).
    bool limit(const QString& name, Figure ours, const QString& floor, const QString& unit,
               double maximum);
    // A figure that is reported without a target; it fails only when it could not be measured.
    void info(const QString& name, Figure ours, Figure floor, const QString& unit);
    static void detail(const QString& text);
    // How a figure measured at several frame sizes grows with the pixels: ours and the floor per
    // megapixel at each size, and the growth from the smallest to the largest size against the
    // growth of the pixel count. Sizes ascending; a size not measured shows as failed.
    static void scaling(const QString& name, const QList<QSize>& sizes, const QList<Figure>& ours,
                        const QList<Figure>& floors, const QString& unit);

    // The status for the figures so far: SomeFailed before SomeMissed before AllPassed.
    int exitStatus() const;

private:
    static void line(const QString& name, const QString& ours, const QString& floor,
                     const QString& ratio, const QString& target, const QString& result);
    // The verdict's word, counted for the exit status.
    QString verdict(bool measured, bool pass);

    int m_failed = 0;
    int m_missed = 0;
};
