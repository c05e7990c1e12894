#include "StartupBench.h"

#include "Measure.h"
#include "Report.h"

#include <QProcess>
#include <QProcessEnvironment>

QMap<QString, double> StartupBench::launch(const QString& program, const QString& mode) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (!mode.isEmpty()) {
        environment.insert(mode, QStringLiteral("1"));
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    const qint64 start = Measure::realtimeNanoseconds();
    process.start(program, {});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    QMap<QString, double> report;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2) {
            const double scale = words[0] == "drivers" ? 1 : 1e-9;
            report.insert(QString::fromLatin1(words[0]), words[1].toLongLong() * scale);
        }
    }
    if (!report.contains(QStringLiteral("shown")) || !report.contains(QStringLiteral("main"))) {
        return {};
    }
    // Both are moments; the figures count from the launch.
    report[QStringLiteral("shown")] -= start * 1e-9;
    report[QStringLiteral("main")] -= start * 1e-9;
    return report;
}

void StartupBench::run(Report& report, const QString& binaryFolder) {
    const QString launcher = binaryFolder + QStringLiteral("/vistrel_bench_startup");
    const QString bare = binaryFolder + QStringLiteral("/vistrel_bench_bare");
    const QString sameWork = QStringLiteral("VISTREL_BENCH_SAME_WORK");
    // The first runs fill the GStreamer registry cache and the file cache; they do not count.
    launch(launcher);
    launch(bare, sameWork);
    launch(bare);
    // A launch takes well under a tenth of a second, but one launch in a few is slowed by
    // whatever else the machine does: medians over 30 launches each hold steady where 9 did not.
    // The programs take turns, so that a busy moment hits them alike.
    const int repetitions = Measure::repetitions(3) * 10;
    QMap<QString, QList<double>> runs;
    bool ok = true;
    const auto keep = [&runs](const QString& name, const QMap<QString, double>& launched) {
        for (auto it = launched.begin(); it != launched.end(); ++it) {
            runs[name + QLatin1Char('.') + it.key()].append(it.value());
        }
    };
    for (int i = 0; i < repetitions; ++i) {
        const QMap<QString, double> program = launch(launcher);
        const QMap<QString, double> floor = launch(bare, sameWork);
        const QMap<QString, double> window = launch(bare);
        const QMap<QString, double> alone =
            launch(launcher, QStringLiteral("VISTREL_BENCH_WINDOW_ALONE"));
        const QMap<QString, double> parts = launch(launcher, QStringLiteral("VISTREL_BENCH_PARTS"));
        // The figure is the window shown with the camera list read: a start that listed no
        // camera did not read it; nor did a floor that listed none. The window alone lists
        // none, but must still show.
        ok = ok && program.value(QStringLiteral("drivers")) >= 1 &&
             floor.value(QStringLiteral("drivers")) >= 1 && !window.isEmpty() && !alone.isEmpty() &&
             parts.value(QStringLiteral("drivers")) >= 1;
        keep(QStringLiteral("program"), program);
        keep(QStringLiteral("floor"), floor);
        keep(QStringLiteral("window"), window);
        keep(QStringLiteral("alone"), alone);
        keep(QStringLiteral("parts"), parts);
    }
    const auto ms = [&runs](const QString& key) -> Report::Figure {
        const QList<double> values = runs.value(key);
        return values.isEmpty() ? std::nullopt : Report::Figure(Measure::median(values) * 1000);
    };
    const auto value = [&ms](const QString& key) { return ms(key).value_or(0); };
    const auto measured = [ok](Report::Figure value) { return ok ? value : std::nullopt; };
    report.ratio(QStringLiteral("4 start-up to main window shown (wall)"),
                 measured(ms(QStringLiteral("program.shown"))), ms(QStringLiteral("floor.shown")),
                 QStringLiteral("ms"), 1.10);
    report.ratio(QStringLiteral("4 start-up to main window shown (CPU)"),
                 measured(ms(QStringLiteral("program.cpu"))), ms(QStringLiteral("floor.cpu")),
                 QStringLiteral("ms"), 1.10);
    Report::detail(
        QStringLiteral("the floor: a bare window of the main window's size, shown once a "
                       "thread started first has run gst_init and listed the cameras"));
    report.ratio(QStringLiteral("4b main window alone, no GStreamer (wall)"),
                 measured(ms(QStringLiteral("alone.shown"))), ms(QStringLiteral("window.shown")),
                 QStringLiteral("ms"), 1.15);
    Report::detail(
        QStringLiteral("the floor: the same bare window without GStreamer; against it "
                       "the whole start-up is %1x, the same-work floor %2x")
            .arg(value(QStringLiteral("program.shown")) / value(QStringLiteral("window.shown")), 0,
                 'f', 3)
            .arg(value(QStringLiteral("floor.shown")) / value(QStringLiteral("window.shown")), 0,
                 'f', 3));
    Report::detail(QStringLiteral("of it: gst_init %1 ms, first device enumeration (monitor on "
                                  "the test camera) %2 ms (a start timed in parts took %3 ms)")
                       .arg(value(QStringLiteral("parts.gst_init")), 0, 'f', 1)
                       .arg(value(QStringLiteral("parts.enumerate")), 0, 'f', 1)
                       .arg(value(QStringLiteral("parts.shown")), 0, 'f', 1));
    // Before main the loader maps and links every library the program needs; the program needs
    // GStreamer's besides Qt's, and nothing can run beside that.
    Report::detail(QStringLiteral("from launch to main (loading the libraries): %1 ms, the "
                                  "same-work floor %2 ms, the bare window %3 ms")
                       .arg(value(QStringLiteral("program.main")), 0, 'f', 1)
                       .arg(value(QStringLiteral("floor.main")), 0, 'f', 1)
                       .arg(value(QStringLiteral("window.main")), 0, 'f', 1));
}
