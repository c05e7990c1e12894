#include "capture/gstreamer/CaptureView.h"

#include "capture/gstreamer/PreviewConversion.h"

#include <QPainter>
#include <QRegion>
#include <utility>

CaptureView::CaptureView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CaptureView::showPicture(QImage picture, QSize frameSize) {
    m_picture = std::move(picture);
    m_frameSize = frameSize;
    m_notice.clear();
    update();
}

void CaptureView::showNotice(const QString& text) {
    m_picture = QImage();
    m_frameSize = QSize();
    m_notice = text;
    update();
}

void CaptureView::showCameraStopped(const QString& camera) {
    showNotice(camera.isEmpty() ? QStringLiteral("The camera stopped.")
                                : QStringLiteral("The camera \"%1\" stopped.").arg(camera));
}

void CaptureView::clear() {
    showNotice({});
}

// Only the part of the window that shows belongs to it: the rest, which may lie over the frame
// of the box it sits in, is masked off and what lies beneath it stays.
QRect CaptureView::followShownArea() {
    const QRect area = shownArea();
    const QRegion shown = area == rect() ? QRegion() : QRegion(area);
    if (mask() != shown) {
        if (shown.isEmpty()) {
            clearMask();
        } else {
            setMask(shown);
        }
    }
    return area;
}

// The window's rectangle, cut by the contents of each widget it sits in. The capture control
// that holds the window grows to the camera's image after a start, past the box it sits in;
// that box then keeps on its far sides the control's margin on its near sides, so that a window
// made at the control's grown size shows its picture as the first one did: whole, inside the
// box and clear of its frame. A window cut away entirely keeps its own rectangle.
QRect CaptureView::shownArea() const {
    QRect area = rect();
    QPoint offset; // where this window lies in the widget looked at
    for (const QWidget* child = this; !child->isWindow(); child = child->parentWidget()) {
        const QWidget* parent = child->parentWidget();
        offset += child->pos();
        QRect box = parent->contentsRect();
        if (child == parentWidget() && !box.contains(child->geometry())) {
            const QPoint margin = child->pos() - box.topLeft();
            box.adjust(0, 0, -std::max(0, margin.x()), -std::max(0, margin.y()));
        }
        area &= box.translated(-offset);
    }
    return area.isEmpty() ? rect() : area;
}

void CaptureView::resizeEvent(QResizeEvent*) {
    emit resized();
}

void CaptureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = shownArea();
    if (m_picture.isNull()) {
        painter.fillRect(rect(), palette().window());
        paintNotice(painter, area);
        return;
    }
    paintPicture(painter, area);
}

void CaptureView::paintPicture(QPainter& painter, const QRect& area) {
    // The picture was made at the size it is shown, in the display's pixels, and is drawn one to
    // one; after a resize, or a move to a display of another scale, it is scaled once more,
    // without filtering, until the next frame comes at the new size.
    const qreal ratio = devicePixelRatioF();
    QRectF picture(area.topLeft(), PreviewConversion::shownSize(m_frameSize, area.size()));
    if (m_picture.size() == PreviewConversion::pictureSize(m_frameSize, area.size(), ratio)) {
        picture.setSize(QSizeF(m_picture.size()) / ratio);
    }
    // The picture is opaque: only the window's background beside it is filled, so that a frame
    // is written to the screen once, not twice. A display pixel that the picture covers only in
    // part is filled too.
    const QRect covered(area.topLeft(), QSize(int(picture.width()), int(picture.height())));
    for (const QRect& beside : QRegion(rect()).subtracted(covered)) {
        painter.fillRect(beside, palette().window());
    }
    painter.drawImage(picture, m_picture);
}

// The notice is centred in the part that shows, wrapped at its width, in the window's text
// colour.
void CaptureView::paintNotice(QPainter& painter, const QRect& area) {
    if (m_notice.isEmpty()) {
        return;
    }
    const int margin = fontMetrics().averageCharWidth();
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(area.adjusted(margin, margin, -margin, -margin),
                     Qt::AlignCenter | Qt::TextWordWrap, m_notice);
}
