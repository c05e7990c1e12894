#pragma once

#include <QObject>
#include <QSize>

// Watches the application for the first paint of a capture window that shows a camera frame and
// notes the monotonic time of it: the moment the first picture goes on screen.
class FirstPictureWatch : public QObject {
public:
    FirstPictureWatch();
    ~FirstPictureWatch() override;

    // Forgets the last picture seen: the next one counts.
    void reset() { m_seenAt = 0; }
    bool seen() const { return m_seenAt > 0; }
    // When the picture was painted (Measure::wallSeconds), or 0.
    double seenAt() const { return m_seenAt; }
    // The size of the last picture seen, as the window had it made to show it.
    QSize pictureSize() const { return m_pictureSize; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double m_seenAt = 0;
    QSize m_pictureSize;
};
