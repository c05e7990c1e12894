#pragma once
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

// What a capture window shows: the live picture, or a short notice in its place (a camera that
// stopped, say), fitted to the part of the window that shows. It only paints; its capture
// session decides what to show and when.
class CaptureView : public QWidget {
    Q_OBJECT

public:
    explicit CaptureView(QWidget* parent);

    // Shows `picture`, made from a camera frame of `frameSize` at the size it is shown.
    void showPicture(QImage picture, QSize frameSize);
    // Shows a short line of text in place of the picture.
    void showNotice(const QString& text);
    // Says in place of the picture that the camera `camera` stopped.
    void showCameraStopped(const QString& camera);
    // Shows nothing: the window's background.
    void clear();

    // The picture on screen, at the size it is shown; null when none is.
    QImage shownFrame() const { return m_picture; }
    // The notice on screen; empty when none is.
    QString notice() const { return m_notice; }
    // The part of the window that shows, in its own coordinates: the picture is fitted to it.
    QRect shownArea() const;
    // The same, with the rest of the window masked off, so that what lies beneath it stays.
    QRect followShownArea();

signals:
    // The window's size changed: a picture made for the old size no longer fits.
    void resized();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintPicture(QPainter& painter, const QRect& area);
    void paintNotice(QPainter& painter, const QRect& area);

    QImage m_picture;
    QSize m_frameSize;
    QString m_notice;
};
