#pragma once

#include <QObject>

// Counts the paint events a widget receives, to make sure a benchmark's pictures really are
// painted.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QObject* watched);
    int count() const { return m_paints; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int m_paints = 0;
};
