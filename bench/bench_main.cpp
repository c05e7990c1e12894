// The benchmark runner: `vistrel_bench FIGURE` measures one group of figures in this process
// and prints its lines of the table (bench/run runs every group, each in a fresh process). Its
// exit status is 0 when every figure passed, 1 when one could not be measured and 3 when all
// were measured and one missed its target (Report); 2 for a wrong use.

#include "CaptureStepBench.h"
#include "JpegBench.h"
#include "MemoryBench.h"
#include "PreviewBench.h"
#include "Report.h"
#include "StartCamBench.h"
#include "StartupBench.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const QString figure = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    Report report;
    if (figure == QLatin1String("header")) {
        Report::header();
    } else if (figure == QLatin1String("preview")) {
        PreviewBench::run(report);
    } else if (figure == QLatin1String("step")) {
        CaptureStepBench::run(report);
    } else if (figure == QLatin1String("jpeg")) {
        JpegBench::run(report);
    } else if (figure == QLatin1String("startup")) {
        StartupBench::run(report, QCoreApplication::applicationDirPath());
    } else if (figure == QLatin1String("startcam")) {
        StartCamBench::run(report);
    } else if (figure == QLatin1String("memory")) {
        MemoryBench::run(report);
    } else if (figure == QLatin1String("memory-floor")) {
        MemoryBench::runFloor();
    } else {
        std::fprintf(stderr,
                     "usage: vistrel_bench header|preview|step|jpeg|startup|startcam|memory\n");
        return 2;
    }
    return report.exitStatus();
}
