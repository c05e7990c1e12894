/*
 * Counts paint events in an event filter, returning false so the widget still paints.
 */
#include "PaintCounter.h"

#include <QEvent>

PaintCounter::PaintCounter(QObject* watched) : QObject(watched) {
    watched->installEventFilter(this);
}

bool PaintCounter::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Paint) {
        ++m_paints;
    }
    return false;
}
