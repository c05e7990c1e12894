// The least a Qt Widgets program does to show a window: the start-up benchmark's floor. The
// window holds one line of text, so that it loads the font database as any real window does.

#include "FirstPaintExit.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    FirstPaintExit stopwatch;
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("Vistrel")));
    window.resize(640, 480);
    window.show();
    return application.exec();
}
