#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

// A picture box: shows a picture at its own size from the top-left corner (clipped), or
// stretched to fill the box. Shows a hand cursor and emits clicked() for a left click.
// NOLINTBEGIN(readability-identifier-naming): names the design gives
class TImage : public QWidget {
    Q_OBJECT
    Q_PROPERTY(bool Stretch READ Stretch WRITE SetStretch)

public:
    explicit TImage(QWidget* parent = nullptr);

    bool Stretch() const { return m_stretch; }
    void SetStretch(bool stretch);

    QString Hint() const { return toolTip(); }
    void SetHint(const QString& hint) { setToolTip(hint); }

    // Replaces the picture with a bitmap file's, or throws the loader's exception and keeps the
    // current picture.
    void LoadFromFile(const QString& fileName);

    const QImage& Picture() const { return m_picture; }
    void SetPicture(const QImage& picture);
    bool Empty() const { return m_picture.isNull(); }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_stretch = false;
    bool m_pressed = false;
    QImage m_picture;
    QImage m_scaled; // a stretched picture at the box's size, made when first painted
};
// NOLINTEND(readability-identifier-naming)
