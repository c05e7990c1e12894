#include "framework/TImage.h"

#include "framework/BmpLoader.h"

#include <QMouseEvent>
#include <QPainter>

TImage::TImage(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
}

void TImage::SetStretch(bool stretch) {
    if (stretch != m_stretch) {
        m_stretch = stretch;
        update();
    }
}

void TImage::LoadFromFile(const QString& fileName) {
    SetPicture(BmpLoader::LoadFromFile(fileName));
}

void TImage::SetPicture(const QImage& picture) {
    QPixmap pixmap = picture.isNull() ? QPixmap() : QPixmap::fromImage(picture);
    m_picture = picture;
    m_pixmap = std::move(pixmap);
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (m_pixmap.isNull()) {
        return;
    }
    QPainter painter(this);
    if (m_stretch) {
        painter.drawPixmap(rect(), m_pixmap);
    } else {
        painter.drawPixmap(0, 0, m_pixmap);
    }
}

void TImage::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
    }
    QWidget::mousePressEvent(event);
}

void TImage::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = m_pressed && event->button() == Qt::LeftButton &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) {
        m_pressed = false;
    }
    QWidget::mouseReleaseEvent(event);
    if (click) {
        emit clicked();
    }
}
