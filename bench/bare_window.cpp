// The least a Qt Widgets program does to show a window: the start-up benchmark's floor. The
// window holds one line of text, so that it loads the font database as any real window does. It
// prints when its main began ("main <ns>") and when it was shown ("shown <ns>").

#include "FirstPaintExit.h"
#include "Measure.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <cstdio>

int main(int argc, char* argv[]) {
    // When main begins: what came before it was loading and linking the libraries.
    std::printf("main %lld\n", static_cast<long long>(Measure::realtimeNanoseconds()));
    QApplication application(argc, argv);
    FirstPaintExit stopwatch;
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Vistrel")));
    window.resize(640, 480);
    window.show();
    return application.exec();
}
