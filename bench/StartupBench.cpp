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
    // The first runs fill the GStreamer registry cache and the file cache; they do not count.
    launch(launcher);
    launch(bare);
    // A launch takes well under a tenth of a second, but one launch in a few is slowed by
    // whatever else the machine does: medians over 30 launches each hold steady where 9 did not.
    const int repetitions = Measure::repetitions(3) * 10;
    QList<double> ours, floors, init, enumerate, withParts, alone, oursToMain, floorsToMain;
    bool ok = true;
    for (int i = 0; i < repetitions; ++i) {
        const QMap<QString, double> program = launch(launcher);
        const QMap<QString, double> window = launch(bare);
        const QMap<QString, double> parts = launch(launcher, QStringLiteral("VISTREL_BENCH_PARTS"));
        const QMap<QString, double> windowAlone =
            launch(launcher, QStringLiteral("VISTREL_BENCH_WINDOW_ALONE"));
        // The figure is the window shown with the camera list read: a start that listed no
        // camera did not read it.
        // The window alone lists none, but must still show.
        ok = ok && !window.isEmpty() && program.value(QStringLiteral("drivers")) >= 1 &&
             parts.value(QStringLiteral("drivers")) >= 1 && !windowAlone.isEmpty();
        ours.append(program.value(QStringLiteral("shown")));
        floors.append(window.value(QStringLiteral("shown")));
        oursToMain.append(program.value(QStringLiteral("main")));
        floorsToMain.append(window.value(QStringLiteral("main")));
        init.append(parts.value(QStringLiteral("gst_init")));
        enumerate.append(parts.value(QStringLiteral("enumerate")));
        withParts.append(parts.value(QStringLiteral("shown")));
        alone.append(windowAlone.value(QStringLiteral("shown")));
    }
    report.ratio(QStringLiteral("4 start-up to main window shown"),
                 ok ? Report::Figure(Measure::median(ours) * 1000) : std::nullopt,
                 Measure::median(floors) * 1000, QStringLiteral("ms"), 1.3);
    Report::detail(QStringLiteral("of it: gst_init %1 ms, first device enumeration (monitor on "
                                  "the test camera) %2 ms (a start timed in parts took %3 ms)")
                       .arg(Measure::median(init) * 1000, 0, 'f', 1)
                       .arg(Measure::median(enumerate) * 1000, 0, 'f', 1)
                       .arg(Measure::median(withParts) * 1000, 0, 'f', 1));
    // Before main the loader maps and links every library the program needs; the program needs
    // GStreamer's besides Qt's, and nothing can run beside that.
    Report::detail(QStringLiteral("from launch to main (loading the libraries): %1 ms, the bare "
                                  "window %2 ms")
                       .arg(Measure::median(oursToMain) * 1000, 0, 'f', 1)
                       .arg(Measure::median(floorsToMain) * 1000, 0, 'f', 1));
    // The same start-up with no capture side at all: what the main window costs by itself, and
    // so what starting GStreamer beside it adds.
    Report::detail(QStringLiteral("the main window alone, without GStreamer or a camera: %1 ms, "
                                  "%2x the bare window")
                       .arg(Measure::median(alone) * 1000, 0, 'f', 1)
                       .arg(Measure::median(alone) / Measure::median(floors), 0, 'f', 3));
}
