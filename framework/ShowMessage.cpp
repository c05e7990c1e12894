/*
 * Runs a modal box over the active window.
 */
#include "framework/ShowMessage.h"

#include "framework/TApplication.h"

#include <QApplication>
#include <QMessageBox>

void ShowMessage(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, TApplication::CurrentTitle(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    // Stops Qt from detecting rich text, so markup-like characters show literally.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
