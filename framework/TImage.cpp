#include "framework/TImage.h"

#include "io/BmpLoader.h"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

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
    // The picture being replaced lends its memory to the new one when it can (one of the same
    // size that nothing else holds); a load that fails keeps it as it was.
    SetPicture(BmpLoader::loadFromFile(fileName, m_picture));
}

const QImage& TImage::Picture() const {
    if (m_source) {
        m_picture = std::exchange(m_source, nullptr)();
    }
    return m_picture;
}

void TImage::SetPicture(const QImage& picture) {
    m_source = nullptr;
    m_picture = picture;
    m_scaled = QImage();
    update();
}

void TImage::SetPictureSource(std::function<QImage()> decode) {
    m_source = std::move(decode);
    m_picture = QImage();
    m_scaled = QImage();
    update();
}

void TImage::paintEvent(QPaintEvent*) {
    if (Picture().isNull()) {
        return;
    }
    QPainter painter(this);
    if (!m_stretch) {
        painter.drawImage(0, 0, m_picture); // clipped to the box
        return;
    }
    // A stretched picture is scaled once per picture and box size, not on every paint, to the
    // display's pixels: on a scaled display a picture scaled to the box's size would be blown
    // up again, coarse and blurred.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels(qRound(width() * ratio), qRound(height() * ratio));
    if (m_scaled.size() != pixels || m_scaled.devicePixelRatio() != ratio) {
        m_scaled = m_picture.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_scaled.setDevicePixelRatio(ratio);
    }
    painter.drawImage(QPointF(0, 0), m_scaled); // one to one: the picture has the ratio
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
